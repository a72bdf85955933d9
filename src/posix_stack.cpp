#include "posix_stack.h"

#include <link.h>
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

int add_module_tls(dl_phdr_info *module, std::size_t, void *total)
{
    for (ElfW(Half) i = 0; i < module->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = module->dlpi_phdr[i];
        if (segment.p_type == PT_TLS) {
            // The block goes where its alignment allows: up to p_align more.
            *static_cast<std::size_t *>(total) += segment.p_memsz + segment.p_align;
        }
    }
    return 0;
}

// Modules loaded later by dlopen get their TLS from the heap or from the
// surplus, never a bigger static block: counting them too only errs large.
std::size_t loaded_modules_tls()
{
    std::size_t total = 0;
    dl_iterate_phdr(add_module_tls, &total);
    return total;
}

}  // namespace

std::size_t stack_request_for(std::size_t usable)
{
    const std::size_t page = system_value(_SC_PAGESIZE, 4096);
    const std::size_t minimum = system_value(_SC_THREAD_STACK_MIN, kFallbackMinimum);
    const std::size_t request = usable + loaded_modules_tls() + minimum;
    return (request + page - 1) & ~(page - 1);  // pages come in powers of two
}

}  // namespace quarvel::platform
