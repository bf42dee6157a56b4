; Zirna demo firmware: the ROM the machine runs when no "rom.bin" of the
; user's own is in its folder. Written for this project; the build
; assembles it with zirna-asm (followed by the font of
; tools/zirna-font/font5x7.inc) into an 8 KB "rom.bin".
;
; What it does:
;   - lamp test: every dot, indicator and segment lit for about 0.3 s;
;   - a banner on the twelve characters;
;   - a counter on the four seven-segment digits, ten counts a second at
;     the default speed (it runs with the fast clock), leading zeros dark;
;     the colon blinks once a second, the four arrows turn, RUN is lit;
;   - while keys are held, the name of every held key instead of the
;     banner ("ENTER", "1", a Cyrillic letter with RUS lit, "!" with SHIFT
;     lit when the PC typed the shifted character). A mouse key and a PC
;     key together show as "A+B": the lowest-numbered two keys whose lines
;     make up the keyboard word (some pairs press the same four lines as
;     other pairs; the word cannot tell them apart);
;   - a key that types a character (a letter, a digit, a sign, SPACE) adds
;     it to a typed line when the keys are released; BS takes the last one
;     back and DEL empties the line. While no key is held the display
;     shows the typed line (the last twelve characters), or the banner
;     while the line is empty;
;   - the RAM outlives the program ("ram.bin"): a start that finds the
;     session word at 0x2080 keeps the typed line and shows it again after
;     the lamp test (a warm start); any other RAM gets an empty line;
;   - releasing the halt key enters halt mode: the display shows
;     "HALT  nnnnnn" with the PC where the program stopped (octal), RUN goes
;     dark and the machine sleeps in WAIT. The next release of the halt key
;     ends the WAIT (in halt mode its request is dropped after that), and
;     "go" resumes the program where it stopped;
;   - a stray trap shows "TRAP  0000vv" (the vector, octal) and sleeps in
;     WAIT; the halt key then enters halt mode as above, and its "go" comes
;     back to the trap handler, which starts the firmware afresh.
;
; Memory layout:
;   0x0000-0x0003  reset vector: PC, PSW
;   0x0004-0x001F  trap vectors 004-034 (EMT at 030 serves the display)
;   0x0078-0x007B  halt-mode vector: PC, PSW (halt-mode bit forced on)
;   0x0080-0x00FF  (display registers: written only, the ROM reads here)
;   0x0100-0x0107  (keyboard word, Port102, Port104: no ROM here)
;   0x0200-        code, then the tables and the font (font5x7.inc last)
;   RAM (0x2000-0x27FF, the smallest RAM):
;   0x2070         bit 0 is set by the PC keyboard when it typed a shifted
;                  character; the firmware clears it when the keys are up
;   0x2080-0x208F  the session, kept for a warm start: the word SESSION,
;                  the typed line's length, the character waiting to be
;                  typed, the line's twelve characters
;   0x2100-0x218F  the firmware's variables (VARS below); the counter is
;                  the word at 0x2134
;   0x2190-0x21FF  halt-mode stack (its own, so halting before the program
;                  set its stack pointer is safe)
;   0x27FF down    the program's stack
;
; Display services, called with EMT (registers are kept):
;   emt 0  TEXT    r0 -> 12 character codes: draw them
;   emt 1  NUMBER  r0 = 0-9999: put it on the digits (shown at FLUSH)
;   emt 2  LIGHT   r0 = indicator 0-19: light it (shown at FLUSH)
;   emt 3  DARK    r0 = indicator 0-19: darken it (shown at FLUSH)
;   emt 4  FLUSH   write the indicator and segment bits to the display
; Character codes: 0x20-0x7F ASCII, 0x80-0x9F the Cyrillic capitals A to
; YA, 0xA0-0xA7 the extra glyphs below (YO and arrows).
;
; Plain numbers are octal; 0x.. is hexadecimal, a trailing "." decimal.

; ---- the machine -----------------------------------------------------------

