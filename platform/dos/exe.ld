/* Lays out a DOS MZ executable: the header written here, the media on
   paragraph boundaries, then one 64 KiB segment for code, data, bss and
   stack (CS = DS = SS, linked from 0). objcopy -O binary makes the file,
   which ends with the data: bss and stack are not in it, the header's
   minimum allocation asks DOS for them. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

HEADER_SIZE = 32;
STACK_SIZE = 8192;

SECTIONS
{
  /* The header's VMA is kept clear of the program's addresses. */
  .header 0x00F00000 : AT(0)
  {
    SHORT(0x5A4D)                               /* "MZ" */
    SHORT(__file_size % 512)                    /* bytes in the last page */
    SHORT((__file_size + 511) / 512)            /* pages of 512 bytes */
    SHORT(0)                                    /* no relocations */
    SHORT(HEADER_SIZE / 16)                     /* header paragraphs */
    SHORT((__stack_top - __image_end + 15) / 16) /* extra paragraphs needed */
    SHORT(0xFFFF)                               /* extra paragraphs wanted */
    SHORT(kv_program_paragraph)                 /* SS, from the load segment */
    SHORT(__stack_top)                          /* SP */
    SHORT(0)                                    /* checksum */
    SHORT(_start)                               /* IP */
    SHORT(kv_program_paragraph)                 /* CS, from the load segment */
    SHORT(0x1C)                                 /* relocation table offset */
    SHORT(0)                                    /* overlay number */
    LONG(0)                                     /* pad to HEADER_SIZE */
  }

  /* Paragraph numbers count from the load segment (the file after the
     header); so does kv_program_paragraph, the program's segment. */
  .media 0x01000000 : AT(HEADER_SIZE)
  {
    kv_picture_paragraph = (. - ADDR(.media)) >> 4;
    *(.media.picture)
    . = ALIGN(16);
    kv_speech4_paragraph = (. - ADDR(.media)) >> 4;
    *(.media.speech4)
    . = ALIGN(16);
    kv_speech3_paragraph = (. - ADDR(.media)) >> 4;
    *(.media.speech3)
    . = ALIGN(16);
    kv_speech2_paragraph = (. - ADDR(.media)) >> 4;
    *(.media.speech2)
    . = ALIGN(16);
    kv_speech1_paragraph = (. - ADDR(.media)) >> 4;
    *(.media.speech1)
    . = ALIGN(16);
  }

  /* The program's bytes lie in the file in the order of their addresses,
     each section at PROGRAM_LMA + its address (alignment gaps included). */
  PROGRAM_LMA = HEADER_SIZE + SIZEOF(.media);
  .text 0 : AT(PROGRAM_LMA)
  {
    *(.startup)
    *(.text .text.*)
  }
  kv_program_paragraph = (PROGRAM_LMA - HEADER_SIZE) >> 4;
  .rodata : AT(PROGRAM_LMA + ADDR(.rodata)) { *(.rodata .rodata.*) }
  .data : AT(PROGRAM_LMA + ADDR(.data))
  {
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    /* linker-made tables, empty in a program without PIC or IFUNCs */
    *(.got .got.plt .igot.plt .iplt)
    /* a last byte keeps the file's end here even when there are no data */
    BYTE(0)
  }
  __image_end = .;
  __file_size = LOADADDR(.data) + SIZEOF(.data);
  .rel.dyn : AT(PROGRAM_LMA + ADDR(.rel.dyn)) { *(.rel.*) }
  ASSERT(SIZEOF(.rel.dyn) == 0, "the DOS program cannot carry relocations")
  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  .stack (NOLOAD) : ALIGN(16)
  {
    . += STACK_SIZE;
    __stack_top = .;
  }
  ASSERT(__stack_top <= 0xFFF0, "code, data, bss and stack do not fit in one 64 KiB segment")
  __near_size = __stack_top;

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
