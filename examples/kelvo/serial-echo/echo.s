; Serial echo for Kelvo: every byte that arrives at the serial port (9600
; bit/s, 8 data bits) goes back upper-cased and is shown on the LCD; the
; characters fill the left half of the screen row by row.
;
; Assemble it twice, as "rom0.bin" (--size 6144) and "rom1.bin"
; (--size 131072); see examples/kelvo/hello for why one source serves both.
; The program polls the serial status register; it uses no interrupt.

        org 0                   ; reset
        jp start

        org &H0C00
start:  pst ua,&HD4             ; code bank 0; stacks and IX bank 1; IZ bank 3
        pst ib,0                ; no common area, so bank 3 offset 0 is the I/O block
        pre ss,&HFF00
        pre iz,0                ; IZ points at serial register 0

        ld $0,&H18              ; mode: bits 5-7 = 0 (9600 bit/s); bit 2 clear
        st $0,(iz+&H00)         ; adds one bit time: 10 per byte
        ld $0,&H03              ; transmitter (bit 0) and receiver (bit 1) on
        st $0,(iz+&H01)

        ppo &HC3                ; LCD on and set to glyph writes from row 0,
        stl &H14                ; column 0 of the left controller (as in
        stl &H28                ; examples/kelvo/hello)
        ld $0,&H83
        ld $1,0
        ld $2,0
        stlm $0,3
        ppo &HC2                ; data phase: each byte sent is a character

wait:   ld $0,(iz+&H00)         ; status: bit 1 set when a byte has arrived
        anc $0,&H02
        jr z,wait
        ld $1,(iz+&H02)         ; the byte (reading it clears the status bit)
        sbc $1,&H61             ; a to z become A to Z
        jr c,busy
        sbc $1,&H7B
        jr nc,busy
        sb $1,&H20
busy:   ld $0,(iz+&H00)         ; status bit 0: the transmitter is busy
        anc $0,&H01
        jr nz,busy
        st $1,(iz+&H03)         ; send it back
        ld $0,$1                ; and show it (nibbles exchanged)
        diu $0
        did $1
        or $0,$1
        stl $0
        jr wait
