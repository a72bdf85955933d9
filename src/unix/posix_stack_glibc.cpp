// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers
//
// The stack request on glibc, which carves out of the size it is given the
// static TLS (every initially loaded module's block and the surplus set by
// glibc.rtld.optional_static_tls, rounded up to the largest TLS alignment)
// and the thread descriptor, after rounding the size itself down to that
// alignment. docs/stack.md tells the whole story, and what was measured.
#include "posix_stack.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

namespace quarvel::platform {
namespace {

// The POSIX floor for PTHREAD_STACK_MIN, should sysconf not know it.
constexpr std::size_t kFallbackMinimum = 16384;

std::size_t system_value(int name, std::size_t fallback)
{
    const long value = sysconf(name);
    return value > 0 ? static_cast<std::size_t>(value) : fallback;
}

struct StaticTls {
    std::size_t size = 0;       // every block, with its padding
    std::size_t alignment = 1;  // the largest alignment
};

// glibc's own figures are not part of its interface, so they are looked
// up, never linked to (as Rust's standard library and OpenJDK do). dlsym
// takes a lock that glibc's fork resets in the child. Walking the loaded
// modules (dl_iterate_phdr) takes one that it does not: a child forked while
// another thread was inside dlopen or dlclose would wait on it for ever.
// So the modules are walked only where glibc keeps its figures to itself.
template <typename Function> Function glibc_function(const char *name)
{
    void *const symbol = dlsym(RTLD_DEFAULT, name);
    Function function = nullptr;
    if (symbol != nullptr) {
        std::memcpy(&function, &symbol, sizeof symbol);
    }
    return function;
}

// The smallest stack that a thread can be created with: a page, the static
// TLS with its surplus and alignment, and PTHREAD_STACK_MIN, exactly as
// pthread_create accounts for them; 0 where the C library has no such figure.
std::size_t glibc_minimum_stack()
{
    const auto minimum_stack =
        glibc_function<std::size_t (*)(const pthread_attr_t *)>("__pthread_get_minstack");
    pthread_attr_t attributes;
    if (minimum_stack == nullptr || pthread_attr_init(&attributes) != 0) {
        return 0;
    }
    const std::size_t minimum = minimum_stack(&attributes);
    pthread_attr_destroy(&attributes);
    return minimum;
}

// The static TLS as the dynamic loader laid it out, surplus included; false
// where it does not say.
bool glibc_static_tls(StaticTls &tls)
{
    const auto static_tls_info =
        glibc_function<void (*)(std::size_t *, std::size_t *)>("_dl_get_tls_static_info");
    if (static_tls_info == nullptr) {
        return false;
    }
    static_tls_info(&tls.size, &tls.alignment);
    return tls.alignment != 0;
}

int add_module_tls(dl_phdr_info *module, std::size_t, void *tls)
{
    auto *modules = static_cast<StaticTls *>(tls);
    for (ElfW(Half) i = 0; i < module->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = module->dlpi_phdr[i];
        if (segment.p_type == PT_TLS) {
            // The block goes where its alignment allows: up to p_align more.
            modules->size += segment.p_memsz + segment.p_align;
            if (segment.p_align > modules->alignment) {
                modules->alignment = segment.p_align;
            }
        }
    }
    return 0;
}

// What can be known without glibc's figures: the TLS segments of the loaded
// modules. Modules loaded later by dlopen get their TLS from the heap or
// from the surplus, so counting them errs large; the surplus itself is a
// setting that only glibc knows.
StaticTls loaded_modules_tls()
{
    StaticTls modules;
    dl_iterate_phdr(add_module_tls, &modules);
    return modules;
}

std::size_t round_up(std::size_t size, std::size_t power_of_two)
{
    return (size + power_of_two - 1) & ~(power_of_two - 1);
}

}  // namespace

std::size_t stack_request_for(std::size_t usable)
{
    const std::size_t page = system_value(_SC_PAGESIZE, 4096);
    StaticTls tls;
    if (!glibc_static_tls(tls)) {
        tls = loaded_modules_tls();
    }
    std::size_t carved = glibc_minimum_stack();
    if (carved == 0) {
        // As glibc counts it: a page, the static TLS, and the system's
        // minimum thread stack for the descriptor and the thread start.
        carved = page + tls.size + system_value(_SC_THREAD_STACK_MIN, kFallbackMinimum);
    }
    // glibc rounds the size down to the TLS alignment and places the
    // descriptor at an aligned address below the block's end: a size that
    // is a multiple of the alignment loses nothing to the first, and one
    // alignment more covers the second. Alignments are powers of two, and
    // one larger than a page is a multiple of it.
    const std::size_t alignment = tls.alignment > page ? tls.alignment : page;
    return round_up(usable + carved + tls.alignment - 1, alignment);
}

}  // namespace quarvel::platform
