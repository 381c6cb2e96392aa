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
	/* The stack needs room between the end of the data and the top. */
	movw %sp, %ax
	subw $__bss_end, %ax
	jb no_memory
	cmpw $0x1000, %ax
	jb no_memory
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
no_memory:
	movw $no_memory_text, %dx
fail:
	movb $0x09, %ah
	int $0x21
	movb $1, %al
	jmp exit

no_386_text:
	.ascii "Frostwhim needs a 386 or later.\r\n$"
no_memory_text:
	.ascii "Frostwhim needs 64 KB of free memory.\r\n$"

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
