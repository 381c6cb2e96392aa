/* A stand-in for DOS on an emulated PC with no DOS: a boot sector and the
   few DOS services FROSTWHI.COM uses, enough to start the unchanged
   program and end it as DOS would. The image is this loader, then the
   .COM from sector 1 + kLoaderSectors on. It reports on the emulator's
   debug port (0xE9), one line each: "start", and at the end "exit XX"
   (the exit code), "vectors NNNN" (how many bytes of the interrupt table
   the program left changed), "speaker X" (port 61h's two speaker bits),
   "timer-mode X" (channel 0's mode), "keys NNNN" (the keyboard
   buffer's bytes still waiting) and "end"; then it halts, the screen as
   the program left it, for the test to read.

   A few settings at the start of its second sector (offset 512 in the
   image, filled in by the test) make the PC and the DOS the program
   meets: the stack's top that DOS gives a .COM (the top of a smaller
   block), bits set in the BIOS's equipment word, a video mode set
   before the start, channel 0's mode, and whether this DOS acts on a
   break at all (DOSBox's never does).

   Only what the program calls: AH=02h, 08h, 09h, 0Bh, 4400h, 4Ch, and
   INT 20h. Anything else is reported as "unsupported XX" and ends the
   run with exit code EE. A break (Ctrl-Break through INT 1Bh, or a Ctrl-C
   key) is acted on in 02h, 08h, 09h and 0Bh as DOS does: keys flushed,
   "^C" and a line end through the BIOS, then INT 23h with the caller's
   registers, and the function again if that returns. */
	.code16
	.set PROGRAM_SEGMENT, 0x2000
	.set DEBUG_PORT, 0xE9
	.set BREAK_FLAG, 0x0FF0
	.set SCAN_PENDING, 0x0FF2   /* the scan code of an extended key, read next */
	.set IVT_COPY, 0x1000

	.text
	.globl _start
_start:
	cli
	xorw %ax, %ax
	movw %ax, %ds
	movw %ax, %es
	movw %ax, %ss
	movw $0x7C00, %sp
	sti
	cld
	movw $dap_loader, %si
	movb $0x42, %ah
	int $0x13
	jc disk_error
	movw $dap_program, %si
	movb $0x42, %ah
	int $0x13
	jc disk_error
	jmp resident_start
disk_error:
	movw $text_disk_error, %si
	call debug_text
	jmp quit

dap_loader:
	.byte 16, 0
	.word LOADER_SECTORS - 1
	.word 0x7E00, 0
	.long 1, 0
dap_program:
	.byte 16, 0
	.word 127
	.word 0x0100, PROGRAM_SEGMENT
	.long LOADER_SECTORS, 0

	.org 510
	.word 0xAA55

settings:
setting_sp:		.word 0xFFFE	/* SP as DOS gives it: FFFE, or the top of a smaller block */
setting_equipment:	.word 0		/* bits set in the BIOS's equipment word */
setting_video_mode:	.byte 0xFF	/* a video mode set before the start; FF: as the BIOS left it */
setting_timer_mode:	.byte 3		/* channel 0's mode at the start: 2 or 3 */
setting_dos_breaks:	.byte 1		/* 0: this DOS never acts on a break */
	.byte 0

resident_start:
	movw $text_start, %si
	call debug_text
	movw $0, BREAK_FLAG
	movw $0, SCAN_PENDING
	/* The vectors DOS owns. */
	movw $int20, 0x20 * 4
	movw %cs, 0x20 * 4 + 2
	movw $int21, 0x21 * 4
	movw %cs, 0x21 * 4 + 2
	movw $default_int23, 0x23 * 4
	movw %cs, 0x23 * 4 + 2
	movw $int1b, 0x1B * 4
	movw %cs, 0x1B * 4 + 2
	/* The PC as the test set it up. */
	movw setting_equipment, %ax
	orw %ax, 0x410
	movb setting_video_mode, %al
	cmpb $0xFF, %al
	je 1f
	movb $0x00, %ah
	int $0x10
	/* Channel 0 in the mode asked for (the BIOS may have left either). */
1:	movb $0x36, %al
	cmpb $2, setting_timer_mode
	jne 2f
	movb $0x34, %al
