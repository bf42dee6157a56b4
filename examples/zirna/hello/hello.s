; Hello, world for Zirna: "HELLO, WORLD" on the twelve character cells.
;
; The display has no character generator: the program writes every dot row
; of every cell itself. The font comes from tools/zirna-font/font5x7.inc,
; which the commands in README.md append to this file (its label font5x7
; is the glyph of the space, seven bytes a character from 0x20 on).
;
; Plain numbers are octal; 0x.. is hexadecimal and a trailing "." decimal.

DISPLAY = 0x0080                ; cell 0: byte 0 indicators, bytes 1-7 its rows
CURSOR  = 0x00E0                ; the cursor's cell; 12-15: no cursor

        org 0
        dw start, 0             ; reset: PC and PSW

        org 0x0200
start:  mov #0x2800,sp          ; the stack at the top of the smallest RAM
        movb #0x0F,@#CURSOR     ; no cursor
        mov #text,r0
        mov #DISPLAY+1,r1       ; row 1 of cell 0
        mov #12.,r2             ; twelve cells
cell:   movb (r0)+,r3           ; the character
        sub #0x20,r3            ; its glyph: font5x7 + 7 * (code - 0x20)
        mul #7,r3               ; (an odd register keeps the low word)
        add #font5x7,r3
        mov #7,r4
row:    movb (r3)+,(r1)+        ; seven rows, top to bottom
        sob r4,row
        inc r1                  ; over byte 0 of the next cell
        sob r2,cell
done:   br done

text:   db "HELLO, WORLD"
        even
