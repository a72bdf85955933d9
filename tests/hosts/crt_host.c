/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * A Windows host built against one C runtime, for the DLL built against the
 * same one. The test redirects its standard output to a file, so the
 * runtime buffers it fully: the library's lines land between the host's own
 * only when both print into the same buffer. Then what FreeLibrary does: a
 * DLL that never started a worker unloads; once a worker has started the
 * DLL stays loaded, and that worker sleeps, calls back and ends in its code.
 */
#include "host.h"

#include <stdio.h>
#include <windows.h>

typedef struct {
    HMODULE module;
    NewThreadFn new_thread;
    DeleteThreadFn delete_thread;
    RegisterCallbackFn register_callback;
    StartThreadFn start_thread;
} Library;

typedef struct {
    HANDLE ran;    /* set by the callback */
    HANDLE worker; /* the worker thread, to wait for its end */
} Run;

/* A failure, with what Windows said of the call that failed. */
static int fail_with_error(const char *what)
{
    printf("host: FAILED: %s (error %lu)\n", what, (unsigned long)GetLastError());
    return 1;
}

static int load(const char *path, Library *library)
{
    library->module = LoadLibraryA(path);
    if (library->module == NULL) {
        return 0;
    }
    library->new_thread = (NewThreadFn)(void *)GetProcAddress(library->module, "quarvel_NewThread");
    library->delete_thread =
        (DeleteThreadFn)(void *)GetProcAddress(library->module, "quarvel_DeleteThread");
    library->register_callback =
        (RegisterCallbackFn)(void *)GetProcAddress(library->module, "quarvel_RegisterCallback");
    library->start_thread =
        (StartThreadFn)(void *)GetProcAddress(library->module, "quarvel_StartThread");
    return library->new_thread && library->delete_thread && library->register_callback &&
           library->start_thread;
}

/* Whether the code at this address still belongs to a loaded module. */
static int still_loaded(const void *code)
{
    HMODULE module = NULL;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              (LPCSTR)code, &module) != 0;
}

static void QUARVEL_CALL on_callback(void *arg)
{
    Run *run = arg;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &run->worker,
                    SYNCHRONIZE, FALSE, 0);
    SetEvent(run->ran);
}

/* The worker must come back from the callback, through the library's code,
 * and end: an unloaded DLL would fault the whole process here. */
static int run_and_end(Library *library, ThreadObject *thread, uint32_t delay_ms)
{
    Run run = {CreateEventA(NULL, TRUE, FALSE, NULL), NULL};
    library->register_callback(thread, on_callback, &run);
    library->start_thread(thread, delay_ms);
    if (delay_ms != 0 && !FreeLibrary(library->module)) {
        return 0;
    }
    int ended = WaitForSingleObject(run.ran, 30000) == WAIT_OBJECT_0 &&
                WaitForSingleObject(run.worker, 30000) == WAIT_OBJECT_0;
    CloseHandle(run.worker);
    CloseHandle(run.ran);
    return ended;
}

int main(int argc, char **argv)
{
    const char *library_file = library_argument(argc, argv);
    if (library_file == NULL) {
        return 2;
    }
    Library library;
    if (!load(library_file, &library)) {
        return fail_with_error("cannot load the library and find its 4 functions");
    }
    printf("host: line 1\n");
    library.start_thread(NULL, 0);
    printf("host: line 2\n");
    ThreadObject *thread = library.new_thread();
    library.start_thread(thread, 0);
    printf("host: line 3\n");
    library.register_callback(NULL, on_callback, NULL);
    library.delete_thread(NULL);
    printf("host: line 4\n");
    library.delete_thread(thread);

    const void *code = (const void *)library.start_thread;
    if (!FreeLibrary(library.module) || still_loaded(code)) {
        return fail_with_error(
            "a library that never started a worker stays loaded after FreeLibrary");
    }
    printf("host: never started, unloaded\n");

    if (!load(library_file, &library)) {
        return fail_with_error("cannot load the library again");
    }
    code = (const void *)library.start_thread;
    thread = library.new_thread();
    /* FreeLibrary while this worker sleeps in the library's code. */
    if (!run_and_end(&library, thread, 200) || !still_loaded(code)) {
        return fail_with_error("a worker started before FreeLibrary");
    }
    printf("host: started, freed, still loaded, the worker ran and ended\n");
    if (!run_and_end(&library, thread, 0)) {
        return fail_with_error("a worker started after FreeLibrary");
    }
    printf("host: started again after FreeLibrary\n");
    library.start_thread(NULL, 0);
    printf("host: last line\n");
    library.delete_thread(thread);
    return 0;
}
