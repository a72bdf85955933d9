// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The record behind every ThreadObject handle, and the texts the library
// prints when it is misused. Internal: hosts see ThreadObject as opaque.
#ifndef QUARVEL_THREAD_OBJECT_H
#define QUARVEL_THREAD_OBJECT_H

#include "quarvel.h"

#include <cstdint>

// The fields in the order quarvel.h lists what a thread object holds:
// callback, its argument, then the delay. Nothing depends on that order: the
// type is opaque to hosts, and the library names every field it reads.
struct ThreadObject {
    ThreadCallback callback;  // null while no callback is registered
    void *callback_arg;       // handed to the callback, never looked into
    std::uint32_t delay_ms;   // written by each start that passes its checks
};

namespace quarvel {

inline constexpr char kNullThreadMessage[] = "Thread object is NULL!\n";
inline constexpr char kNoCallbackMessage[] = "Please register Callback before start thread\n";

// Entry of every worker thread; its argument is the record's address.
// Plain C calling convention, as the Windows thread start expects.
void QUARVEL_CALL ThreadRoutine(void *record);

}  // namespace quarvel

#endif
