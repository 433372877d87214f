#!/usr/bin/env python3
"""End-to-end test of the real Speckwork program on its own X server.

Runs the program on the X server DISPLAY names, in a private working folder, and
drives it with real X input (xdotool); scripts/with-xvfb.sh gives it an Xvfb of
its own:

  1. the window "Speckwork" appears with a 308 x 555 client area below its
     menu bar, the field at client (8, 32);
  2. "Green" in the colour group, a left press and release on the field at
     field pixel (100, 50): a screenshot shows cell (12, 6) in 0x00EE00 and a
     never-painted cell black;
  3. File > "save（別名で保存）" through Qt's own file dialog with a typed
     path: the pattern text and data files match the bytes built here;
  4. File > "Exit（終了）" ends the program with status 0;
  5. a second run closed by the window-close request a window manager sends
     (WM_DELETE_WINDOW) also ends with status 0;
  6. a third run started as the desktop entry's Exec= line starts it, with a
     pattern data file: the field shows the file's dots; Ctrl+S writes the pair
     next to that file; Ctrl+O opens another file through Qt's own dialog and
     the field shows it.

Usage: with-xvfb.sh run_e2e.py PROGRAM ARTEFACT_DIR
ARTEFACT_DIR receives the screenshots and saved files that show why a step
failed (the programs' output goes to stderr); everything else lives in a
temporary folder that is always removed.
"""

import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WINDOW_TITLE = "Speckwork"
CLIENT_WIDTH, CLIENT_HEIGHT = 308, 555
FIELD_LEFT, FIELD_TOP = 8, 32          # Image1 in client coordinates
GRID_COLOUR = (0xAB, 0xAB, 0xAB)       # the grid lines (application workspace grey)
GREEN = (0x00, 0xEE, 0x00)             # palette entry 1, "Green"
BLACK = (0x00, 0x00, 0x00)
# Palette entries 0 to 8 as the screen shows them.
PALETTE = [(0xFF, 0x00, 0x00), (0x00, 0xEE, 0x00), (0x00, 0x00, 0xFF), (0xFF, 0xFF, 0x00),
           (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF), (0x99, 0x99, 0x99),
           (0x00, 0x00, 0x00)]

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DESKTOP_ENTRY = os.path.join(SOURCE, "data", "io.github.speckwork.Speckwork.desktop")
FIXTURES = [os.path.join(SOURCE, "tests", "data", "heart.dat"),
            os.path.join(SOURCE, "fuzz", "corpus", "field-colour.dat")]

# RadioGroup1 at client (7, 328), 73 x 193: eight items in one column below a
# 14-pixel caption, sharing the rest of the height evenly; the round indicator
# sits at the left of each item.
GROUP_LEFT, GROUP_TOP, GROUP_HEIGHT, GROUP_ITEMS = 7, 328, 193, 8
ITEM_TOP = 14
ITEM_PITCH = (GROUP_HEIGHT - ITEM_TOP - 4) // GROUP_ITEMS
GREEN_ITEM = 1

STEP_TIMEOUT = 60.0      # seconds; the sanitized debug build starts slowly
POLL_INTERVAL = 0.05


class Failure(Exception):
    pass


# ---- Expected files ---------------------------------------------------------------

def file_cell_order():
    """(x, y) of the n-th cell in both files: rows top down, groups of eight
    columns left to right, and in each group the columns from right to left."""
    for y in range(32):
        for g in range(4):
            for k in range(7, -1, -1):
                yield 8 * g + k, y


def expected_colour_pair(cells):
    """Colour text and data bytes of a field given as {(x, y): palette index};
    absent cells are black (index 8)."""
    lights_red = {0, 3, 4, 6}
    lights_green = {1, 3, 5, 6}
    lights_blue = {2, 4, 5, 6}

    def mask(y, g, lights):
        bits = 0
        for k in range(8):
            if cells.get((8 * g + k, y), 8) in lights:
                bits |= 1 << k          # bit k is the cell at column 8g + k
        return "0x%x" % bits

    text = "{ "
    for y in range(32):
        groups = ",".join(
            "{%s,%s,%s}" % (mask(y, g, lights_red), mask(y, g, lights_green),
                            mask(y, g, lights_blue))
            for g in range(4))
        # Each group closes its own brace; this closes the row.
        text += "{" + groups + ("},\r\n  " if y < 31 else "} };\r\n")
    data = bytes(cells.get(cell, 8) for cell in file_cell_order()) + b"\n"
    return text.encode("ascii"), data


