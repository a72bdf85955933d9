/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * A host on the Universal C runtime that puts its standard output in a
 * Unicode mode (_O_U16TEXT) and then misuses the library both ways. The
 * runtime takes a narrow printf on such a stream for an invalid parameter,
 * and its default handler of those ends the process; the library's print
 * must not end the host, must not reach the host's handlers, and must leave
 * the thread's own handler as the host had it: first with none (only a
 * process-wide one), then with one of its own. Every handler here records
 * its calls and returns. The host also makes a narrow printf of its own
 * there, which says whether this runtime calls the handlers at all (Wine's
 * does not). It reports on standard error, exit status 0 when all holds.
 */
#include "host.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

/* Declared by the Universal C runtime's own headers, not by every
 * mingw-w64's. */
__declspec(dllimport) _invalid_parameter_handler
    __cdecl _set_thread_local_invalid_parameter_handler(_invalid_parameter_handler handler);
__declspec(dllimport) _invalid_parameter_handler
    __cdecl _get_thread_local_invalid_parameter_handler(void);

static int process_wide_calls;
static int thread_calls;

static void __cdecl on_process_wide(const wchar_t *expression, const wchar_t *function,
                                    const wchar_t *file, unsigned int line, uintptr_t reserved)
{
    (void)expression, (void)function, (void)file, (void)line, (void)reserved;
    ++process_wide_calls;
}

static void __cdecl on_thread(const wchar_t *expression, const wchar_t *function,
                              const wchar_t *file, unsigned int line, uintptr_t reserved)
{
    (void)expression, (void)function, (void)file, (void)line, (void)reserved;
    ++thread_calls;
}

typedef struct {
    StartThreadFn start_thread;
    ThreadObject *without_callback;
} Library;

static int check(int holds, const char *what)
{
    fprintf(stderr, "%s: %s\n", holds ? "ok" : "FAILED", what);
    return holds;
}

/* Both misuses, as the phase's name says; what the runtime then did (errno,
 * the flush's result) for the record. */
static int misuse_both_ways(const Library *library, const char *phase,
                            _invalid_parameter_handler thread_handler)
{
    process_wide_calls = 0;
    thread_calls = 0;
    errno = 0;
    library->start_thread(NULL, 0);
    const int errno_after_null = errno;
    errno = 0;
    library->start_thread(library->without_callback, 0);
    const int errno_after_no_callback = errno;
    const int flushed = fflush(stdout);
    const int stream_error = ferror(stdout) != 0;
    clearerr(stdout);
    fprintf(stderr, "%s: errno after the misuses %d and %d, fflush %d, ferror %d\n", phase,
            errno_after_null, errno_after_no_callback, flushed, stream_error);
    int holds = check(process_wide_calls == 0, "the process-wide handler was not called");
    holds &= check(thread_calls == 0, "the thread's own handler was not called");
    holds &= check(_get_thread_local_invalid_parameter_handler() == thread_handler,
                   thread_handler == NULL ? "the thread has no handler of its own again"
                                          : "the thread's own handler is back");
    return holds;
}

int main(int argc, char **argv)
{
    const char *path = library_argument(argc, argv);
    if (path == NULL) {
        return 2;
    }
    HMODULE module = LoadLibraryA(path);
    if (module == NULL) {
        fprintf(stderr, "FAILED: cannot load %s (error %lu)\n", path, GetLastError());
        return 1;
    }
    Library library;
    NewThreadFn new_thread = (NewThreadFn)(void *)GetProcAddress(module, "quarvel_NewThread");
    library.start_thread = (StartThreadFn)(void *)GetProcAddress(module, "quarvel_StartThread");
    if (new_thread == NULL || library.start_thread == NULL) {
        fprintf(stderr, "FAILED: the library's functions not found\n");
        return 1;
    }
    library.without_callback = new_thread();

    _set_invalid_parameter_handler(on_process_wide);
    fflush(stdout);
    if (_setmode(_fileno(stdout), _O_U16TEXT) == -1) {
        fprintf(stderr, "FAILED: _setmode(_O_U16TEXT) refused\n");
        return 1;
    }

    /* What the runtime itself does with a narrow printf here. */
    _set_thread_local_invalid_parameter_handler(on_thread);
    printf("%s", "the host's own narrow line\n");
    fflush(stdout);
    clearerr(stdout);
    fprintf(stderr,
            "the runtime calls an invalid-parameter handler for a narrow printf on a "
            "Unicode-mode stdout: %s\n",
            thread_calls + process_wide_calls > 0 ? "yes" : "no");
    _set_thread_local_invalid_parameter_handler(NULL);

    int holds = misuse_both_ways(&library, "a process-wide handler only", NULL);
    _set_thread_local_invalid_parameter_handler(on_thread);
    holds &= misuse_both_ways(&library, "a handler of the thread's own too", on_thread);
    /* Still alive, and the stream still takes wide output. */
    holds &= check(wprintf(L"wide output after the misuses\n") > 0, "the host goes on");
    return holds ? 0 : 1;
}
