// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Starting a worker, and what the worker does.
#include "thread_object.h"

#include "platform.h"

namespace quarvel {
namespace {

// 0x8008: what every worker asks for. The platform layer adds what its C
// library takes out of a thread's stack and allows for its rounding
// (posix_stack.h); Windows takes it as the stack's initial commit.
constexpr std::size_t kWorkerStackSize = 32776;

}  // namespace

void QUARVEL_CALL ThreadRoutine(void *arg)
{
    const auto *record = static_cast<const ThreadObject *>(arg);
    if (record == nullptr || record->callback == nullptr) {
        return;
    }
    // A zero delay makes no sleep call at all, not even a sleep of zero.
    if (const std::uint32_t delay_ms = record->delay_ms; delay_ms != 0) {
        platform::sleep_ms(delay_ms);
    }
    // Read after the delay: the record is the host's until the callback has
    // begun, and from then on this worker no longer touches it (the callback
    // may delete it).
    const ThreadCallback callback = record->callback;
    void *const callback_arg = record->callback_arg;
    callback(callback_arg);
}

}  // namespace quarvel

extern "C" QUARVEL_API void QUARVEL_CALL quarvel_StartThread(ThreadObject *thread,
                                                             uint32_t delay_ms)
{
    if (thread == nullptr) {
        quarvel::platform::print_message(quarvel::kNullThreadMessage);
        return;
    }
    if (thread->callback == nullptr) {
        quarvel::platform::print_message(quarvel::kNoCallbackMessage);
        return;
    }
    thread->delay_ms = delay_ms;
    // The host hears nothing of a refused thread; the record keeps its
    // callback, so a later start can succeed.
    quarvel::platform::start_thread_routine(thread, quarvel::kWorkerStackSize);
}