def self_check_expected():
    """The generator against the fixed facts of the two formats, so that a
    mistake here cannot pass as agreement with the program."""
    text, data = expected_colour_pair({})
    assert len(text) == 1986 and len(data) == 1025, (len(text), len(data))
    assert data == b"\x08" * 1024 + b"\n"
    # The worked example: black but for a red, a yellow, a grey and a white dot.
    golden = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    example = expected_colour_pair({(0, 0): 0, (7, 0): 3, (8, 0): 7, (31, 1): 6})
    for got, name in zip(example, ("example.txt", "example.dat")):
        with open(os.path.join(golden, name), "rb") as file:
            assert got == file.read(), name
    text, data = expected_colour_pair({(x, y): 0 for x in range(32) for y in range(32)})
    lines = text.split(b"\r\n")
    assert len(lines) == 33 and lines[32] == b""
    assert lines[0] == b"{ {{0xff,0x0,0x0},{0xff,0x0,0x0},{0xff,0x0,0x0},{0xff,0x0,0x0}},"
    assert lines[31] == b"  {{0xff,0x0,0x0},{0xff,0x0,0x0},{0xff,0x0,0x0},{0xff,0x0,0x0}} };"
    assert data == b"\x00" * 1024 + b"\n"


# ---- Processes and the X server --------------------------------------------------------

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)


def _die_with_parent():
    # PR_SET_PDEATHSIG: the program goes when this script goes,
    # even if it is killed outright.
    _libc.prctl(1, signal.SIGKILL)


def stop_process(process, grace=5.0):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=grace)


