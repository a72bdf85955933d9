/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

#include "probe.h"

namespace quarvel_test {

void QUARVEL_CALL CallbackProbe::record_run(void *probe)
{
    // Passing its own address along with the probe lets the stored Run tell which of the two
    // callbacks was started, though both share note_run.
    static_cast<CallbackProbe *>(probe)->note_run(probe, record_run);
}

void QUARVEL_CALL CallbackProbe::record_other_run(void *probe)
{
    static_cast<CallbackProbe *>(probe)->note_run(probe, record_other_run);
}

void CallbackProbe::note_run(void *arg, ThreadCallback callback)
{
    // Time and thread id are taken before the lock, so a wait for the mutex does not make the run
    // look later than it was.
    const Run run{Clock::now(), std::this_thread::get_id(), arg, callback};
    std::lock_guard<std::mutex> lock(mutex_);
    // Runs past the array are counted but not stored: after a ninth run runs() gives 9, while
    // indexes 0 to 7 still hold the first eight.
    if (count_ < kRunsKept) {
        runs_[static_cast<std::size_t>(count_)] = run;
    }
    ++count_;
    changed_.notify_all();
}

bool CallbackProbe::wait_for_runs(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return count_ >= count; });
}

int CallbackProbe::runs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

CallbackProbe::Run CallbackProbe::run(int index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Throws std::out_of_range from index 8 up, and for a negative index, which converts to a huge
    // one. An index not yet reached gives a default Run.
    return runs_.at(static_cast<std::size_t>(index));
}

void QUARVEL_CALL RunCounter::count_run(void *counter)
{
    static_cast<RunCounter *>(counter)->add();
}

void RunCounter::add(int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    count_ += count;
    changed_.notify_all();
}

bool RunCounter::wait_for(int count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return count_ >= count; });
}

int RunCounter::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

}  // namespace quarvel_test
