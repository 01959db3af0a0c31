// Start-up of a DOS program built here: one segment for code, data and
// stack (CS = DS = ES = SS), bss cleared, global constructors run, then
// ProgramMain(). Assembled as plain 16-bit code; gcc's functions are called
// with calll because they return with retl.
        .code16
        .section .startup,"ax",@progbits
        .global _start
_start:
        cli
        movw    %ds, %bx                // DS at entry is the PSP
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $__stack_top, %esp      // gcc addresses through all of ESP
        sti
        cld
        movw    %bx, kv_psp_segment

        xorl    %eax, %eax
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        rep stosb

        xorl    %ebx, %ebx
        xorl    %edx, %edx
        xorl    %ebp, %ebp
        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi
        jae     2f
        calll   *(%esi)
        addl    $4, %esi
        jmp     1b

2:      calll   _Z11ProgramMainv
        movw    $0x4C00, %ax            // ProgramMain never returns; end anyway
        int     $0x21

        .section .data
        .balign 2
        .global kv_psp_segment
kv_psp_segment:
        .word   0
        .section .note.GNU-stack,"",@progbits
