#!/usr/bin/env python3
"""speckwork-cli device against a stand-in for a WLED controller, written here
from the firmware's documented JSON API and run on loopback inside a network
namespace of the test's own (unshare --net): nothing leaves the machine.

  Controller  /json/info, /json/state, /json/cfg, /upload (multipart),
              /presets.json and /json/live served as the firmware serves them;
              every request and its bytes recorded and checked: the upload
              byte for byte, the image effect and the file's name, the 2D
              panels of every build of the wiring tests' table worked out as
              the firmware works them out, presets and playlists stored and
              listed again, the settings PIN only ever in a request's body
  Hostile     a device that answers slowly or never, answers more than any
              answer is, answers what is no JSON or nests it without end,
              redirects elsewhere, or closes the connection early: each
              refused within its bound, with its reason

  SPECKWORK_CLI  the program
Run one group with: device_test.py Controller
"""
import base64
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
sys.path.insert(0, str(HERE.parent / "cli"))
from wiring_reference import wled_places  # noqa: E402
from cli_test import WIRING_BUILDS  # noqa: E402
import png_content  # noqa: E402
from standin import (StandIn, accept_of, info_of, live_frame, matrix_places,  # noqa: E402
                     multipart_files, read_client_frame, server_frame, view_colours)

PROGRAM = os.environ.get("SPECKWORK_CLI", "speckwork-cli")
INSIDE = "SPECKWORK_DEVICE_NAMESPACE"
SKIP = 77
COMMAND_TIMEOUT = 60
PALETTE = [(255, 0, 0), (0, 238, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255),
           (0, 255, 255), (255, 255, 255), (153, 153, 153), (0, 0, 0)]


def enter_namespace():
    """Runs this script again inside a fresh network namespace, once."""
    if os.environ.get(INSIDE):
        return
    if os.geteuid() != 0 or not shutil.which("unshare"):
        print("skipped: the device tests make a network namespace, which needs root")
        sys.exit(SKIP)
    env = dict(os.environ, **{INSIDE: "1"})
    inside = subprocess.Popen(["unshare", "--net", "--", sys.executable, *sys.argv], env=env)
    signal.signal(signal.SIGTERM, lambda number, frame: inside.send_signal(number))
    sys.exit(inside.wait())


def run(*args, stdin=b""):
    return subprocess.run([PROGRAM, *map(str, args)], input=stdin, capture_output=True,
                          timeout=COMMAND_TIMEOUT)


def data_of_cells(cells):
    """The window's data file of row-major palette indices."""
    out = bytearray()
    for n in range(1024):
        y, x = n // 32, 8 * ((n % 32) // 8) + 7 - n % 8
        out.append(cells[y * 32 + x])
    return bytes(out) + b"\n"


class Workspace(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="speckwork-device-")
        self.addCleanup(folder.cleanup)
        self.dir = Path(folder.name)

    def device(self, **options):
        stand_in = StandIn(**options)
        self.addCleanup(stand_in.close)
        return stand_in

    def gif(self, name="sign.gif"):
        """A two-frame 32 x 32 GIF as speckwork-cli writes it."""
        first = [(x + y) % 9 for y in range(32) for x in range(32)]
        second = [(x * y) % 9 for y in range(32) for x in range(32)]
        (self.dir / "a.dat").write_bytes(data_of_cells(first))
        (self.dir / "b.dat").write_bytes(data_of_cells(second))
        result = run("convert", self.dir / "a.dat", self.dir / "b.dat", self.dir / name)
        self.assertEqual(result.returncode, 0, result.stderr)
        return self.dir / name

    def refused(self, result, reason, status=5):
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertIn(reason, result.stderr.decode())
        self.assertEqual(result.stdout, b"")