DISP    = 0x0080                ; byte 0 of cell 0; rows 1-7 follow
CURSOR  = 0x00E0                ; cursor cell (12-15: none)
KBD     = 0x0100                ; keyboard word
PORT104 = 0x0104                ; bit 10 runs, bit 11 fast clock
FASTCLK = 0x0800
SHIFTB  = 0x2070                ; bit 0: the PC typed a shifted character
CELLS   = 12.
NOCURSOR = 0x0F
NKEYS   = 82.                   ; key numbers 0-81
SESSION = 0x2080                ; MAGIC when the typed line below is valid
MAGIC   = 0x5A52                ; "RZ"
TLEN    = 0x2082                ; typed line: length 0-12
PENDING = 0x2083                ; the character the held key types (0 none)
TLINE   = 0x2084                ; the line's twelve characters
K.DEL   = 13.                   ; keys that edit the line
K.BS    = 39.
K.SPACE = 73.

; Indicators, numbered in display order.
I.RUS   = 1
I.SHIFT = 4
I.LEFT  = 14.
I.RIGHT = 15.
I.UP    = 16.
I.DOWN  = 17.
I.COLON = 18.
I.RUN   = 19.
NINDS   = 20.

; EMT service numbers.
TEXT    = 0
NUMBER  = 1
LIGHT   = 2
DARK    = 3
FLUSH   = 4

; ---- timing ----------------------------------------------------------------
; Every instruction costs the same, so time is counted in instructions: one
; frame of the main loop is about 1000 of them (10 ms at the default speed
; with the fast clock), and the counter advances every FRAMES frames.
DELAY   = 954.
FRAMES  = 10.
LAMPFRAMES = 30.

; ---- variables -------------------------------------------------------------

VARS    = 0x2100
text    = VARS                  ; 12 characters shown (+2 spare)
htext   = VARS+14.              ; 12 characters of the halt and trap lines (+2)
ind     = VARS+28.              ; indicator bits of byte 0 of each cell
seg     = ind+CELLS             ; segment bits of byte 0 of each cell
count   = VARS+52.              ; the counter, 0-9999
frames  = VARS+54.              ; frames until the next count
lastkw  = VARS+56.              ; keyboard word last shown (-1: redraw)
spin    = VARS+58.              ; arrow lit, 0-3
hsp     = VARS+60.              ; the program's SP while in halt mode
cands   = VARS+62.              ; keys that may be held, 0-terminated
VARWORDS = 72.                  ; VARS to VARS+143. are cleared at start
HSTACK  = 0x2200
STACK   = 0x2800

; ---- vectors ---------------------------------------------------------------

        org 0
        dw start, 0             ; reset
        dw trap4, 0             ; 004 JMP or JSR to a register
        dw trap10, 0            ; 010 reserved instruction
        dw trap14, 0            ; 014 BPT, trace
        dw trap20, 0            ; 020 IOT
        dw trap24, 0            ; 024 (nothing on this machine)
        dw emtent, 0            ; 030 EMT: display services
        dw trap34, 0            ; 034 TRAP

        org 0x0078
        dw haltent, 0           ; halt mode

; ---- start -----------------------------------------------------------------

        org 0x0200
start:  reset                   ; no devices to reset; only slows one step
        mov #STACK,sp
        bis #FASTCLK,@#PORT104  ; fast clock
        mtps #0
        movb #NOCURSOR,@#CURSOR
        bicb #1,@#SHIFTB
        mov #VARS,r0            ; clear the variables
        mov #VARWORDS,r1
st.clr: clr (r0)+
        sob r1,st.clr
        clrb @#PENDING
        cmp @#SESSION,#MAGIC    ; a warm start keeps the typed line
        bne st.cold
        cmpb @#TLEN,#CELLS
        blos st.lamp
st.cold: mov #MAGIC,@#SESSION
        clrb @#TLEN
st.lamp:

        mov #lamps,r0           ; lamp test: everything lit
        emt TEXT
        mov #8888.,r0
        emt NUMBER
        clr r0
st.on:  emt LIGHT
        inc r0
        cmp r0,#NINDS
        blo st.on
        emt FLUSH
        mov #LAMPFRAMES,r1
