/* The start of FROSTWHI.COM, at offset 100h where DOS enters a .COM with
   CS = DS = ES = SS and SP at the top of the segment (or of free memory),
   and the break's way back into the program. */
	.code16
	.section .text.start, "ax"
	.globl _start
_start:
	cld
	/* The code after this is 32-bit behind prefixes: on an 8086 or a 286
	   it would crash. An 8086 keeps flags 12 to 15 set, a 286 in real
	   mode keeps them clear; only a 386 or later lets them change. */
	pushf
	popw %ax
	movw %ax, %cx
	andw $0x0FFF, %ax
	pushw %ax
	popf
	pushf
	popw %ax
	andw $0xF000, %ax
	cmpw $0xF000, %ax
	je no_386
	movw %cx, %ax
	orw $0xF000, %ax
	pushw %ax
	popf
	pushf
	popw %ax
	testw $0xF000, %ax
	jz no_386
	pushw %cx
	popf
	/* The stack needs room between the end of the data and the top:
	   DOS puts SP at the top of the block it gave, which may be far
	   less than 64 KB. */
	movw %sp, %ax
	subw $__bss_end, %ax
	jb no_memory
	cmpw $__stack_bytes, %ax
	jb no_memory
	/* A monochrome adapter (MDA, Hercules) has no colour text screen to
	   draw on: the current mode says so (7, or 0Fh on an EGA's
	   monochrome monitor), or the equipment word's initial video mode. */
	movb $0x0F, %ah
	int $0x10
	andb $0x7F, %al
	cmpb $0x07, %al
	je no_colour
	cmpb $0x0F, %al
	je no_colour
	movw $0x40, %ax
	movw %ax, %fs
	movw %fs:0x10, %ax
	andw $0x30, %ax
	cmpw $0x30, %ax
	je no_colour
	/* Addresses go through the full 32-bit registers: their upper halves
	   must be zero, whatever DOS left there. */
	movzwl %sp, %esp
	xorl %ebp, %ebp
	movw $__bss_start, %di
	movw $__bss_end, %cx
	subw %di, %cx
	xorb %al, %al
	rep stosb
	movl $__init_array_start, %esi
1:	cmpl $__init_array_end, %esi
	jae 2f
	pushl %esi
	calll *(%esi)
	popl %esi
	addl $4, %esi
	jmp 1b
2:	calll FrostwhimMain
exit:
	movb $0x4C, %ah
	int $0x21

no_386:
	movw $no_386_text, %dx
	jmp fail
no_colour:
	movw $no_colour_text, %dx
	jmp fail
no_memory:
	/* The figure as the linker worked it out, in decimal: at most 64. */
	movw $no_memory_text, %dx
	movb $0x09, %ah
	int $0x21
	movw $__memory_kb, %ax
	movb $10, %cl
	divb %cl
	movw %ax, %bx
	testb %bl, %bl
	jz 1f
	movb %bl, %dl
	addb $'0', %dl
	movb $0x02, %ah
	int $0x21
1:	movb %bh, %dl
	addb $'0', %dl
	movb $0x02, %ah
	int $0x21
	movw $no_memory_end_text, %dx
fail:
	movb $0x09, %ah
	int $0x21
	movb $1, %al
	jmp exit

no_386_text:
	.ascii "Frostwhim needs a 386 or later.\r\n$"
no_colour_text:
	.ascii "Frostwhim needs a colour screen (CGA, EGA or VGA), not a monochrome one.\r\n$"
no_memory_text:
	.ascii "Frostwhim needs $"
no_memory_end_text:
	.ascii " KB of free memory.\r\n$"

/* Ctrl-Break: DOS calls INT 23h on the program's own stack, with the
   interrupt flag cleared by the INT itself. The program ends from here,
   so nothing is saved. */
	.text
	.globl FrostwhimBreakEntry
FrostwhimBreakEntry:
	sti
	cld
	pushw %cs
	popw %ds
	pushw %cs
	popw %es
	movzwl %sp, %esp
	calll FrostwhimOnBreak
	jmp exit
	.section .note.GNU-stack,"",@progbits
