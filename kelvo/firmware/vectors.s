; Kelvo demo firmware, part 1 of 2: the 16-bit wide region of bank 0
; (0x0000-0x0BFF), assembled into "rom0.bin" (6144 bytes, two bytes per
; address). demo.s, assembled into "rom1.bin", is the rest and describes the
; whole firmware.
;
; Here are the addresses the processor itself jumps to: reset, the code run
; after every wake from off, the trp vector and the five interrupt vectors.
; Each one jumps through the entry table that demo.s keeps at the start of
; its code (0x0C00, three bytes an entry), except the LCD timer handler,
; which is short enough to run in the wide region itself.

BOOT    equ &h0C00              ; the entry table of demo.s
WAKE    equ &h0C03
TRAP    equ &h0C06
MINUTE  equ &h0C09
KEYINT  equ &h0C0C
RXINT   equ &h0C0F

        org 0                   ; reset
        jp BOOT

        org &h10                ; after every wake from off (UA is 0 here)
        jp WAKE

        org &h22                ; trp, and the 0xFF bytes of unprogrammed ROM
        jp TRAP

        org &h32                ; interrupt 1: LCD timer pulse
        gfl $17                 ; $16 counts the pulses; the main loop blinks
        ad $16,1                ; the cursor with its bit 5 (about 0.6 s)
        pfl $17
        rtni

        org &h42                ; interrupt 2: minute roll-over of TM
        jp MINUTE

        org &h52                ; interrupt 4: the level line (never enabled)
        rtni

        org &h62                ; interrupt 8: key press
        jp KEYINT

        org &h72                ; interrupt 16: serial byte received
        jp RXINT
