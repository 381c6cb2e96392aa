/* The loader as the BIOS loads its first sector, at 0000:7C00; the rest
   of it follows on the disk, kLoaderSectors in all. */
OUTPUT_FORMAT(binary)
SECTIONS
{
  . = 0x7C00;
  .text : { *(.text) *(.rodata*) *(.data) }
  LOADER_SECTORS = 4;
  ASSERT(. <= 0x7C00 + LOADER_SECTORS * 512, "the loader is longer than its sectors")
  /DISCARD/ : { *(.note*) *(.comment) }
}
