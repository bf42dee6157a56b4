#!/usr/bin/env python3
"""A minimal client of the drive server (docs/drive-protocol.md).

  pellum_client.py [--host H] --port P ls
  pellum_client.py [--host H] --port P get NAME.EXT OUTFILE
  pellum_client.py [--host H] --port P put INFILE NAME.EXT

Every byte sent is answered by exactly one byte; a byte that is only there
to fetch an answer (a clocking byte) may have any value, 0 here.
"""
import argparse
import socket
import sys

SEARCH_FIRST, SEARCH_NEXT = 0x00, 0x01
WRITE, READ_NEXT, CREATE, OPEN, CLOSE = 0x10, 0x20, 0x30, 0x32, 0x40
OK, LAST, DATA = 0x00, 0x01, 0x10
HANDLE = 0
CHUNK = 65280  # data bytes per write block: whole sectors, below 65536


class Drive:
    def __init__(self, host, port):
        self.sock = socket.create_connection((host, port), timeout=20)

    def send(self, data):
        """Sends the bytes and returns the drive's replies, one per byte."""
        replies = bytearray()
        for at in range(0, len(data), 1024):  # in slices: neither side's buffer fills up
            part = bytes(data[at:at + 1024])
            self.sock.sendall(part)
            while len(replies) < at + len(part):
                got = self.sock.recv(at + len(part) - len(replies))
                if not got:
                    raise ConnectionError("the server closed the connection")
                replies += got
        return replies

    def command(self, byte, block=None):
        """The command byte, then the block with its length (low byte first)."""
        if self.send([byte])[0] != OK:
            raise IOError(f"command 0x{byte:02X} refused")
        if block is not None:
            self.send([len(block) & 0xFF, len(block) >> 8] + list(block))

    def response(self):
        """Clocks out the count (two bytes) and the response: status, data."""
        low, high = self.send([0, 0])
        body = self.send([0] * (low | high << 8))
        return body[0], bytes(body[1:])


def drive_name(text):
    """NAME.EXT as the 11 bytes the drive compares: 8 + 3, blank padded."""
    base, _, ext = text.partition(".")
    if not 0 < len(base) <= 8 or len(ext) > 3:
        raise ValueError(f"{text}: not NAME.EXT with 8 + 3 characters")
    return (base.ljust(8) + ext.ljust(3)).encode("latin-1")


def listing(drive):
    names, command = [], SEARCH_FIRST
    while True:
        drive.command(command)
        status, entry = drive.response()
        if status != DATA:
            return names
        name = entry[1:12].decode("latin-1")
        names.append((entry[0], name[:8].rstrip() + ("." + name[8:].rstrip() if name[8:].strip() else "")))
        command = SEARCH_NEXT


def get(drive, name):
    drive.command(OPEN, [0, HANDLE, 0] + list(drive_name(name)))
    status, _ = drive.response()
    if status != DATA:
        raise IOError(f"{name}: cannot open (status 0x{status:02X})")
    data = bytearray()
    while True:
        drive.command(READ_NEXT, [0, HANDLE])
        status, sector = drive.response()
        if status not in (OK, LAST):
            raise IOError(f"{name}: read failed (status 0x{status:02X})")
        data += sector
        if status == LAST:
            break
    drive.command(CLOSE)
    drive.send([HANDLE])
    return bytes(data)


def put(drive, data, name):
    drive.command(CREATE, [0, HANDLE, 0] + list(drive_name(name)))
    status, _ = drive.response()
    if status != OK:
        raise IOError(f"{name}: cannot create (status 0x{status:02X})")
    for at in range(0, max(len(data), 1), CHUNK):
        drive.command(WRITE, [0, HANDLE] + list(data[at:at + CHUNK]))
        status = drive.send([0, 0, 0])[2]  # count low, count high, status
        if status != OK:
            raise IOError(f"{name}: write failed (status 0x{status:02X})")
    drive.command(CLOSE)
    drive.send([HANDLE])


def main():
    p = argparse.ArgumentParser(description="lists and copies files of a running pellumsrv")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("action", choices=["ls", "get", "put"])
    p.add_argument("files", nargs="*")
    args = p.parse_args()
    drive = Drive(args.host, args.port)
    if args.action == "ls":
        for file_type, name in listing(drive):
            print(f"{file_type:3d}  {name}")
    elif args.action == "get" and len(args.files) == 2:
        with open(args.files[1], "wb") as f:
            f.write(get(drive, args.files[0]))
    elif args.action == "put" and len(args.files) == 2:
        with open(args.files[0], "rb") as f:
            put(drive, f.read(), args.files[1])
    else:
        p.error("get takes NAME OUTFILE, put takes INFILE NAME")


if __name__ == "__main__":
    try:
        main()
    except (OSError, ValueError) as e:
        sys.exit(f"pellum_client: {e}")
