// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers
//
// The calling thread's stack as Windows set it up: the address space it
// reserved for it, and how much of that memory backs now. Windows commits a
// thread's stack as it grows, one guard page ahead, so the commit is what
// the thread was started with plus what it has used since.
#include "threads.h"

#include <windows.h>

namespace quarvel_test {
namespace {

struct StackRegion {
    const char *bottom;  // the start of the reservation
    const char *top;     // where the stack starts, growing down
};

// The whole reservation is one allocation: any address in it, a local's,
// names its base. The top is in the thread's information block.
StackRegion current_stack()
{
    volatile char local = 0;
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(const_cast<char *>(&local), &info, sizeof info);
    const auto *tib = reinterpret_cast<const NT_TIB *>(NtCurrentTeb());
    return {static_cast<const char *>(info.AllocationBase),
            static_cast<const char *>(tib->StackBase)};
}

}  // namespace

std::size_t current_stack_size()
{
    const StackRegion stack = current_stack();
    return static_cast<std::size_t>(stack.top - stack.bottom);
}

std::size_t current_stack_commit()
{
    const StackRegion stack = current_stack();
    std::size_t committed = 0;
    for (const char *at = stack.bottom; at < stack.top;) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(at, &info, sizeof info) == 0) {
            break;
        }
        if (info.State == MEM_COMMIT) {
            committed += info.RegionSize;
        }
        at = static_cast<const char *>(info.BaseAddress) + info.RegionSize;
    }
    return committed;
}

std::size_t program_stack_reserve()
{
    const auto *image = reinterpret_cast<const unsigned char *>(GetModuleHandleW(nullptr));
    const auto *dos_header = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
    const auto *headers = reinterpret_cast<const IMAGE_NT_HEADERS *>(image + dos_header->e_lfanew);
    return static_cast<std::size_t>(headers->OptionalHeader.SizeOfStackReserve);
}

}  // namespace quarvel_test
