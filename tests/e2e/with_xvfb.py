#!/usr/bin/env python3
"""Runs a command under its own Xvfb server.

Each server takes a display number drawn at random from a wide range (and
another one if that number is taken), and reports through -displayfd when it
accepts clients. Servers of tests that run side by side thus never share a
number, nor reuse one that a server just left: a server shutting down removes
its socket, which could otherwise be the socket of its successor.

usage: with_xvfb.py COMMAND [ARGS...]
"""

import os
import random
import subprocess
import sys

SCREEN = ["-screen", "0", "1280x1024x24", "-dpi", "96"]
# Without -noreset the server resets whenever its last client leaves, and a
# program starting at that moment cannot connect.
OPTIONS = ["-noreset", "-nolisten", "tcp"]
ATTEMPTS = 20


def start_server_on(number):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_end),
                               *OPTIONS, *SCREEN],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reported:
        ready = reported.readline().strip()
    if ready:
        return server
    server.wait()
    return None


def start_server():
    for _ in range(ATTEMPTS):
        number = random.randrange(100, 30000)
        server = start_server_on(number)
        if server:
            return server, f":{number}"
    sys.exit("Xvfb did not start")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    server, display = start_server()
    try:
        env = dict(os.environ, DISPLAY=display)
        env.pop("WAYLAND_DISPLAY", None)
        return subprocess.call(sys.argv[1:], env=env)
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