class Session:
    """The X display and environment that tools and the program share."""

    def __init__(self, root, artefacts):
        self.root = root
        self.artefacts = artefacts
        self.env = None
        self.step = "start"

    def run(self, *args, timeout=STEP_TIMEOUT, check=True):
        result = subprocess.run(list(args), env=self.env, capture_output=True,
                                text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(args), result.returncode,
                                                  result.stderr.strip()))
        return result.stdout

    def xdotool(self, *args):
        return self.run("xdotool", *args)

    def wait_for(self, what, probe, program=None, timeout=STEP_TIMEOUT):
        """Polls probe() until it returns something true; fails after timeout
        or as soon as the program has ended."""
        deadline = time.monotonic() + timeout
        while True:
            value = probe()
            if value:
                return value
            if program is not None and program.process.poll() is not None:
                raise Failure("the program ended (status %d) while waiting for %s"
                              % (program.process.returncode, what))
            if time.monotonic() > deadline:
                raise Failure("timed out after %.0f s waiting for %s" % (timeout, what))
            time.sleep(POLL_INTERVAL)

    def windows_of(self, pid):
        """The visible top-level windows of process pid, each with its kind:
        "popup" for an override-redirect window (an open menu), "dialog" for a
        window transient for another, "normal" otherwise. (Qt's window type
        hints are no guide: a menu opened a second time is marked normal.)"""
        out = self.run("xdotool", "search", "--onlyvisible", "--name", "", check=False)
        found = {}
        for window in (int(w) for w in out.split()):
            props = self.run("xprop", "-id", str(window), "-notype", "_NET_WM_PID",
                             "WM_TRANSIENT_FOR", check=False)
            owner = re.search(r"_NET_WM_PID = (\d+)", props)
            if not owner or int(owner.group(1)) != pid:
                continue    # another client's, or gone since the search
            info = self.run("xwininfo", "-id", str(window), check=False)
            if "Override Redirect State: yes" in info:
                found[window] = "popup"
            elif re.search(r"WM_TRANSIENT_FOR: window id # 0x[0-9a-f]*[1-9a-f]", props):
                found[window] = "dialog"
            else:
                found[window] = "normal"
        return found

    def window_name(self, window):
        return self.run("xdotool", "getwindowname", str(window), check=False).strip()

    def focused_window(self):
        out = self.run("xdotool", "getwindowfocus", check=False).strip()
        return int(out) if out.isdigit() else None

    def geometry(self, window):
        info = self.run("xwininfo", "-id", str(window))
        width = int(re.search(r"Width:\s*(\d+)", info).group(1))
        height = int(re.search(r"Height:\s*(\d+)", info).group(1))
        return width, height

    def screenshot(self, window, name):
        path = os.path.join(self.root, name + ".ppm")
        self.run("import", "-silent", "-window", str(window), "-depth", "8", "ppm:" + path)
        return Screenshot(path)

    def keep(self, path):
        """Copies a file to the artefact folder and returns the copy's path."""
        os.makedirs(self.artefacts, exist_ok=True)
        kept = os.path.join(self.artefacts, os.path.basename(path))
        shutil.copyfile(path, kept)
        return kept

    def close_request(self, window):
        """Sends the WM_DELETE_WINDOW request that a window manager sends when
        the user closes a window through its frame."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                   ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        if not display:
            raise Failure("cannot open display " + self.env["DISPLAY"])
        try:
            event = Event()
            event.client.type = 33          # ClientMessage
            event.client.display = display
            event.client.window = window
            event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.client.format = 32
            event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.client.data[1] = 0        # CurrentTime
            if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
                raise Failure("XSendEvent of WM_DELETE_WINDOW failed")
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)


class Screenshot:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            raw = f.read()
        # Binary PPM: "P6", width, height, maxval, one whitespace, then RGB.
        fields = []
        pos = 0
        while len(fields) < 4:
            while raw[pos:pos + 1].isspace():
                pos += 1
            if raw[pos:pos + 1] == b"#":
                pos = raw.index(b"\n", pos)
                continue
            start = pos
            while not raw[pos:pos + 1].isspace():
                pos += 1
            fields.append(raw[start:pos])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure("unexpected screenshot format in %s: %r" % (path, fields))
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = raw[pos + 1:]

    def rgb(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise Failure("pixel (%d, %d) outside the %dx%d screenshot"
                          % (x, y, self.width, self.height))
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])


class Program:
    def __init__(self, session, program_path, name, arguments=()):
        self.session = session
        self.name = name
        self.workdir = os.path.join(session.root, name)
        os.makedirs(self.workdir)
        self.log_path = os.path.join(session.root, name + ".log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([program_path] + list(arguments), cwd=self.workdir,
                                        env=session.env,
                                        stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)
        self.window = None
        self.menu_bar = None

    def output(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self):
        stop_process(self.process)
        self.log.close()

    def wait_exit(self, what):
        try:
            return self.process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %.0f s after %s"
                          % (STEP_TIMEOUT, what)) from None

    def find_window(self):
        s = self.session

        def probe():
            normal = [w for w, kind in s.windows_of(self.process.pid).items() if kind == "normal"]
            return normal[0] if len(normal) == 1 else None

        self.window = s.wait_for('the window "%s"' % WINDOW_TITLE, probe, self)
        title = s.window_name(self.window)
        if title != WINDOW_TITLE:
            raise Failure("the window is titled %r, expected %r" % (title, WINDOW_TITLE))
        width, height = s.geometry(self.window)
        if width != CLIENT_WIDTH:
            raise Failure("window is %d pixels wide, expected %d" % (width, CLIENT_WIDTH))
        self.menu_bar = height - CLIENT_HEIGHT
        if not 10 <= self.menu_bar <= 50:
            raise Failure("window is %d pixels high: that leaves %d pixels for the menu bar "
                          "above a %d-pixel client area" % (height, self.menu_bar, CLIENT_HEIGHT))
        return self.window

    # Window coordinates of client and field points.
    def client(self, x, y):
        return x, self.menu_bar + y

    def field(self, x, y):
        return self.client(FIELD_LEFT + x, FIELD_TOP + y)

    def move(self, point):
        self.session.xdotool("mousemove", "--window", str(self.window), str(point[0]), str(point[1]))

    def click(self, point):
        self.move(point)
        self.session.xdotool("click", "1")

    def windows_of_kind(self, kind):
        return [w for w, k in self.session.windows_of(self.process.pid).items() if k == kind]

    def choose_file_item(self, *keys):
        """Opens the File menu with a click on its title and moves through it
        with the keyboard (the open menu holds the keyboard)."""
        s = self.session
        self.click((15, self.menu_bar // 2))
        s.wait_for("the File menu to open", lambda: self.windows_of_kind("popup"), self)
        s.xdotool("key", "--delay", "50", *keys)


# ---- The test ---------------------------------------------------------------------------

def cell_pixels(x, y):
    """Field pixels that a square cell fills: x*8+1 .. x*8+7, likewise for y."""
    return [(px, py) for px in range(x * 8 + 1, x * 8 + 8) for py in range(y * 8 + 1, y * 8 + 8)]


def wrong_pixels(shot, program, pixels, colour):
    wrong = []
    for px, py in pixels:
        got = shot.rgb(*program.field(px, py))
        if got != colour:
            wrong.append(((px, py), got))
    return wrong


def paint_and_check(session, program):
    s = session
    s.step = "field shown at client (8, 32)"

    def field_shown():
        shot = s.screenshot(program.window, "start")
        # A vertical grid line at field x = 96 and the black cell beside it
        # anchor the field at its place below the menu bar.
        ok = (shot.rgb(*program.field(96, 52)) == GRID_COLOUR
              and shot.rgb(*program.field(97, 52)) == BLACK
              and shot.rgb(*program.field(3, 3)) == BLACK)
        return shot if ok else None

    s.wait_for("the black field with its grid at client (%d, %d)" % (FIELD_LEFT, FIELD_TOP),
               field_shown, program)

    s.step = 'choose "Green" and press on the field at (100, 50)'
    item_y = GROUP_TOP + ITEM_TOP + GREEN_ITEM * ITEM_PITCH + ITEM_PITCH // 2
    program.click(program.client(GROUP_LEFT + 8 + 7, item_y))
    program.move(program.field(100, 50))
    s.xdotool("mousedown", "1")
    s.xdotool("mouseup", "1")
    # Park the pointer away from the field and the controls.
    program.move(program.client(300, 300))

    s.step = "cell (12, 6) green in a screenshot"
    green = cell_pixels(12, 6)
    last = {}

    def painted():
        last["shot"] = s.screenshot(program.window, "painted")
        return not wrong_pixels(last["shot"], program, green, GREEN)

    try:
        s.wait_for("cell (12, 6) to show 0x00EE00", painted, program)
    except Failure:
        shot = last["shot"]
        wrong = wrong_pixels(shot, program, green, GREEN)
        raise Failure("cell (12, 6) is not green: %d of 49 pixels differ, e.g. %s; screenshot %s"
                      % (len(wrong), wrong[:3], s.keep(shot.path))) from None
    shot = last["shot"]
    # The neighbours and two cells far off; columns and rows 15 and 31 are left
    # out because the 2-pixel grid lines at 128 and 256 cover their last pixel.
    for cell in [(11, 6), (13, 6), (12, 5), (12, 7), (0, 0), (20, 25)]:
        wrong = wrong_pixels(shot, program, cell_pixels(*cell), BLACK)
        if wrong:
            raise Failure("never-painted cell %s is not black: %s; screenshot %s"
                          % (cell, wrong[:3], s.keep(shot.path)))
    # The grid line left of the cell stays.
    if shot.rgb(*program.field(96, 52)) != GRID_COLOUR:
        raise Failure("the grid line at field x = 96 was painted over; screenshot %s"
                      % s.keep(shot.path))


def save_as_and_compare(session, program):
    s = session
    s.step = 'File > "save（別名で保存）"'
    folder = os.path.join(s.root, "e2e")
    os.makedirs(folder)
    base = os.path.join(folder, "star")
    # open, save (overwrite), save as: the third item; separators are skipped.
    program.choose_file_item("Down", "Down", "Down", "Return")

    def dialog():
        dialogs = program.windows_of_kind("dialog")
        return dialogs[0] if len(dialogs) == 1 else None

    window = s.wait_for("the save dialog", dialog, program)
    s.step = "type the name into the save dialog"
    # The dialog takes the keyboard when it is shown; its file name box has the focus.
    s.wait_for("the save dialog to take the keyboard focus",
               lambda: s.focused_window() == window, program)
    s.xdotool("type", "--delay", "20", base)
    s.xdotool("key", "Return")

    s.step = "the saved pair"
    text_path, data_path = base + ".txt", base + ".dat"
    # The data file is put in place after the text file.
    s.wait_for(data_path, lambda: os.path.exists(data_path) and os.path.exists(text_path), program)
    s.wait_for("the save dialog to close",
               lambda: window not in program.windows_of_kind("dialog"), program)

    want_text, want_data = expected_colour_pair({(12, 6): 1})
    with open(text_path, "rb") as f:
        got_text = f.read()
    with open(data_path, "rb") as f:
        got_data = f.read()
    problems = []
    if got_data != want_data:
        diff = [i for i in range(max(len(got_data), len(want_data)))
                if got_data[i:i + 1] != want_data[i:i + 1]]
        problems.append("%s: %d bytes, %d differ from the expected 1025, first at %s"
                        % (data_path, len(got_data), len(diff), diff[:5]))
    if got_text != want_text:
        got_lines, want_lines = got_text.split(b"\n"), want_text.split(b"\n")
        first = next(i for i in range(max(len(got_lines), len(want_lines)))
                     if got_lines[i:i + 1] != want_lines[i:i + 1])
        problems.append("%s: line %d is %r, expected %r"
                        % (text_path, first + 1, got_lines[first:first + 1],
                           want_lines[first:first + 1]))
    leftovers = sorted(set(os.listdir(folder)) - {"star.txt", "star.dat"})
    if leftovers:
        problems.append("other files left beside the pair: %s" % leftovers)
    if problems:
        kept = [s.keep(text_path), s.keep(data_path)]
        raise Failure("; ".join(problems) + "; files kept as %s" % kept)


def save_as_over_the_pair_asks(session, program):
    """Save as under the name of the pair just saved: the real question box comes
    up, and its default answer (No, taken with Return) leaves the pair untouched."""
    s = session
    s.step = 'File > "save（別名で保存）" over the saved pair'
    folder = os.path.join(s.root, "e2e")
    base = os.path.join(folder, "star")
    paths = [base + ".txt", base + ".dat"]

    def state():
        return [(os.stat(p).st_ino, os.stat(p).st_mtime_ns, open(p, "rb").read()) for p in paths]
    before = state()
    program.choose_file_item("Down", "Down", "Down", "Return")

    def dialogs():
        found = program.windows_of_kind("dialog")
        return found if len(found) == 1 else None
    save_dialog = s.wait_for("the save dialog", dialogs, program)[0]
    s.wait_for("the save dialog to take the keyboard focus",
               lambda: s.focused_window() == save_dialog, program)
    s.xdotool("key", "ctrl+a")
    s.xdotool("type", "--delay", "20", base)
    s.xdotool("key", "Return")

    s.step = "the question box before replacing the pair"
    box = s.wait_for("the question box",
                     lambda: [w for w in (dialogs() or []) if w != save_dialog], program)[0]
    s.wait_for("the question box to take the keyboard focus",
               lambda: s.focused_window() == box, program)
    s.xdotool("key", "Return")
    s.wait_for("the question box to close", lambda: not program.windows_of_kind("dialog"), program)
    if state() != before:
        raise Failure("the pair changed although the question was answered No")
    leftovers = sorted(set(os.listdir(folder)) - {"star.txt", "star.dat"})
    if leftovers:
        raise Failure("files appeared beside the pair: %s" % leftovers)


def exit_by_menu(session, program):
    session.step = 'File > "Exit（終了）"'
    # From an open menu with no item active, Up goes to the last item.
    program.choose_file_item("Up", "Return")
    status = program.wait_exit('"Exit（終了）"')
    if status != 0:
        raise Failure('"Exit（終了）" ended the program with status %d' % status)


def close_window(session, program):
    session.step = "close the window"
    session.close_request(program.window)
    status = program.wait_exit("the close request")
    if status != 0:
        raise Failure("closing the window ended the program with status %d" % status)


def exec_arguments(file):
    """The arguments the desktop entry's Exec= line gives the program for one
    file (%f is one local file name); the program itself must be speckwork."""
    with open(DESKTOP_ENTRY, encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.startswith("Exec=")]
    if len(lines) != 1:
        raise Failure("%s has %d Exec= lines" % (DESKTOP_ENTRY, len(lines)))
    words = lines[0][len("Exec="):].split()
    if words[0] != "speckwork":
        raise Failure("Exec= starts %r, not speckwork" % words[0])
    return [file if word == "%f" else word for word in words[1:]]


def cells_of(path):
    """{(x, y): palette index} of a pattern data file."""
    with open(path, "rb") as f:
        data = f.read()
    return {cell: data[n] for n, cell in enumerate(file_cell_order())}


def field_shows(session, program, cells, name):
    """Waits until the centre pixel of every cell shows the cell's colour."""
    last = {}

    def probe():
        shot = session.screenshot(program.window, name)
        last["shot"] = shot
        wrong = [(cell, shot.rgb(*program.field(cell[0] * 8 + 4, cell[1] * 8 + 4)))
                 for cell, index in cells.items()
                 if shot.rgb(*program.field(cell[0] * 8 + 4, cell[1] * 8 + 4)) != PALETTE[index]]
        last["wrong"] = wrong
        return not wrong

    try:
        session.wait_for("the field to show %s" % name, probe, program)
    except Failure:
        raise Failure("%d cells differ from %s, e.g. %s; screenshot %s"
                      % (len(last.get("wrong", [])), name, last.get("wrong", [])[:3],
                         session.keep(last["shot"].path))) from None