st.wait: mov #DELAY,r5
st.dl:  sob r5,st.dl
        sob r1,st.wait

        clr r0                  ; everything dark but RUN and an arrow
st.off: emt DARK
        inc r0
        cmp r0,#NINDS
        blo st.off
        mov #I.RUN,r0
        emt LIGHT
        mov #I.LEFT,r0
        emt LIGHT
        clr r0
        emt NUMBER
        emt FLUSH
        mov #-1,@#lastkw        ; the first frame draws the banner
        mov #FRAMES,@#frames

; ---- the main loop: one frame ----------------------------------------------

main:   mov @#KBD,r0
        cmp r0,@#lastkw
        beq mn.same
        mov r0,@#lastkw
        jsr pc,showkeys
mn.same: dec @#frames
        bgt mn.wait
        mov #FRAMES,@#frames
        jsr pc,tick
mn.wait: mov #DELAY,r5
mn.dl:  sob r5,mn.dl
        br main

; tick: the counter advances; the arrows turn; the colon blinks.
tick:   inc @#count
        cmp @#count,#10000.
        blo tk.show
        clr @#count
tk.show: mov @#count,r0
        emt NUMBER
        mov @#spin,r1           ; the next arrow
        movb spinner(r1),r0
        emt DARK
        inc r1
        bic #0xFFFC,r1
        mov r1,@#spin
        movb spinner(r1),r0
        emt LIGHT
        clr r0                  ; the colon: lit in the first half second
        mov @#count,r1
        div #10.,r0             ; r1 = count mod 10
        mov #I.COLON,r0
        cmp r1,#5
        blo tk.on
        emt DARK
        br tk.end
tk.on:  emt LIGHT
tk.end: emt FLUSH
        rts pc

; showkeys: r0 = keyboard word; shows the banner or the held keys.
showkeys:
        mov r0,r2
        mov #I.RUS,r0
        emt DARK
        mov #I.SHIFT,r0
        emt DARK
        tst r2
        bne sk.keys
        bicb #1,@#SHIFTB        ; the keys are up: the shift is used up
        jsr pc,typeit
        mov #banner,r0
        tstb @#TLEN
        beq sk.show
        jsr pc,typed            ; the typed line instead of the banner
        br sk.show
sk.keys: mov r2,r0
        jsr pc,keytext
        mov #text,r0
sk.show: emt TEXT
        emt FLUSH
        rts pc

; keytext: r0 = keyboard word (not 0); writes the names of the held keys
; into text, padded with blanks. The word is the OR of the lines of at most
; two keys (one held with the mouse, one on the PC keyboard).
keytext:
        clrb @#PENDING          ; two keys type nothing
        mov #keytab+2,r3        ; one key?
        mov #1,r2
kt.one: cmp (r3)+,r0
        beq kt.single
        inc r2
        cmp r2,#NKEYS
        blo kt.one

        mov #cands,r4           ; two: the keys whose lines lie in the word...
        mov #keytab+2,r3
        mov #1,r2
kt.cand: mov (r3)+,r5
        bic r0,r5
        bne kt.ncand
        movb r2,(r4)+
kt.ncand: inc r2
        cmp r2,#NKEYS
        blo kt.cand
        clrb (r4)
        mov #cands,r4           ; ...and two of them that make up the word
kt.first: movb (r4)+,r2
        beq kt.unknown
        mov r2,r3
        asl r3
        mov keytab(r3),-(sp)
        mov r4,r5
kt.second: movb (r5)+,r3
        beq kt.nfirst
        mov r3,r1
        asl r1
        mov keytab(r1),r1
        bis (sp),r1
        cmp r1,r0
        bne kt.second
        tst (sp)+
        mov #text,r1            ; "A+B"
        mov #names,r4
        jsr pc,append
        movb #'+',(r1)+
        mov r3,r2
        jsr pc,append
        br kt.pad
kt.nfirst: tst (sp)+
        br kt.first

kt.unknown:                     ; no two keys make it: "?" and the word
        mov r0,r1
        mov #text,r0
        movb #'?',(r0)+
        movb #' ',(r0)+
        jsr pc,octal6
        mov r0,r1
        br kt.pad