class Controller(Workspace):
    def test_info_says_what_the_device_is(self):
        device = self.device(info=info_of(32, 16, fs=(100, 1400)))
        result = run("device", "info", device.host)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(),
                         "Shop sign: firmware 16.0.1 on esp32, 512 LEDs, 2D 32 x 16, "
                         "1300 kB free\n")
        self.assertEqual([(r.method, r.path) for r in device.requests], [("GET", "/json/info")])

    def test_an_upload_stores_the_gif_byte_for_byte_and_plays_it(self):
        device = self.device()
        gif = self.gif()
        result = run("device", "upload", "--play", "http://" + device.host + "/", gif)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(device.files, {"/sign.gif": gif.read_bytes()})
        self.assertEqual([(r.method, r.path) for r in device.requests],
                         [("GET", "/json/info"), ("POST", "/upload"), ("POST", "/json/state")])
        upload = device.requests[1]
        self.assertTrue(upload.headers["Content-Type"].startswith("multipart/form-data"))
        self.assertEqual(multipart_files(upload.headers["Content-Type"], upload.body),
                         {"/sign.gif": ("data", gif.read_bytes())})
        self.assertEqual(device.requests[2].json(),
                         {"seg": {"id": 0, "fx": 53, "frz": False, "n": "sign.gif"}})
        self.assertEqual(device.requests[2].headers["Content-Type"], "application/json")
        for request in device.requests:
            self.assertNotIn("Cookie", request.headers)
            self.assertEqual(request.headers["Host"], device.host)
        # Play alone, and under another name.
        result = run("device", "upload", "--as", "logo.gif", device.host, gif)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(device.files["/logo.gif"], gif.read_bytes())
        result = run("device", "play", device.host, "logo.gif")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(device.state_posts[-1]["seg"]["n"], "logo.gif")

    def test_what_the_device_cannot_take_is_refused_and_nothing_is_written(self):
        cases = [
            ("a GIF larger than the display", dict(info=info_of(16, 16)), "upload",
             "the GIF is 32 x 32, larger than the device's display of 16 x 16"),
            ("free space unknown", dict(info=info_of(fs=None)), "upload",
             "does not say how much space"),
            ("too little free", dict(info=info_of(fs=(1400, 1408))), "upload",
             "bytes free"),
            ("no 2D set-up", dict(info=info_of(0, 0, leds=300)), "upload", "no 2D set-up"),
            ("firmware too old", dict(info=info_of(ver="0.15.1")), "play",
             "from firmware 16 on, and this device runs 0.15.1"),
            ("not an ESP32", dict(info=info_of(arch="esp8266")), "play",
             "on an ESP32, and this device is an esp8266"),
            ("no 2D for the effect", dict(info=info_of(0, 0, leds=300)), "play",
             "no 2D set-up"),
            ("firmware too old for a preset", dict(info=info_of(ver="0.14.4")), "preset",
             "from firmware 16 on"),
        ]
        gif = self.gif()
        for name, options, action, reason in cases:
            with self.subTest(name):
                device = self.device(**options)
                if action == "upload":
                    result = run("device", "upload", "--play", device.host, gif)
                elif action == "play":
                    result = run("device", "play", device.host, "sign.gif")
                else:
                    result = run("device", "preset", device.host, "3", "sign.gif",
                                 "--name", "Logo")
                self.refused(result, reason)
                self.assertTrue(result.stderr.startswith(
                    ("speckwork-cli: %s: " % device.host).encode()), result.stderr)
                self.assertEqual(device.posts(), [])
                self.assertEqual(device.files, {})

    def test_a_settings_pin_is_asked_for_and_only_ever_sent_in_a_body(self):
        device = self.device(pin="4711")
        gif = self.gif()
        result = run("device", "upload", device.host, gif)
        self.refused(result, "locked by a PIN (HTTP 401): give it with --pin PIN")
        self.assertEqual(device.files, {})
        device.unlocked = False
        result = run("device", "upload", "--pin", "1234", device.host, gif)
        self.refused(result, "refused the settings PIN")
        self.assertEqual(device.files, {})
        for pin_options, stdin in ((["--pin", "4711"], b""), (["--pin", "-"], b"4711\n")):
            with self.subTest(pin_options=pin_options):
                device.unlocked = False
                result = run("device", "upload", *pin_options, device.host, gif, stdin=stdin)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(device.files["/sign.gif"], gif.read_bytes())
        device.unlocked = False
        result = run("device", "setup", "--pin", "4711", device.host, "--panel", "16x16",
                     "--panels", "2x2")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("matrix", json.dumps(device.cfg))
        pins = [r for r in device.requests if b"4711" in r.body]
        self.assertTrue(pins)
        for request in pins:
            self.assertEqual((request.method, request.path, request.json()),
                             ("POST", "/json/state", {"pin": "4711"}))
        for request in device.requests:
            self.assertNotIn("4711", request.path)
            self.assertNotIn("4711", json.dumps(request.headers))
        self.assertNotIn(b"4711", result.stderr + result.stdout)

    def test_setup_writes_the_panels_of_every_wiring_build(self):
        for options, build, offset in WIRING_BUILDS:
            options = [o for o in options if o not in ("--offset", "%d,%d" % offset)]
            with self.subTest(options=options):
                device = self.device()
                result = run("device", "setup", device.host, *options)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(b"set; the device takes them when it starts again", result.stderr)
                self.assertEqual(list(device.cfg), ["hw"])
                matrix = device.cfg["hw"]["led"]["matrix"]
                self.assertEqual(matrix["mpc"], len(matrix["panels"]))
                self.assertEqual(matrix_places(matrix), wled_places(*build))
        with self.subTest("--ledmap"):
            options, build, _ = WIRING_BUILDS[1]
            device = self.device()
            result = run("device", "setup", "--ledmap", device.host, *options)
            self.assertEqual(result.returncode, 0, result.stderr)
            width, height, places = wled_places(*build)
            self.assertEqual(json.loads(device.files["/ledmap.json"]),
                             {"width": width, "height": height, "map": places})
            self.assertEqual(device.state_posts, [{"ledmap": 0}])
            self.assertEqual(device.cfg, {})
        refusals = [
            (["--offset", "16,0"], "--offset places the pattern"),
            (["--panel", "8x8", "--panels", "5x4"], "at most 18 panels"),
            (["--panel", "256x8"], "2 to 255 LEDs a side"),
        ]
        for options, reason in refusals:
            with self.subTest(options=options):
                device = self.device()
                result = run("device", "setup", device.host, *options)
                self.refused(result, reason, status=2)
                self.assertEqual(device.posts(), [])

    def test_presets_and_playlists_round_trip(self):
        device = self.device()
        result = run("device", "preset", device.host, "3", "sign.gif", "--name", "Logo")
        self.assertEqual(result.returncode, 0, result.stderr)
        result = run("device", "preset", device.host, "4", "shop.gif", "--name", "Öffnungszeiten")
        self.assertEqual(result.returncode, 0, result.stderr)
        result = run("device", "playlist", device.host, "10", "3:20", "4:5.5", "--name", "Shop")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(device.presets["3"], {
            "n": "Logo", "on": True, "seg": {"id": 0, "fx": 53, "frz": False, "n": "sign.gif"}})
        self.assertEqual(device.presets["4"]["n"], "Öffnungszeiten")
        self.assertEqual(device.presets["10"], {
            "n": "Shop", "on": True,
            "playlist": {"ps": [3, 4], "dur": [200, 55], "transition": [0, 0], "repeat": 0,
                         "end": 0}})
        for post in device.state_posts:
            self.assertIs(post["o"], True)
        result = run("device", "presets", device.host)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(),
                         "3\tLogo\tsign.gif\n4\tÖffnungszeiten\tshop.gif\n10\tShop\t(playlist)\n")
        # What the device holds is shown without its control characters.
        device.presets["5"] = {"n": "\x1b]0;owned\x07Sign\x85", "on": True}
        result = run("device", "presets", device.host)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("5\t?]0;owned?Sign?\n", result.stdout.decode(errors="replace"))
        before = len(device.requests)
        for words, reason in [(["preset", device.host, "0", "a.gif", "--name", "x"], "1 to 250"),
                              (["preset", device.host, "251", "a.gif", "--name", "x"], "1 to 250"),
                              (["preset", device.host, "3", "a.gif"], "--name NAME"),
                              (["playlist", device.host, "10", "3:0", "--name", "x"], "0.1 to"),
                              (["playlist", device.host, "10", "3", "--name", "x"], "PRESET:"),
                              (["playlist", device.host, "10", "3:1.25", "--name", "x"], "a tenth")]:
            with self.subTest(words=words):
                self.refused(run("device", *words), reason, status=2)
        self.assertEqual(len(device.requests), before)

    def look(self, device, status=0):
        output = self.dir / "now.png"
        result = run("device", "look", device.host, output)
        self.assertEqual(result.returncode, status, result.stderr)
        if status:
            return result, None
        held = png_content.content(output.read_bytes())
        width, height = (device.info["leds"]["matrix"][side] for side in "wh")
        self.assertEqual((held["header"]["width"], held["header"]["height"]), (width, height))
        return result, [bytes(row[3 * x:3 * x + 3]) for row in held["pixels"] for x in range(width)]

    def test_look_reads_every_led_over_the_websocket_live_view(self):
        for width, height in ((32, 32), (16, 8), (64, 16)):
            with self.subTest(size=(width, height)):
                view = view_colours(width, height)
                device = self.device(info=info_of(width, height), view=view)
                result, pixels = self.look(device)
                self.assertEqual(pixels, [view[i:i + 3] for i in range(0, len(view), 3)])
                self.assertIn(b"read from the WebSocket live view (/ws), every LED",
                              result.stderr)
                self.assertEqual([(r.method, r.path) for r in device.requests],
                                 [("GET", "/json/info"), ("GET", "/ws")])
                upgrade = device.requests[1].headers
                self.assertEqual(upgrade["Upgrade"], "websocket")
                self.assertEqual(upgrade["Sec-WebSocket-Version"], "13")
                self.assertEqual(len(base64.b64decode(upgrade["Sec-WebSocket-Key"])), 16)
                self.assertEqual(upgrade["Host"], device.host)
                # The client's frames are masked: the request, then its close.
                self.assertEqual(device.ws_messages[0], (1, b'{"lv":true}', True))
                self.assertEqual([m[0] for m in device.ws_messages[1:]], [8])
                self.assertTrue(all(masked for _, _, masked in device.ws_messages))

    def test_look_reads_json_live_above_1024_leds_or_without_the_socket(self):
        cases = [((16, 16), 1, None, "as the WebSocket live view failed (the live view's "
                  "WebSocket: the device did not take the Upgrade ('HTTP/1.1 404 Not Found'))"),
                 ((32, 16), 2, None, "WebSocket live view failed"),
                 ((64, 32), 2, view_colours(64, 32),
                  "one LED in 2 of one row in 2, as the display has more than 1024 LEDs")]
        for (width, height), step, view, said in cases:
            with self.subTest(size=(width, height)):
                w, h = width // step, height // step
                colours = ["%02X%02X%02X" % ((x * 16) & 255, (y * 32) & 255, (7 * (x + y)) & 255)
                           for y in range(h) for x in range(w)]
                device = self.device(info=info_of(width, height), view=view,
                                     live={"leds": colours, "n": step, "w": w, "h": h})
                result, pixels = self.look(device)
                self.assertIn(b"read from /json/live", result.stderr)
                self.assertIn(said.encode(), result.stderr)
                for y in range(height):
                    for x in range(width):
                        expected = bytes.fromhex(colours[(y // step) * w + x // step])
                        self.assertEqual(pixels[y * width + x], expected, (x, y))
                paths = [r.path for r in device.requests]
                self.assertEqual(paths[-1], "/json/live")
                self.assertEqual("/ws" in paths, width * height <= 1024)


class DoubleMapping(Workspace):
    """send asks the target's HTTP interface whether the device there maps its
    LEDs itself: on its own, briefly, where the wiring is not plain rows and the
    frames go to one host over E1.31, Art-Net or DDP (a host that does not
    answer is no such device); strictly with --check-device; not at all with
    --no-check-device."""

    ADDRESS = "127.0.0.5"
    BOUND = 10  # seconds: the quick question's 2 s, with room for a loaded machine
    SERPENTINE = ["--panel", "16x16", "--panels", "2x2", "--serpentine"]

    def setUp(self):
        super().setUp()
        # Receivers that take the frames on the host, so none is refused: DDP,
        # E1.31 and Art-Net datagrams kept in their sockets, OPC's connection
        # taken by the kernel.
        self.receivers = {}
        for scheme, port in (("ddp", 4048), ("e131", 5568), ("artnet", 6454)):
            receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.addCleanup(receiver.close)
            receiver.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
            receiver.bind((self.ADDRESS, port))
            receiver.setblocking(False)
            self.receivers[scheme] = receiver
        opc = socket.socket()
        self.addCleanup(opc.close)
        opc.bind((self.ADDRESS, 7890))
        opc.listen(8)
        (self.dir / "a.dat").write_bytes(data_of_cells([n % 9 for n in range(1024)]))
        self.frames = [self.dir / "a.dat", self.dir / "a.dat", "--delay", "20", "--loop", "1"]

    def datagrams(self, scheme):
        """How many datagrams the receiver of `scheme` holds, taken out."""
        count = 0
        for _ in range(10000):
            try:
                self.receivers[scheme].recv(65536)
            except BlockingIOError:
                break
            count += 1
        return count

    def http_host(self, answer):
        """A listener on port 80 of the host that reads each request and answers
        it with `answer`, or never answers when it is None: the requests it read,
        and what closes it."""
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((self.ADDRESS, 80))
        listener.listen(8)
        listener.settimeout(0.2)
        stop = threading.Event()
        requests = []

        def serve():
            while not stop.is_set():
                try:
                    connection, _ = listener.accept()
                except socket.timeout:
                    continue
                except OSError:
                    return
                with connection:
                    connection.settimeout(0.2)
                    data = b""
                    for _ in range(50):
                        if b"\r\n\r\n" in data or stop.is_set():
                            break
                        try:
                            data += connection.recv(4096)
                        except socket.timeout:
                            continue
                    requests.append(data.split(b"\r\n", 1)[0])
                    if answer is None:
                        stop.wait(30)
                    else:
                        connection.sendall(answer)

        thread = threading.Thread(target=serve, daemon=True)
        thread.start()

        def close():
            stop.set()
            thread.join(10)
            listener.close()
        return requests, close

    def test_a_wiring_is_refused_unasked_where_the_device_maps_its_leds_itself(self):
        matrix, strip = info_of(32, 32), info_of(0, 0, leds=1024)
        asked = [("GET", "/json/info")]
        cases = [
            # name, the device's /json/info, options, target scheme, refusal, requests
            ("a 2D set-up and a wiring, over DDP", matrix, self.SERPENTINE, "ddp",
             "maps its LEDs itself", asked),
            ("a 2D set-up and a wiring, over E1.31", matrix, ["--serpentine"], "e131",
             "maps its LEDs itself", asked),
            ("a 2D set-up and a wiring, over Art-Net", matrix, ["--serpentine"], "artnet",
             "maps its LEDs itself", asked),
            ("a 2D set-up and plain rows", matrix, [], "ddp", None, []),
            ("a 2D set-up and a turned pattern in plain rows", matrix,
             ["--rotate", "90", "--flip-x"], "ddp", None, []),
            ("a 2D set-up and a larger display in plain rows", info_of(64, 32),
             ["--panel", "64x32", "--offset", "16,0"], "ddp", None, []),
            ("a strip and a wiring", strip, self.SERPENTINE, "ddp", None, asked),
            ("a 2D set-up, a wiring and --no-check-device", matrix,
             ["--no-check-device", *self.SERPENTINE], "ddp", None, []),
            ("a 2D set-up, a wiring and OPC, which WLED does not take", matrix,
             self.SERPENTINE, "opc", None, []),
            ("a 2D set-up, a wiring and E1.31 by multicast from the host's address", matrix,
             ["--multicast", "--serpentine"], "e131", None, []),
        ]
        for name, info, options, scheme, reason, requests in cases:
            with self.subTest(name):
                self.datagrams("ddp")
                device = StandIn(info=info, address=(self.ADDRESS, 80))
                try:
                    result = run("send", *options, scheme + "://" + self.ADDRESS, *self.frames)
                finally:
                    device.close()
                if reason:
                    self.refused(result, reason)
                    self.assertTrue(result.stderr.startswith(
                        ("speckwork-cli: %s://127.0.0.5:" % scheme).encode()), result.stderr)
                    self.assertIn(b"--no-check-device", result.stderr)
                    self.assertEqual(self.datagrams(scheme), 0, "a frame went out")
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, b"")
                    if scheme == "ddp":
                        self.assertGreater(self.datagrams("ddp"), 0, "no frame went out")
                self.assertEqual([(r.method, r.path) for r in device.requests], requests)

    def test_a_host_that_does_not_answer_as_a_device_is_sent_to(self):
        not_json = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n"
                    b"<html></html>")
        cases = [
            # name, what port 80 answers (no listener: None), a note said
            ("nothing listens on port 80", None, None),
            ("a web server that is no controller", not_json, None),
            ("a web server that answers 404",
             b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", None),
            ("a host that never answers", "silent", b"did not answer within 2 s"),
        ]
        for name, answer, note in cases:
            with self.subTest(name):
                self.datagrams("ddp")
                requests, close = [], lambda: None
                if answer is not None:
                    requests, close = self.http_host(None if answer == "silent" else answer)
                try:
                    started = time.monotonic()
                    result = run("send", *self.SERPENTINE, "ddp://" + self.ADDRESS, *self.frames)
                    elapsed = time.monotonic() - started
                finally:
                    close()
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertGreater(self.datagrams("ddp"), 0, "no frame went out")
                if note:
                    self.assertTrue(result.stderr.startswith(
                        b"speckwork-cli: ddp://127.0.0.5:4048: note: "), result.stderr)
                    self.assertIn(note, result.stderr)
                    self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
                else:
                    self.assertEqual(result.stderr, b"")
                if answer is not None:
                    self.assertEqual(requests, [b"GET /json/info HTTP/1.1"])
                self.assertLess(elapsed, self.BOUND)

    def test_interrupted_while_it_asks_it_ends_with_nothing_sent(self):
        requests, close = self.http_host(None)
        self.addCleanup(close)
        self.datagrams("ddp")
        process = subprocess.Popen([PROGRAM, "send", "--repeat", *self.SERPENTINE,
                                    "ddp://" + self.ADDRESS, self.dir / "a.dat"],
                                   stderr=subprocess.PIPE)
        self.addCleanup(process.stderr.close)
        for _ in range(200):
            if requests or process.poll() is not None:
                break
            time.sleep(0.05)
        self.assertEqual(requests, [b"GET /json/info HTTP/1.1"])
        stopped = time.monotonic()
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(timeout=10), 0)
        self.assertLess(time.monotonic() - stopped, self.BOUND)
        self.assertEqual(process.stderr.read(), b"")
        self.assertEqual(self.datagrams("ddp"), 0, "a frame went out")

    def test_a_repeat_asks_once(self):
        device = self.device(info=info_of(0, 0, leds=1024), address=(self.ADDRESS, 80))
        process = subprocess.Popen([PROGRAM, "send", "--repeat", *self.SERPENTINE,
                                    "ddp://" + self.ADDRESS, self.dir / "a.dat"],
                                   stderr=subprocess.PIPE)
        self.addCleanup(process.stderr.close)
        # Three sends, then one every 850 ms: five frames are passes of the repeat.
        frames = 0
        receiver = self.receivers["ddp"]
        receiver.settimeout(1)
        for _ in range(100):
            if frames >= 5:
                break
            try:
                packet = receiver.recv(65536)
            except socket.timeout:
                continue
            frames += packet[0] & 0x01  # the push flag ends a frame
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(timeout=10), 0, process.stderr.read())
        self.assertGreaterEqual(frames, 5)
        self.assertEqual([(r.method, r.path) for r in device.requests], [("GET", "/json/info")])

    def test_a_wiring_is_refused_where_the_device_maps_its_leds_itself(self):
        """--check-device: strictly, and of plain rows too."""
        address = self.ADDRESS
        frames = self.frames
        cases = [
            ("a 2D set-up and a wiring", info_of(32, 32), self.SERPENTINE, "maps its LEDs itself"),
            ("a 2D set-up and plain rows", info_of(32, 32), [], None),
            ("a strip and a wiring", info_of(0, 0, leds=1024), self.SERPENTINE, None),
            ("a 2D set-up and a larger display in plain rows", info_of(64, 32),
             ["--panel", "64x32", "--offset", "16,0"], None),
        ]
        for name, info, options, reason in cases:
            with self.subTest(name):
                device = StandIn(info=info, address=(address, 80))
                try:
                    result = run("send", "--check-device", *options, "ddp://" + address, *frames)
                finally:
                    device.close()
                if reason:
                    self.refused(result, reason)
                    self.assertTrue(result.stderr.startswith(
                        b"speckwork-cli: ddp://127.0.0.5:4048: "), result.stderr)
                    self.assertNotIn(b"--no-check-device", result.stderr)
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                # Asked for, the question is asked even of plain rows.
                self.assertEqual([(r.method, r.path) for r in device.requests],
                                 [("GET", "/json/info")])
        # No device there: the check asked for cannot be made.
        self.refused(run("send", "--check-device", "ddp://" + address, *frames),
                     "--check-device: the device's HTTP interface: ")
        self.refused(run("send", "--check-device", "--dry-run", "ddp://" + address, *frames),
                     "--dry-run sends nothing", status=2)

    def test_check_device_asks_one_host(self):
        # A network of the namespace's own whose broadcast address the system knows.
        for command in (["ip", "link", "add", "dm0", "type", "veth", "peer", "name", "dm1"],
                        ["ip", "addr", "add", "198.18.5.1/24", "brd", "+", "dev", "dm0"],
                        ["ip", "link", "set", "dm0", "up"], ["ip", "link", "set", "dm1", "up"]):
            subprocess.run(command, check=True, timeout=10)
        self.addCleanup(subprocess.run, ["ip", "link", "del", "dm0"], timeout=10)
        cases = [
            (["--multicast", "e131://" + self.ADDRESS], "--multicast sends to many"),
            (["artnet://255.255.255.255"], "255.255.255.255 is a multicast or broadcast"),
            (["artnet://198.18.5.255"], "198.18.5.255 is a multicast or broadcast"),
            (["ddp://239.1.2.3"], "239.1.2.3 is a multicast or broadcast"),
            (["ddp://[ff02::1]"], "ff02::1 is a multicast or broadcast"),
            (["tpm2:/dev/ttyACM0"], "asks a network target's host"),
            (["--no-check-device", "ddp://" + self.ADDRESS], "ask for opposite things"),
        ]
        for args, reason in cases:
            with self.subTest(args=args):
                result = run("send", "--check-device", *self.SERPENTINE, *args, *self.frames)
                self.refused(result, reason, status=2)
                self.assertIn(b"Try 'speckwork-cli send --help'", result.stderr)
        # A unicast address of that network is one host.
        device = self.device(info=info_of(32, 32), address=("198.18.5.1", 80))
        receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(receiver.close)
        receiver.bind(("198.18.5.1", 6454))
        self.refused(run("send", "--check-device", *self.SERPENTINE, "artnet://198.18.5.1",
                         *self.frames), "maps its LEDs itself")
        self.assertEqual([(r.method, r.path) for r in device.requests], [("GET", "/json/info")])


