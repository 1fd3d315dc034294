// How the wizard's benchmarks report per-frame costs: one line a measurement
// with the frame count, mean, median, 95th percentile and maximum.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// Prints the line (the label padded to labelWidth); the mean in ms.
inline double ReportFrameCosts(const char* what, std::vector<double> ms, int labelWidth)
{
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    const double mean = sum / ms.size();
    std::printf("%-*s frames %zu  mean %.2f ms  median %.2f ms  p95 %.2f ms  max %.2f ms\n", labelWidth, what,
                ms.size(), mean, ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    return mean;
}
