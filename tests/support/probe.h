// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Records the runs of a callback, so that tests can wait on events instead
// of sleeping, and look at when and where each run happened.
#ifndef QUARVEL_TEST_PROBE_H
#define QUARVEL_TEST_PROBE_H

#include <quarvel.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quarvel_test {

using Clock = std::chrono::steady_clock;

// Long enough for the slowest machine, sanitizer or emulator: only a broken
// library ever waits this long.
inline constexpr std::chrono::seconds kGenerousTimeout{30};

class CallbackProbe {
public:
    struct Run {
        Clock::time_point at;
        std::thread::id thread;
        void *arg = nullptr;
        ThreadCallback callback = nullptr;  // which of the two below ran
    };
    static constexpr int kRunsKept = 8;

    // A ThreadCallback; its argument must be the probe itself.
    static void QUARVEL_CALL record_run(void *probe);
    // The same, but noted as a run of another callback.
    static void QUARVEL_CALL record_other_run(void *probe);

    // Waits until at least `count` runs have begun.
    bool wait_for_runs(int count, std::chrono::milliseconds timeout = kGenerousTimeout);
    int runs() const;
    Run run(int index) const;

private:
    void note_run(void *arg, ThreadCallback callback);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
    std::array<Run, kRunsKept> runs_{};
};

// Counts callback runs without keeping them: for loads of many records.
class RunCounter {
public:
    static void QUARVEL_CALL count_run(void *counter);
    void add(int count = 1);
    bool wait_for(int count, std::chrono::milliseconds timeout = kGenerousTimeout);
    int count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

}  // namespace quarvel_test

#endif
