; SPDX-License-Identifier: MIT
; SPDX-FileCopyrightText: the quarvel developers

; Control Flow Guard's dispatch routine for 64-bit code while the loader does
; not enforce the guard (see msvc_load_config.c): guarded calls come here with
; the target in RAX and go on to it unchecked.
_TEXT SEGMENT
PUBLIC quarvel_guard_dispatch_nop
quarvel_guard_dispatch_nop PROC
    jmp rax
quarvel_guard_dispatch_nop ENDP
_TEXT ENDS
END
