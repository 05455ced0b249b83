#!/usr/bin/env python3
"""Runs a command under its own Xvfb server.

Each server takes a display number drawn at random from a wide range (and
another one if that number is taken), and reports through -displayfd when it
accepts clients. Servers of tests that run side by side thus never share a
number, nor reuse one that a server just left: a server shutting down removes
its socket, which could otherwise be the socket of its successor. Each
server's US keymap gets the Russian letters before the command starts.

usage: with_xvfb.py COMMAND [ARGS...]
"""

import os
import random
import re
import subprocess
import sys

SCREEN = ["-screen", "0", "1280x1024x24", "-dpi", "96"]
# Without -noreset the server resets whenever its last client leaves, and a
# program starting at that moment cannot connect.
OPTIONS = ["-noreset", "-nolisten", "tcp"]
ATTEMPTS = 20

# The Russian alphabet, as the suffixes of its keysyms (Cyrillic_a, Cyrillic_A).
CYRILLIC = ("a be ve ghe de ie io zhe ze i shorti ka el em en o pe er es te u ef ha "
            "tse che sha shcha hardsign yeru softsign e yu ya").split()
# Keycodes 147-179: the US keymap leaves some empty and gives the others to
# launcher and media keys (XF86Mail, XF86AudioPlay...) that no test presses.
FIRST_CYRILLIC_KEYCODE = 147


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


def add_cyrillic_letters(display):
    """Puts the Russian letters into group 1 of the server's US keymap.

    xdotool sends a keysym the keymap lacks by binding it to a spare keycode
    for the one stroke and reverting the binding at once. A program that
    fetches the keymap only after the revert (a loaded machine is enough)
    sees a key without a letter, and a stroke like Alt+П is lost. With every
    letter on a key of its own, xdotool never rebinds. The letters go in
    group 1: a second group (layouts us,ru) loses far more strokes still.
    """
    def run(*command, stdin=None):
        result = subprocess.run(command, input=stdin, capture_output=True, text=True,
                                env=dict(os.environ, DISPLAY=display))
        if result.returncode != 0:
            sys.exit(f"{' '.join(command)} failed: {result.stderr.strip()}")
        return result.stdout

    keymap = run("setxkbmap", "-print", "-layout", "us")
    keys = "".join(f"    key <I{FIRST_CYRILLIC_KEYCODE + n}> "
                   f"{{ [ Cyrillic_{letter}, Cyrillic_{letter.upper()} ] }};\n"
                   for n, letter in enumerate(CYRILLIC))
    keymap, found = re.subn(r"(xkb_symbols\s*\{[^}]*?)(\s*\};)",
                            lambda m: f"{m.group(1)}\n{keys}{m.group(2)}", keymap, count=1)
    if not found:
        sys.exit(f"no xkb_symbols in the keymap of setxkbmap:\n{keymap}")
    run("xkbcomp", "-w", "0", "-", display, stdin=keymap)
    loaded = run("xkbcomp", "-w", "0", display, "-")
    missing = [name for letter in CYRILLIC
               for name in (f"Cyrillic_{letter}", f"Cyrillic_{letter.upper()}")
               if not re.search(rf"\b{name}\b", loaded)]
    if missing:
        sys.exit(f"the keymap of {display} lacks {' '.join(missing)}")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    server, display = start_server()
    try:
        add_cyrillic_letters(display)
        env = dict(os.environ, DISPLAY=display)
        env.pop("WAYLAND_DISPLAY", None)
        return subprocess.call(sys.argv[1:], env=env)
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