kt.single:
        mov #text,r1
        mov #names,r4
        bitb #1,@#SHIFTB        ; typed as a shifted character?
        beq kt.name
        cmp r2,#FIRSTSH
        blo kt.name
        cmp r2,#LASTSH
        bhi kt.name
        mov #shnames,r4
        sub #FIRSTSH,r2
        jsr pc,append
        cmp r1,#text            ; an empty name: the key has no shifted one
        beq kt.unshift
        mov #I.SHIFT,r0
        emt LIGHT
        br kt.rus
kt.unshift:
        add #FIRSTSH,r2
        mov #names,r4
kt.name: jsr pc,append
kt.rus: jsr pc,types
        cmpb @#text,#0x80       ; a Cyrillic letter (0x80-0xA0) lights RUS
        blo kt.pad
        cmpb @#text,#0xA0
        bhi kt.pad
        mov #I.RUS,r0
        emt LIGHT
kt.pad: cmp r1,#text+CELLS
        bhis kt.done
        movb #' ',(r1)+
        br kt.pad
kt.done: rts pc

; types: r2 = the held key, its name (r1 after it) in text; notes what it
; will type when the keys are released: a name of one character types it
; (not the arrow glyphs from 0xA1 on), SPACE a blank, BS takes one back
; (0x08), DEL empties the line (0x7F).
types:  cmp r1,#text+1
        bne ty.key
        movb @#text,r3
        bic #0xFF00,r3
        cmp r3,#0xA1
        bhis ty.none
        movb r3,@#PENDING
ty.none: rts pc
ty.key: cmp r2,#K.SPACE
        bne ty.bs
        movb #' ',@#PENDING
ty.bs:  cmp r2,#K.BS
        bne ty.del
        movb #0x08,@#PENDING
ty.del: cmp r2,#K.DEL
        bne ty.none
        movb #0x7F,@#PENDING
        rts pc

; typeit: the keys are up: the waiting character goes into the typed line
; (the oldest one drops out of a full line).
typeit: movb @#PENDING,r0
        beq ti.done
        clrb @#PENDING
        bic #0xFF00,r0
        cmp r0,#0x7F
        beq ti.clear
        movb @#TLEN,r1
        cmp r0,#0x08
        beq ti.back
        cmp r1,#CELLS
        blo ti.add
        mov #TLINE,r2
        mov #CELLS-1,r3
ti.shift: movb 1(r2),(r2)+
        sob r3,ti.shift
        dec r1
ti.add: movb r0,TLINE(r1)
        inc r1
        movb r1,@#TLEN
ti.done: rts pc
ti.back: tst r1
        beq ti.done
        decb @#TLEN
        rts pc
ti.clear: clrb @#TLEN
        rts pc

; typed: text = the typed line, padded with blanks; r0 = text.
typed:  mov #TLINE,r2
        mov #text,r1
        movb @#TLEN,r3
tp.copy: movb (r2)+,(r1)+
        sob r3,tp.copy
tp.pad: cmp r1,#text+CELLS
        bhis tp.done
        movb #' ',(r1)+
        br tp.pad
tp.done: mov #text,r0
        rts pc

; append: copies name number r2 of the list at r4 (names separated by 0)
; to r1 and leaves r1 after it. Uses r5.
append: mov r4,r5
        mov r2,-(sp)
        beq ap.copy
ap.skip: tstb (r5)+
        bne ap.skip
        dec (sp)
        bne ap.skip
ap.copy: tst (sp)+
ap.loop: movb (r5)+,(r1)+
        bne ap.loop
        dec r1
        rts pc

; octal6: writes r1 as six octal digits at r0 and leaves r0 after them.
octal6: mov r2,-(sp)
        mov r3,-(sp)
        mov r4,-(sp)
        mov r1,r3
        clr r2
        ashc #1,r2              ; the top bit
        mov #6,r4
oc.loop: add #'0',r2
        movb r2,(r0)+
        clr r2
        ashc #3,r2              ; the next three bits
        sob r4,oc.loop
        mov (sp)+,r4
        mov (sp)+,r3
        mov (sp)+,r2
        rts pc

