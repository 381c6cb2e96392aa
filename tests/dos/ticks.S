/* TICKS.COM, for the test of the PC's clock: just after a BIOS tick it
   sounds 500 Hz on the speaker for four ticks, then prints the count of
   that tick (eight hex digits). Run before and after the show, the two
   beeps in the capture tell how much emulated time passed between two
   ticks, and the two counts how much the BIOS's clock counted. */
	.code16
	.text
	.globl _start
_start:
	cld
	/* Channel 2 loaded, then two tick changes before the beep, so that
	   the beep starts on its own count: DOSBox's speaker takes a new
	   count only at the end of the half period under way, which for the
	   count it starts with (65535) or the one a show leaves can come
	   after the gate opens (the beep then starts up to 27 ms late).
	   500 Hz (2386): DOSBox renders each emulated millisecond of its
	   speaker as 44 or 45 samples, which makes a 1 ms period now and
	   then 2.2 % longer than the rest, where the capture's reading
	   takes a change of 2 % for a new tone; a 2 ms period moves 1 %. */
	movb $0xB6, %al
	outb %al, $0x43
	movw $2386, %ax
	outb %al, $0x42
	movb %ah, %al
	outb %al, $0x42
	movw $0x40, %ax
	movw %ax, %es
	movw $2, %cx
1:	movw %es:0x6C, %bx
3:	cmpw %es:0x6C, %bx
	je 3b
	loop 1b
	movw %es:0x6C, %si
	movw %es:0x6E, %di
	inb $0x61, %al
	orb $0x03, %al
	outb %al, $0x61
	movw %si, %bx
	addw $4, %bx
2:	cmpw %es:0x6C, %bx
	jne 2b
	inb $0x61, %al
	andb $0xFC, %al
	outb %al, $0x61
	movw %di, %ax
	call hex16
	movw %si, %ax
	call hex16
	movb $0x0D, %dl
	call put
	movb $0x0A, %dl
	call put
	movw $0x4C00, %ax
	int $0x21

hex16:
	movw $4, %cx
1:	rolw $4, %ax
	movb %al, %dl
	andb $0x0F, %dl
	addb $'0', %dl
	cmpb $'9', %dl
	jbe 2f
	addb $'A' - '9' - 1, %dl
2:	pushw %ax
	call put
	popw %ax
	loop 1b
	ret

put:
	movb $0x02, %ah
	int $0x21
	ret
	.section .note.GNU-stack,"",@progbits
