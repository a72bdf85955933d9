; SPDX-License-Identifier: MIT
; SPDX-FileCopyrightText: the quarvel developers
;
; Calls the DLL's stack-cookie check the way cl.exe's epilogue does, with
; the return value (and every other register) live across the call, and
; reports which registers came back changed: bit 0 RAX, 1 RDX, 2 RCX, 3 R8,
; 4 R9, 5 R10, 6 R11, 7 RBX, 8 RSI, 9 RDI, 10 RBP, 11 R12 to R15.
; cookie_check_calls_x86.asm is its 32-bit twin.
EXTERN __security_cookie:QWORD
EXTERN __security_check_cookie:PROC
_TEXT SEGMENT

; int cookie_check_changed_registers(void). The stack is 16-byte aligned at
; the call: the return address, eight pushes and 40 bytes make 112.
PUBLIC cookie_check_changed_registers
cookie_check_changed_registers PROC
    push rbp
    push rbx
    push rsi
    push rdi
    push r12
    push r13
    push r14
    push r15
    sub rsp, 40
    mov qword ptr [rsp + 32], 0
    mov rcx, __security_cookie
    mov rax, 0A1A1A1A1A1A1A1A1h
    mov rdx, 0D2D2D2D2D2D2D2D2h
    mov r8, 08E8E8E8E8E8E8E8Eh
    mov r9, 09E9E9E9E9E9E9E9Eh
    mov r10, 010A010A010A010Ah
    mov r11, 011B011B011B011Bh
    mov rbx, 0B3B3B3B3B3B3B3B3h
    mov rsi, 05E5E5E5E5E5E5E5Eh
    mov rdi, 0D7D7D7D7D7D7D7D7h
    mov rbp, 0B8B8B8B8B8B8B8B8h
    mov r12, 012C012C012C012Ch
    mov r13, 013C013C013C013Ch
    mov r14, 014C014C014C014Ch
    mov r15, 015C015C015C015Ch
    call __security_check_cookie
    push rax
    mov rax, 0A1A1A1A1A1A1A1A1h
    cmp qword ptr [rsp], rax
    pop rax
    je rax_kept
    or qword ptr [rsp + 32], 1
rax_kept:
    mov rax, 0D2D2D2D2D2D2D2D2h
    cmp rdx, rax
    je rdx_kept
    or qword ptr [rsp + 32], 2
rdx_kept:
    cmp rcx, __security_cookie
    je rcx_kept
    or qword ptr [rsp + 32], 4
rcx_kept:
    mov rax, 08E8E8E8E8E8E8E8Eh
    cmp r8, rax
    je r8_kept
    or qword ptr [rsp + 32], 8
r8_kept:
    mov rax, 09E9E9E9E9E9E9E9Eh
    cmp r9, rax
    je r9_kept
    or qword ptr [rsp + 32], 16
r9_kept:
    mov rax, 010A010A010A010Ah
    cmp r10, rax
    je r10_kept
    or qword ptr [rsp + 32], 32
r10_kept:
    mov rax, 011B011B011B011Bh
    cmp r11, rax
    je r11_kept
    or qword ptr [rsp + 32], 64
r11_kept:
    mov rax, 0B3B3B3B3B3B3B3B3h
    cmp rbx, rax
    je rbx_kept
    or qword ptr [rsp + 32], 128
rbx_kept:
    mov rax, 05E5E5E5E5E5E5E5Eh
    cmp rsi, rax
    je rsi_kept
    or qword ptr [rsp + 32], 256
rsi_kept:
    mov rax, 0D7D7D7D7D7D7D7D7h
    cmp rdi, rax
    je rdi_kept
    or qword ptr [rsp + 32], 512
rdi_kept:
    mov rax, 0B8B8B8B8B8B8B8B8h
    cmp rbp, rax
    je rbp_kept
    or qword ptr [rsp + 32], 1024
rbp_kept:
    mov rax, 012C012C012C012Ch
    cmp r12, rax
    jne high_changed
    mov rax, 013C013C013C013Ch
    cmp r13, rax
    jne high_changed
    mov rax, 014C014C014C014Ch
    cmp r14, rax
    jne high_changed
    mov rax, 015C015C015C015Ch
    cmp r15, rax
    je high_kept
high_changed:
    or qword ptr [rsp + 32], 2048
high_kept:
    mov rax, qword ptr [rsp + 32]
    add rsp, 40
    pop r15
    pop r14
    pop r13
    pop r12
    pop rdi
    pop rsi
    pop rbx
    pop rbp
    ret
cookie_check_changed_registers ENDP

; void cookie_check_with_a_wrong_cookie(void): must not return.
PUBLIC cookie_check_with_a_wrong_cookie
cookie_check_with_a_wrong_cookie PROC
    sub rsp, 40
    mov rcx, __security_cookie
    not rcx
    call __security_check_cookie
    add rsp, 40
    ret
cookie_check_with_a_wrong_cookie ENDP
_TEXT ENDS
END
