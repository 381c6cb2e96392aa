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
  /* The stack the show needs: what a whole show takes at its deepest
     (measured by the test dos.qemu.the_stack_the_show_needs_is_checked_at_the_start,
     which fails when it no longer fits), with a kilobyte more for the
     interrupts of the BIOS and of resident programs on the same stack.
     The start-up refuses a smaller block and names the whole figure. */
  __stack_bytes = 0x2200;
  __memory_kb = (__bss_end + __stack_bytes + 0x3FF) >> 10;
  ASSERT(__bss_end + __stack_bytes <= 0xFFFE, "code, data and stack do not fit in one 64 KB segment")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