def press_keys(session, program, keys):
    """Presses keys on the window: the pointer rests on a label, so the keys go
    to the window that has the keyboard focus, which must be this one."""
    s = session
    program.click(program.client(14, 531))          # on "ドット占有率", which does nothing
    s.wait_for("the window to take the keyboard focus",
               lambda: s.focused_window() == program.window, program)
    s.xdotool("key", keys)


def animation_frames(session, program_path, programs):
    """Three frames drawn with the Frame menu's keys (Alt+N adds a frame), played
    with Return, and saved as a GIF with Ctrl+Alt+Shift+S; ImageMagick must read
    three frames of 100 ms each."""
    s = session
    s.step = "start for the animation"
    program = Program(s, program_path, "animation")
    programs.append(program)
    program.find_window()
    field_shows(s, program, {(0, 0): 8}, "the black field")

    # Green, then a cell of its own on each frame.
    item_y = GROUP_TOP + ITEM_TOP + GREEN_ITEM * ITEM_PITCH + ITEM_PITCH // 2
    program.click(program.client(GROUP_LEFT + 8 + 7, item_y))
    cells = [(2, 2), (10, 10), (20, 20)]
    for number, cell in enumerate(cells):
        s.step = "draw frame %d" % (number + 1)
        if number > 0:
            press_keys(s, program, "alt+n")
            field_shows(s, program, {cells[number - 1]: 8}, "the new black frame %d" % (number + 1))
        program.click(program.field(cell[0] * 8 + 4, cell[1] * 8 + 4))
        program.move(program.client(300, 300))
        field_shows(s, program, {cell: 1}, "frame %d's cell" % (number + 1))

    s.step = "play with Return"
    press_keys(s, program, "Return")
    # The play goes round: the first frame's cell shows again after the third's.
    field_shows(s, program, {cells[0]: 1, cells[2]: 8}, "the first frame while playing")
    field_shows(s, program, {cells[2]: 1, cells[0]: 8}, "the third frame while playing")
    press_keys(s, program, "Return")

    s.step = "save the animation as a GIF"
    folder = os.path.join(s.root, "animation-files")
    os.makedirs(folder)
    path = os.path.join(folder, "anim.gif")
    press_keys(s, program, "ctrl+alt+shift+s")

    def dialog():
        dialogs = program.windows_of_kind("dialog")
        return dialogs[0] if len(dialogs) == 1 else None

    window = s.wait_for("the save dialog", dialog, program)
    s.wait_for("the save dialog to take the keyboard focus",
               lambda: s.focused_window() == window, program)
    s.xdotool("type", "--delay", "20", path)
    s.xdotool("key", "Return")
    s.wait_for(path, lambda: os.path.exists(path), program)
    s.wait_for("the save dialog to close",
               lambda: window not in program.windows_of_kind("dialog"), program)

    s.step = "ImageMagick reads the GIF"
    out = s.run("identify", "-format", "%n %T %W %H\n", path)
    frames = [line.split() for line in out.strip().splitlines()]
    if frames != [["3", "10", "32", "32"]] * 3:
        raise Failure("identify read %r, expected three frames of 10 hundredths on a 32x32 screen" % out)
    # Each frame's own cell is green in the composed frames.
    for number, cell in enumerate(cells):
        pixel = s.run("convert", path + "[%d]" % number, "-coalesce", "-format",
                      "%%[pixel:p{%d,%d}]" % cell, "info:").strip()
        if pixel not in ("srgb(0,238,0)", "rgb(0,238,0)"):
            raise Failure("frame %d's cell %s reads %s in the GIF" % (number + 1, cell, pixel))
    print("the saved GIF has three frames of 100 ms; ImageMagick reads each frame's cell")

    # Saved frames close without a question.
    close_window(s, program)


