// Two ways of doing the same work timed in one run. Rounds alternate between them, so
// the machine's drift and the other load on it fall on both; each figure is the median
// round. Every comparison prints one row: case, ours, reference (microseconds a call),
// their ratio and the goal for it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace tess::bench {

struct Figures {
    double ours = 0;       // microseconds a call
    double reference = 0;  // microseconds a call
};

namespace detail {

template <typename F>
double RoundMicros(F& f, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
           calls;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace detail

// Each round calls both enough times for about `roundMillis`, the two in turn first. After
// its calls a round runs its side's `finish` (work the calls leave queued, such as a GL
// queue), inside the round's time, so that neither side's work spills into the other's.
template <typename A, typename AF, typename B, typename BF>
Figures CompareFinished(A&& ours, AF&& oursFinish, B&& reference, BF&& referenceFinish, int rounds = 31,
                        double roundMillis = 10.0) {
    // The finish runs once a round: timed as one call, spread over the round's calls.
    auto oursRound = [&](int calls) {
        return detail::RoundMicros(ours, calls) + detail::RoundMicros(oursFinish, 1) / calls;
    };
    auto referenceRound = [&](int calls) {
        return detail::RoundMicros(reference, calls) + detail::RoundMicros(referenceFinish, 1) / calls;
    };
    const double once = std::max(oursRound(1), referenceRound(1));
    const int calls = std::max(1, static_cast<int>(roundMillis * 1000.0 / std::max(once, 0.01)));
    std::vector<double> a, b;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            a.push_back(oursRound(calls));
            b.push_back(referenceRound(calls));
        } else {
            b.push_back(referenceRound(calls));
            a.push_back(oursRound(calls));
        }
    }
    return {detail::Median(a), detail::Median(b)};
}

template <typename A, typename B>
Figures Compare(A&& ours, B&& reference, int rounds = 31, double roundMillis = 10.0) {
    return CompareFinished(ours, [] {}, reference, [] {}, rounds, roundMillis);
}

// goal <= 0: a figure for information, without a goal.
inline void PrintRow(const char* name, Figures f, double goal) {
    static bool headed = false;
    if (!headed) {
        std::printf("%-52s %10s %10s %7s %6s\n", "case", "ours_us", "ref_us", "ratio", "goal");
        headed = true;
    }
    char goalText[16] = "-";
    if (goal > 0) std::snprintf(goalText, sizeof goalText, "%.2f", goal);
    std::printf("%-52s %10.1f %10.1f %7.2f %6s\n", name, f.ours, f.reference, f.ours / f.reference, goalText);
    std::fflush(stdout);
}

// What a row without a goal shows, in one line under it.
inline void PrintNote(const char* text) {
    std::printf("  | %s\n", text);
    std::fflush(stdout);
}

}  // namespace tess::bench
