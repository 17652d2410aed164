// Two ways of doing the same work timed in one run. Rounds alternate between them, so
// the machine's drift and the other load on it fall on both; each figure is the median
// round, the ratio the median of the rounds' ratios. Every comparison prints one row: case, ours, reference (microseconds a call),
// their ratio and the goal for it.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace tess::bench {

struct Figures {
    double ours = 0;       // microseconds a call
    double reference = 0;  // microseconds a call
    // The median of the two sides' ratios round by round; 0: ours / reference. Rounds next
    // to each other share the machine's load of the moment, so this ratio keeps steadier
    // than the ratio of the medians on a busy machine.
    double ratio = 0;
};

// The calling thread's processor time: for work that runs wholly on that thread, a figure
// that the other programs on a busy machine do not lengthen by taking the processor away.
struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(rep{t.tv_sec} * 1000000000 + t.tv_nsec));
    }
};

namespace detail {

template <typename F, typename Clock = std::chrono::steady_clock>
double RoundMicros(F& f, int calls, Clock = {}) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) f();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace detail

// Each round calls both enough times for about `roundMillis`, the two in turn first. After
// its calls a round runs its side's `finish` (work the calls leave queued, such as a GL
// queue), inside the round's time, so that neither side's work spills into the other's.
// Clock: wall time (steady_clock) or, for work wholly on the calling thread, ThreadCpuClock.
template <typename Clock = std::chrono::steady_clock, typename A, typename AF, typename B, typename BF>
Figures CompareFinished(A&& ours, AF&& oursFinish, B&& reference, BF&& referenceFinish, int rounds = 31,
                        double roundMillis = 10.0) {
    // The finish runs once a round: timed as one call, spread over the round's calls.
    auto oursRound = [&](int calls) {
        return detail::RoundMicros(ours, calls, Clock{}) + detail::RoundMicros(oursFinish, 1, Clock{}) / calls;
    };
    auto referenceRound = [&](int calls) {
        return detail::RoundMicros(reference, calls, Clock{}) +
               detail::RoundMicros(referenceFinish, 1, Clock{}) / calls;
    };
    const double once = std::max(oursRound(1), referenceRound(1));
    const int calls = std::max(1, static_cast<int>(roundMillis * 1000.0 / std::max(once, 0.01)));
    std::vector<double> a, b, ratios;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            a.push_back(oursRound(calls));
            b.push_back(referenceRound(calls));
        } else {
            b.push_back(referenceRound(calls));
            a.push_back(oursRound(calls));
        }
        ratios.push_back(a.back() / b.back());
    }
    return {detail::Median(a), detail::Median(b), detail::Median(ratios)};
}

template <typename A, typename B>
Figures Compare(A&& ours, B&& reference, int rounds = 31, double roundMillis = 10.0) {
    return CompareFinished(ours, [] {}, reference, [] {}, rounds, roundMillis);
}

// Compare in the calling thread's processor time.
template <typename A, typename B>
Figures CompareCpu(A&& ours, B&& reference, int rounds = 31, double roundMillis = 10.0) {
    return CompareFinished<ThreadCpuClock>(ours, [] {}, reference, [] {}, rounds, roundMillis);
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
    const double ratio = f.ratio > 0 ? f.ratio : f.ours / f.reference;
    std::printf("%-52s %10.1f %10.1f %7.2f %6s\n", name, f.ours, f.reference, ratio, goalText);
    std::fflush(stdout);
}

// What a row without a goal shows, in one line under it.
inline void PrintNote(const char* text) {
    std::printf("  | %s\n", text);
    std::fflush(stdout);
}

}  // namespace tess::bench
