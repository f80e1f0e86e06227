// SPDX-License-Identifier: Zlib
// Every member of the header templates, instantiated for the types applications use, so
// that the warnings that only a use of a template shows (conversions, casts, shadowing) are
// seen when this file is compiled with the application's warning flags.
#include <tolvanic/tolvanic.h>

template class tolvanic::array<int>;
template class tolvanic::array<tolvanic::stringc>;
template class tolvanic::list<int>;
template class tolvanic::string<char>;
template class tolvanic::vec3d<float>;
template class tolvanic::vec3d<double>;
template class tolvanic::vector2d<float>;
template class tolvanic::vector2d<double>;

int main()
{
	int values[] = {3, 1, 2};
	tolvanic::heapsort(values, 3);
	tolvanic::stringc text("x");
	text = L"wide";
	text += 12;
	return values[0] == 1 && text == "wide12" ? 0 : 1;
}
