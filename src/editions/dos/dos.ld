/* A .COM program: one 64 KB segment that DOS loads at offset 100h, after
   the program segment prefix, with code, data and stack together. Code
   and tables first, then what the start-up zeroes; the stack grows down
   from the segment's top. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  /* What the program needs at least for its stack below 64 KB. */
  ASSERT(__bss_end <= 0xFFFE - 0x2000, "code, data and stack do not fit in one 64 KB segment")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
