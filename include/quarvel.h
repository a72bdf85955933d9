/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * quarvel: run one of the host's functions once, on a new thread of the
 * library's own, after an optional delay in milliseconds.
 *
 * Usable from C and C++. Four functions, none of which waits for a worker:
 *
 *   ThreadObject *t = quarvel_NewThread();
 *   quarvel_RegisterCallback(t, my_callback, my_argument);
 *   quarvel_StartThread(t, 250);   // my_callback(my_argument) runs in 250 ms
 *   ...                            // once the callback has begun:
 *   quarvel_DeleteThread(t);
 *
 * How long a call takes: quarvel_RegisterCallback returns at once;
 * quarvel_NewThread and quarvel_DeleteThread as long as the C runtime's
 * malloc and free; a quarvel_StartThread that starts a worker as long as the
 * platform's thread start (see there); a call that prints a misuse message
 * as long as printf (below).
 *
 * Misuse is reported by one fixed line on standard output, written with the
 * C runtime's printf, and has no other effect on the library:
 *   "Thread object is NULL!\n"                        a null thread object
 *   "Please register Callback before start thread\n"  a start with no callback
 * The printf is the host's own C runtime's and does what it does for the
 * host (stdout's lock, its buffer, SIGPIPE, a closed fd 1, a wide or
 * Unicode-mode stdout): quarvel(3), DIAGNOSTICS, says what each does.
 * Nothing else is ever reported: there are no error codes. When no memory or
 * no thread can be had, the call does nothing and says nothing (what a host
 * then cannot know is written beside quarvel_StartThread).
 *
 * Threads: the functions may be called from any host thread, for different
 * thread objects at the same time. The library has no locks of its own: no
 * call waits for another call of the library. What it calls takes the C
 * library's and the platform's locks: malloc's and free's, those of the
 * thread start, printf's of stdout, and on glibc, in the first start, the
 * dynamic loader's. The one rule for the host is written beside
 * quarvel_StartThread.
 *
 * Signal handlers: none of the functions may be called from a signal
 * handler, as POSIX says of malloc, pthread_create and printf, which they
 * call. A start from a handler that interrupted another start can hang the
 * whole process: the handler waits for a lock of the C library that the
 * interrupted start holds (glibc's cache of thread stacks), and workers that
 * end then wait for it too.
 *
 * Lifetime of the library: workers run the library's code, also after their
 * callbacks return, and the host cannot tell when they are done. On Linux
 * the library is linked with -z nodelete: dlclose leaves it loaded, and
 * pending workers still run. On Windows the DLL pins itself on its first
 * start (GetModuleHandleExW with GET_MODULE_HANDLE_EX_FLAG_PIN): FreeLibrary
 * then leaves it loaded until the process ends, and pending workers still
 * run; a DLL that never started a worker unloads as usual.
 */
#ifndef QUARVEL_H
#define QUARVEL_H

#include <stdint.h>

/*
 * The version of the library that this header declares, MAJOR.MINOR.PATCH
 * in Semantic Versioning: the major version is the shared library's
 * (libquarvel.so.1), a new function raises the minor version. For #if:
 *
 *   #if QUARVEL_VERSION_MAJOR == 1 && QUARVEL_VERSION_MINOR >= 1
 *
 * These three lines are the one place where the version is written; the
 * build and the packages read it from here.
 */
#define QUARVEL_VERSION_MAJOR 1
#define QUARVEL_VERSION_MINOR 1
#define QUARVEL_VERSION_PATCH 0

/*
 * QUARVEL_CALL: the calling convention of the four functions and of the
 * host's callback. It is the platform's default for plain C functions, in
 * which the caller removes the arguments after the call (__cdecl on 32-bit
 * Windows); it is spelled out so that hosts built with another default (for
 * example MSVC's /Gz) still call the library correctly.
 *
 * QUARVEL_API: marks the four exported functions. When building the
 * library, QUARVEL_BUILDING is defined; on Windows, QUARVEL_STATIC is
 * defined by the static library's build and its programs (its CMake package
 * and quarvel.pc say so), which call the functions directly, not through a
 * DLL's import table.
 */
#if defined(_WIN32) || defined(__CYGWIN__)
#define QUARVEL_CALL __cdecl
#if defined(QUARVEL_STATIC)
#define QUARVEL_API
#elif defined(QUARVEL_BUILDING)
#define QUARVEL_API __declspec(dllexport)
#else
#define QUARVEL_API __declspec(dllimport)
#endif
#else
#define QUARVEL_CALL
#if defined(QUARVEL_BUILDING) && defined(__GNUC__)
#define QUARVEL_API __attribute__((visibility("default")))
#else
#define QUARVEL_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The host's callback. It receives the argument registered with it,
 * unchanged, and runs on a worker thread of the library's own:
 *   - never on the thread that called quarvel_StartThread, even with a delay
 *     of 0;
 *   - on a stack with at least 30 KiB below the callback's own frame on
 *     every platform (32776 bytes are asked for it). On Windows that is the
 *     stack's first commit, and it grows to the program's reserve (1 MiB
 *     from link.exe and lld-link, 2 MiB from GNU ld). Linux commits stack
 *     pages as they are touched, so there every worker has the same room:
 *     at least 1 MiB less the thread start's frames (1022 KiB) below the
 *     callback's frame, with glibc or musl, whatever the size and alignment
 *     of the host's thread-local storage. Keep larger arrays and deeper
 *     recursion off it;
 *   - possibly at the same time as other callbacks, including other runs of
 *     the same callback for the same thread object: it must allow for that.
 * A C++ exception that escapes the callback ends the process
 * (std::terminate), as on any thread whose start routine it leaves: catch
 * everything inside. The callback may end its own thread early: on Linux
 * with pthread_exit or by cancelling itself; on Windows with the _endthread
 * of the DLL's own C runtime (the host's, when the flavour matches it), which
 * closes the thread's handle as a return does. ExitThread, or the _endthread
 * of another C runtime, leaves that handle open: one handle lost per
 * callback.
 * fork: a child process forked while workers are pending has none of them;
 * their callbacks run in the parent only.
 *
 * Results: the worker calls the callback as returning nothing. A function
 * that returns an integer (up to 64 bits, bool and enums included) or a
 * pointer may still be registered through a cast to ThreadCallback: such a
 * result comes back in registers that the worker just does not read.
 * Not so for:
 *   - a structure or union result. The caller of such a function passes a
 *     hidden address for the result, which the worker does not: on x86 and
 *     32-bit ARM the function takes callback_arg for that address, writes
 *     its result over the memory callback_arg points to and reads its own
 *     argument from the wrong place (on 32-bit x86 Linux it also removes
 *     that address from the worker's stack); on 64-bit ARM it writes through
 *     a stray register. Some platforms return small structures in
 *     registers, but not all do: no structure result is safe.
 *   - a float, double or long double result on 32-bit x86, and a long
 *     double result on x86-64 Linux. It is left on the x87 register stack, which
 *     the worker, expecting nothing, never pops. The worker ends right after
 *     the callback, so one left-over value has no effect that a host could
 *     see, but the calling convention is broken: on a thread that went on,
 *     eight of them would fill the eight-entry stack, and every floating
 *     computation on it after that gives NaN.
 * A float or double result on x86-64 and ARM comes back in a register that
 * the worker does not read, and may be ignored.
 */
typedef void(QUARVEL_CALL *ThreadCallback)(void *callback_arg);

/*
 * The thread object: holds a callback, its argument and the delay of the
 * latest start. Opaque; hosts use it only through the functions below.
 * A null pointer stands for no object.
 */
typedef struct ThreadObject ThreadObject;

/*
 * Creates a thread object with no callback registered.
 * Returns: the new object, owned by the caller until quarvel_DeleteThread;
 * or null when no memory can be had (nothing is printed then).
 */
QUARVEL_API ThreadObject *QUARVEL_CALL quarvel_NewThread(void);

/*
 * Releases a thread object made by quarvel_NewThread. Call it once, last.
 * The library does not know whether workers still use the object: delete it
 * only when no start on it is pending, that is once the callback of its
 * latest start has begun. A callback may delete its own object, provided no
 * other start on that object is still pending.
 * Null: prints "Thread object is NULL!\n" and does nothing else.
 */
QUARVEL_API void QUARVEL_CALL quarvel_DeleteThread(ThreadObject *thread);

/*
 * Stores the callback and its argument in the object, replacing whatever was
 * there. callback_arg is handed to the callback unchanged; the library never
 * looks into it, and the host keeps whatever it points to alive for as long
 * as callbacks may use it. A null callback clears the registration, and the
 * next quarvel_StartThread refuses to start (no message here).
 * Do not call while a start on this object is pending (see below).
 * Null thread object: prints "Thread object is NULL!\n" and stores nothing.
 */
QUARVEL_API void QUARVEL_CALL quarvel_RegisterCallback(ThreadObject *thread,
                                                       ThreadCallback callback, void *callback_arg);

/*
 * Starts one new worker thread that waits delay_ms milliseconds (no wait at
 * all for 0) and then calls the registered callback once with its argument.
 * Returns once the platform has started the thread (pthread_create,
 * _beginthread, with the C library's locks they take); it never waits for
 * the worker, and nothing can cancel, join or count workers afterwards.
 *
 * Timing: the callback never runs early, and is late by the platform's
 * slack and by the scheduling the host chose (the worker's, inherited as
 * below); quarvel_StartThread(3) says how each platform waits, under
 * signals and sandboxes, what makes it late and by how much, and what a
 * delay_ms of 0xFFFFFFFF does.
 *
 * The first start in a process on Linux with glibc looks up the C library's
 * figures for the worker's stack with dlsym, which takes the dynamic
 * loader's lock: it waits while another thread is inside dlopen or dlclose.
 * A library constructor that waits for the callback of a first start made
 * on another thread would deadlock; make a first start early (from main,
 * say) if that can happen. Later starts take no lock of the loader's. A
 * fork child's first start never waits for a lock that the fork left held
 * (glibc releases dlsym's in the child; no module walk is made).
 *
 * Windows' loader lock: a new thread begins by telling the loaded DLLs so,
 * under the loader lock. A start made while that lock is held (in a
 * DllMain, a TLS callback) returns, but its worker begins only after the
 * lock is released: a DllMain that waits for its callback deadlocks.
 *
 * The worker begins with the thread state that the platform hands a new
 * thread:
 *   - Linux: the worker inherits, from the thread that calls this, its
 *     signal mask, scheduling policy and priority, nice value, CPU affinity,
 *     timer slack, no_new_privs, seccomp filter and floating-point
 *     environment.
 *   - Windows: the worker starts at normal thread priority within the
 *     process's priority class, on the process's CPUs (affinity), with the
 *     process's token (no impersonation); there is no signal mask.
 * So the host's scheduling decides how late a callback may be
 * (quarvel_StartThread(3) has the figures).
 *
 * Rule for the host: from this call until this start's callback has begun,
 * leave the object alive and unchanged: no quarvel_RegisterCallback, no
 * further quarvel_StartThread and no quarvel_DeleteThread on it. Once the
 * callback has begun, the worker no longer touches the object: the callback
 * may start it again (a periodic timer made of one-shot starts) or delete
 * it. Each start
 * runs its own worker, so starts made one after another may run their
 * callbacks at the same time.
 *
 * Null thread object: prints "Thread object is NULL!\n".
 * No callback registered: prints
 * "Please register Callback before start thread\n", starts nothing and
 * leaves the object as it was.
 * A start the platform refuses is silent: nothing runs, nothing is printed
 * and the registration stays, so a later start can succeed. The usual cause
 * in containers is a seccomp profile that refuses clone3 with EPERM (older
 * container runtimes have one): every start then fails (an ENOSYS answer is
 * fine, glibc then falls back to clone); others are a limit on threads
 * (RLIMIT_NPROC, a pids cgroup) and memory. A host sees nothing, and so
 * cannot know whether a callback that has not begun was refused or is only
 * late: the object must still be left alone as the rule above says.
 */
QUARVEL_API void QUARVEL_CALL quarvel_StartThread(ThreadObject *thread, uint32_t delay_ms);

#ifdef __cplusplus
}
#endif

#endif /* QUARVEL_H */
