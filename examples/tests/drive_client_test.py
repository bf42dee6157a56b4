#!/usr/bin/env python3
"""The example drive client against a real `pellumsrv --headless`:

  drive_client_test.py BIN_DIR CLIENT

A disk image made with pellum-disk holds two files; the client lists them,
copies both out and copies a third one in, which pellum-disk then reads
back from the image once the server has stopped.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: expected {expected!r}, got {got!r}")


def run(command, **kw):
    result = subprocess.run(command, capture_output=True, **kw)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}\n{result.stdout}{result.stderr}")
    return result.stdout


def main():
    bin_dir, client = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    disk_tool = os.path.join(bin_dir, "pellum-disk")
    with tempfile.TemporaryDirectory(prefix="drive_client_") as folder:
        image = os.path.join(folder, "disk0.bin")
        files = {
            "HELLO.TXT": b"Hello from the drive.\r\n",
            "DATA.BIN": bytes((i * 7 + i // 256) & 0xFF for i in range(700)),  # three sectors, 0x1A bytes inside
        }
        run([disk_tool, "format", image])
        for name, data in files.items():
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(data)
            run([disk_tool, "put", image, path, "--name", name, "--type", "1"])
        with open(os.path.join(folder, "pellumsrv.ini"), "w") as f:
            f.write("[PELLUM]\nPort=0\n")

        server = subprocess.Popen([os.path.join(bin_dir, "pellumsrv"), "--headless", image], cwd=folder,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            line = server.stdout.readline()
            match = re.match(r"listening on [0-9.]+:([0-9]+)", line)
            if not match:
                sys.exit(f"the server did not start: {line!r} {server.stderr.read()}")
            port = match.group(1)

            def client_run(*args):
                return run([sys.executable, client, "--port", port] + list(args), text=True)

            check("ls", client_run("ls"), "  1  HELLO.TXT\n  1  DATA.BIN\n")
            for name, data in files.items():
                out = os.path.join(folder, "got-" + name)
                client_run("get", name, out)
                with open(out, "rb") as f:
                    check("get " + name, f.read(), data)
            new = bytes(range(256)) * 3 + b"the end"
            with open(os.path.join(folder, "new.bin"), "wb") as f:
                f.write(new)
            client_run("put", os.path.join(folder, "new.bin"), "NEW.BIN")
            check("ls after put", client_run("ls"), "  1  HELLO.TXT\n  1  DATA.BIN\n  0  NEW.BIN\n")
            missing = subprocess.run([sys.executable, client, "--port", port, "get", "NONE.TXT", os.devnull],
                                     capture_output=True, text=True)
            check("get of a missing file", (missing.returncode, missing.stderr.strip()),
                  (1, "pellum_client: NONE.TXT: cannot open (status 0x20)"))
        finally:
            server.send_signal(signal.SIGTERM)
            server.wait(timeout=20)
        run([disk_tool, "get", image, "NEW.BIN", os.path.join(folder, "back.bin")])
        with open(os.path.join(folder, "back.bin"), "rb") as f:
            check("NEW.BIN read back by pellum-disk", f.read(), new)

    for f in failures:
        print("FAIL " + f)
    print(f"{6 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
