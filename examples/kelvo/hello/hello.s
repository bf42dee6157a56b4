; Hello, world for Kelvo: "HELLO, WORLD!" on the top row of the LCD.
;
; One source gives both ROM images: assembled with --size 6144 it is
; "rom0.bin" (the reset vector at 0 in the 16-bit region), with --size 131072
; "rom1.bin" (the code at &H0C00 in bank 0). Each image also carries the
; other's bytes where the machine never looks, which is harmless as long as
; the 16-bit region's part stays below address &H0600.

        org 0                   ; reset: the processor starts here
        jp start

        org &H0C00              ; bank 0, byte-wide ROM ("rom1.bin")
start:  pst ua,&H54             ; banks: code 0; stacks, IX and IZ 1 (the RAM)
        pst ib,&H80             ; common area: offsets 0-&H7FFF read bank 0
        pre ss,&HFF00           ; system stack at the top of the RAM

        ppo &HC3                ; LCD on, chip selected, command phase
        stl &H14                ; command 4: display on
        stl &H28                ; command 8: glyphs 8 - 2 = 6 dots wide
        ld $0,&H83              ; command 3 (glyph write), controller 0, replace
        ld $1,0                 ; at column 0
        ld $2,0                 ; of row 0
        stlm $0,3
        ppo &HC2                ; data phase: every byte now is a character

        pre ix,text             ; (the text lies in the common area)
next:   ldi $0,(ix+&H00)        ; the next character; IX moves on
        sbc $0,0                ; the 0 at the end?
        jr z,done
        ld $1,$0                ; the LCD takes a code's high nibble first:
        diu $0                  ; send it with its nibbles exchanged
        did $1
        or $0,$1
        stl $0                  ; draws the glyph and moves to the next cell
        jr next

done:   jr done                 ; nothing more to do

text:   db "HELLO, WORLD!",0
