/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * unload_host LIBRARY: a host that closes the library while a worker is
 * still sleeping in it, as a host that cannot see its workers would. The
 * library must stay loaded, and the sleeping worker must still run its
 * callback. Prints what it saw; the test compares that byte for byte.
 */
#define _GNU_SOURCE
#include "host.h"
#include "host_clock.h"

#include <dlfcn.h>
#include <stdio.h>

static void QUARVEL_CALL note_run(void *ran)
{
    __atomic_store_n((int *)ran, 1, __ATOMIC_SEQ_CST);
}

int main(int argc, char **argv)
{
    const char *library_file = library_argument(argc, argv);
    if (library_file == NULL) {
        return 2;
    }
    void *library = dlopen(library_file, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        return fail(dlerror());
    }
    NewThreadFn new_thread = (NewThreadFn)dlsym(library, "quarvel_NewThread");
    RegisterCallbackFn register_callback =
        (RegisterCallbackFn)dlsym(library, "quarvel_RegisterCallback");
    StartThreadFn start_thread = (StartThreadFn)dlsym(library, "quarvel_StartThread");
    if (!new_thread || !register_callback || !start_thread) {
        return fail("a function is missing");
    }
    static int ran;
    ThreadObject *thread = new_thread();
    register_callback(thread, note_run, &ran);
    start_thread(thread, 300);
    if (dlclose(library) != 0) {
        return fail(dlerror());
    }
    printf("host: closed the library with a worker sleeping in it\n");
    void *still_loaded = dlopen(library_file, RTLD_NOW | RTLD_NOLOAD);
    if (still_loaded == NULL) {
        return fail("the library was unloaded");
    }
    printf("host: the library is still loaded\n");
    for (int waited = 0; waited < 30000 && !__atomic_load_n(&ran, __ATOMIC_SEQ_CST); waited += 5) {
        pause_ms(5);
    }
    if (!__atomic_load_n(&ran, __ATOMIC_SEQ_CST)) {
        return fail("the sleeping worker never ran its callback");
    }
    printf("host: the sleeping worker ran its callback\n");
    DeleteThreadFn delete_thread = (DeleteThreadFn)dlsym(still_loaded, "quarvel_DeleteThread");
    if (delete_thread == NULL) {
        return fail("quarvel_DeleteThread is gone");
    }
    delete_thread(thread);
    return 0;
}