; mkline: htext = the six characters at r2, then r1 in octal.
mkline: mov #htext,r0
        mov #6,r3
ml.loop: movb (r2)+,(r0)+
        sob r3,ml.loop
        jsr pc,octal6
        rts pc

; ---- halt mode ---------------------------------------------------------------

; The halt key was released (or the program ran HALT): show where the program
; stopped, sleep until the halt key comes again, then go back.
haltent:
        mov sp,@#hsp
        mov #HSTACK,sp
        jsr pc,halted
        mov @#hsp,sp
        go

halted: jsr r5,save
        mov #I.RUN,r0
        jsr pc,dark
        jsr pc,flush
        rcpc                    ; r0 = the PC where the program stopped
        mov r0,r1
        mov #haltmsg,r2
        jsr pc,mkline
        mov #htext,r0
        jsr pc,puttext
        wait                    ; a halt request ends it; halt mode drops it
        mov #I.RUN,r0
        jsr pc,light
        jsr pc,flush
        mov #-1,@#lastkw        ; the program draws its line again
        rts pc

; ---- stray traps -------------------------------------------------------------

trap4:  mov #4,r1
        br fault
trap10: mov #10,r1
        br fault
trap14: mov #14,r1
        br fault
trap20: mov #20,r1
        br fault
trap24: mov #24,r1
        br fault
trap34: mov #34,r1
fault:  mov #STACK,sp
        mov #trapmsg,r2
        jsr pc,mkline
        mov #htext,r0
        jsr pc,puttext
        mov #I.RUN,r0
        jsr pc,dark
        jsr pc,flush
        wait                    ; the halt key enters halt mode, and its
        jmp start               ; "go" comes back here: start again

; ---- display services ----------------------------------------------------

emtent: mov r5,-(sp)
        mov 2(sp),r5            ; the address after the EMT
        mov -2(r5),r5           ; the EMT itself
        bic #0xFF00,r5          ; its service number
        cmp r5,#SERVICES
        bhis em.bad
        asl r5
        jsr pc,@emttab(r5)
        mov (sp)+,r5
        rti
em.bad: mov #30,r1
        br fault

emttab: dw puttext, putnum, light, dark, flush
SERVICES = 5

; save: "jsr r5,save" as the first instruction of a routine keeps r0-r5 for
; its caller: the routine's "rts pc" goes through restore.
save:   mov r4,-(sp)
        mov r3,-(sp)
        mov r2,-(sp)
        mov r1,-(sp)
        mov r0,-(sp)
        mov #restore,-(sp)
        jmp (r5)
restore: mov (sp)+,r0
        mov (sp)+,r1
        mov (sp)+,r2
        mov (sp)+,r3
        mov (sp)+,r4
        mov (sp)+,r5
        rts pc

; puttext: draws the 12 characters at r0.
puttext: jsr r5,save
        mov #DISP+1,r1          ; row 1 of cell 0
        mov #CELLS,r2
pt.cell: movb (r0)+,r3
        jsr pc,glyph
        movb (r3)+,(r1)+
        movb (r3)+,(r1)+
        movb (r3)+,(r1)+
        movb (r3)+,(r1)+
        movb (r3)+,(r1)+
        movb (r3)+,(r1)+
        movb (r3)+,(r1)+
        inc r1                  ; past byte 0 of the next cell
        sob r2,pt.cell
        rts pc

; glyph: r3 = character code; returns r3 = the address of its seven rows
; (a "?" for codes without a glyph).
glyph:  bic #0xFF00,r3
        cmp r3,#0x20
        blo gl.bad
        cmp r3,#0x80
        bhis gl.cyr
        sub #0x20,r3
        mul #7,r3
        add #font5x7,r3
        rts pc
gl.cyr: cmp r3,#0xA0
        bhis gl.ext
        sub #0x80,r3
        mul #7,r3
        add #font5x7cyr,r3
        rts pc
