/* A small .COM of the tests' own, at offset 100h. */
OUTPUT_FORMAT(binary)
SECTIONS
{
  . = 0x100;
  .text : { *(.text) *(.rodata*) *(.data) }
  /DISCARD/ : { *(.note*) *(.comment) }
}
