; Key viewer for Zirna: shows the number of the held key and the keyboard
; word it makes, "KEY 26  0009"; "NO KEY  0000" while no key is held, and
; "KEY ??" when the word is no single key's (two keys held together).
;
; The font comes from tools/zirna-font/font5x7.inc, appended by the commands
; in README.md. Plain numbers are octal; 0x.. hexadecimal, "10." decimal.

DISPLAY = 0x0080
CURSOR  = 0x00E0
KBD     = 0x0100                ; the keyboard word: the lines of the held keys
NKEYS   = 82.                   ; key numbers 0-81
LINE    = 0x2000                ; the twelve characters shown, in RAM

        org 0
        dw start, 0

        org 0x0200
start:  mov #0x2800,sp
        movb #0x0F,@#CURSOR
        mov #-1,r5              ; the word last shown: none yet
main:   mov @#KBD,r0
        cmp r0,r5
        beq main                ; unchanged: nothing to draw
        mov r0,r5
        jsr pc,describe
        jsr pc,draw
        br main

; describe: writes the line for the keyboard word r0 into LINE.
describe:
        mov #LINE,r1
        tst r0
        bne ds.key
        mov #nokey,r2           ; "NO KEY  "
        jsr pc,copy8
        br ds.word
ds.key: mov #keyword,r2         ; "KEY nn  "
        jsr pc,copy8
        mov #keytab+2,r2        ; which key has exactly this word?
        mov #1,r3
ds.find: cmp (r2)+,r0
        beq ds.found
        inc r3
        cmp r3,#NKEYS
        blo ds.find
        movb #'?',LINE+4        ; none: two keys are held
        movb #'?',LINE+5
        br ds.word
ds.found: mov r0,-(sp)          ; the key number in decimal
        clr r2                  ; r2:r3 = the number
        div #10.,r2             ; r2 = tens, r3 = units
        add #'0',r2
        add #'0',r3
        movb r2,LINE+4
        movb r3,LINE+5
        mov (sp)+,r0
ds.word: mov #LINE+8.,r1        ; the word in hexadecimal, four digits
        mov #4,r2
ds.hex: mov r0,r3
        ash #-12.,r3            ; the top four bits
        bic #0xFFF0,r3
        movb hexdigits(r3),(r1)+
        ash #4,r0
        sob r2,ds.hex
        rts pc

; copy8: eight characters from r2 to r1; both move on.
copy8:  mov #8.,r4
cp.loop: movb (r2)+,(r1)+
        sob r4,cp.loop
        rts pc

; draw: the twelve characters at LINE on the display.
draw:   mov #LINE,r0
        mov #DISPLAY+1,r1
        mov #12.,r2
dr.cell: movb (r0)+,r3
        sub #0x20,r3
        mul #7,r3
        add #font5x7,r3
        mov #7,r4
dr.row: movb (r3)+,(r1)+
        sob r4,dr.row
        inc r1
        sob r2,dr.cell
        rts pc

nokey:  db "NO KEY  "
keyword: db "KEY nn  "
hexdigits: db "0123456789ABCDEF"

; The keyboard word of every key number (docs/zirna.md lists them).
        even
keytab: dw 0x0000, 0x0006, 0x000A, 0x0012, 0x0014, 0x000C, 0x0820, 0x0420 ; 0-7
        dw 0x0220, 0x1400, 0x0C00, 0x1020, 0x1040, 0x0120, 0x00A0, 0x0060 ; 8-15
        dw 0x0840, 0x0440, 0x0240, 0x0140, 0x00C0, 0x1080, 0x0880, 0x0480 ; 16-23
        dw 0x0280, 0x0180, 0x0009, 0x1100, 0x0900, 0x0500, 0x0300, 0x0005 ; 24-31
        dw 0x0018, 0x1200, 0x0A00, 0x1800, 0x0404, 0x0402, 0x0408, 0x0011 ; 32-39
        dw 0x0410, 0x0024, 0x0022, 0x0028, 0x0021, 0x0030, 0x0044, 0x0042 ; 40-47
        dw 0x0048, 0x0041, 0x0050, 0x0084, 0x0082, 0x0088, 0x0081, 0x0090 ; 48-55
        dw 0x0104, 0x0102, 0x0108, 0x0101, 0x0110, 0x0204, 0x0202, 0x0208 ; 56-63
        dw 0x0201, 0x0210, 0x0804, 0x0802, 0x0808, 0x0801, 0x0810, 0x1004 ; 64-71
        dw 0x1002, 0x1008, 0x1001, 0x1010, 0x0401, 0x0003, 0x1570, 0x15B0 ; 72-79
        dw 0x11E2, 0x11F0                                                 ; 80-81
