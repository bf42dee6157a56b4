#!/usr/bin/env python3
"""The LCD of a headless run as text.

  kelvo-cli run ... --state - | screen_text.py kelvo CHARSET.bin
  zirna-cli run ... --state - | screen_text.py zirna FONT.inc

Kelvo: every cell of the four text rows (6 or 8 dots wide, as the LCD's
glyph width is set) is matched against the glyphs 0x20-0x7E of the font
file "charset.bin"; the bottom dot line is left out, as the cursor may be
drawn there. Zirna: each of the twelve character cells is matched against
the glyphs of a font source in the layout of tools/zirna-font/font5x7.inc.
A cell that matches no glyph reads as "?". Trailing blanks are cut.
"""
import json
import re
import sys

KELVO_ROWS = 4
KELVO_CONTROLLER_NIBBLES = 768
KELVO_COLUMNS_PER_CONTROLLER = 96


def kelvo_rows(screen_hex, glyph_width, charset):
    """screen_hex: the state's "screen" (1536 hexadecimal digits)."""
    nibbles = [int(c, 16) for c in screen_hex]
    glyphs = {}
    for code in range(0x7E, 0x1F, -1):  # the lowest code wins
        glyphs[tuple(b & 0xFE for b in charset[8 * code:8 * code + glyph_width])] = chr(code)
    cells = KELVO_COLUMNS_PER_CONTROLLER // glyph_width
    rows = []
    for row in range(KELVO_ROWS):
        text = ""
        for controller in range(2):
            for cell in range(cells):
                columns = []
                for dot in range(glyph_width):
                    at = controller * KELVO_CONTROLLER_NIBBLES + row * 192 + 2 * (cell * glyph_width + dot)
                    columns.append(((nibbles[at] << 4) | nibbles[at + 1]) & 0xFE)
                text += glyphs.get(tuple(columns), "?")
        rows.append(text.rstrip(" "))
    return rows


def zirna_font(path):
    """Glyphs (seven rows) to characters, from the db rows after the labels
    font5x7: (from 0x20) and font5x7cyr: (the Cyrillic capitals)."""
    starts = {"font5x7": 0x20, "font5x7cyr": 0x410}
    font, code = {}, None
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split(";")[0].strip()
            label = re.match(r"([A-Za-z0-9_.]+):", line)
            if label:
                code = starts.get(label.group(1))
                rows = []
                line = line[label.end():].strip()
            if code is None or not line.startswith("db "):
                continue
            rows += [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]+)", line)]
            while len(rows) >= 7:
                font.setdefault(tuple(rows[:7]), chr(code))
                rows, code = rows[7:], code + 1
    return font


def zirna_row(display_hex, font):
    """display_hex: the state's "display" (the 128 bytes at 0x0080)."""
    data = bytes.fromhex(display_hex)
    text = ""
    for cell in range(12):
        glyph = tuple(b & 0x1F for b in data[8 * cell + 1:8 * cell + 8])
        text += font.get(glyph, "?")
    return text.rstrip(" ")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("kelvo", "zirna"):
        sys.exit(__doc__)
    state = json.load(sys.stdin)
    if sys.argv[1] == "kelvo":
        with open(sys.argv[2], "rb") as f:
            rows = kelvo_rows(state["screen"], state["glyph_width"], f.read())
    else:
        rows = [zirna_row(state["display"], zirna_font(sys.argv[2]))]
    print("\n".join(rows))


if __name__ == "__main__":
    main()
