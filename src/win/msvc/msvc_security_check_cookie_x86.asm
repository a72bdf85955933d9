; SPDX-License-Identifier: MIT
; SPDX-FileCopyrightText: the quarvel developers
;
; The stack-cookie check that functions compiled with /GS call before they
; return (see msvc_load_config.c for the cookie). cl.exe calls it from the
; epilogue with the return value already in EAX:EDX and saves nothing around
; the call, so the check may touch no register but the flags: machine code,
; not C, whose compiler could use any of the call-clobbered ones.
;
; The frame's cookie arrives in ECX (__fastcall). A mismatch means the stack
; was overwritten: the process ends at once, without unwinding through the
; damaged frame (fast fail code 2, FAST_FAIL_STACK_COOKIE_CHECK_FAILURE).
.686
.model flat
EXTERN ___security_cookie:DWORD
.code
PUBLIC @__security_check_cookie@4
@__security_check_cookie@4 PROC
    cmp ecx, ___security_cookie
    jne cookie_mismatch
    ret
cookie_mismatch:
    mov ecx, 2
    int 29h
@__security_check_cookie@4 ENDP
END
