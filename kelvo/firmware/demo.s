; Kelvo demo firmware: the ROM the machine runs when the user has put no
; ROM images of their own in its folder. Written for this project in HD61700
; assembly; the build assembles it with kelvo-asm into "rom1.bin" (128 KB)
; and vectors.s into "rom0.bin" (6 KB).
;
; What it does:
;   - boots from the reset vector, sets up the banks, the common area and
;     both stacks, turns the LCD on (6-dot glyphs, 32 x 4 characters) and
;     shows the status line "KELVO DEMO 1.0  KEY --  00:00:00" and "READY.";
;   - the status line's clock (hh:mm:ss, hours 00-23) takes the seconds
;     from TM and counts minutes and hours with the minute roll-over
;     interrupt, by TM's own minute field (minutes modulo 4);
;   - every key press raises the key interrupt; its handler scans the nine
;     key strobes through KY and queues the key code. The main loop shows
;     the code after "KEY" and types the key's character into the three
;     text rows below the status line: a blinking underline cursor (the
;     LCD's own cursor), wrap at the end of a row, scroll at the bottom,
;     Enter = new line, BS = erase, the arrow keys move the cursor;
;   - the serial port runs at 9600 bit/s: every byte received (receive
;     interrupt) is sent back and shown (CR, LF or CR LF = new line,
;     BS = erase, other control bytes only echoed). XOFF goes out when 128
;     bytes wait in the receive queue, XON when fewer than 32 are left;
;     XON and XOFF bytes that arrive are not echoed;
;   - the power key (67, Esc on the PC) puts the machine to sleep once it
;     is released: receiver off, interrupts off, off. Pressing and releasing
;     it again wakes the machine at 0x0010, which restores the banks before
;     anything touches a stack, catches the clock up and redraws the screen
;     with the text as it was. TM counts on while the machine sleeps, but
;     with interrupts off only its minute field tells how many minutes
;     passed, so a sleep of four minutes or more loses whole multiples of
;     four minutes;
;   - a trp (or a jump into unprogrammed ROM, whose 0xFF bytes are trp)
;     prints "TRAP AT aaaa" and restarts the main loop;
;   - the RAM outlives the program ("ram0.bin"): a reset that finds the
;     mark "KV" of a session at 0x8010 in bank 1 with a cursor in range
;     behind it is a warm start, which keeps the three text rows and the
;     cursor and shows them again (no "READY."); any other RAM gets a cold
;     start. Delete "ram0.bin" for a cold start.
;
; Memory layout:
;   bank 0 0x0000-0x0BFF  (rom0.bin, 16-bit words) vectors.s: reset, wake,
;                         trp and interrupt vectors
;   bank 0 0x0C00-0x0C11  entry table that the vectors jump through
;   bank 0 0x0C12-        code
;   bank 0 0x2000-0x24FF  tables, each at the start of its own 256 bytes:
;                         key matrix -> key code, key code -> character,
;                         binary -> BCD, column -> LCD address, hex digits
;   bank 2 0x8000-        texts (rom1.bin from file offset 0x18000), read
;                         through IZ with UA bits 6-7 = 2
;   bank 1 0x8000-0x800F  variables, cleared at every start
;   bank 1 0x8010-0x8013  the session: the mark "KV", then the cursor's
;                         text row and column (kept for a warm start)
;   bank 1 0x8020-0x809F  the screen's four rows of 32 characters: the status
;                         line, then the three text rows. They hold glyph
;                         codes in the order the LCD takes them, nibbles
;                         swapped ("A", 0x41, is 0x14), so that whole rows go
;                         to the LCD straight from memory
;   bank 1 0x8100-0x81FF  key queue (256 codes, byte indexes wrap by themselves)
;   bank 1 0x8200-0x82FF  serial receive queue
;   bank 1 below 0xF800   user stack (US): the cursor routine saves there
;   bank 1 below 0xFF00   system stack (SS): calls and interrupts
;   bank 3 0x0000-0x0007  I/O block (serial port), reached through IZ with
;                         UA bits 6-7 = 3 and the common area switched off
;
; Banks: IB bits 6-7 = 2 make 0x0000-0x7FFF of every bank read bank 0 (the
; common area), so the ROM tables can be read through any pointer while the
; data banks point at the RAM of bank 1. UA is 0x54 (code bank 0; stacks,
; IX, IZ and register-pair pointers bank 1); the routines that reach bank 2
; or the I/O block switch it for a few instructions. The interrupt handlers
; save UA, IB and the flags and set their own.
;
; Registers:
;   $0-$7    scratch
;   $8-$10   drawing arguments: screen row, column, count
;   $11      the character of the key being handled
;   $12,$13  pointer to the text cell under the cursor
;   $14,$15  cursor: text row 0-2 (screen rows 1-3), column 0-31
;   $16,$17  LCD timer pulse count and its handler's flags
;   $18,$19  minutes and hours (BCD), kept by the minute interrupt
;   $20      TM's minute field (bits 6-7) when they were last brought up to date
;   $21-$23  the minute interrupt's flags and scratch
;   $24,$25  putmsg's text pointer; $25 also hexbyte's byte
;   $26,$27  the trap's address
;   $31      always 0 (the offset of the multi-byte loads)
;   The key and serial handlers save $0-$9 on the system stack.

; ---- the machine -----------------------------------------------------------

UAMAIN  equ &h54                ; code 0, stacks 1, IX and pairs 1, IZ 1
UAIO    equ &hD4                ; IZ in bank 3: the I/O block
UAMSG   equ &h94                ; IZ in bank 2: the texts
IBCOMMON equ &h80               ; common area 0x0000-0x7FFF
IBPLAIN equ &h00                ; no common area: bank 3 offset 0 is the I/O block
IAKEYS  equ &hBD                ; key interrupt on, every key line counts,
                                ; strobe 13 reads every key
IASCAN  equ &hB0                ; the same with the strobe in bits 0-3
IEMAIN  equ &hD8                ; interrupts 16 (falling edge), 8, 2 and 1
LCDCMD  equ &hC3                ; LCD on, timer pulse on, chip select, command
LCDDATA equ &hC2                ; the same, data phase
SERMODE equ &h18                ; 9600 bit/s, 10 bit times a frame
STACK   equ &hFF00
USTACK  equ &hF800

CURSORGLYPH equ &hCF            ; glyph FC (the cursor), nibbles swapped
BLANKGLYPH  equ &hDF            ; glyph FD (blank)
SPACE   equ &h02                ; " " in LCD order

; ---- variables (bank 1) ----------------------------------------------------

LASTTM  equ &h8000              ; TM when the clock was last drawn
SHOWN   equ &h8001              ; blink phase the cursor shows (0 or &h20)
LASTRX  equ &h8002              ; previous received byte
XOFFSENT equ &h8003             ; non-zero after an XOFF went out
KQHEAD  equ &h8004              ; key queue: read index, write index
RQHEAD  equ &h8006              ; receive queue: read index, write index
PLACED  equ &h8008              ; row and column the LCD cursor was put at
VARFILL equ &h800E              ; (fill ends one byte before the last)
SESSION equ &h8010              ; "KV" when the text rows hold a session
CURSAVE equ &h8012              ; the cursor's text row and column
STATUS  equ &h8020              ; row 0, 32 characters
KEYPOS  equ &h8034              ; the key code's two digits in it
CLOCKPOS equ &h8038             ; "hh:mm:ss" in it
TEXT    equ &h8040              ; rows 1-3, 96 characters
TEXTROW2 equ &h8060
TEXTROW3 equ &h8080
TEXTEND equ &h809F
TEXTFILL equ &h809E
KEYQHI  equ &h81                ; page of the key queue
RXQHI   equ &h82                ; page of the receive queue

; ---- entry table: vectors.s jumps here -------------------------------------

        org &h0C00
        jp boot                 ; 0C00 reset
        jp wake                 ; 0C03 after off
        jp trap                 ; 0C06 trp
        jp minute               ; 0C09 interrupt 2
        jp keyint               ; 0C0C interrupt 8
        jp rxint                ; 0C0F interrupt 16

; ---- start -----------------------------------------------------------------

boot:   pst ua,UAMAIN
        pst ib,IBCOMMON
        pre ss,STACK
        pre us,USTACK
        clt                     ; the clock starts at 00:00:00
        ld $31,0
        ld $16,0
        ld $18,0
        ld $19,0
        ld $20,0
        ld $0,0                 ; variables and queues: 0
        ldw $2,LASTTM
        ldw $4,VARFILL
        cal fill
        cal insession           ; a warm start keeps the text and the cursor
        jr nz,cold
        cal banner
        jp loop

cold:   ld $14,0                ; cold start: blank text rows, cursor home
        ld $15,0
        ld $0,SPACE
        ldw $2,TEXT
        ldw $4,TEXTFILL
        cal fill
        ldw $2,SESSION          ; from now on the text rows hold a session
        ld $0,&h4B              ; "K"
        st $0,($2)
        ad $2,1
        ld $0,&h56              ; "V"
        st $0,($2)
        cal banner
        pre iz,msgready
        cal putmsg
        cal newline
        jp loop

; The status line from its template in bank 2, the machine set up and the
; whole screen drawn.
banner: pre iz,msgstatus
        pre ix,STATUS
        ld $2,32
banner1: pst ua,UAMSG
        ldi $0,(iz+&h00)
        pst ua,UAMAIN
        cal swap
        sti $0,(ix+&h00)
        sb $2,1
        jr nz,banner1
        cal setup
        jp redraw

; Z set when the RAM holds a session: the mark "KV" at SESSION and a cursor
; in range at CURSAVE, which is then loaded into $14 and $15. Uses $0-$3.
insession: ldw $2,SESSION
        ld $0,($2)
        sbc $0,&h4B
        rtn nz
        ad $2,1
        ld $0,($2)
        sbc $0,&h56
        rtn nz
        ad $2,1
        ld $0,($2)              ; text row 0-2
        sbc $0,3
        jr nc,sess1
        ad $2,1
        ld $1,($2)              ; column 0-31
        sbc $1,32
        jr nc,sess1
        ld $14,$0
        ld $15,$1
        sbc $0,$0               ; Z
        rtn
sess1:  ld $0,1                 ; out of range: NZ
        sbc $0,0
        rtn

; After off, woken by the power key. off has cleared UA, so the stacks would
; be in bank 0 (ROM): the banks come first. Interrupts were disabled before
; off, so none can have been entered with those banks.
wake:   pst ua,UAMAIN
        pst ib,IBCOMMON
        pre ss,STACK
        pre us,USTACK
        ld $31,0
        gfl $0                  ; wake-cause bit: 0 after the power key
        anc $0,&h04
        jr z,wake1
        ld $0,&h3F              ; woken by an interrupt: say so
        cal putc
wake1:  cal syncmin             ; the minutes that passed while asleep
        ld $0,0                 ; keys pressed before the sleep are forgotten
        ldw $2,KQHEAD
        st $0,($2)
        ad $2,1
        st $0,($2)
        cal setup
        cal redraw
        ; fall into the main loop

; ---- main loop -------------------------------------------------------------

loop:   cal keep
        cal clock
        cal blink
        cal keys
        cal serial
        cal place
        jr loop

; Keeps the cursor where a warm start finds it.
keep:   ldw $2,CURSAVE
        st $14,($2)
        ad $2,1
        st $15,($2)
        rtn

; ---- machine set-up (after reset and after every wake) ---------------------

setup:  ppo LCDCMD
        stl &h14                ; display on
        stl &h28                ; glyph width 8 - 2 = 6
        stl &h0D                ; LCD timer period: table entry 0, 8192 cycles
        stl &h39                ; cursor shown, laid over by XOR
        ld $0,&h0B              ; define glyph FC: the cursor, an underline
        ld $1,&h00
        stlw $0
        ppo LCDDATA
        ld $0,&h01              ; columns 0-5: the bottom dot
        ldm $1,$0,5
        ld $6,0
        ld $7,0
        stlm $0,8
        ppo LCDCMD
        ld $0,&h0B              ; define glyph FD: blank
        ld $1,&h01
        stlw $0
        ppo LCDDATA
        ld $0,0
        ldm $1,$0,7
        stlm $0,8
        ldw $2,SHOWN            ; the blink phase the LCD shows: on
        st $0,($2)
        ld $0,&hFF              ; the cursor is put in place again
        ldw $2,PLACED
        st $0,($2)
        cal ioon                ; serial port
        ld $0,SERMODE
        st $0,(iz+&h00)
        ld $0,&h01              ; a received byte pulls the receive line low
        st $0,(iz+&h02)
        ld $0,&h03              ; transmitter and receiver on
        st $0,(iz+&h01)
        cal iooff
        pst ia,IAKEYS
        pst ie,IEMAIN
        rtn

; The I/O block: UA's IZ bank 3, no common area, IZ = 0. iooff undoes it.
ioon:   pst ua,UAIO
        pst ib,IBPLAIN
        pre iz,0
        rtn
iooff:  pst ib,IBCOMMON
        pst ua,UAMAIN
        rtn

; ---- the clock -------------------------------------------------------------

; Redraws "hh:mm:ss" when TM has moved.
clock:  gst tm,$0
        ldw $2,LASTTM
        ld $1,($2)
        sbc $0,$1
        rtn z
        st $0,($2)
        an $0,&h3F              ; seconds
        ld $4,$0
        ld $5,bcdpage
        ld $0,($4)
        ldw $12,CLOCKPOS
        ld $1,$19
        cal digits
        ad $12,1                ; ':'
        ld $1,$18
        cal digits
        ad $12,1
        ld $1,$0
        cal digits
        ld $8,0
        ld $9,24
        ld $10,8
        pre ix,CLOCKPOS
        jr drawtext

; The two digits of the BCD byte $1, in LCD order, at the pointer $12, which
; moves on.
digits: ld $2,$1
        an $2,&hF0
        or $2,&h03
        st $2,($12)
        ad $12,1
        an $1,&h0F
        diu $1
        or $1,&h03
        st $1,($12)
        ad $12,1
        rtn

; Interrupt 2: a minute has rolled over.
minute: gfl $21
        cal syncmin
        pfl $21
        rtni

; Adds to the minutes and hours the minutes TM has counted (modulo 4) since
; the last call. Uses $18-$20, $22, $23.
syncmin: gst tm,$22
        an $22,&hC0
        ld $23,$22
        sb $22,$20              ; minutes passed, times 64
        ld $20,$23
        did $22
        bid $22
        bid $22
sm1:    sbc $22,0
        rtn z
        adb $18,1
        sbc $18,&h60
        jr nz,sm2
        ld $18,0
        adb $19,1
        sbc $19,&h24
        jr nz,sm2
        ld $19,0
sm2:    sb $22,1
        jr sm1

; ---- drawing ---------------------------------------------------------------

; $10 characters (LCD order) from IX on at screen row $8, from column $9 on.
drawtext:
        ldi $0,(ix+&h00)
        cal glyph
        ad $9,1
        sb $10,1
        jr nz,drawtext
        rtn

; Character $0 (LCD order) at screen row $8, column $9. Uses $1-$7.
glyph:  ld $4,$9
        an $4,&h0F
        ld $6,$4
        ld $7,colpage
        ld $2,($6)              ; address nibbles 2 and 3
        ld $1,$9
        did $1                  ; controller 0 or 1
        or $1,&h08              ; operation 4: replace
        diu $1
        or $1,&h03              ; command 3: glyph write
        ld $3,$8                ; row
        ppo LCDCMD
        stlm $1,3
        ppo LCDDATA
        stl $0
        rtn

; The whole screen from the status line and the text rows.
redraw: pre ix,STATUS
        ld $8,0
rows:   cal drawrow
        ad $8,1
        sbc $8,4
        jr c,rows
        rtn

; Screen row $8 from the 32 characters at IX, which moves on: one glyph
; write command for each controller, then its sixteen codes in two
; multi-byte transfers.
drawrow: ld $0,&h83             ; command 3, controller 0, operation 4
        cal drawhalf
        ld $0,&h93              ; controller 1
drawhalf: ld $1,0               ; address: the row's first column
        ld $2,$8
        ppo LCDCMD
        stlm $0,3
        ppo LCDDATA
        ldim $0,(ix+$31),8
        stlm $0,8
        ldim $0,(ix+$31),8
        stlm $0,8
        rtn

; Fills the bytes from the pointer $2 to the pointer $4 + 1 with $0.
fill:   pre iz,$2
        sti $0,(iz+&h00)
        pre ix,$2
        pre iy,$4
        bup                     ; each byte copies the one before it
        rtn

; $0 with its nibbles exchanged (ASCII to LCD order). Uses $1.
swap:   ld $1,$0
        diu $0
        did $1
        or $0,$1
        rtn

; ---- the cursor ------------------------------------------------------------

; Shows or hides the cursor with bit 5 of the LCD pulse count.
blink:  ld $0,$16
        an $0,&h20
        ldw $2,SHOWN
        ld $1,($2)
        sbc $0,$1
        rtn z
        st $0,($2)
        ppo LCDCMD
        sbc $0,0
        jr nz,blink1
        stl &h39                ; cursor mode: shown, XOR
        rtn
blink1: stl &h29                ; hidden
        rtn

; Moves the LCD cursor when the text cursor has moved, once no received
; byte is waiting.
place:  ldw $2,RQHEAD
        ldw $0,($2)
        sbc $0,$1
        rtn nz
        ldw $2,PLACED
        ldw $0,($2)             ; row, column
        sbc $0,$14
        jr nz,place1
        sbc $1,$15
        rtn z
place1: st $14,($2)
        ad $2,1
        st $15,($2)
        ; fall into cursor

; Puts the LCD cursor under text row $14, column $15: that controller's
; cursor takes the underline glyph, the other one a blank pattern (the LCD
; draws both controllers' cursors).
cursor: phum $7,8
        ld $4,$15
        an $4,&h0F
        ld $6,$4
        ld $7,colpage
        ld $1,($6)              ; address: column (low nibble), high bits
        ld $3,$15
        did $3                  ; controller 0 or 1
        ld $0,$3
        diu $0
        or $0,&h0E              ; command 14: cursor position
        ld $2,$14
        ad $2,1                 ; screen row
        ppo LCDCMD
        stlm $0,3
        ld $0,$3
        diu $0
        or $0,&h07              ; command 7: pattern from a glyph, starting at
        stlw $0                 ; the column's low nibble
        ppo LCDDATA
        stl CURSORGLYPH
        ppo LCDCMD
        xr $3,1                 ; the other controller
        ld $0,$3
        diu $0
        or $0,&h07
        stlw $0
        ppo LCDDATA
        stl BLANKGLYPH
        ppum $0,8
        rtn

; ---- text ------------------------------------------------------------------

; Pointer $12 to the text cell under the cursor.
textaddr:
        ld $12,$14
        diu $12
        biu $12                 ; row * 32
        ad $12,$15
        ad $12,&h40             ; TEXT is at &h8040
        ld $13,&h80
        rtn

; Types the ASCII character $0 at the cursor: printable characters
; (&h20-&hFF) are shown, &h0D starts a new line, &h08 erases, other control
; codes do nothing.
putc:   sbc $0,&h0D
        jr z,newline
        sbc $0,&h08
        jr z,backsp
        sbc $0,&h20
        rtn c
        cal swap
        cal textaddr
        st $0,($12)
        ld $8,$14
        ad $8,1
        ld $9,$15
        cal glyph
        ad $15,1
        sbc $15,32
        rtn nz
newline: ld $15,0
        ad $14,1
        sbc $14,3
        rtn c
        ld $14,2
        ; fall into scroll

; Text rows 2 and 3 move up, row 3 is blank, the three rows are redrawn.
scroll: pre ix,TEXTROW2
        pre iz,TEXT
        pre iy,TEXTEND
        bup
        ld $0,SPACE
        ldw $2,TEXTROW3
        ldw $4,TEXTFILL
        cal fill
        pre ix,TEXT
        ld $8,1
        jp rows

backsp: ld $0,$15
        or $0,$14
        rtn z                   ; at the start of the text
        sb $15,1
        jr nc,bs1
        ld $15,31
        sb $14,1
bs1:    cal textaddr
        ld $0,SPACE
        st $0,($12)
        ld $8,$14
        ad $8,1
        ld $9,$15
        jp glyph

; Types the 0-terminated text at IZ in bank 2.
putmsg: pst ua,UAMSG
        ldi $0,(iz+&h00)
        pst ua,UAMAIN
        sbc $0,0
        rtn z
        gre iz,$24
        cal putc
        pre iz,$24
        jr putmsg

; ---- keys ------------------------------------------------------------------

; Interrupt 8: a key went down. Scans strobes 1-9 and queues the code of
; the first key found.
keyint: phsm $9,8
        phsm $1,2
        gfl $9
        gst ua,$8
        gst ib,$7
        pst ua,UAMAIN
        pst ib,IBCOMMON         ; the key table is in the common area
        ld $0,1                 ; strobe
ki1:    ld $1,$0
        or $1,IASCAN
        pst ia,$1
        gre ky,$2               ; lines 0-7 in $2, 8-15 in $3
        ld $4,$0
        diu $4                  ; the strobe's row of the key table
        ld $5,keypage
        ld $6,8
ki2:    bid $2                  ; lines 0-7
        jr c,kfound
        ad $4,1
        sb $6,1
        jr nz,ki2
        ld $6,$3                ; line 14: entry 8
        an $6,&h40
        jr nz,kfound
        ad $4,1                 ; line 15: entry 9
        an $3,&h80
        jr nz,kfound
        ad $0,1
        sbc $0,10
        jr c,ki1
        jr kdone
kfound: ld $1,($4)              ; the key code
        ldw $2,KQHEAD
        ldw $4,($2)             ; $4 read index, $5 write index
        ld $6,$5
        ad $6,1
        sbc $6,$4
        jr z,kdone              ; queue full
        ld $4,$5
        ld $5,KEYQHI
        st $1,($4)
        ad $2,1
        st $6,($2)
kdone:  pst ia,IAKEYS
        pst ib,$7
        pst ua,$8
        pfl $9
        ppsm $0,2
        ppsm $2,8
        rtni

; Takes one key code from the queue: shows it after "KEY" and acts on it.
keys:   ldw $2,KQHEAD
        ldw $0,($2)
        sbc $0,$1
        rtn z
        ld $4,$0
        ld $5,KEYQHI
        ld $6,($4)              ; the key code
        ad $0,1
        st $0,($2)
        ld $4,$6                ; what the key types
        ld $5,charpage
        ld $11,($4)
        ld $4,$6                ; its number after "KEY"
        ld $5,bcdpage
        ld $1,($4)
        ldw $12,KEYPOS
        cal digits
        ld $8,0
        ld $9,20
        ld $10,2
        pre ix,KEYPOS
        cal drawtext
        ld $0,$11
        sbc $0,&h1B
        jr z,sleep
        sbc $0,&h11
        jr z,left
        sbc $0,&h12
        jr z,right
        sbc $0,&h13
        jr z,up
        sbc $0,&h14
        jr z,down
        jp putc

left:   sbc $15,0
        rtn z
        sb $15,1
        rtn
right:  sbc $15,31
        rtn z
        ad $15,1
        rtn
up:     sbc $14,0
        rtn z
        sb $14,1
        rtn
down:   sbc $14,2
        rtn z
        ad $14,1
        rtn

; The power key: sleep once every key is up (the power key's release wakes
; a sleeping machine, so sleeping before it would wake it at once).
sleep:  gre ky,$0               ; strobe 13: every key
        an $1,&hC0              ; (bits 8-11 are input lines, not keys)
        or $0,$1
        jr nz,sleep
        cal ioon
sl1:    ld $0,(iz+&h00)         ; let the transmitter finish
        anc $0,&h01
        jr nz,sl1
        ld $0,0                 ; receiver off: bytes wait at the sender
        st $0,(iz+&h01)
        cal iooff
        pst ie,0                ; no interrupt until the banks are back
        off

; ---- serial port -----------------------------------------------------------

; Interrupt 16: a byte has arrived. Reading it raises the line again.
rxint:  phsm $9,8
        phsm $1,2
        gfl $9
        gst ua,$8
        gst ib,$7
        gre iz,$5
        pst ua,UAIO
        pst ib,IBPLAIN
        pre iz,0
        ld $0,(iz+&h02)         ; the byte
        pst ua,UAMAIN
        pre iz,$5
        ldw $2,RQHEAD
        ldw $4,($2)             ; $4 read index, $5 write index
        ld $6,$5
        ad $6,1
        sbc $6,$4
        jr z,rxdone             ; queue full: dropped
        ld $4,$5
        ld $5,RXQHI
        st $0,($4)
        ad $2,1
        st $6,($2)
rxdone: pst ib,$7
        pst ua,$8
        pfl $9
        ppsm $0,2
        ppsm $2,8
        rtni

; Takes one received byte from the queue, sends it back and shows it. XOFF
; goes out when 128 bytes wait, XON when fewer than 32 are left.
serial: ldw $2,RQHEAD
        ldw $0,($2)
        ld $7,$1
        sb $7,$0                ; bytes waiting
        rtn z
        ld $4,$0
        ld $5,RXQHI
        ld $6,($4)              ; the byte
        ad $0,1
        st $0,($2)
        ldw $2,XOFFSENT
        ld $1,($2)
        sbc $1,0
        jr nz,serial1
        sbc $7,&h80
        jr c,serial2
        ld $0,&h13              ; XOFF: hold on
        st $0,($2)
        cal send
        jr serial2
serial1: sbc $7,&h20
        jr nc,serial2
        ld $0,0
        st $0,($2)
        ld $0,&h11              ; XON: go on
        cal send
serial2: ld $0,$6
        sbc $0,&h11             ; XON and XOFF are not echoed
        jr z,serial3
        sbc $0,&h13
        jr z,serial3
        cal send
serial3: ldw $2,LASTRX
        ld $1,($2)
        st $6,($2)
        ld $0,$6
        sbc $0,&h0A             ; LF: a new line, unless it follows a CR
        jp nz,putc
        sbc $1,&h0D
        rtn z
        jp newline

; Sends the byte $0 once the transmitter is free. Uses $1 and IZ.
send:   pst ua,UAIO
        pst ib,IBPLAIN
        pre iz,0
send1:  ld $1,(iz+&h00)
        anc $1,&h01             ; transmitter busy
        jr nz,send1
        st $0,(iz+&h03)
        jp iooff

; ---- trp -------------------------------------------------------------------

; A trp, or a jump into unprogrammed ROM: "TRAP AT aaaa" with the address
; of the trp byte, then the main loop again with fresh stacks and no
; interrupt in service.
trap:   pst ua,UAMAIN
        pst ib,IBCOMMON
        pps $26                 ; the address
        pps $27
        pre ss,STACK
        pre us,USTACK
        ld $31,0
        cani
        cani
        cani
        cani
        cani
        cal setup
        sbc $15,0               ; on a line of its own
        jr z,trap1
        cal newline
trap1:  pre iz,msgtrap
        cal putmsg
        ld $0,$27
        cal hexbyte
        ld $0,$26
        cal hexbyte
        cal newline
        jp loop

; Types $0 as two hexadecimal digits.
hexbyte: ld $25,$0
        ld $4,$0
        did $4
        ld $5,hexpage
        ld $0,($4)
        cal putc
        ld $4,$25
        an $4,&h0F
        ld $5,hexpage
        ld $0,($4)
        jp putc

; ---- tables (bank 0, each at the start of a 256-byte page) -----------------

keypage equ &h20
charpage equ &h21
bcdpage equ &h22
colpage equ &h23
hexpage equ &h24

; Key code at each strobe (row of 16, from strobe 0) and key line: entries
; 0-7 are lines 0-7, entries 8 and 9 lines 14 and 15.
        org &h2000
        db 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0
        db 0,0,0,0,0,0,0,67,0,0,0,0,0,0,0,0
        db 46,45,13,11,9,7,5,2,49,47,0,0,0,0,0,0
        db 52,51,63,12,10,8,6,4,50,48,0,0,0,0,0,0
        db 53,57,34,32,30,28,26,24,55,54,0,0,0,0,0,0
        db 59,58,68,33,31,29,27,25,56,60,0,0,0,0,0,0
        db 65,64,23,21,19,17,15,1,62,61,0,0,0,0,0,0
        db 70,69,73,22,20,18,16,14,72,66,0,0,0,0,0,0
        db 75,74,44,42,40,38,36,3,77,71,0,0,0,0,0,0
        db 80,79,78,43,41,39,37,35,81,76,0,0,0,0,0,0

; What each key code types: a character, &h0D Enter, &h08 BS, &h1B power,
; &h11-&h14 left, right, up, down; 0 for keys that type nothing.
        org &h2100
        db 0,0,0,0,0,0,0,0,&h13,&h14,&h11,&h12,0,0      ; 0-13
        db "ASDFGHJKL",0                                ; 14-23
        db "QWERTYUIOP",0                               ; 24-34
        db "ZXCVBNM:, "                                 ; 35-44
        db 0,0,0,0,0,0,0,0,0,0,0,0,0,0                  ; 45-58
        db "()^",0,"789",&h08,&h1B                      ; 59-67
        db "456*/123+-0.",0,&h0D                        ; 68-81
        db 0,0                                          ; 82, 83

; Binary 0-99 in BCD.
        org &h2200
        db &h00,&h01,&h02,&h03,&h04,&h05,&h06,&h07,&h08,&h09
        db &h10,&h11,&h12,&h13,&h14,&h15,&h16,&h17,&h18,&h19
        db &h20,&h21,&h22,&h23,&h24,&h25,&h26,&h27,&h28,&h29
        db &h30,&h31,&h32,&h33,&h34,&h35,&h36,&h37,&h38,&h39
        db &h40,&h41,&h42,&h43,&h44,&h45,&h46,&h47,&h48,&h49
        db &h50,&h51,&h52,&h53,&h54,&h55,&h56,&h57,&h58,&h59
        db &h60,&h61,&h62,&h63,&h64,&h65,&h66,&h67,&h68,&h69
        db &h70,&h71,&h72,&h73,&h74,&h75,&h76,&h77,&h78,&h79
        db &h80,&h81,&h82,&h83,&h84,&h85,&h86,&h87,&h88,&h89
        db &h90,&h91,&h92,&h93,&h94,&h95,&h96,&h97,&h98,&h99

; LCD address of the first column of a 6-dot character, by its column
; within a controller (0-15): nibble 12 * column of the row; the high
; nibble's bit 3 selects the row's second 96 nibbles.
        org &h2300
        db &h00,&h0C,&h18,&h24,&h30,&h3C,&h48,&h54
        db &h80,&h8C,&h98,&hA4,&hB0,&hBC,&hC8,&hD4

        org &h2400
        db "0123456789ABCDEF"

; ---- texts (bank 2) --------------------------------------------------------

        org &h28000
msgstatus: db "KELVO DEMO 1.0  KEY --  00:00:00"
msgready: db "READY.",0
msgtrap: db "TRAP AT ",0
