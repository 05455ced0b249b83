#!/usr/bin/env python3
"""Runs a command under its own Xvfb server.

Xvfb picks a free display number itself and reports it through -displayfd,
so any number of these can start at the same time (xvfb-run -a can hand two
servers the same number when they start together).

usage: with_xvfb.py COMMAND [ARGS...]
"""

import os
import subprocess
import sys

SCREEN = ["-screen", "0", "1280x1024x24", "-dpi", "96"]


def start_server():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", *SCREEN],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reported:
        display = reported.readline().strip()
    if not display:
        server.kill()
        sys.exit("Xvfb did not start")
    return server, ":" + display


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