gl.ext: sub #0xA0,r3
        cmp r3,#XGLYPHS
        bhis gl.bad
        mul #7,r3
        add #xglyphs,r3
        rts pc
gl.bad: mov #'?',r3
        br glyph

; putnum: r0 = 0-9999 into the segment bits, leading zeros dark.
putnum: jsr r5,save
        mov #seg,r2
        mov #6,r3               ; 12 bytes
pn.clr: clr (r2)+
        sob r3,pn.clr
        mov r0,r1               ; the dividend's low half
        mov #3,r4               ; the rightmost digit first
pn.loop: clr r0
        div #10.,r0             ; r0 = the rest, r1 = this digit
        movb sevenseg(r1),r5
        jsr pc,segdigit
        mov r0,r1
        beq pn.done
        dec r4
        bpl pn.loop
pn.done: rts pc

; segdigit: lights the segments r5 (bit 0 top, 1 upper right, 2 lower right,
; 3 bottom, 4 lower left, 5 upper left, 6 middle) of digit r4 (0-3, from
; the left). Uses r2, r3, r5.
segdigit:
        mov r4,r3
        mul #28.,r3
        add #segmap,r3
        mov #7,r2
sd.loop: asr r5
        bcc sd.next
        bisb 2(r3),@0(r3)
sd.next: add #4,r3
        sob r2,sd.loop
        rts pc

; light, dark: indicator r0 (0-19) on or off in ind.
light:  jsr r5,save
        jsr pc,indentry
        bisb 2(r3),@0(r3)
        rts pc
dark:   jsr r5,save
        jsr pc,indentry
        bicb 2(r3),@0(r3)
        rts pc
indentry:
        mov r0,r3
        asl r3
        asl r3
        add #indmap,r3
        rts pc

; flush: byte 0 of every cell = its indicator bits OR its segment bits.
flush:  jsr r5,save
        mov #DISP,r0
        mov #ind,r1
        mov #CELLS,r2
fl.loop: movb (r1),r3
        bisb CELLS(r1),r3
        movb r3,(r0)
        inc r1
        add #8.,r0
        sob r2,fl.loop
        rts pc

; ---- tables ------------------------------------------------------------------

; Where each indicator and each segment is: the shadow byte in RAM (which
; byte 0 of a cell it feeds) and the bit.
indmap: dw ind+0, 0x01,  ind+0, 0x02            ; 0 battery, 1 RUS
        dw ind+1, 0x02,  ind+1, 0x04            ; 2 up, 3 down
        dw ind+1, 0x08,  ind+1, 0x10            ; 4 SHIFT, 5 LAT
        dw ind+2, 0x02,  ind+2, 0x04            ; 6 INS, 7 CTL
        dw ind+2, 0x08,  ind+2, 0x10            ; 8 DEG, 9 RAD
        dw ind+3, 0x08,  ind+3, 0x10            ; 10 GRAD, 11 PRG
        dw ind+4, 0x08,  ind+4, 0x10            ; 12 M, 13 E
        dw ind+5, 0x02,  ind+5, 0x04            ; 14 left, 15 right
        dw ind+5, 0x08,  ind+5, 0x10            ; 16 up, 17 down
        dw ind+10., 0x02, ind+11., 0x10         ; 18 colon, 19 RUN

; Per digit, its segments 0-6 (top, upper right, lower right, bottom, lower
; left, upper left, middle).
segmap: dw seg+7, 0x02,  seg+7, 0x01,  seg+6, 0x10,  seg+6, 0x08
        dw seg+6, 0x04,  seg+6, 0x01,  seg+6, 0x02
        dw seg+8., 0x08, seg+8., 0x04, seg+8., 0x02, seg+8., 0x01
        dw seg+7, 0x10,  seg+7, 0x04,  seg+7, 0x08
        dw seg+10., 0x01, seg+9., 0x10, seg+9., 0x08, seg+9., 0x04
        dw seg+9., 0x02, seg+8., 0x10, seg+9., 0x01
        dw seg+11., 0x08, seg+11., 0x04, seg+11., 0x02, seg+11., 0x01
        dw seg+10., 0x10, seg+10., 0x04, seg+10., 0x08

