#!/usr/bin/env python3
"""Assembles one example program and runs it headless, as its README says,
then checks what the machine shows (the LCD as text) and what it sent.

  run_example.py kelvo --bin BIN --data DATA --source FILE [options]
  run_example.py zirna --bin BIN --source FILE [--font INC] [options]

Options:
  --run ARG            one argument for `kelvo-cli run` / `zirna-cli run`
                       (repeat it: --run=--ticks --run=20)
  --serial-in TEXT     Kelvo: fed to the serial port (Python escapes: \\r, \\n)
  --expect-row N=TEXT  row N of the screen reads TEXT (trailing blanks cut)
  --expect-serial TEXT Kelvo: the machine sent exactly TEXT
  --dir DIR            run in DIR (kept) instead of a temporary folder
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "screen-text"))
import screen_text  # noqa: E402


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}\n{result.stdout}{result.stderr}")
    return result


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def kelvo(args, folder):
    shutil.copy(os.path.join(args.data, "charset.bin"), folder)
    asm = os.path.join(args.bin, "kelvo-asm")
    run([asm, args.source, "-o", os.path.join(folder, "rom0.bin"), "--size", "6144"])
    run([asm, args.source, "-o", os.path.join(folder, "rom1.bin"), "--size", "131072"])
    state = os.path.join(folder, "state.json")
    sent = os.path.join(folder, "out.bin")
    command = [os.path.join(args.bin, "kelvo-cli"), "run", "--dir", folder, "--state", state,
               "--serial-out", sent] + args.run
    if args.serial_in is not None:
        with open(os.path.join(folder, "in.bin"), "wb") as f:
            f.write(unescape(args.serial_in))
        command += ["--serial-in", os.path.join(folder, "in.bin")]
    run(command)
    with open(state) as f:
        screen = json.load(f)
    with open(os.path.join(folder, "charset.bin"), "rb") as f:
        rows = screen_text.kelvo_rows(screen["screen"], screen["glyph_width"], f.read())
    with open(sent, "rb") as f:
        return rows, f.read()


def zirna(args, folder):
    source = os.path.join(folder, "program.s")
    with open(source, "w") as out:
        for part in [args.source] + ([args.font] if args.font else []):
            with open(part) as f:
                out.write(f.read().rstrip("\n") + "\n")
    run([os.path.join(args.bin, "zirna-asm"), source, "-o", os.path.join(folder, "rom.bin"),
         "--base", "0", "--size", "8192"])
    state = os.path.join(folder, "state.json")
    run([os.path.join(args.bin, "zirna-cli"), "run", "--dir", folder, "--state", state] + args.run)
    with open(state) as f:
        display = json.load(f)["display"]
    return [screen_text.zirna_row(display, screen_text.zirna_font(args.font_for_reading))], b""


def main():
    p = argparse.ArgumentParser()
    p.add_argument("machine", choices=["kelvo", "zirna"])
    p.add_argument("--bin", required=True)
    p.add_argument("--data")
    p.add_argument("--source", required=True)
    p.add_argument("--font", help="Zirna: a font source appended to the program")
    p.add_argument("--font-for-reading", help="Zirna: the font the display is read with (default --font)")
    p.add_argument("--run", action="append", default=[])
    p.add_argument("--serial-in")
    p.add_argument("--expect-row", action="append", default=[])
    p.add_argument("--expect-serial")
    p.add_argument("--dir")
    args = p.parse_args()
    args.font_for_reading = args.font_for_reading or args.font

    folder = args.dir or tempfile.mkdtemp(prefix="example_")
    os.makedirs(folder, exist_ok=True)
    try:
        rows, sent = (kelvo if args.machine == "kelvo" else zirna)(args, folder)
    finally:
        if not args.dir:
            shutil.rmtree(folder, ignore_errors=True)
    print("screen:")
    for row in rows:
        print(f"  |{row}|")
    failures = []
    for expect in args.expect_row:
        number, _, text = expect.partition("=")
        got = rows[int(number)] if int(number) < len(rows) else None
        if got != text:
            failures.append(f"row {number}: expected {text!r}, got {got!r}")
    if args.expect_serial is not None and sent != unescape(args.expect_serial):
        failures.append(f"sent: expected {unescape(args.expect_serial)!r}, got {sent!r}")
    for f in failures:
        print("FAIL " + f)
    print(f"{len(args.expect_row) + (args.expect_serial is not None) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
