/*
 * Waits without blocking timers and signals, picks percentiles and turns figures into printable
 * form.
 */
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <vector>

/// Small helpers the API benchmarks share for running and reporting.
namespace bench_figures {

inline void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank without interpolating: for 0.99 of 100 values, 98.51 is cut to
    // index 98.
    const auto index = static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

inline double mb(qint64 kb)
{
    return double(kb) / 1024.0;
}

inline const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace bench_figures
