#!/usr/bin/env python3
"""speckwork-cli send to real receivers, with no hardware and no packet leaving the
machine: every group runs in a network namespace of its own (unshare --net), with
loopback and a veth pair whose two ends are both inside it.

  Ddp       a DDP receiver written here from the protocol's published description
  Opc       an Open Pixel Control receiver written here the same way, which takes
            the whole message (olad takes a universe of it)
  Ola       E1.31, Art-Net and Open Pixel Control received by OLA's olad, run as
            the unprivileged user 'nobody' with only those plugins, its
            configuration in a private folder, read back with ola-python
  Sketch    tpm2 and Adalight received by examples/live-receiver (at 115200
            baud, and an animation at 1,000,000), built with
            gcc-avr against Debian's Arduino core for an ATmega2560 (a FastLED
            stand-in, the LED output compiled out: the sketch echoes each frame on
            its second UART) and run in simavr, its first UART on a pseudo-terminal
            (avr/uart_harness.c)
  E131      the CID an installation keeps, and the packets on the wire as tshark
            captures them: universe discovery (unicast and multicast) and the end
            of the stream
  Sync      E1.31 universe synchronization and Art-Net's ArtSync, received by
            receivers written here from E1.31-2016 and Art-Net 4, which show
            the universes they hold when the sync comes; and olad, which knows
            neither, still shows the frames
  Failures  unknown hosts, refused connections, missing and busy serial devices
  Endings   every wait ends: a serial device that takes nothing, a name whose
            addresses never answer; every way of stopping ends an E1.31 stream
            with its terminated packets; --repeat rides out a receiver that
            goes away and comes back
  Lookups   a name server of the test's own on 127.0.0.2, seen through a
            resolv.conf bind-mounted in a private mount namespace: a lookup it
            never answers ends by the connect deadline, a --repeat keeps the
            address it found (no new query after a port unreachable), and
            SIGTERM ends a --repeat at once while it looks its target up again

Each received frame is compared with the frame decoded from the pattern by the
documented rules (turn, mirror, serpentine chain, colour order, brightness),
worked out here on their own.

  SPECKWORK_CLI  the program
Run one group with: live_test.py Ddp

The program keeps its E1.31 CID in the configuration folder: every run here has
XDG_CONFIG_HOME in a temporary folder of its own, never the real home.
"""
import fcntl
import os
import pty
import random
import select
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

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from wiring_reference import wled_places  # noqa: E402

PROGRAM = os.environ.get("SPECKWORK_CLI", "speckwork-cli")
INSIDE = "SPECKWORK_LIVE_NAMESPACE"
SKIP = 77  # CTest's skip status for this test

PALETTE = [(255, 0, 0), (0, 238, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255),
           (0, 255, 255), (255, 255, 255), (153, 153, 153), (0, 0, 0)]
ORDERS = ["RGB", "RBG", "GRB", "GBR", "BRG", "BGR"]
# The veth pair inside the namespace: the receivers listen on the first end.
RECEIVER = "198.18.0.1"
SENDER = "198.18.0.2"


def enter_namespace():
    """Runs this script again inside a fresh network namespace, once."""
    if os.environ.get(INSIDE):
        return
    if os.geteuid() != 0 or not shutil.which("unshare"):
        print("skipped: the live tests make a network namespace, which needs root")
        sys.exit(SKIP)
    env = dict(os.environ, **{INSIDE: "1"})
    inside = subprocess.Popen(["unshare", "--net", "--", sys.executable, *sys.argv], env=env)
    # SIGTERM is passed on, so the run inside still clears away what it made.
    signal.signal(signal.SIGTERM, lambda number, frame: inside.send_signal(number))
    sys.exit(inside.wait())


def set_up_network():
    commands = [["ip", "link", "set", "lo", "up"],
                ["ip", "link", "add", "sw0", "type", "veth", "peer", "name", "sw1"],
                ["ip", "addr", "add", RECEIVER + "/24", "dev", "sw0"],
                ["ip", "addr", "add", SENDER + "/24", "dev", "sw1"],
                ["ip", "link", "set", "sw0", "up"], ["ip", "link", "set", "sw1", "up"]]
    for command in commands:
        subprocess.run(command, check=True, timeout=10)


def data_of_cells(cells):
    """The window's data file of row-major palette indices."""
    out = bytearray()
    for n in range(1024):
        y, x = n // 32, 8 * ((n % 32) // 8) + 7 - n % 8
        out.append(cells[y * 32 + x])
    return bytes(out) + b"\n"


def random_cells(seed):
    generator = random.Random(seed)
    return [generator.randrange(9) for _ in range(1024)]


def turned(cells, rotate, flip_x, flip_y):
    """Each dot moved forward: a clockwise turn takes column c, row r to (31 - r, c);
    then mirrored left to right, then top to bottom."""
    out = [None] * 1024
    for r in range(32):
        for c in range(32):
            x, y = {0: (c, r), 90: (31 - r, c), 180: (31 - c, 31 - r), 270: (r, 31 - c)}[rotate]
            if flip_x:
                x = 31 - x
            if flip_y:
                y = 31 - y
            out[y * 32 + x] = cells[r * 32 + c]
    return out