def small_gif_at_start(session, program_path, programs):
    """A 16 x 16 GIF named on the command line opens at its size: its dots show
    from the field's top-left, and the cells past the display are no dots."""
    s = session
    s.step = "make a 16 x 16 GIF"
    folder = os.path.join(s.root, "small-files")
    os.makedirs(folder)
    path = os.path.join(folder, "small.gif")
    s.run("convert", "-size", "16x16", "xc:black", "-fill", "rgb(255,0,0)",
          "-draw", "point 3,5", "-fill", "rgb(0,0,255)", "-draw", "point 15,15", path)
    s.step = "start with the 16 x 16 GIF"
    program = Program(s, program_path, "small", [path])
    programs.append(program)
    program.find_window()
    field_shows(s, program, {(3, 5): 0, (15, 15): 2, (0, 0): 8, (15, 0): 8}, "the 16 x 16 GIF")
    shot = s.screenshot(program.window, "small-outside")
    for cell in ((16, 0), (20, 3), (0, 16), (31, 31)):
        colour = shot.rgb(*program.field(cell[0] * 8 + 4, cell[1] * 8 + 4))
        if colour in PALETTE:
            raise Failure("cell %s past the 16 x 16 display shows the dot colour %s; "
                          "screenshot %s" % (cell, colour, s.keep(shot.path)))
    print("started with a 16 x 16 GIF: its dots show, the cells past it none")
    close_window(s, program)


