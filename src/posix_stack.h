// How large a stack to ask pthread_create for, so that the thread's start
// routine really has a given number of bytes. glibc carves the thread's
// static thread-local storage (every initially loaded module's TLS block
// plus a surplus for later initial-exec TLS) and the thread descriptor out
// of the stack size it is given; a host with large TLS would otherwise leave
// the routine a fraction of what was asked, or no thread at all.
#ifndef QUARVEL_POSIX_STACK_H
#define QUARVEL_POSIX_STACK_H

#include <cstddef>

namespace quarvel::platform {

// `usable` plus what the C library keeps in the stack block: the TLS
// segments of all loaded modules (each padded to its alignment), and the
// system's minimum thread stack for the descriptor, the TLS surplus and the
// thread start's own frames. Never below the system's minimum; whole pages.
// Walks the loaded modules: call it once, not on every start.
std::size_t stack_request_for(std::size_t usable);

}  // namespace quarvel::platform

#endif
