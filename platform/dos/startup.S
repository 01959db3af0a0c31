// Start-up of a DOS program built here: the CPU check, then one segment
// for code, data and stack (CS = DS = ES = SS), bss cleared, global
// constructors run, then ProgramMain(). Assembled as plain 16-bit code;
// gcc's functions are called with calll because they return with retl.
#undef i386                             // cpp predefines it; here it is a CPU name
        .code16
        .section .startup,"ax",@progbits
        .global _start
_start:
        // gcc's -m16 code needs a 386. Up to the jump to cpu_is_386 only
        // 8086 instructions run, so an older CPU gets a message, not a trap.
        .arch i8086
        pushf
        popw    %ax
        movw    %ax, %cx                // the FLAGS as they came
        andw    $0x0FFF, %ax            // try to clear bits 12-15
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax            // an 8086/8088 (or 186) keeps them set
        je      cpu_too_old
        movw    %cx, %ax
        orw     $0xF000, %ax            // try to set bits 12-15
        pushw   %ax
        popf
        pushf
        popw    %ax
        testw   $0xF000, %ax            // a 286 in real mode keeps them clear
        jz      cpu_too_old
        pushw   %cx
        popf
        jmp     cpu_is_386

// Writes the line through the BIOS (int 0x10, teletype) and ends with
// exit code 1; nothing has been changed yet.
cpu_too_old:
        pushw   %cx
        popf
        pushw   %cs
        popw    %ds
        movw    $cpu_message, %si
        cld
1:      lodsb
        testb   %al, %al
        jz      2f
        movb    $0x0E, %ah
        movw    $0x0007, %bx            // page 0; colour for graphics modes
        pushw   %si
        int     $0x10
        popw    %si
        jmp     1b
2:      movw    $0x4C01, %ax
        int     $0x21

        // Code page 437: \204 is a small a with diaeresis.
cpu_message:
        .ascii  " Det h\204r programmet kr\204ver en 386 eller b\204ttre. \r\n"
        .byte   0

        .arch i386
cpu_is_386:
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
