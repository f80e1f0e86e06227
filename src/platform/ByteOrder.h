// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BYTE_ORDER_H_INCLUDED
#define TOLVANIC_BYTE_ORDER_H_INCLUDED

#include <cstdint>

// Unsigned integers as files store them, read byte by byte so that neither the processor's
// byte order nor the alignment of the data matters. The decoders of every format use these.
namespace tv_internal
{
namespace os
{

/** Two bytes, least significant first. */
inline std::uint16_t le16(const unsigned char* p) noexcept
{
	return std::uint16_t(p[0] | (p[1] << 8));
}

/** Four bytes, least significant first. */
inline std::uint32_t le32(const unsigned char* p) noexcept
{
	return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
	       (std::uint32_t(p[3]) << 24);
}

/** Two bytes, most significant first. */
inline std::uint16_t be16(const unsigned char* p) noexcept
{
	return std::uint16_t((p[0] << 8) | p[1]);
}

} // namespace os
} // namespace tv_internal

#endif