2:	cli
	outb %al, $0x43
	movb $0, %al
	outb %al, $0x40
	outb %al, $0x40
	sti
1:	movw setting_sp, %bx
	/* The program segment prefix: INT 20h at 0, the top of memory at 2,
	   the break vector at 0Eh, an empty command tail at 80h. */
	movw $PROGRAM_SEGMENT, %ax
	movw %ax, %es
	movw $0x20CD, %es:0
	/* The paragraph after the block: past 64 KB, or just above the stack. */
	movw $0x9FFF, %es:2
	cmpw $0xFFFE, %bx
	je 1f
	movw %bx, %ax
	addw $2, %ax
	shrw $4, %ax
	addw $PROGRAM_SEGMENT, %ax
	movw %ax, %es:2
1:	movw 0x23 * 4, %ax
	movw %ax, %es:0x0E
	movw 0x23 * 4 + 2, %ax
	movw %ax, %es:0x10
	movb $0, %es:0x80
	movb $0x0D, %es:0x81
	/* The interrupt table as the program gets it, to hold the end against. */
	xorw %ax, %ax
	movw %ax, %es
	xorw %si, %si
	movw $IVT_COPY, %di
	movw $512, %cx
	rep movsw
	/* DOS's entry: all segments on the program's, SP at the top with a 0
	   word there (a RET ends the program through INT 20h). The upper
	   halves of the 32-bit registers hold rubbish, as DOS guarantees
	   nothing about them. */
	cli
	movw $PROGRAM_SEGMENT, %ax
	movw %ax, %ds
	movw %ax, %es
	movw %ax, %ss
	movl $0x5A5A0000, %esp
	movw %bx, %sp
	movw $0, (%bx)
	movl $0xA5A50000, %ebp
	movl $0x5A5A0000, %esi
	movl $0xA5A50000, %edi
	movl $0x12340000, %eax
	movl $0x56780000, %ebx
	movl $0x9ABC0000, %ecx
	movl $0xDEF00000, %edx
	sti
	ljmp $PROGRAM_SEGMENT, $0x0100

/* Ctrl-Break: the BIOS calls INT 1Bh from its keyboard interrupt. */
int1b:
	movb $1, %cs:BREAK_FLAG
	iret

/* The break vector before the program sets its own: DOS's ends the program. */
default_int23:
	movb $0x4C, %ah
	movb $0, %al
	int $0x21

int20:
	movb $0, %al
	jmp terminate

/* INT 21h, on the caller's stack. Frame after the pushes: BP+0 DI, +2 SI,
   +4 BP, +6 SP, +8 BX, +10 DX, +12 CX, +14 AX, +16 ES, +18 DS, +20 IP,
   +22 CS, +24 FLAGS. */
int21:
	sti
	cld
	pushw %ds
	pushw %es
	pushaw
	movw %sp, %bp
	xorw %bx, %bx
	movw %bx, %ds
	cmpb $0x4C, %ah
	je terminate
	cmpb $0x0B, %ah
	je fn_status
	cmpb $0x08, %ah
	je fn_read_key
	cmpb $0x02, %ah
	je fn_put_char
	cmpb $0x09, %ah
	je fn_put_text
	cmpw $0x4400, %ax
	je fn_device_info
	movw $text_unsupported, %si
	call debug_text
	movb %ah, %al
	call debug_hex8
	call debug_newline
	movb $0xEE, %al
	jmp terminate

fn_status:
	call break_check
	movb $0x01, %ah
	int $0x16
	movb $0x00, %al
	jz 1f
	movb $0xFF, %al
1:	movb %al, 14(%bp)
	jmp return

fn_read_key:
	call break_check
	movb SCAN_PENDING, %al
	testb %al, %al
	jz 1f
	movb $0, SCAN_PENDING
	jmp 2f
1:	movb $0x01, %ah
	int $0x16
	jnz 3f
	hlt
	jmp fn_read_key
3:	movb $0x00, %ah
	int $0x16
	testb %al, %al
	jnz 2f
	movb %ah, SCAN_PENDING
2:	movb %al, 14(%bp)
	jmp return

fn_put_char:
	call break_check
	movb 10(%bp), %al
	call teletype
	jmp return

