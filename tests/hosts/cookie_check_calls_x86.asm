; SPDX-License-Identifier: MIT
; SPDX-FileCopyrightText: the quarvel developers
;
; Calls the DLL's stack-cookie check the way cl.exe's epilogue does, with
; the return value (and every other register) live across the call, and
; reports which registers came back changed: bit 0 EAX, 1 EDX, 2 ECX, 3 EBX,
; 4 ESI, 5 EDI, 6 EBP. cookie_check_calls_x64.asm is its 64-bit twin.
.686
.model flat
EXTERN ___security_cookie:DWORD
EXTERN @__security_check_cookie@4:PROC
.code

; int __cdecl cookie_check_changed_registers(void)
PUBLIC _cookie_check_changed_registers
_cookie_check_changed_registers PROC
    push ebp
    push ebx
    push esi
    push edi
    push 0
    mov ecx, ___security_cookie
    mov eax, 0A1A1A1A1h
    mov edx, 0D2D2D2D2h
    mov ebx, 0B3B3B3B3h
    mov esi, 05E5E5E5Eh
    mov edi, 0D7D7D7D7h
    mov ebp, 0B8B8B8B8h
    call @__security_check_cookie@4
    cmp eax, 0A1A1A1A1h
    je eax_kept
    or dword ptr [esp], 1
eax_kept:
    cmp edx, 0D2D2D2D2h
    je edx_kept
    or dword ptr [esp], 2
edx_kept:
    cmp ecx, ___security_cookie
    je ecx_kept
    or dword ptr [esp], 4
ecx_kept:
    cmp ebx, 0B3B3B3B3h
    je ebx_kept
    or dword ptr [esp], 8
ebx_kept:
    cmp esi, 05E5E5E5Eh
    je esi_kept
    or dword ptr [esp], 16
esi_kept:
    cmp edi, 0D7D7D7D7h
    je edi_kept
    or dword ptr [esp], 32
edi_kept:
    cmp ebp, 0B8B8B8B8h
    je ebp_kept
    or dword ptr [esp], 64
ebp_kept:
    pop eax
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret
_cookie_check_changed_registers ENDP

; void __cdecl cookie_check_with_a_wrong_cookie(void): must not return.
PUBLIC _cookie_check_with_a_wrong_cookie
_cookie_check_with_a_wrong_cookie PROC
    mov ecx, ___security_cookie
    not ecx
    call @__security_check_cookie@4
    ret
_cookie_check_with_a_wrong_cookie ENDP
END
