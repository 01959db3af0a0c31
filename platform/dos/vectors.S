// The interrupt vectors the program takes over: Ctrl-Break (0x1B) only
// marks a break pending; DOS's Ctrl-C (0x23) puts the vectors back and ends
// the program with exit code 255. Plain 16-bit code: handlers end in iret,
// the routines called from gcc's code in retl.
        .code16
        .text

// Ctrl-Break from the BIOS keyboard handler: note it and return at once.
break_handler:
        movb    $1, %cs:kv_break_pending
        iret

// Ctrl-C found by DOS during one of its calls.
ctrl_c_handler:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        call    restore_vectors
        movw    $0x4CFF, %ax
        int     $0x21

// Saves vectors 0x1B and 0x23 and points them at the handlers; once only.
        .global kv_hook_vectors
kv_hook_vectors:
        cmpb    $0, vectors_taken
        jne     1f
        pushl   %ebx
        pushw   %es
        movw    $0x351B, %ax
        int     $0x21
        movw    %bx, saved_break
        movw    %es, saved_break + 2
        movw    $0x3523, %ax
        int     $0x21
        movw    %bx, saved_ctrl_c
        movw    %es, saved_ctrl_c + 2
        popw    %es
        movw    $0x251B, %ax
        movw    $break_handler, %dx
        int     $0x21
        movw    $0x2523, %ax
        movw    $ctrl_c_handler, %dx
        int     $0x21
        movb    $1, vectors_taken
        popl    %ebx
1:      retl

        .global kv_restore_vectors
kv_restore_vectors:
        call    restore_vectors
        retl

// Puts back the saved vectors if they were taken; DS is the program's.
restore_vectors:
        cmpb    $0, vectors_taken
        je      1f
        pushw   %ds
        movw    $0x251B, %ax
        ldsw    saved_break, %dx
        int     $0x21
        popw    %ds
        pushw   %ds
        movw    $0x2523, %ax
        ldsw    saved_ctrl_c, %dx
        int     $0x21
        popw    %ds
        movb    $0, vectors_taken
1:      ret

        .data
        .balign 4
saved_break:
        .long   0
saved_ctrl_c:
        .long   0
vectors_taken:
        .byte   0
        .global kv_break_pending
kv_break_pending:
        .byte   0
        .section .note.GNU-stack,"",@progbits
