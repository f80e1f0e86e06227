// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_RATIO_REPORTER_H_INCLUDED
#define TOLVANIC_BENCH_RATIO_REPORTER_H_INCLUDED

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tolvanic_bench
{

/** The console report, followed by one line with our benchmark's time over the bare
 *  library's: the median of repetitions when there are any, else the single run. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
	RatioReporter(const char* bareName, const char* oursName, const char* label, double aim)
	    : bare(bareName), ours(oursName), label(label), aim(aim)
	{
	}

	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs)
		{
			const std::string name = run.run_name.function_name;
			if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
				medians[name] = run.GetAdjustedRealTime();
			else if (run.run_type == Run::RT_Iteration)
				times[name] = run.GetAdjustedRealTime();
		}
	}

	void Finalize() override
	{
		ConsoleReporter::Finalize();
		for (const auto& median : medians)
			times[median.first] = median.second;
		const double bareTime = times[bare], oursTime = times[ours];
		if (bareTime > 0 && oursTime > 0)
			std::printf("%s: %.3fx (aim: at most %.2fx)\n", label, oursTime / bareTime, aim);
	}

private:
	std::string bare, ours;
	const char* label;
	double aim;
	std::map<std::string, double> times, medians;
};

/** Runs the registered benchmarks with a ratio line at the end. */
inline int runWithRatio(int argc, char** argv, const char* bareName, const char* oursName, const char* label,
                        double aim)
{
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter(bareName, oursName, label, aim);
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return 0;
}

} // namespace tolvanic_bench

#endif