class Hostile(Workspace):
    """Devices that misbehave: each refused within the request's bound."""

    BOUND = 20  # seconds: --timeout 2, with room for a loaded machine

    def raw_device(self, behave):
        """A listener whose every connection `behave(connection)` handles."""
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        listener.settimeout(0.2)
        stop = threading.Event()
        connections = []

        def serve():
            while not stop.is_set():
                try:
                    connection, _ = listener.accept()
                except socket.timeout:
                    continue
                except OSError:
                    return
                connections.append(connection)
                threading.Thread(target=behave, args=(connection, stop), daemon=True).start()

        thread = threading.Thread(target=serve, daemon=True)
        thread.start()

        def close():
            stop.set()
            thread.join(10)
            listener.close()
            for connection in connections:
                connection.close()
        self.addCleanup(close)
        return "127.0.0.1:%d" % listener.getsockname()[1]

    @staticmethod
    def read_request(connection, stop):
        connection.settimeout(0.2)
        data = b""
        for _ in range(50):
            if b"\r\n\r\n" in data or stop.is_set():
                break
            try:
                chunk = connection.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        return data

    def answering(self, head, body=b"", dribble=False):
        def behave(connection, stop):
            self.read_request(connection, stop)
            try:
                connection.sendall(head)
                if dribble:
                    for byte in body:
                        if stop.wait(1):
                            return
                        connection.sendall(bytes([byte]))
                else:
                    for start in range(0, len(body), 65536):
                        connection.sendall(body[start:start + 65536])
            except OSError:
                pass
        return behave

    def silent(self, connection, stop):
        self.read_request(connection, stop)
        stop.wait(60)

    def closing(self, connection, stop):
        self.read_request(connection, stop)
        connection.close()

    def test_each_hostile_device_is_refused_in_bounded_time(self):
        other = self.device()
        huge = b"{\"ver\":\"16.0\",\"name\":\"" + b"x" * (5 * 1024 * 1024) + b"\"}"
        deep = b"[" * 200000 + b"]" * 200000
        wrong = b"{\"ver\":\"16.0\",\"leds\":{\"count\":\"a lot\"}}"
        ok_head = b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"
        cases = [
            ("never answers", self.silent, "did not answer in time"),
            ("answers a byte a second",
             self.answering(ok_head % 200, json.dumps(info_of()).encode()[:200], dribble=True),
             "did not answer in time"),
            ("answers more than 4 MiB", self.answering(ok_head % len(huge), huge), "over 4 MiB"),
            ("answers more than 4 MiB without a length",
             self.answering(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", huge),
             "over 4 MiB"),
            ("answers what is no JSON", self.answering(ok_head % 11, b"{\"ver\": 16,"),
             "is not JSON"),
            ("nests without end", self.answering(ok_head % len(deep), deep),
             "nested more than 32 deep"),
            ("answers fields of the wrong kind",
             self.answering(ok_head % len(wrong), wrong),
             "gives no LED count"),
            ("redirects elsewhere",
             self.answering(b"HTTP/1.1 302 Found\r\nLocation: http://%s/json/info\r\n"
                            b"Content-Length: 0\r\n\r\n" % other.host.encode()),
             "redirects are not followed"),
            ("closes the connection early", self.closing, "closed the connection early"),
            ("answers no HTTP", self.answering(b"SSH-2.0-OpenSSH_9.2\r\n"), "not HTTP"),
        ]
        for name, behave, reason in cases:
            with self.subTest(name):
                host = self.raw_device(behave)
                started = time.monotonic()
                result = run("device", "play", "--timeout", "2", host, "sign.gif")
                elapsed = time.monotonic() - started
                self.refused(result, reason)
                self.assertLess(elapsed, self.BOUND)
        self.assertEqual(other.requests, [])

    def live_view_device(self, ws):
        """A device whose /json/info and /json/live answer as the firmware's do and
        whose /ws is handled by `ws(connection, stop, key)`."""
        info = json.dumps(info_of(16, 16)).encode()
        live = json.dumps({"leds": ["0A0B0C"] * 256, "n": 1, "w": 16, "h": 16}).encode()
        ok_head = b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"

        def behave(connection, stop):
            request = self.read_request(connection, stop)
            path = request.split(b" ", 2)[1] if request.count(b" ") >= 2 else b""
            try:
                if path == b"/json/info":
                    connection.sendall(ok_head % len(info) + info)
                elif path == b"/json/live":
                    connection.sendall(ok_head % len(live) + live)
                elif path == b"/ws":
                    key = [line.split(b":", 1)[1].strip().decode() for line in request.split(b"\r\n")
                           if line.lower().startswith(b"sec-websocket-key:")][0]
                    ws(connection, stop, key)
            except OSError:
                pass
        return self.raw_device(behave)

    @staticmethod
    def upgraded(key, accept=None):
        return (b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                b"Connection: Upgrade\r\nSec-WebSocket-Accept: %s\r\n\r\n"
                % (accept or accept_of(key)).encode())

    def test_a_hostile_live_view_socket_is_left_for_json_live_in_bounded_time(self):
        good = live_frame(16, 16, bytes(3 * 256))

        def answering(make):
            def ws(connection, stop, key):
                connection.sendall(make(key))
                stop.wait(30)
            return ws

        cases = [
            ("a wrong accept", answering(lambda key: self.upgraded(key, "AAAA") +
                                         server_frame(2, good)),
             "Sec-WebSocket-Accept does not answer the key sent"),
            ("no upgrade", answering(lambda key: b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"),
             "did not take the Upgrade ('HTTP/1.1 200 OK')"),
            ("a frame of a terabyte", answering(
                lambda key: self.upgraded(key) + b"\x82\x7f" + struct.pack(">Q", 1 << 40)),
             "a frame of 1099511627776 bytes, over the 4 MiB"),
            ("text without end", answering(
                lambda key: self.upgraded(key) + server_frame(1, b"x" * 65000) * 70),
             "over 4 MiB without a picture"),
            ("a masked frame", answering(
                lambda key: self.upgraded(key) + b"\x82\x84abcd" + b"L\x02\x01\x01"),
             "a masked frame"),
            ("silent after the upgrade", answering(lambda key: self.upgraded(key)),
             "did not answer in time"),
            ("a frame of another size", answering(
                lambda key: self.upgraded(key) + server_frame(2, live_frame(8, 8, bytes(192)))),
             "live frame is 8 x 8, not its display of 16 x 16"),
            ("closing early", answering(lambda key: self.upgraded(key)[:20]),
             "WebSocket live view failed"),
        ]
        for name, ws, reason in cases:
            with self.subTest(name):
                host = self.live_view_device(ws)
                output = self.dir / "now.png"
                started = time.monotonic()
                result = run("device", "look", "--timeout", "2", host, output)
                elapsed = time.monotonic() - started
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(reason.encode(), result.stderr)
                self.assertIn(b"read from /json/live, as the WebSocket live view failed",
                              result.stderr)
                pixels = png_content.content(output.read_bytes())["pixels"]
                self.assertEqual(bytes(pixels[15][45:48]), b"\x0a\x0b\x0c")
                self.assertLess(elapsed, self.BOUND)

    def test_a_live_view_that_fails_both_ways_is_refused_with_both_reasons(self):
        def silent(connection, stop):
            self.read_request(connection, stop)
            stop.wait(30)
        host = self.raw_device(silent)
        started = time.monotonic()
        result = run("device", "look", "--timeout", "2", host, self.dir / "now.png")
        self.refused(result, "did not answer in time")
        self.assertLess(time.monotonic() - started, self.BOUND)
        self.assertFalse((self.dir / "now.png").exists())

    def test_a_host_is_a_host_alone(self):
        for text in ("https://sign.local", "ftp://sign.local", "user@sign.local",
                     "sign.local/json", "sign.local:0", "sign.local:99999", ".sign", "sign local",
                     "sign.local?x=1", "[::1"):
            with self.subTest(text):
                self.refused(run("device", "info", text), "invalid HOST", status=2)


if __name__ == "__main__":
    enter_namespace()
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True, timeout=10)
    # Nothing is looked up or connected outside: no proxy from the environment.
    for name in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"):
        os.environ[name] = "http://127.0.0.1:9/"
    result = unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=1, exit=False).result
    for test, reason in result.skipped:
        print(f"skipped: {test}: {reason}")
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIP if result.skipped else 0)