def expected_channels(cells, rotate=0, flip_x=False, flip_y=False, serpentine=False,
                      order="RGB", brightness=255, panels=None):
    dots = turned(cells, rotate, flip_x, flip_y)
    if panels:  # a 32 x 32 display of panels: each LED shows the dot at its place
        _, _, places = wled_places(*panels[1])
        chain = [0] * 1024
        for place, led in enumerate(places):
            chain[led] = place
    else:
        chain = [y * 32 + (31 - i % 32 if serpentine and y % 2 else i % 32)
                 for i in range(1024) for y in [i // 32]]
    out = bytearray()
    for place in chain:
        rgb = dict(zip("RGB", PALETTE[dots[place]]))
        out.extend(rgb[element] * brightness // 255 for element in order)
    return bytes(out)


def send(*args, timeout=60):
    return subprocess.run([PROGRAM, "send", *map(str, args)], capture_output=True,
                          timeout=timeout)


# Wiring and colour cases: every option alone and a few together.
CASES = [
    dict(),
    dict(serpentine=True),
    dict(rotate=90),
    dict(rotate=180, flip_x=True),
    dict(rotate=270, flip_y=True, serpentine=True),
    dict(flip_x=True, flip_y=True),
    *[dict(order=order) for order in ORDERS[1:]],
    dict(brightness=100, order="GRB", serpentine=True),
    # Builds of panels: four 16 x 16 serpentine from the bottom-right, and four
    # 32 x 8 in serpentine columns, turned: the options and WLED's description.
    dict(panels=(["--panel", "16x16", "--panels", "2x2", "--serpentine", "--first-led",
                  "bottom-right", "--first-panel", "bottom-right"],
                 (16, 16, 2, 2, (1, 1, 0, 1), (1, 1, 0, 0)))),
    dict(panels=(["--panel", "32x8", "--panels", "1x4", "--columns", "--serpentine"],
                 (32, 8, 1, 4, (0, 0, 1, 1), (0, 0, 0, 0))), rotate=90, order="GRB"),
]


def options_of(case):
    args = []
    if case.get("serpentine"):
        args.append("--serpentine")
    if case.get("rotate"):
        args += ["--rotate", case["rotate"]]
    if case.get("flip_x"):
        args.append("--flip-x")
    if case.get("flip_y"):
        args.append("--flip-y")
    if "order" in case:
        args += ["--order", case["order"]]
    if "brightness" in case:
        args += ["--brightness", case["brightness"]]
    if "panels" in case:
        args += case["panels"][0]
    return args


class Workspace(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="speckwork-live-"))
        self.addCleanup(shutil.rmtree, self.folder, True)

    def pattern(self, seed, name=None):
        cells = random_cells(seed)
        path = self.folder / (name or f"p{seed}.dat")
        path.write_bytes(data_of_cells(cells))
        return cells, path

    def send_every_case(self, target, first_seed, received, part=lambda channels: channels,
                        **subtest):
        """Sends a pattern of its own (seeds from `first_seed`) with each of CASES'
        options to `target` and compares `received(number, expected)`, what came
        of the send, with `part` of the channels the rules name for it."""
        for number, case in enumerate(CASES):
            with self.subTest(case=case, **subtest):
                cells, path = self.pattern(first_seed + number)
                result = send(*options_of(case), target, path)
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = part(expected_channels(cells, **case))
                self.assertEqual(received(number, expected), expected)


# ---------------------------------------------------------------------------
# DDP, from the protocol's published description: a 10-byte header (14 with the
# timecode flag): flags (version in bits 7-6, timecode 0x10, storage 0x08, reply
# 0x04, query 0x02, push 0x01), a sequence number in the low 4 bits of byte 1,
# the data type, the destination id (1 the default output device), the data's
# byte offset into the display (32 bits) and its length (16 bits), most
# significant byte first. Data goes into the display buffer at the offset; a
# push shows what the buffer holds.

class DdpReceiver:
    def __init__(self, port=4048):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        self.socket.bind(("127.0.0.1", port))
        self.buffer = bytearray()
        self.frames = []      # the buffer at each push
        self.pushed_at = []   # when each push arrived (time.monotonic)
        self.sequences = []   # the sequence number of every packet
        self.problems = []

    def close(self):
        self.socket.close()

    def take(self, packet):
        if len(packet) < 10:
            self.problems.append("short packet")
            return
        flags, sequence, data_type, destination = packet[0], packet[1] & 0x0F, packet[2], packet[3]
        if flags >> 6 != 1:
            self.problems.append(f"version {flags >> 6}")
        header = 14 if flags & 0x10 else 10
        offset, length = struct.unpack(">IH", packet[4:10])
        data = packet[header:]
        if len(data) != length:
            self.problems.append(f"length {length} but {len(data)} data bytes")
        if length > 1440:
            self.problems.append(f"{length} data bytes in one packet")
        if destination != 1:
            self.problems.append(f"destination {destination}")
        if data_type not in (0x01, 0x0B):  # RGB, 8 bits a channel
            self.problems.append(f"data type {data_type:#x}")
        if len(self.buffer) < offset + len(data):
            self.buffer.extend(bytes(offset + len(data) - len(self.buffer)))
        self.buffer[offset:offset + len(data)] = data
        self.sequences.append(sequence)
        if flags & 0x01:
            self.frames.append(bytes(self.buffer))
            self.pushed_at.append(time.monotonic())

    def wait_for(self, count, seconds=20):
        """Takes packets until `count` frames have been pushed or time is up."""
        deadline = time.monotonic() + seconds
        while len(self.frames) < count and time.monotonic() < deadline:
            ready, _, _ = select.select([self.socket], [], [], max(0, deadline - time.monotonic()))
            if ready:
                self.take(self.socket.recv(65536))
        return self.frames


class Ddp(Workspace):
    def setUp(self):
        super().setUp()
        self.receiver = DdpReceiver()
        self.addCleanup(self.receiver.close)

    def test_every_wiring_and_colour_option_lights_the_leds_the_rules_name(self):
        # Each send pushes exactly one frame more.
        self.send_every_case("ddp://127.0.0.1", 100,
                             lambda number, _: self.receiver.wait_for(number + 1)[number:],
                             part=lambda channels: [channels])
        self.assertEqual(self.receiver.problems, [])

    def test_an_animation_plays_every_frame_in_order_for_each_play(self):
        patterns = [self.pattern(200 + n) for n in range(3)]
        result = send("--delay", 20, "--loop", 2, "--order", "GRB", "ddp://127.0.0.1:4048",
                      *[path for _, path in patterns])
        self.assertEqual(result.returncode, 0, result.stderr)
        frames = self.receiver.wait_for(6)
        expected = [expected_channels(cells, order="GRB") for cells, _ in patterns] * 2
        self.assertEqual(frames, expected)
        # Every packet the next sequence number, 1 to 15 and round again: three
        # packets a frame, six frames.
        self.assertEqual(self.receiver.sequences, [n % 15 + 1 for n in range(18)])
        self.assertEqual(self.receiver.problems, [])

    def test_a_budget_dims_the_frame_and_says_by_how_much(self):
        cells = [6] * 100 + [8] * 924  # 100 white dots: 300 elements, 6000 mA at 20 mA
        path = self.folder / "white.dat"
        path.write_bytes(data_of_cells(cells))
        result = send("--budget-ma", 1500, "ddp://127.0.0.1", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"draws 6000 mA, over the budget of 1500 mA: dimmed to", result.stderr)
        frame = self.receiver.wait_for(1)[0]
        level = 1500 * 255 // 6000
        self.assertEqual(frame, expected_channels(cells, brightness=level))
        # Within the budget as the bytes received draw: each byte / 255 x 20 mA.
        self.assertLessEqual(sum(frame) * 20 / 255, 1500)

    def test_repeat_sends_three_times_then_keeps_the_frame_alive_until_interrupted(self):
        cells, path = self.pattern(300)
        process = subprocess.Popen([PROGRAM, "send", "--repeat", "ddp://127.0.0.1", path],
                                   stderr=subprocess.PIPE)
        try:
            frames = self.receiver.wait_for(7, seconds=20)
            self.assertEqual(len(frames), 7)
            self.assertTrue(all(frame == expected_channels(cells) for frame in frames))
            process.send_signal(signal.SIGINT)
            self.assertEqual(process.wait(timeout=10), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()
        # Three sends close together, then one every 850 ms: the bounds leave
        # room for a busy machine, and each send is planned from the one before
        # it, so a late one does not move the rest.
        at = self.receiver.pushed_at
        gaps = [later - earlier for earlier, later in zip(at, at[1:])]
        self.assertLess(at[2] - at[0], 0.5, gaps)
        self.assertGreater((at[6] - at[2]) / 4, 0.7, gaps)
        self.assertLess((at[6] - at[2]) / 4, 1.0, gaps)
        self.assertLess(max(gaps), 1.5, gaps)
        self.assertEqual(self.receiver.sequences, [n % 15 + 1 for n in range(21)])

    def test_dry_run_prints_the_packets_and_sends_nothing(self):
        cells, path = self.pattern(400)
        result = send("--dry-run", "ddp://127.0.0.1", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode().splitlines()
        titles = [line for line in lines if line.startswith("frame")]
        self.assertEqual(titles, ["frame 1, offset 0, 1450 bytes", "frame 1, offset 1440, 1450 bytes",
                                  "frame 1, offset 2880, push, 202 bytes"])
        dumped = bytes.fromhex("".join(line[6:] for line in lines if not line.startswith("frame")))
        for packet in (dumped[:1450], dumped[1450:2900], dumped[2900:]):
            self.receiver.take(packet)
        self.assertEqual(self.receiver.frames, [expected_channels(cells)])
        self.receiver.frames.clear()
        self.assertEqual(self.receiver.wait_for(1, seconds=0.5), [])


# ---------------------------------------------------------------------------
# Open Pixel Control, from the protocol's published description: over a TCP
# connection (port 7890 by default), messages of a 4-byte header, the channel
# (0 sends to every channel), the command (0 sets 8-bit pixel colours, the data
# being R, G, B for each pixel in turn) and the data's length (16 bits, most
# significant byte first), then the data. olad, below, takes only the first 512
# bytes of a channel into its universe; this receiver takes the whole message.

class OpcReceiver:
    def __init__(self, port):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", port))
        self.server.listen(4)
        self.problems = []

    def close(self):
        self.server.close()

    def connection(self, seconds=20):
        """The messages of the next connection, read to its end; None when none came in time."""
        deadline = time.monotonic() + seconds
        ready, _, _ = select.select([self.server], [], [], seconds)
        if not ready:
            return None
        connection, _ = self.server.accept()
        data = b""
        with connection:
            while time.monotonic() < deadline:
                connection.settimeout(max(0.01, deadline - time.monotonic()))
                try:
                    chunk = connection.recv(65536)
                except socket.timeout:
                    self.problems.append("the connection stayed open")
                    break
                if not chunk:
                    break
                data += chunk
        messages = []
        while data:
            if len(data) < 4:
                self.problems.append(f"{len(data)} bytes left over")
                break
            channel, command, length = data[0], data[1], struct.unpack(">H", data[2:4])[0]
            if len(data) < 4 + length:
                self.problems.append(f"length {length} but {len(data) - 4} data bytes")
            messages.append((channel, command, data[4:4 + length]))
            data = data[4 + length:]
        return messages


class Opc(Workspace):
    PORT = 7892

    def setUp(self):
        super().setUp()
        self.receiver = OpcReceiver(self.PORT)
        self.addCleanup(self.receiver.close)

    def test_every_wiring_and_colour_option_sets_every_pixel(self):
        # One message on channel 0 (every channel), command 0, all 1,024 pixels.
        self.send_every_case(f"opc://127.0.0.1:{self.PORT}", 950,
                             lambda number, _: self.receiver.connection(),
                             part=lambda channels: [(0, 0, channels)])
        self.assertEqual(self.receiver.problems, [])


# ---------------------------------------------------------------------------
# OLA's olad receives E1.31, Art-Net and OPC.

DISABLED_PLUGINS = ["dummy", "espnet", "ftdidmx", "gpio", "karate", "kinet", "milinst",
                    "opendmx", "osc", "pathport", "renard", "sandnet", "shownet", "spi",
                    "stageprofi", "uartdmx", "usbdmx", "usbserial"]
OLA_RPC_PORT = 9010
E131_PORTS = 16
# olad's Art-Net input port listens to the port address whose low four bits
# are those of the OLA universe it is patched to (net and sub-net 0 here): port
# address a is read from OLA universe ARTNET_UNIVERSE_BASE + a. The node has
# four input ports, so a frame's seven port addresses are taken in two passes.
ARTNET_UNIVERSE_BASE = 32
ARTNET_INPUT_PORTS = 4
OPC_UNIVERSE = 200


class Ola(Workspace):
    @classmethod
    def setUpClass(cls):
        try:
            from ola.ClientWrapper import ClientWrapper  # noqa: F401
        except ImportError:
            raise unittest.SkipTest("ola-python is missing")
        if not shutil.which("olad"):
            raise unittest.SkipTest("olad is missing")
        # Class cleanups run also when setUpClass fails part way, where
        # tearDownClass would not: olad is stopped and its folder removed on every path.
        cls.config = Path(tempfile.mkdtemp(prefix="speckwork-olad-"))
        cls.addClassCleanup(shutil.rmtree, cls.config, True)
        for plugin in DISABLED_PLUGINS:
            (cls.config / f"ola-{plugin}.conf").write_text("enabled = false\n")
        (cls.config / "ola-e131.conf").write_text(
            f"enabled = true\nip = {RECEIVER}\ninput_ports = {E131_PORTS}\noutput_ports = 0\n"
            "prepend_hostname = false\nignore_preview = true\n")
        (cls.config / "ola-artnet.conf").write_text(
            f"enabled = true\nip = {RECEIVER}\nnet = 0\nsubnet = 0\noutput_ports = 0\n")
        (cls.config / "ola-openpixelcontrol.conf").write_text(
            "enabled = true\nlisten = 127.0.0.1:7890\nlisten_127.0.0.1:7890_channel = 0\n")
        shutil.chown(cls.config, "nobody")
        for path in cls.config.iterdir():
            shutil.chown(path, "nobody")
        cls.log = open(cls.config / "olad.log", "wb")
        cls.addClassCleanup(cls.log.close)
        # olad refuses to run as root: it runs as nobody, with no supplementary groups.
        cls.olad = subprocess.Popen(
            ["olad", "--config-dir", str(cls.config), "--no-register-with-dns-sd", "--no-http",
             "--log-level", "2"], stdout=cls.log, stderr=subprocess.STDOUT,
            user="nobody", group="nogroup", extra_groups=[])
        cls.addClassCleanup(cls.stop_olad)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and cls.olad.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", OLA_RPC_PORT), timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)
        else:
            raise AssertionError("olad did not start")
        cls.patch_ports()

    @classmethod
    def stop_olad(cls):
        if cls.olad.poll() is None:
            cls.olad.terminate()
            try:
                cls.olad.wait(timeout=10)
            except subprocess.TimeoutExpired:
                cls.olad.kill()
                cls.olad.wait()

    @classmethod
    def call(cls, start):
        """Runs one client request to its answer; `start(client, done)` makes it."""
        from ola.ClientWrapper import ClientWrapper
        wrapper = ClientWrapper()
        answer = []

        def done(*args):
            answer.append(args)
            wrapper.Stop()
        start(wrapper.Client(), done)
        wrapper.AddEvent(10000, wrapper.Stop)  # the answer's bound
        wrapper.Run()
        wrapper.Client().GetSocket().close()
        if not answer:
            raise AssertionError("olad gave no answer")
        return answer[0]

    @classmethod
    def patch_ports(cls):
        from ola.OlaClient import OlaClient
        status, devices = cls.call(lambda client, done: client.FetchDevices(done))
        plan = []
        for device in devices:
            if device.name.startswith("E1.31"):
                plan += [(device.alias, port.id, 1 + port.id) for port in device.input_ports]
            elif device.name.startswith("ArtNet"):
                cls.artnet_ports = [(device.alias, port.id) for port in device.input_ports]
            elif device.name.startswith("OPC Server"):
                plan += [(device.alias, port.id, OPC_UNIVERSE) for port in device.input_ports[:1]]
        names = [(device.name, [p.id for p in device.input_ports], [p.id for p in device.output_ports]) for device in devices]
        if len(plan) != E131_PORTS + 1 or len(getattr(cls, "artnet_ports", [])) != ARTNET_INPUT_PORTS:
            raise AssertionError(f"olad's devices and ports are not those expected: {names}")
        for alias, port, universe in plan:
            cls.patch(alias, port, universe)

    @classmethod
    def patch(cls, alias, port, universe, action=None):
        from ola.OlaClient import OlaClient
        action = OlaClient.PATCH if action is None else action
        status, = cls.call(lambda client, done: client.PatchPort(
            alias, port, False, action, universe, done))
        if not status.Succeeded():
            raise AssertionError(f"patching {alias}:{port} to {universe}: {status.message}")

    def listen_to_port_addresses(self, addresses):
        """Patches the Art-Net input ports to `addresses` (at most four), the rest unpatched;
        the OLA universes they are read from."""
        from ola.OlaClient import OlaClient
        for n, (alias, port) in enumerate(self.artnet_ports):
            if n < len(addresses):
                self.patch(alias, port, ARTNET_UNIVERSE_BASE + addresses[n])
            else:
                self.patch(alias, port, 0, OlaClient.UNPATCH)
        return [ARTNET_UNIVERSE_BASE + address for address in addresses]

    def fetch(self, universe):
        status, _, data = self.call(lambda client, done: client.FetchDmx(universe, done))
        return bytes(data) if status.Succeeded() else b""

    def wait_for_channels(self, universes, expected, per_universe=510, seconds=10):
        """Polls the universes until they hold `expected` or time is up; what they hold."""
        deadline = time.monotonic() + seconds
        while True:
            received = b"".join(self.fetch(u)[:per_universe] for u in universes)
            if received[:len(expected)] == expected or time.monotonic() > deadline:
                return received[:len(expected)]
            time.sleep(0.05)

    def test_e131_every_wiring_and_colour_option(self):
        self.send_every_case(f"e131://{RECEIVER}", 500,
                             lambda number, expected: self.wait_for_channels(range(1, 8), expected))

    def test_e131_multicast_from_a_first_universe(self):
        cells, path = self.pattern(600)
        result = send("--multicast", "--universe", 9, "--order", "BGR", f"e131://{RECEIVER}", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = expected_channels(cells, order="BGR")
        self.assertEqual(self.wait_for_channels(range(9, 16), expected), expected)

    def test_artnet_every_wiring_and_colour_option(self):
        # Every case is sent twice: the node's four ports take port addresses 0-3
        # (LEDs 0-679), then 4-6 (LEDs 680-1023).
        for addresses in ([0, 1, 2, 3], [4, 5, 6]):
            universes = self.listen_to_port_addresses(addresses)
            self.send_every_case(f"artnet://{RECEIVER}", 700,
                                 lambda number, expected: self.wait_for_channels(universes, expected),
                                 part=lambda channels: channels[510 * addresses[0]:510 * (addresses[-1] + 1)],
                                 port_addresses=addresses)

    def test_sync_leaves_a_receiver_that_knows_none_the_whole_frame(self):
        # olad 0.10 takes each universe as it comes and passes the sync packets by.
        cells, path = self.pattern(650)
        expected = expected_channels(cells)
        result = send("--sync", f"e131://{RECEIVER}", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.wait_for_channels(range(1, 8), expected), expected)
        universes = self.listen_to_port_addresses([0, 1, 2, 3])
        result = send("--sync", f"artnet://{RECEIVER}", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.wait_for_channels(universes, expected[:4 * 510]), expected[:4 * 510])

    def test_artnet_from_a_first_port_address(self):
        # From port address 2 the frame takes 2 to 8: two passes again.
        cells, path = self.pattern(800)
        expected = expected_channels(cells)
        for addresses in ([2, 3, 4, 5], [6, 7, 8]):
            universes = self.listen_to_port_addresses(addresses)
            with self.subTest(port_addresses=addresses):
                result = send("--universe", 2, f"artnet://{RECEIVER}:6454", path)
                self.assertEqual(result.returncode, 0, result.stderr)
                part = expected[510 * (addresses[0] - 2):510 * (addresses[-1] - 1)]
                self.assertEqual(self.wait_for_channels(universes, part), part)

    def test_opc_every_wiring_option(self):
        # A universe holds 512 channels: olad takes the first 170 LEDs of the
        # message (the whole message is checked by Opc, above).
        self.send_every_case("opc://127.0.0.1", 900,
                             lambda number, expected: self.wait_for_channels([OPC_UNIVERSE], expected),
                             part=lambda channels: channels[:510])


# ---------------------------------------------------------------------------
# The serial receiver sketch in simavr.

HERE = Path(__file__).resolve().parent
SKETCH = HERE.parents[1] / "examples" / "live-receiver" / "live-receiver.ino"
ARDUINO = Path("/usr/share/arduino/hardware/arduino/avr")


class Sketch(Workspace):
    @classmethod
    def setUpClass(cls):
        for tool in ("avr-gcc", "avr-g++", "cc"):
            if not shutil.which(tool):
                raise unittest.SkipTest(f"{tool} is missing (gcc-avr)")
        if not (ARDUINO / "cores" / "arduino" / "Arduino.h").exists():
            raise unittest.SkipTest("Debian's Arduino core is missing (arduino-core-avr)")
        if not Path("/usr/include/simavr/sim_avr.h").exists():
            raise unittest.SkipTest("libsimavr-dev is missing")
        cls.build = Path(tempfile.mkdtemp(prefix="speckwork-sketch-"))
        # Removed also when a build step fails, where tearDownClass would not run.
        cls.addClassCleanup(shutil.rmtree, cls.build, True)
        core = ARDUINO / "cores" / "arduino"
        flags = ["-mmcu=atmega2560", "-DF_CPU=16000000L", "-DARDUINO=10819",
                 "-DARDUINO_AVR_MEGA2560", "-DARDUINO_ARCH_AVR", "-Os", "-ffunction-sections",
                 "-fdata-sections", f"-I{core}", f"-I{ARDUINO / 'variants' / 'mega'}",
                 f"-I{HERE / 'avr'}"]
        cxx = ["-std=gnu++11", "-fno-exceptions", "-fno-threadsafe-statics"]
        objects = []

        def compile_one(compiler, source, extra=()):
            target = cls.build / (source.name + ".o")
            subprocess.run([compiler, *flags, *extra, "-c", str(source), "-o", str(target)],
                           check=True, capture_output=True, timeout=120)
            objects.append(str(target))
        # The core files the sketch uses: serial, timing, main and the C++ runtime.
        for name in ("wiring.c", "hooks.c", "main.cpp", "HardwareSerial.cpp", "HardwareSerial0.cpp",
                     "HardwareSerial1.cpp", "Print.cpp", "abi.cpp", "new.cpp"):
            source = core / name
            if source.exists():
                compile_one("avr-gcc" if name.endswith(".c") else "avr-g++", source,
                            () if name.endswith(".c") else cxx)
        sketch = cls.build / "live-receiver.cpp"
        sketch.write_text("#include <Arduino.h>\n" + SKETCH.read_text())
        core_objects = list(objects)
        cls.firmwares = {}
        # At 115200 baud as the sketch comes, and at 1,000,000: of the rates cheap
        # USB adapters reach, the board's 16 MHz clock makes 1,000,000 and
        # 2,000,000 exactly (921,600 it cannot: its nearest is 1,000,000), and at
        # 2,000,000 the sketch's loop takes the bytes slower than they come, so
        # its receive buffer overruns. The echo goes at 2,000,000, so it is out
        # before the next frame is whole.
        for baud, echo_baud in ((115200, 1000000), (1000000, 2000000)):
            objects[:] = core_objects
            compile_one("avr-g++", sketch, [*cxx, "-DSPECKWORK_ECHO", f"-DBAUD={baud}",
                                            f"-DECHO_BAUD={echo_baud}"])
            firmware = cls.build / f"live-receiver-{baud}.elf"
            subprocess.run(["avr-gcc", "-mmcu=atmega2560", "-Os", "-Wl,--gc-sections", *objects,
                            "-o", str(firmware)], check=True, capture_output=True, timeout=120)
            cls.firmwares[baud] = firmware
        cls.firmware = cls.firmwares[115200]
        cls.harness = cls.build / "uart_harness"
        subprocess.run(["cc", "-O2", str(HERE / "avr" / "uart_harness.c"), "-o", str(cls.harness),
                        "-lsimavr"], check=True, capture_output=True, timeout=120)


    def setUp(self):
        super().setUp()
        self.start_board(115200)

    def start_board(self, baud):
        self.board = subprocess.Popen([str(self.harness), str(self.firmwares[baud]), "120", str(baud)],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_board)
        # The harness names the board's serial device on its first line; one that
        # never does fails the test within half a minute.
        first = wait_for_line(self.board.stdout, b"\n", 30)
        line, _, rest = first.partition(b"\n")
        self.device = line.decode().strip()
        self.assertTrue(self.device.startswith("/dev/"), "the harness said %r" % first)
        os.set_blocking(self.board.stdout.fileno(), False)
        self.echoed = rest

    def stop_board(self):
        if self.board.poll() is None:
            self.board.kill()
        self.board.wait(timeout=30)
        if not self.board.stdout.closed:
            self.board.stdout.close()

    def echo(self, size, seconds=60):
        """The next `size` bytes the sketch echoed, or fewer when time is up."""
        deadline = time.monotonic() + seconds
        while len(self.echoed) < size and time.monotonic() < deadline:
            select.select([self.board.stdout], [], [], 1)
            self.echoed += self.board.stdout.read() or b""
        taken, self.echoed = self.echoed[:size], self.echoed[size:]
        return taken

    def test_tpm2_and_adalight_frames_arrive_whole_with_every_wiring(self):
        cases = [("tpm2", dict(order="GRB")), ("adalight", dict(serpentine=True, rotate=90)),
                 ("tpm2", dict(flip_x=True, brightness=60)), ("adalight", dict(order="BGR"))]
        for number, (protocol, case) in enumerate(cases):
            with self.subTest(protocol=protocol, case=case):
                cells, path = self.pattern(1000 + number)
                result = send(*options_of(case), f"{protocol}:{self.device}", path)
                self.assertEqual(result.returncode, 0, result.stderr)
                letter = b"T" if protocol == "tpm2" else b"A"
                self.assertEqual(self.echo(2 + 3072), b"F" + letter + expected_channels(cells, **case))

    def test_frames_arrive_whole_and_in_order_at_1000000_baud(self):
        # The board of setUp (115200 baud) gives way to one built for 1,000,000.
        self.stop_board()
        self.start_board(1000000)
        patterns = [self.pattern(1200 + n) for n in range(3)]
        for protocol in ("tpm2", "adalight"):
            with self.subTest(protocol=protocol):
                result = send("--baud", 1000000, "--order", "GRB", "--delay", 20, "--loop", 2,
                              f"{protocol}:{self.device}", *[path for _, path in patterns])
                self.assertEqual(result.returncode, 0, result.stderr)
                letter = b"T" if protocol == "tpm2" else b"A"
                for play in range(2):
                    for n, (cells, _) in enumerate(patterns):
                        echoed = self.echo(2 + 3072)
                        self.assertEqual(echoed, b"F" + letter + expected_channels(cells, order="GRB"),
                                         f"play {play + 1}, frame {n + 1}")

    def test_an_animation_arrives_frame_by_frame_in_order(self):
        # The frames follow each other with only the pause for the LEDs' write
        # between them; a second play sends them again.
        cases = [("tpm2", dict(order="GRB", serpentine=True)), ("adalight", dict(rotate=180, brightness=200))]
        for number, (protocol, case) in enumerate(cases):
            with self.subTest(protocol=protocol, case=case):
                patterns = [self.pattern(1100 + 10 * number + n) for n in range(3)]
                result = send(*options_of(case), "--delay", 20, "--loop", 2, f"{protocol}:{self.device}",
                              *[path for _, path in patterns])
                self.assertEqual(result.returncode, 0, result.stderr)
                letter = b"T" if protocol == "tpm2" else b"A"
                for play in range(2):
                    for n, (cells, _) in enumerate(patterns):
                        echoed = self.echo(2 + 3072)
                        self.assertEqual(len(echoed), 2 + 3072, f"play {play + 1}, frame {n + 1}")
                        self.assertEqual(echoed, b"F" + letter + expected_channels(cells, **case),
                                         f"play {play + 1}, frame {n + 1}")
                self.assertEqual(self.echo(1, seconds=1), b"")  # and nothing more


# ---------------------------------------------------------------------------
# E1.31 as ANSI E1.31-2016 describes it: the data packet (root vector 4, framing
# vector 2, the CID at bytes 22-37, the options at 112, the universe at 113), the
# universe discovery packet (root vector 8 at 18, framing vector 2 at 40, the
# discovery layer's vector 1 at 114, page and last page at 118-119, the sorted
# universes from 120) sent to universe 64214 (multicast group 239.255.250.214),
# and the end of a stream: the last data three times with option 0x40.

def dumped_packets(stdout):
    """The packets of a --dry-run dump: (title, bytes) for each."""
    packets = []
    for line in stdout.decode().splitlines():
        if line.startswith("frame"):
            packets.append((line, bytearray()))
        else:
            packets[-1][1].extend(bytes.fromhex(line[6:]))
    return packets


def cid_of(packet):
    return bytes(packet[22:38])


def cid_text(cid):
    h = cid.hex()
    return f"{h[:8]}-{h[8:12]}-{h[12:16]}-{h[16:20]}-{h[20:]}"


def discovery_universes(packet):
    if packet[18:22] != b"\0\0\0\x08" or packet[40:44] != b"\0\0\0\x02" \
            or packet[114:118] != b"\0\0\0\x01":
        return None
    return [struct.unpack(">H", packet[i:i + 2])[0] for i in range(120, len(packet), 2)]


class E131(Workspace):
    def send_with(self, env_changes, *args):
        env = dict(os.environ)
        env.pop("XDG_CONFIG_HOME", None)
        env.update(env_changes)
        return subprocess.run([PROGRAM, "send", *map(str, args)], capture_output=True,
                              timeout=60, env=env)

    def cid_sent(self, env_changes, *options):
        _, path = self.pattern(700)
        result = self.send_with(env_changes, "--dry-run", *options, "e131://h", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        packets = dumped_packets(result.stdout)
        cids = {cid_of(packet) for _, packet in packets}
        self.assertEqual(len(cids), 1)
        return cids.pop()

    def test_each_installation_keeps_a_random_cid_of_its_own(self):
        first, second = self.folder / "first", self.folder / "second"
        cid = self.cid_sent({"XDG_CONFIG_HOME": str(first)})
        self.assertEqual(cid[6] >> 4, 4)  # version 4
        self.assertEqual(cid[8] >> 6, 2)  # RFC 4122 variant
        kept = first / "speckwork" / "e131-cid"
        self.assertEqual(kept.read_text(), cid_text(cid) + "\n")
        self.assertEqual(self.cid_sent({"XDG_CONFIG_HOME": str(first)}), cid)
        self.assertEqual(list((first / "speckwork").iterdir()), [kept])  # no temporary left
        other = self.cid_sent({"XDG_CONFIG_HOME": str(second)})
        self.assertNotEqual(other, cid)
        # Without XDG_CONFIG_HOME: ~/.config.
        home = self.folder / "home"
        home.mkdir()
        at_home = self.cid_sent({"HOME": str(home)})
        self.assertEqual((home / ".config" / "speckwork" / "e131-cid").read_text(),
                         cid_text(at_home) + "\n")
        self.assertEqual(self.cid_sent({"HOME": str(home)}), at_home)
        # A folder that cannot be written: a fresh CID each run, and nothing said.
        blocked = self.folder / "a-file"
        blocked.write_text("")
        once = self.cid_sent({"XDG_CONFIG_HOME": str(blocked / "config")})
        self.assertNotEqual(self.cid_sent({"XDG_CONFIG_HOME": str(blocked / "config")}), once)
        # A kept file that holds no CID is replaced.
        kept.write_text("not a uuid\n")
        replaced = self.cid_sent({"XDG_CONFIG_HOME": str(first)})
        self.assertEqual(kept.read_text(), cid_text(replaced) + "\n")

    def test_cid_option_sends_the_given_cid_and_refuses_bad_ones(self):
        config = {"XDG_CONFIG_HOME": str(self.folder / "config")}
        given = "0F1E2D3C-4B5A-4978-8796-A5B4C3D2E1F0"
        self.assertEqual(self.cid_sent(config, "--cid", given), bytes.fromhex(given.replace("-", "")))
        _, path = self.pattern(701)
        cases = [
            (["--cid", "0f1e2d3c4b5a49788796a5b4c3d2e1f0", "e131://h"],
             "invalid --cid '0f1e2d3c4b5a49788796a5b4c3d2e1f0': a UUID of 32 hexadecimal digits as 8-4-4-4-12"),
            (["--cid", "0f1e2d3c-4b5a-4978-8796-a5b4c3d2e1fx", "e131://h"],
             "invalid --cid '0f1e2d3c-4b5a-4978-8796-a5b4c3d2e1fx': a UUID of 32 hexadecimal"),
            (["--cid", "00000000-0000-0000-0000-000000000000", "e131://h"],
             "the nil UUID names no source"),
            (["--cid", given, "ddp://h"], "--cid applies to e131 only"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.send_with(config, "--dry-run", *args, path)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message.encode(), result.stderr)

    def test_discovery_and_the_end_of_the_stream_on_the_wire(self):
        tshark = shutil.which("tshark")
        if not tshark:
            self.skipTest("tshark is not installed (Debian: tshark)")
        listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        listener.bind((RECEIVER, 5568))  # so the datagrams are not refused
        self.addCleanup(listener.close)
        capture = subprocess.Popen(
            [tshark, "-i", "any", "-l", "-n", "-f", "udp port 5568", "--enable-heuristic", "acn",
             "-o", "acn.dmx_enable:TRUE", "-T", "fields", "-E", "separator=/t",
             "-e", "ip.dst", "-e", "acn.protocol_id", "-e", "udp.payload"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 30
            said = b""
            while b"Capturing on" not in said and time.monotonic() < deadline:
                ready, _, _ = select.select([capture.stderr], [], [], 1)
                if ready:
                    said += os.read(capture.stderr.fileno(), 4096)
            self.assertIn(b"Capturing on", said)
            # tshark says it captures a moment before every packet reaches it: a probe
            # is sent until it shows, so that the streams below are seen from their
            # first packet, the universe discovery among them.
            probe = b"speckwork capture probe"
            prober = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            self.addCleanup(prober.close)
            printed = b""
            deadline = time.monotonic() + 30
            while probe.hex().encode() not in printed.replace(b":", b"") and \
                    time.monotonic() < deadline:
                prober.sendto(probe, (RECEIVER, 5568))
                ready, _, _ = select.select([capture.stdout], [], [], 0.2)
                if ready:
                    printed += os.read(capture.stdout.fileno(), 1 << 16)
            self.assertIn(probe.hex().encode(), printed.replace(b":", b""), "tshark saw no probe")
            config = {"XDG_CONFIG_HOME": str(self.folder / "config")}
            cells, path = self.pattern(702)
            unicast = self.send_with(config, f"e131://{RECEIVER}", path)
            self.assertEqual(unicast.returncode, 0, unicast.stderr)
            multicast = self.send_with(config, "--multicast", "--universe", 9, f"e131://{RECEIVER}", path)
            self.assertEqual(multicast.returncode, 0, multicast.stderr)
            cid = bytes.fromhex((self.folder / "config" / "speckwork" / "e131-cid").read_text()
                                .strip().replace("-", ""))
            # Read until both ends of both streams have been seen, or time is up:
            # tshark prints behind the wire on a busy machine, so the bound is wide.
            seen = []
            buffered = printed.rpartition(b"\n")[2]  # a line the probe's read began
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                ready, _, _ = select.select([capture.stdout], [], [], 1)
                if ready:
                    chunk = os.read(capture.stdout.fileno(), 1 << 16)
                    if not chunk:
                        break
                    buffered += chunk
                    *lines, buffered = buffered.split(b"\n")
                    for line in lines:
                        destination, protocol, payload = line.decode().split("\t")
                        seen.append((destination, protocol, bytes.fromhex(payload.replace(":", ""))))
                ends = {(d, p[113:115]) for d, _, p in seen
                        if len(p) > 126 and p[21] == 0x04 and p[112] & 0x40}
                if len(ends) >= 14:
                    break
        finally:
            capture.terminate()
            capture.wait(timeout=10)
            capture.stdout.close()
            capture.stderr.close()
        expected = expected_channels(cells)
        for destination_of, first_universe in ((lambda u: RECEIVER, 1),
                                               (lambda u: f"239.255.{u >> 8}.{u & 255}", 9)):
            with self.subTest(first_universe=first_universe):
                universes = list(range(first_universe, first_universe + 7))
                announcements = [p for d, _, p in seen if d == destination_of(64214)
                                 and discovery_universes(p) is not None]
                self.assertTrue(announcements, "no universe discovery packet")
                for packet in announcements:
                    self.assertEqual(discovery_universes(packet), universes)
                    self.assertEqual(cid_of(packet), cid)
                    self.assertEqual(packet[118:120], b"\0\0")  # page 0 of 0
                    self.assertEqual(packet[44:53], b"Speckwork")
                for n, universe in enumerate(universes):
                    data = [(protocol, p) for d, protocol, p in seen
                            if d == destination_of(universe) and len(p) > 126 and p[21] == 0x04
                            and struct.unpack(">H", p[113:115])[0] == universe]
                    self.assertTrue(data, universe)
                    for protocol, packet in data:
                        self.assertEqual(protocol, "4")  # tshark's reading: E1.31 data
                        self.assertEqual(cid_of(packet), cid)
                        # The frame, also in the terminated packets.
                        self.assertEqual(bytes(packet[126:]), expected[510 * n:510 * (n + 1)])
                    options = {packet[112] for _, packet in data}
                    self.assertEqual(options, {0x00, 0x40}, universe)


# ---------------------------------------------------------------------------
# Synchronization, as a receiver that honours it sees it. E1.31-2016: a data
# packet whose framing layer names a synchronization address (offset 109, 16
# bits) is held until a synchronization packet for that address comes: root
# vector 8 (VECTOR_ROOT_E131_EXTENDED), framing vector 1
# (VECTOR_E131_EXTENDED_SYNCHRONIZATION), a sequence number of its own at 44,
# the address at 45 and two reserved bytes, 49 bytes in all. Art-Net 4: ArtDmx
# (OpCode 0x5000, low byte first) are held until an ArtSync (OpCode 0x5200, the
# protocol version 14, Aux1 and Aux2 0; 14 bytes). Either way a receiver shows
# every universe it holds at once when the sync comes.

class SyncingReceiver:
    def __init__(self, port):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        self.socket.bind(("127.0.0.1", port))
        self.held = {}        # universe: data, until the next sync
        self.shown = []       # what each sync showed: {universe: data}
        self.sequences = []   # of the sync packets
        self.unsynced = 0     # data packets that asked for no synchronization
        self.faults = []      # what broke the layout

    def close(self):
        self.socket.close()

    def take_all(self, seconds=20, enough=lambda receiver: False):
        """Takes packets until none comes for a second (or `enough` holds); bounded."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not enough(self):
            ready, _, _ = select.select([self.socket], [], [], 1)
            if not ready:
                break
            self.take(self.socket.recv(2048))

    def show(self):
        self.shown.append(self.held)
        self.held = {}


class SyncingE131Receiver(SyncingReceiver):
    def take(self, p):
        if len(p) < 38 or p[0:2] != b"\0\x10" or p[4:16] != b"ASC-E1.17\0\0\0":
            self.faults.append(("no E1.31 root layer", bytes(p[:22])))
            return
        if struct.unpack(">H", p[16:18])[0] != 0x7000 | (len(p) - 16):
            self.faults.append(("root length", len(p)))
            return
        vector = struct.unpack(">I", p[18:22])[0]
        framing = struct.unpack(">I", p[40:44])[0]
        if struct.unpack(">H", p[38:40])[0] != 0x7000 | (len(p) - 38):
            self.faults.append(("framing length", len(p)))
        elif vector == 4 and framing == 2:
            address = struct.unpack(">H", p[109:111])[0]
            universe = struct.unpack(">H", p[113:115])[0]
            if address == 0:
                self.unsynced += 1
            else:
                self.address = address
                self.held[universe] = bytes(p[126:])
        elif vector == 8 and framing == 1:
            if len(p) != 49 or p[47:49] != b"\0\0":
                self.faults.append(("synchronization packet", bytes(p)))
            self.sequences.append(p[44])
            self.sync_address = struct.unpack(">H", p[45:47])[0]
            self.show()
        elif not (vector == 8 and framing == 2):  # universe discovery: not shown
            self.faults.append(("vectors", vector, framing))


class SyncingArtNetReceiver(SyncingReceiver):
    def take(self, p):
        if len(p) < 12 or p[:8] != b"Art-Net\0" or p[10:12] != b"\0\x0e":
            self.faults.append(("no Art-Net header", bytes(p[:12])))
            return
        opcode = p[8] | p[9] << 8
        if opcode == 0x5000:
            length = struct.unpack(">H", p[16:18])[0]
            self.held[p[14] | p[15] << 8] = bytes(p[18:18 + length])
        elif opcode == 0x5200:
            if len(p) != 14 or p[12:14] != b"\0\0":
                self.faults.append(("ArtSync", bytes(p)))
            self.show()
        else:
            self.faults.append(("OpCode", hex(opcode)))


class Sync(Workspace):
    def animation(self, seeds):
        """Patterns of their own, one a seed: their paths, and the frames the rules name."""
        frames, paths = [], []
        for seed in seeds:
            cells, path = self.pattern(seed)
            paths.append(path)
            frames.append(expected_channels(cells))
        return paths, frames

    def shown_frames(self, receiver, first):
        """Each sync's universes as one frame; each must hold the 7 from `first`."""
        frames = []
        for held in receiver.shown:
            self.assertEqual(sorted(held), list(range(first, first + 7)))
            frames.append(b"".join(held[u] for u in sorted(held)))
        return frames

    def test_e131_each_frame_is_shown_whole_at_its_sync(self):
        paths, frames = self.animation([900, 901, 902])
        receiver = SyncingE131Receiver(5610)
        self.addCleanup(receiver.close)
        result = send("--sync", "--universe", 4, "--delay", 20, "--loop", 2,
                      "e131://127.0.0.1:5610", *paths)
        self.assertEqual(result.returncode, 0, result.stderr)
        receiver.take_all(enough=lambda r: len(r.shown) >= 9)
        self.assertEqual(receiver.faults, [])
        self.assertEqual(receiver.unsynced, 0)
        self.assertEqual((receiver.address, receiver.sync_address), (4, 4))
        # Two plays, then the end of the stream: the last frame three times, terminated.
        self.assertEqual(self.shown_frames(receiver, 4), frames * 2 + [frames[-1]] * 3)
        self.assertEqual(receiver.sequences, list(range(9)))
        self.assertEqual(receiver.held, {})  # nothing left waiting for a sync

    def test_e131_without_sync_no_packet_asks_for_it(self):
        paths, _ = self.animation([903, 904])
        receiver = SyncingE131Receiver(5611)
        self.addCleanup(receiver.close)
        result = send("--delay", 20, "--loop", 1, "e131://127.0.0.1:5611", *paths)
        self.assertEqual(result.returncode, 0, result.stderr)
        receiver.take_all(enough=lambda r: r.unsynced >= 35)
        self.assertEqual(receiver.faults, [])
        self.assertEqual(receiver.unsynced, 2 * 7 + 3 * 7)
        self.assertEqual((receiver.shown, receiver.held), ([], {}))

    def test_artnet_each_frame_is_shown_whole_at_its_artsync(self):
        paths, frames = self.animation([905, 906, 907])
        for synced in (True, False):
            with self.subTest(sync=synced):
                receiver = SyncingArtNetReceiver(6460)
                self.addCleanup(receiver.close)
                result = send(*(["--sync"] if synced else []), "--delay", 20, "--loop", 2,
                              "artnet://127.0.0.1:6460", *paths)
                self.assertEqual(result.returncode, 0, result.stderr)
                receiver.take_all(enough=lambda r: len(r.shown) >= 6)
                self.assertEqual(receiver.faults, [])
                if synced:
                    self.assertEqual(self.shown_frames(receiver, 0), frames * 2)
                    self.assertEqual(receiver.held, {})
                else:
                    self.assertEqual(receiver.shown, [])
                    self.assertEqual(sorted(receiver.held), list(range(7)))
                receiver.close()

    def test_sync_where_the_protocol_has_none_is_a_usage_error(self):
        _, path = self.pattern(908)
        for target in ("ddp://h", "opc://h", "tpm2:/dev/ttyACM0", "adalight:/dev/ttyUSB0"):
            with self.subTest(target=target):
                result = send("--sync", target, path)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(b"sync applies to e131 and artnet only", result.stderr)


# ---------------------------------------------------------------------------
# What goes wrong says so, with exit status 5.

class Failures(Workspace):
    def test_unreachable_targets(self):
        _, path = self.pattern(1)
        second = self.folder / "second.dat"
        second.write_bytes(path.read_bytes())
        cases = [
            (["ddp://nohost.invalid", path], "ddp://nohost.invalid:4048: unknown host nohost.invalid"),
            (["opc://127.0.0.1:7999", path], "opc://127.0.0.1:7999: Connection refused"),
            # A datagram is refused when the answer to the first has come back.
            (["--delay", 50, "--loop", 1, "ddp://127.0.0.1:4999", path, second],
             "ddp://127.0.0.1:4999: Connection refused"),
            (["tpm2:/dev/speckwork-missing", path], "tpm2:/dev/speckwork-missing: No such file"),
            (["adalight:" + str(path), path], f"adalight:{path}: not a serial device"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = send(*args)
                self.assertEqual(result.returncode, 5, result.stderr)
                self.assertTrue(result.stderr.decode().startswith("speckwork-cli: " + message),
                                result.stderr)

    def test_a_serial_device_another_program_holds_is_busy(self):
        _, path = self.pattern(2)
        leader, follower = pty.openpty()
        self.addCleanup(os.close, leader)
        self.addCleanup(os.close, follower)
        device = os.ttyname(follower)
        fcntl.flock(follower, fcntl.LOCK_EX)
        result = send("tpm2:" + device, path)
        self.assertEqual(result.returncode, 5, result.stderr)
        self.assertIn(f"tpm2:{device}: in use by another program", result.stderr.decode())

    def test_usage_errors(self):
        _, path = self.pattern(3)
        cases = [
            ["ddp://h"],
            ["ftp://h", path],
            ["ddp://h:70000", path],
            ["--universe", 0, "e131://h", path],
            ["--universe", 32762, "artnet://h", path],
            ["--universe", 2147483647, "e131://h", path],
            ["--universe", 2147483647, "artnet://h", path],
            ["--universe", -1, "artnet://h", path],
            ["tpm2://dev/ttyACM0", path],
            ["--universe", 1, "ddp://h", path],
            ["--multicast", "artnet://h", path],
            ["--baud", 115200, "ddp://h", path],
            ["--baud", 1234, "tpm2:/dev/ttyACM0", path],
            ["--order", "RGBW", "ddp://h", path],
            ["--brightness", 256, "ddp://h", path],
            ["--rotate", 45, "ddp://h", path],
            ["--budget-ma", 0, "ddp://h", path],
            ["ddp://-x", path],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = send(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(b"Try 'speckwork-cli send --help'", result.stderr)


# ---------------------------------------------------------------------------
# E1.31 as its standard lays a data packet out (root vector 4, framing vector 2;
# a universe discovery packet has others): the framing layer's options byte
# at offset 112 (0x40: stream terminated), the universe at 113 (16 bits, most
# significant byte first), the DMX start code at 125 and the channels after it.

class E131Receiver:
    def __init__(self, port):
        self.port = port
        self.socket = None
        self.packets = []  # (universe, terminated)
        self.open()

    def open(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.bind(("127.0.0.1", self.port))

    def close(self):
        if self.socket is not None:
            self.socket.close()
            self.socket = None

    def wait_for(self, wanted, seconds=10):
        """Takes packets until wanted(packets) holds or time is up."""
        deadline = time.monotonic() + seconds
        while not wanted(self.packets) and time.monotonic() < deadline:
            ready, _, _ = select.select([self.socket], [], [], max(0, deadline - time.monotonic()))
            if ready:
                packet = self.socket.recv(2048)
                # Only data packets: root vector 4 at offset 18, framing vector 2
                # at 40; universe discovery (root vector 8) is left out.
                if (len(packet) > 125 and packet[4:16] == b"ASC-E1.17\0\0\0"
                        and packet[18:22] == b"\0\0\0\x04" and packet[40:44] == b"\0\0\0\x02"):
                    universe = struct.unpack(">H", packet[113:115])[0]
                    self.packets.append((universe, bool(packet[112] & 0x40)))
        return wanted(self.packets)

    def terminated_universes(self):
        return {universe for universe, terminated in self.packets if terminated}


def frames_of(packets):
    """Data packets of universe 1, one a frame."""
    return sum(1 for universe, terminated in packets if universe == 1 and not terminated)


def wait_for_line(stream, text, seconds):
    """Reads `stream` (a pipe) until a line holds `text`; the lines read."""
    deadline = time.monotonic() + seconds
    seen = b""
    while text not in seen and time.monotonic() < deadline:
        ready, _, _ = select.select([stream], [], [], max(0, deadline - time.monotonic()))
        if ready:
            chunk = os.read(stream.fileno(), 4096)
            if not chunk:
                break
            seen += chunk
    return seen


class Endings(Workspace):
    def running(self, *args):
        process = subprocess.Popen([PROGRAM, "send", *map(str, args)], stderr=subprocess.PIPE)

        def stop():
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()
        self.addCleanup(stop)
        return process

    def test_interrupted_while_a_serial_device_takes_nothing_it_ends_at_once(self):
        _, path = self.pattern(10)
        # The test holds the master side and never reads it.
        leader, follower = pty.openpty()
        self.addCleanup(os.close, leader)
        device = os.ttyname(follower)
        os.close(follower)
        for signal_number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signal_number.name):
                process = self.running("--repeat", "--baud", 2000000, "adalight:" + device, path)
                # The buffer fills within frames; then every write waits on the device.
                said = wait_for_line(process.stderr, b"the device takes no data", 30)
                self.assertIn(b"the device takes no data", said)
                stopped = time.monotonic()
                process.send_signal(signal_number)
                self.assertEqual(process.wait(timeout=10), 0)
                self.assertLess(time.monotonic() - stopped, 2.5)

    def test_a_name_whose_addresses_never_answer_fails_within_one_deadline(self):
        _, path = self.pattern(11)
        # Ten addresses of the namespace's own network, routed (a route more specific
        # than the veth pair's) through a gateway whose hardware address no
        # interface has: the far end drops every packet unanswered.
        gateway = "198.18.0.77"
        for command in (["ip", "neigh", "replace", gateway, "lladdr", "02:00:00:00:00:77",
                         "dev", "sw1", "nud", "permanent"],
                        ["ip", "route", "replace", "198.18.0.128/28", "via", gateway, "dev", "sw1"]):
            subprocess.run(command, check=True, timeout=10)
        self.addCleanup(subprocess.run, ["ip", "route", "del", "198.18.0.128/28"], timeout=10)
        hosts = self.folder / "hosts"
        hosts.write_text("127.0.0.1 localhost\n" +
                         "".join(f"198.18.0.{128 + n} silent.test\n" for n in range(1, 11)))
        # The name is known only inside a mount namespace of this command's own.
        script = 'mount --bind "$1" /etc/hosts && shift && exec "$@"'
        started = time.monotonic()
        result = subprocess.run(["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                                 script, "sh", str(hosts), PROGRAM, "send", "opc://silent.test", path],
                                capture_output=True, timeout=60)
        elapsed = time.monotonic() - started
        self.assertEqual(result.returncode, 5, result.stderr)
        self.assertIn(b"opc://silent.test:7890: no answer in time", result.stderr)
        self.assertLess(elapsed, 6)  # one deadline of 3 s, not one an address

    def test_every_signal_that_ends_a_repeat_ends_the_e131_stream(self):
        _, path = self.pattern(12)
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
            with self.subTest(signal=signal_number.name):
                receiver = E131Receiver(5600)
                self.addCleanup(receiver.close)
                process = self.running("--repeat", "e131://127.0.0.1:5600", path)
                self.assertTrue(receiver.wait_for(lambda p: frames_of(p) >= 1))
                process.send_signal(signal_number)
                self.assertEqual(process.wait(timeout=10), 0, process.stderr.read())
                self.assertTrue(receiver.wait_for(
                    lambda p: len({u for u, t in p if t}) == 7, seconds=5), receiver.packets)
                self.assertEqual(receiver.terminated_universes(), set(range(1, 8)))
                receiver.close()

    def test_a_repeat_rides_out_a_receiver_that_goes_away_and_comes_back(self):
        _, path = self.pattern(13)
        receiver = E131Receiver(5601)
        self.addCleanup(receiver.close)
        process = self.running("--repeat", "e131://127.0.0.1:5601", path)
        self.assertTrue(receiver.wait_for(lambda p: frames_of(p) >= 1))
        # Gone: the next frames are answered with "port unreachable".
        receiver.close()
        said = wait_for_line(process.stderr, b"Connection refused", 15)
        self.assertIn(b"speckwork-cli: e131://127.0.0.1:5601: Connection refused", said)
        self.assertIsNone(process.poll())
        receiver.packets.clear()
        receiver.open()
        self.assertTrue(receiver.wait_for(lambda p: frames_of(p) >= 2, seconds=10), receiver.packets)
        self.assertIsNone(process.poll())
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(timeout=10), 0)
        self.assertTrue(receiver.wait_for(lambda p: len({u for u, t in p if t}) == 7, seconds=5))


# ---------------------------------------------------------------------------
# A name server of the test's own, on 127.0.0.2 in the namespace: it answers a
# query for NAME (A: `address`, 127.0.0.1 at first; any other type: no record)
# while `answering` is set, and lets every query go unanswered once it is not, as a name server that
# stopped answering. Each query is counted, answered or not. A program sees it
# through a resolv.conf bind-mounted over /etc/resolv.conf in a private mount
# namespace of the program's own (LookupNamespace), so the machine's is never
# touched.

class NameServer:
    ADDRESS = "127.0.0.2"

    def __init__(self, name):
        self.name = name
        self.address = "127.0.0.1"
        self.answering = True
        self.queries = 0
        self.lock = threading.Lock()
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind((self.ADDRESS, 53))
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def close(self):
        self.stopping.set()
        self.thread.join(timeout=5)
        self.socket.close()

    def count(self):
        with self.lock:
            return self.queries

    def wait_for_queries(self, more_than, seconds):
        """Whether more than `more_than` queries have come within `seconds`."""
        deadline = time.monotonic() + seconds
        while self.count() <= more_than and time.monotonic() < deadline:
            time.sleep(0.02)
        return self.count() > more_than

    def serve(self):
        while not self.stopping.is_set():
            ready, _, _ = select.select([self.socket], [], [], 0.1)
            if not ready:
                continue
            query, sender = self.socket.recvfrom(512)
            with self.lock:
                self.queries += 1
                answering, address = self.answering, self.address
            if answering and len(query) > 12:
                self.socket.sendto(self.answer(query, address), sender)

    def answer(self, query, address):
        # The question: its labels up to the empty one, then its type and class.
        at, labels = 12, []
        while at < len(query) and query[at] != 0:
            labels.append(query[at + 1:at + 1 + query[at]].decode("ascii", "replace"))
            at += 1 + query[at]
        question = query[12:at + 5]
        qtype = struct.unpack(">H", query[at + 1:at + 3])[0]
        known = ".".join(labels).lower() == self.name
        records = b""
        if known and qtype == 1:  # A, class IN, a minute, 4 bytes
            records = struct.pack(">HHHIH", 0xC00C, 1, 1, 60, 4) + socket.inet_aton(address)
        flags = 0x8180 | (0 if known else 3)  # a response, recursion; NXDOMAIN for others
        header = query[:2] + struct.pack(">HHHHH", flags, 1, 1 if records else 0, 0, 0)
        return header + question + records


class Lookups(Workspace):
    NAME = "lamp.test"

    def setUp(self):
        super().setUp()
        self.server = NameServer(self.NAME)
        self.addCleanup(self.server.close)
        # One server, 5 s a try and two tries: the resolver alone waits 10 s
        # for a name server that stopped answering.
        self.resolv = self.folder / "resolv.conf"
        self.resolv.write_text(f"nameserver {NameServer.ADDRESS}\noptions timeout:5 attempts:2\n")

    def command(self, *args):
        """speckwork-cli send ARGS with the test's name server, in a mount namespace
        of its own; the process is the program itself (exec)."""
        script = 'mount --bind "$1" /etc/resolv.conf && shift && exec "$@"'
        return ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c", script, "sh",
                str(self.resolv), PROGRAM, "send", *map(str, args)]

    def running(self, *args):
        process = subprocess.Popen(self.command(*args), stderr=subprocess.PIPE)

        def stop():
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()
        self.addCleanup(stop)
        return process

    def test_a_lookup_the_name_server_never_answers_ends_by_the_connect_deadline(self):
        _, path = self.pattern(14)
        self.server.answering = False
        for target in (f"opc://{self.NAME}:7903", f"ddp://{self.NAME}:4049"):
            with self.subTest(target=target):
                queries = self.server.count()
                started = time.monotonic()
                result = subprocess.run(self.command(target, path), capture_output=True,
                                        timeout=60)
                elapsed = time.monotonic() - started
                self.assertEqual(result.returncode, 5, result.stderr)
                self.assertIn(f"{target}: cannot resolve {self.NAME}: no answer in time".encode(),
                              result.stderr)
                self.assertGreater(self.server.count(), queries)  # it did ask
                self.assertLess(elapsed, 6)  # the 3 s deadline, not the resolver's 10 s
        # SIGTERM while the first lookup waits: nothing went out, nothing is due.
        queries = self.server.count()
        process = self.running("--repeat", f"e131://{self.NAME}:5603", path)
        self.assertTrue(self.server.wait_for_queries(queries, 20), "the name was not looked up")
        stopped = time.monotonic()
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=10), 0)
        self.assertLess(time.monotonic() - stopped, 1)

    def test_a_repeat_keeps_the_address_it_found_through_a_port_unreachable(self):
        _, path = self.pattern(15)
        receiver = E131Receiver(5602)
        self.addCleanup(receiver.close)
        process = self.running("--repeat", f"e131://{self.NAME}:5602", path)
        self.assertTrue(receiver.wait_for(lambda p: frames_of(p) >= 1))
        # From now on the name server answers nothing; the run needs it no more.
        with self.server.lock:
            self.server.answering = False
            asked = self.server.queries
        receiver.close()
        said = wait_for_line(process.stderr, b"Connection refused", 15)
        self.assertIn(f"e131://{self.NAME}:5602: Connection refused".encode(), said)
        receiver.packets.clear()
        receiver.open()
        self.assertTrue(receiver.wait_for(lambda p: frames_of(p) >= 2, seconds=10), receiver.packets)
        self.assertEqual(self.server.count(), asked, "the name was looked up again")
        stopped = time.monotonic()
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=10), 0)
        self.assertLess(time.monotonic() - stopped, 1)
        self.assertTrue(receiver.wait_for(lambda p: len({u for u, t in p if t}) == 7, seconds=5))
        self.assertEqual(self.server.count(), asked)

    def test_a_repeat_whose_address_loses_its_route_looks_again_and_follows_the_move(self):
        _, path = self.pattern(17)
        receiver = E131Receiver(5604)
        self.addCleanup(receiver.close)
        # At first the name is an address of the veth pair's network where no host
        # is: the packets go nowhere, and nothing says so.
        self.server.address = "198.18.0.50"
        process = self.running("--repeat", f"e131://{self.NAME}:5604", path)
        self.assertTrue(self.server.wait_for_queries(0, 20), "the name was not looked up")
        # The name moves to the receiver's address; then the old one loses its
        # route, and every send to it fails with "No route to host".
        with self.server.lock:
            self.server.address = "127.0.0.1"
            asked = self.server.queries
        subprocess.run(["ip", "route", "add", "unreachable", "198.18.0.50/32"], check=True,
                       timeout=10)
        self.addCleanup(subprocess.run, ["ip", "route", "del", "unreachable", "198.18.0.50/32"],
                        timeout=10)
        said = wait_for_line(process.stderr, b"No route to host", 20)
        self.assertIn(f"e131://{self.NAME}:5604: No route to host".encode(), said)
        # That failure puts the address in doubt: the name is looked up again and
        # the run sends to where it is now.
        self.assertTrue(receiver.wait_for(lambda p: frames_of(p) >= 2, seconds=15), receiver.packets)
        self.assertGreater(self.server.count(), asked)
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=10), 0)
        self.assertTrue(receiver.wait_for(lambda p: len({u for u, t in p if t}) == 7, seconds=5))

    def test_sigterm_while_a_repeat_looks_its_target_up_again_ends_it_at_once(self):
        _, path = self.pattern(16)
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 7904))
        listener.listen(1)
        listener.settimeout(20)
        process = self.running("--repeat", f"opc://{self.NAME}:7904", path)
        connection, _ = listener.accept()
        connection.settimeout(20)
        self.assertTrue(connection.recv(4))  # a frame is on its way
        with self.server.lock:
            self.server.answering = False
            asked = self.server.queries
        # The receiver goes: its kept address refuses the connection, so the name
        # is looked up again, and the name server answers nothing.
        listener.close()
        connection.close()
        self.assertTrue(self.server.wait_for_queries(asked, 20), "the name was not looked up again")
        stopped = time.monotonic()
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(timeout=10), 0)
        self.assertLess(time.monotonic() - stopped, 1)


def stop_on_sigterm():
    """A run stopped with SIGTERM (CTest's timeout) unwinds as an exit does, so every
    cleanup and temporary folder is still taken away."""
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))


def run_tests():
    """Runs the groups named on the command line; the exit status is 1 when a test
    failed, SKIP when none failed but one was skipped (so CTest counts the group as
    not run rather than passed), else 0."""
    program = unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=1, exit=False)
    result = program.result
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        for test, reason in result.skipped:
            print(f"skipped: {test}: {reason}")
        return SKIP
    return 0


if __name__ == "__main__":
    enter_namespace()
    stop_on_sigterm()
    set_up_network()
    # The program keeps its CID in the configuration folder: never the real one.
    with tempfile.TemporaryDirectory(prefix="speckwork-live-config-") as config_home:
        os.environ["XDG_CONFIG_HOME"] = config_home
        status = run_tests()
    sys.exit(status)
