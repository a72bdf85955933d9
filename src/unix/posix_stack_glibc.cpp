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

struct ModulesTls {
    std::size_t total = 0;      // every block, each padded to its alignment
    std::size_t alignment = 1;  // the largest alignment
};

int add_module_tls(dl_phdr_info *module, std::size_t, void *tls)
{
    auto *modules = static_cast<ModulesTls *>(tls);
    for (ElfW(Half) i = 0; i < module->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = module->dlpi_phdr[i];
        if (segment.p_type == PT_TLS) {
            // The block goes where its alignment allows: up to p_align more.
            modules->total += segment.p_memsz + segment.p_align;
            if (segment.p_align > modules->alignment) {
                modules->alignment = segment.p_align;
            }
        }
    }
    return 0;
}

ModulesTls loaded_modules_tls()
{
    ModulesTls modules;
    dl_iterate_phdr(add_module_tls, &modules);
    return modules;
}

// glibc's own figure for the smallest stack that a thread can be created
// with: a page, the static TLS with its surplus and alignment, and
// PTHREAD_STACK_MIN, exactly as pthread_create accounts for them. It is not
// part of glibc's interface, so it is looked up, never linked to (as Rust's
// standard library and OpenJDK do); 0 where the C library has none.
std::size_t glibc_minimum_stack()
{
    void *const symbol = dlsym(RTLD_DEFAULT, "__pthread_get_minstack");
    if (symbol == nullptr) {
        return 0;
    }
    std::size_t (*minimum_stack)(const pthread_attr_t *) = nullptr;
    std::memcpy(&minimum_stack, &symbol, sizeof symbol);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return 0;
    }
    const std::size_t minimum = minimum_stack(&attributes);
    pthread_attr_destroy(&attributes);
    return minimum;
}

// What can be known without glibc's figure: the TLS segments of the loaded
// modules and the system's minimum thread stack for the descriptor and the
// thread start's own frames. Modules loaded later by dlopen get their TLS
// from the heap or from the surplus, so counting them errs large; the
// surplus itself is a setting that only glibc knows.
std::size_t public_minimum_stack(const ModulesTls &modules, std::size_t page)
{
    return page + modules.total + system_value(_SC_THREAD_STACK_MIN, kFallbackMinimum);
}

std::size_t round_up(std::size_t size, std::size_t power_of_two)
{
    return (size + power_of_two - 1) & ~(power_of_two - 1);
}

}  // namespace

std::size_t stack_request_for(std::size_t usable)
{
    const std::size_t page = system_value(_SC_PAGESIZE, 4096);
    const ModulesTls modules = loaded_modules_tls();
    std::size_t carved = glibc_minimum_stack();
    if (carved == 0) {
        carved = public_minimum_stack(modules, page);
    }
    // glibc rounds the size down to the TLS alignment and places the
    // descriptor at an aligned address below the block's end: a size that
    // is a multiple of the alignment loses nothing to the first, and one
    // alignment more covers the second. Alignments are powers of two, and
    // one larger than a page is a multiple of it.
    const std::size_t alignment = modules.alignment > page ? modules.alignment : page;
    return round_up(usable + carved + modules.alignment - 1, alignment);
}

}  // namespace quarvel::platform
