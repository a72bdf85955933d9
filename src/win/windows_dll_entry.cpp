// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the quarvel developers

// The DLL's entry point, on its own so that a static library, whose program
// has an entry point of its own, goes without it.
#include <windows.h>

// The library has nothing to set up or tear down, so this takes the place
// of the toolchain's start-up code and only says yes.
extern "C" BOOL WINAPI quarvel_DllEntry(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
