#pragma once

// What every benchmark reports: rows of figures, each with its spread over the repetitions of one run,
// printed as a table on standard output and, when the environment names a file in VH_BENCH_CSV, written
// to that file as CSV rows (one per table row, from the same values), which bench/run.sh turns into its
// summary. Names of rows and figures hold no commas.
//
// CSV columns: benchmark,row,figure,unit,min,median,max,target

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench
{
/** The smallest, middle and largest of a set of values (the median of an even count is the mean of
    the two middle values). */
struct Spread
{
    double min = 0.0;
    double median = 0.0;
    double max = 0.0;

    static Spread of (std::vector<double> values)
    {
        if (values.empty())
            return {};

        std::sort (values.begin(), values.end());
        const auto n = values.size();
        const auto median = n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
        return { values.front(), median, values.back() };
    }
};

/** One figure of a benchmark: a row (a configuration, e.g. a block size), what is measured, its unit,
    its spread and, where there is one, the target it is held against (a text such as "<= 1.03"). */
struct Figure
{
    std::string row;
    std::string figure;
    std::string unit;
    Spread spread;
    std::string target;
};

class Report
{
public:
    explicit Report (const char* benchmarkName)
        : benchmark (benchmarkName)
    {
        if (const auto* path = std::getenv ("VH_BENCH_CSV"); path != nullptr && *path != 0)
        {
            csv = std::fopen (path, "w");

            if (csv == nullptr)
                std::fprintf (stderr, "cannot write %s\n", path);
            else
                std::fputs ("benchmark,row,figure,unit,min,median,max,target\n", csv);
        }
    }

    ~Report()
    {
        if (csv != nullptr)
            std::fclose (csv);
    }

    void printHeader() const
    {
        std::printf ("%-24s %-44s %12s %12s %12s  %-8s %s\n", "row", "figure", "min", "median", "max", "unit",
                     "target");
    }

    /** Prints the figure as a table row and writes its CSV row. */
    void add (const Figure& f)
    {
        std::printf ("%-24s %-44s %12.4g %12.4g %12.4g  %-8s %s\n", f.row.c_str(), f.figure.c_str(), f.spread.min,
                     f.spread.median, f.spread.max, f.unit.c_str(), f.target.c_str());

        if (csv != nullptr)
            std::fprintf (csv, "%s,%s,%s,%s,%.6g,%.6g,%.6g,%s\n", benchmark.c_str(), f.row.c_str(), f.figure.c_str(),
                          f.unit.c_str(), f.spread.min, f.spread.median, f.spread.max, f.target.c_str());
    }

private:
    std::string benchmark;
    std::FILE* csv = nullptr;
};
} // namespace bench