fn_put_text:
	call break_check
	movw 18(%bp), %es
	movw 10(%bp), %si
1:	movb %es:(%si), %al
	cmpb $'$', %al
	je return
	call teletype
	incw %si
	jmp 1b

fn_device_info:
	movw $0x0083, 10(%bp)   /* a device: the console's input and output */
	andw $0xFFFE, 24(%bp)   /* no error */
	jmp return

return:
	popaw
	popw %es
	popw %ds
	iret

/* A break asked for, or a Ctrl-C waiting first in the keyboard buffer:
   act on it; otherwise back to the function. */
break_check:
	cmpb $0, setting_dos_breaks
	je 2f
	cmpb $0, BREAK_FLAG
	jne 1f
	movb $0x01, %ah
	int $0x16
	jz 2f
	cmpb $0x03, %al
	je 1f
2:	ret
1:	movb $0, BREAK_FLAG
3:	movb $0x01, %ah
	int $0x16
	jz 4f
	movb $0x00, %ah
	int $0x16
	jmp 3b
4:	movb $0, SCAN_PENDING
	movb $'^', %al
	call teletype
	movb $'C', %al
	call teletype
	movb $0x0D, %al
	call teletype
	movb $0x0A, %al
	call teletype
	/* INT 23h with the caller's registers and stack, as at its INT 21h;
	   if it returns, the function is called again. */
	movw %bp, %sp
	popaw
	popw %es
	popw %ds
	int $0x23
	jmp int21

teletype:
	pushw %bx
	movb $0x0E, %ah
	movw $0x0007, %bx
	int $0x10
	popw %bx
	ret

/* AL: the exit code. Reports, then leaves the emulator. */
terminate:
	xorw %bx, %bx
	movw %bx, %ds
	movw %bx, %es
	movb %al, %dl
	movw $text_exit, %si
	call debug_text
	movb %dl, %al
	call debug_hex8
	call debug_newline
	/* Bytes of the interrupt table that differ from the start. */
	xorw %si, %si
	movw $IVT_COPY, %di
	xorw %dx, %dx
	movw $1024, %cx
1:	cmpsb
	je 2f
	incw %dx
2:	loop 1b
	movw $text_vectors, %si
	call debug_text
	movw %dx, %ax
	call debug_hex16
	call debug_newline
	movw $text_speaker, %si
	call debug_text
	inb $0x61, %al
	andb $0x03, %al
	call debug_hex8
	call debug_newline
	/* Read-back: channel 0's status, whose bits 1 to 3 are its mode. */
	movw $text_timer, %si
	call debug_text
	cli
	movb $0xE2, %al
	outb %al, $0x43
	inb $0x40, %al
	sti
	shrb $1, %al
	andb $0x07, %al
	call debug_hex8
	call debug_newline
	movw $text_keys, %si
	call debug_text
	movw 0x41C, %ax
	subw 0x41A, %ax
	call debug_hex16
	call debug_newline
quit:
	movw $text_end, %si
	call debug_text
	cli
1:	hlt
	jmp 1b

debug_text:
	lodsb
	testb %al, %al
	jz 1f
	outb %al, $DEBUG_PORT
	jmp debug_text
1:	ret

debug_hex16:
	pushw %ax
	movb %ah, %al
	call debug_hex8
	popw %ax
debug_hex8:
	pushw %ax
	shrb $4, %al
	call debug_digit
	popw %ax
	pushw %ax
	andb $0x0F, %al
	call debug_digit
	popw %ax
	ret
debug_digit:
	addb $'0', %al
	cmpb $'9', %al
	jbe 1f
	addb $'A' - '9' - 1, %al
1:	outb %al, $DEBUG_PORT
	ret

debug_newline:
	movb $0x0A, %al
	outb %al, $DEBUG_PORT
	ret

text_start: .asciz "start\n"
text_disk_error: .asciz "disk error\n"
text_unsupported: .asciz "unsupported "
text_exit: .asciz "exit "
text_vectors: .asciz "vectors "
text_speaker: .asciz "speaker "
text_timer: .asciz "timer-mode "
text_keys: .asciz "keys "
text_end: .asciz "end\n"
	.section .note.GNU-stack,"",@progbits
