// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// Creating, filling and releasing thread objects.
#include "thread_object.h"

#include "platform.h"

#include <cstdlib>

extern "C" {

QUARVEL_API ThreadObject *QUARVEL_CALL quarvel_NewThread(void)
{
    // malloc rather than new: a failure must come back as null, not as an
    // exception, and the C runtime's heap is the only dependency we want.
    auto *record = static_cast<ThreadObject *>(std::malloc(sizeof(ThreadObject)));
    if (record == nullptr) {
        return nullptr;
    }
    record->callback = nullptr;
    record->callback_arg = nullptr;
    record->delay_ms = 0;
    return record;
}

QUARVEL_API void QUARVEL_CALL quarvel_DeleteThread(ThreadObject *thread)
{
    if (thread == nullptr) {
        quarvel::platform::print_message(quarvel::kNullThreadMessage);
        return;
    }
    std::free(thread);
}

QUARVEL_API void QUARVEL_CALL quarvel_RegisterCallback(ThreadObject *thread,
                                                       ThreadCallback callback, void *callback_arg)
{
    if (thread == nullptr) {
        quarvel::platform::print_message(quarvel::kNullThreadMessage);
        return;
    }
    thread->callback = callback;
    thread->callback_arg = callback_arg;
}

}  // extern "C"