def desktop_start_and_keys(session, program_path, programs):
    s = session
    folder = os.path.join(s.root, "desktop-files")
    os.makedirs(os.path.join(folder, "pat"))
    first = os.path.join(folder, "pat", "heart.dat")
    other = os.path.join(folder, "other.dat")
    shutil.copyfile(FIXTURES[0], first)
    shutil.copyfile(FIXTURES[1], other)

    s.step = "start as the desktop entry's Exec= line with %s" % first
    program = Program(s, program_path, "desktop", exec_arguments(first))
    programs.append(program)
    program.find_window()
    s.step = "the field shows the file named at start"
    heart = cells_of(FIXTURES[0])
    field_shows(s, program, heart, "heart")
    print("started with %s: the field shows it" % first)

    s.step = "Ctrl+S writes the pair of the file named at start"
    press_keys(s, program, "ctrl+s")
    text_path = os.path.join(folder, "pat", "heart.txt")
    s.wait_for(text_path, lambda: os.path.exists(text_path), program)
    want_text, want_data = expected_colour_pair(heart)
    s.wait_for("%s to hold the colour text" % text_path,
               lambda: open(text_path, "rb").read() == want_text, program)
    with open(first, "rb") as f:
        if f.read() != want_data:
            raise Failure("Ctrl+S wrote %s other than the field; kept as %s"
                          % (first, s.keep(first)))
    leftovers = sorted(set(os.listdir(os.path.join(folder, "pat"))) - {"heart.txt", "heart.dat"})
    if leftovers:
        raise Failure("Ctrl+S left other files beside the pair: %s" % leftovers)
    print("Ctrl+S wrote pat/heart.txt and pat/heart.dat")

    s.step = "Ctrl+O and the open dialog"
    press_keys(s, program, "ctrl+o")

    def dialog():
        dialogs = program.windows_of_kind("dialog")
        return dialogs[0] if len(dialogs) == 1 else None

    window = s.wait_for("the open dialog", dialog, program)
    s.wait_for("the open dialog to take the keyboard focus",
               lambda: s.focused_window() == window, program)
    s.xdotool("type", "--delay", "20", other)
    s.xdotool("key", "Return")
    s.wait_for("the open dialog to close",
               lambda: window not in program.windows_of_kind("dialog"), program)
    s.step = "the field shows the file opened with Ctrl+O"
    field_shows(s, program, cells_of(FIXTURES[1]), "other")
    print("Ctrl+O opened %s" % other)

    close_window(s, program)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program_path = os.path.abspath(sys.argv[1])
    artefacts = os.path.abspath(sys.argv[2])
    self_check_expected()
    shutil.rmtree(artefacts, ignore_errors=True)    # only this run's failures

    # A termination from outside (ctest's timeout, ^C) still cleans up.
    def terminate(signum, _frame):
        raise Failure("stopped by signal %d" % signum)
    signal.signal(signal.SIGTERM, terminate)
    signal.signal(signal.SIGINT, terminate)

    root = tempfile.mkdtemp(prefix="speckwork-e2e-")
    session = Session(root, artefacts)
    programs = []
    try:
        display = os.environ.get("DISPLAY")
        if not display:
            raise Failure("no X display: run this under scripts/with-xvfb.sh")
        runtime = os.path.join(root, "runtime")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "XDG_", "WAYLAND_", "DBUS_"))}
        env.update({
            "DISPLAY": display,
            "QT_QPA_PLATFORM": "xcb",
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(root, "config"),
            "XDG_CACHE_HOME": os.path.join(root, "cache"),
            "XDG_DATA_HOME": os.path.join(root, "data"),
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            # Qt keeps caches for the life of the process; they are no leaks.
            "ASAN_OPTIONS": "detect_leaks=0",
        })
        env.pop("XAUTHORITY", None)
        session.env = env

        first = Program(session, program_path, "first")
        programs.append(first)
        session.step = "wait for the window"
        first.find_window()
        print("window %d: %dx%d, menu bar %d pixels" % (
            first.window, CLIENT_WIDTH, CLIENT_HEIGHT + first.menu_bar, first.menu_bar))
        paint_and_check(session, first)
        print("painted cell (12, 6) green")
        save_as_and_compare(session, first)
        print("save as wrote the expected pair")
        save_as_over_the_pair_asks(session, first)
        print("save as over the pair asked first; No left it untouched")
        exit_by_menu(session, first)
        print("Exit ended the program with status 0")

        second = Program(session, program_path, "second")
        programs.append(second)
        session.step = "wait for the window (second run)"
        second.find_window()
        close_window(session, second)
        print("closing the window ended the program with status 0")

        desktop_start_and_keys(session, program_path, programs)
        print("the desktop entry's start, Ctrl+S and Ctrl+O work")
        animation_frames(session, program_path, programs)
        print("three frames drawn, played and saved as a GIF")
        small_gif_at_start(session, program_path, programs)
        print("PASS")
        return 0
    except (Failure, AssertionError, subprocess.TimeoutExpired, OSError) as error:
        print("FAIL at step: %s" % session.step, file=sys.stderr)
        print("  %s" % error, file=sys.stderr)
        for program in programs:
            output = program.output()
            if output.strip():
                print("---- output of the %s run ----\n%s" % (program.name, output), file=sys.stderr)
            try:
                if program.process.poll() is None and program.window:
                    shot = session.screenshot(program.window, program.name + "-at-failure")
                    print("  screenshot of the %s run: %s" % (program.name, session.keep(shot.path)),
                          file=sys.stderr)
            except (Failure, OSError, subprocess.TimeoutExpired):
                pass
        return 1
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        for program in programs:
            program.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
