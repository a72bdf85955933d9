/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */
/*
 * A plug-in with 64 MiB of thread-local data, in the general-dynamic model
 * that dlopen'ed modules use: glibc gives each thread its block from the
 * heap when the thread first touches it, never from the thread's stack.
 */
__attribute__((tls_model("global-dynamic"))) __thread char plugin_tls[64 * 1024 * 1024];

char *plugin_tls_of_this_thread(void)
{
    return plugin_tls;
}