; The ten digits as segments.
sevenseg: db 0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F

; The arrows in turning order.
spinner: db I.LEFT, I.UP, I.RIGHT, I.DOWN

; The lines of each key number as the keyboard word shows them.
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

; Key names, one per key number from 0, each ended by 0.
names:  db 0                                            ; 0: no key
        db "^P",0, "^N",0, 0xA1,0, 0xA3,0, 0xA4,0      ; 1-5
        db "^T",0, "KEY7",0, 0xA2,0, 0xA5,0, 0xA6,0    ; 6-10
        db "KEY11",0, "ESC",0, "DEL",0, "KEY14",0, "%",0 ; 11-15
        db "7",0, "8",0, "9",0, "/",0, "^DEL",0        ; 16-20
        db "4",0, "5",0, "6",0, "*",0, "^",0xA7,0      ; 21-25
        db "1",0, "2",0, "3",0, "-",0, "^-",0          ; 26-30
        db "0",0, ".",0, "=",0, "+",0, "^=",0          ; 31-35
        db "HOME",0, "KEY37",0, "INS",0, "BS",0, "END",0 ; 36-40
        db 0x80,0, 0x81,0, 0x82,0, 0x83,0, 0x84,0      ; 41-45 A B V G D
        db 0x85,0, 0xA0,0, 0x86,0, 0x87,0, 0x88,0      ; 46-50 E YO ZH Z I
        db 0x89,0, 0x8A,0, 0x8B,0, 0x8C,0, 0x8D,0      ; 51-55 J K L M N
        db 0x8E,0, 0x8F,0, 0x90,0, 0x91,0, 0x92,0      ; 56-60 O P R S T
        db 0x93,0, 0x94,0, 0x95,0, 0x96,0, 0x97,0      ; 61-65 U F H C CH
        db 0x98,0, 0x99,0, 0x9B,0, 0x9C,0, 0x9D,0      ; 66-70 SH SHCH Y soft E
        db 0x9E,0, 0x9F,0                               ; 71-72 YU YA
        db "SPACE",0, "KEY74",0, "ENTER",0, "HALT",0, "OFF",0 ; 73-77
        db "F8",0, "F7",0, "F6",0, "F5",0              ; 78-81

; The shifted characters of keys 41-57 (an empty name: none).
shnames: db "(",0, ")",0, ":",0, ",",0, "'",0, 0, 0     ; 41-47
        db "!",0, 0x22,0, 0, "$",0, 0, ";",0, "<",0    ; 48-54
        db ">",0, "?",0, 0x9A,0                         ; 55-57 (hard sign)
FIRSTSH = 41.
LASTSH  = 57.

banner: db " ZIRNA DEMO "
lamps:  db 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F
haltmsg: db "HALT  "
trapmsg: db "TRAP  "

; Glyphs beyond the font: seven rows each, bit 0 the leftmost dot.
xglyphs:
        db 0x0A, 0x1F, 0x01, 0x0F, 0x01, 0x01, 0x1F    ; 0xA0 YO
        db 0x04, 0x0E, 0x15, 0x04, 0x04, 0x04, 0x04    ; 0xA1 arrow up
        db 0x04, 0x04, 0x04, 0x04, 0x15, 0x0E, 0x04    ; 0xA2 arrow down
        db 0x00, 0x04, 0x02, 0x1F, 0x02, 0x04, 0x00    ; 0xA3 arrow left
        db 0x00, 0x04, 0x08, 0x1F, 0x08, 0x04, 0x00    ; 0xA4 arrow right
        db 0x01, 0x05, 0x03, 0x1F, 0x03, 0x05, 0x01    ; 0xA5 arrow left to a bar
        db 0x10, 0x14, 0x18, 0x1F, 0x18, 0x14, 0x10    ; 0xA6 arrow right to a bar
        db 0x10, 0x10, 0x12, 0x1F, 0x02, 0x00, 0x00    ; 0xA7 enter
XGLYPHS = 8.

; The font (tools/zirna-font/font5x7.inc) is appended here by the build.
