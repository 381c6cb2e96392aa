/* KEYS.COM, for the tests of what a show leaves for DOS: run right after
   it, it takes every key still waiting in the BIOS's keyboard buffer
   and prints how many there were (two hex digits), so that none of them
   reaches DOS's prompt either; then it waits five BIOS ticks, so that a
   capture sees the screen the show left before DOSBox ends. */
	.code16
	.text
	.globl _start
_start:
	cld
	xorw %bx, %bx
1:	movb $0x01, %ah
	int $0x16
	jz 2f
	movb $0x00, %ah
	int $0x16
	incw %bx
	jmp 1b
2:	movb %bl, %al
	shrb $4, %al
	call digit
	movb %bl, %al
	andb $0x0F, %al
	call digit
	movb $0x0D, %dl
	call put
	movb $0x0A, %dl
	call put
	movw $0x40, %ax
	movw %ax, %es
	movw $5, %cx
3:	movw %es:0x6C, %bx
4:	cmpw %es:0x6C, %bx
	je 4b
	loop 3b
	movw $0x4C00, %ax
	int $0x21

digit:
	movb %al, %dl
	addb $'0', %dl
	cmpb $'9', %dl
	jbe put
	addb $'A' - '9' - 1, %dl
put:
	movb $0x02, %ah
	int $0x21
	ret
	.section .note.GNU-stack,"",@progbits
