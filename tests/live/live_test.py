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
  Sketch    tpm2 and Adalight received by examples/live-receiver, built with
            gcc-avr against Debian's Arduino core for an ATmega2560 (a FastLED
            stand-in, the LED output compiled out: the sketch echoes each frame on
            its second UART) and run in simavr, its first UART on a pseudo-terminal
            (avr/uart_harness.c)
  Failures  unknown hosts, refused connections, missing and busy serial devices

Each received frame is compared with the frame decoded from the pattern by the
documented rules (turn, mirror, serpentine chain, colour order, brightness),
worked out here on their own.

  SPECKWORK_CLI  the program
Run one group with: live_test.py Ddp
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
import time
import unittest
from pathlib import Path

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
    result = subprocess.run(["unshare", "--net", "--", sys.executable, *sys.argv], env=env)
    sys.exit(result.returncode)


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
                      order="RGB", brightness=255):
    dots = turned(cells, rotate, flip_x, flip_y)
    out = bytearray()
    for y in range(32):
        columns = range(31, -1, -1) if serpentine and y % 2 else range(32)
        for x in columns:
            rgb = dict(zip("RGB", PALETTE[dots[y * 32 + x]]))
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
        self.sequences = []   # the sequence number of each pushed packet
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
        if flags & 0x01:
            self.frames.append(bytes(self.buffer))
            self.sequences.append(sequence)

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
        for number, case in enumerate(CASES):
            with self.subTest(case=case):
                cells, path = self.pattern(100 + number)
                result = send(*options_of(case), "ddp://127.0.0.1", path)
                self.assertEqual(result.returncode, 0, result.stderr)
                frames = self.receiver.wait_for(number + 1)
                self.assertEqual(len(frames), number + 1)
                self.assertEqual(frames[-1], expected_channels(cells, **case))
        self.assertEqual(self.receiver.problems, [])

    def test_an_animation_plays_every_frame_in_order_for_each_play(self):
        patterns = [self.pattern(200 + n) for n in range(3)]
        result = send("--delay", 20, "--loop", 2, "--order", "GRB", "ddp://127.0.0.1:4048",
                      *[path for _, path in patterns])
        self.assertEqual(result.returncode, 0, result.stderr)
        frames = self.receiver.wait_for(6)
        expected = [expected_channels(cells, order="GRB") for cells, _ in patterns] * 2
        self.assertEqual(frames, expected)
        # One sequence number a frame, counting 1 to 15.
        self.assertEqual(self.receiver.sequences, [1, 2, 3, 4, 5, 6])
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
        # Within the budget at the element current: lit elements x 20 mA x level.
        self.assertLessEqual(sum(1 for v in frame if v) * 20 * frame[0] / 255, 1500)

    def test_repeat_resends_every_second_until_interrupted(self):
        cells, path = self.pattern(300)
        process = subprocess.Popen([PROGRAM, "send", "--repeat", "ddp://127.0.0.1", path],
                                   stderr=subprocess.PIPE)
        try:
            started = time.monotonic()
            frames = self.receiver.wait_for(3, seconds=10)
            elapsed = time.monotonic() - started
            self.assertEqual(len(frames), 3)
            self.assertTrue(all(frame == expected_channels(cells) for frame in frames))
            self.assertGreaterEqual(elapsed, 1.5)  # two one-second pauses between the three
            process.send_signal(signal.SIGINT)
            self.assertEqual(process.wait(timeout=10), 0)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()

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
        for number, case in enumerate(CASES):
            with self.subTest(case=case):
                cells, path = self.pattern(950 + number)
                result = send(*options_of(case), f"opc://127.0.0.1:{self.PORT}", path)
                self.assertEqual(result.returncode, 0, result.stderr)
                # One message on channel 0 (every channel), command 0, all 1,024 pixels.
                self.assertEqual(self.receiver.connection(), [(0, 0, expected_channels(cells, **case))])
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
        cls.config = Path(tempfile.mkdtemp(prefix="speckwork-olad-"))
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
        # olad refuses to run as root: it runs as nobody, with no supplementary groups.
        cls.olad = subprocess.Popen(
            ["olad", "--config-dir", str(cls.config), "--no-register-with-dns-sd", "--no-http",
             "--log-level", "2"], stdout=cls.log, stderr=subprocess.STDOUT,
            user="nobody", group="nogroup", extra_groups=[])
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and cls.olad.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", OLA_RPC_PORT), timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)
        else:
            cls.tearDownClass()
            raise AssertionError("olad did not start")
        cls.patch_ports()

    @classmethod
    def tearDownClass(cls):
        if cls.olad.poll() is None:
            cls.olad.terminate()
            try:
                cls.olad.wait(timeout=10)
            except subprocess.TimeoutExpired:
                cls.olad.kill()
                cls.olad.wait()
        cls.log.close()
        shutil.rmtree(cls.config, True)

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
        for number, case in enumerate(CASES):
            with self.subTest(case=case):
                cells, path = self.pattern(500 + number)
                result = send(*options_of(case), f"e131://{RECEIVER}", path)
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = expected_channels(cells, **case)
                self.assertEqual(self.wait_for_channels(range(1, 8), expected), expected)

    def test_e131_multicast_from_a_first_universe(self):
        cells, path = self.pattern(600)
        result = send("--multicast", "--universe", 9, "--order", "BGR", f"e131://{RECEIVER}", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        expected = expected_channels(cells, order="BGR")
        self.assertEqual(self.wait_for_channels(range(9, 16), expected), expected)

    def test_artnet_every_wiring_and_colour_option(self):
        # Every case is sent twice: the node's four ports take port addresses 0-3
        # (LEDs 0-679), then 4-6 (LEDs 680-1023).
        frames = [(case, *self.pattern(700 + number)) for number, case in enumerate(CASES)]
        for addresses in ([0, 1, 2, 3], [4, 5, 6]):
            universes = self.listen_to_port_addresses(addresses)
            for case, cells, path in frames:
                with self.subTest(case=case, port_addresses=addresses):
                    result = send(*options_of(case), f"artnet://{RECEIVER}", path)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    expected = expected_channels(cells, **case)[510 * addresses[0]:510 * (addresses[-1] + 1)]
                    self.assertEqual(self.wait_for_channels(universes, expected), expected)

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
        for number, case in enumerate(CASES):
            with self.subTest(case=case):
                cells, path = self.pattern(900 + number)
                result = send(*options_of(case), "opc://127.0.0.1", path)
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = expected_channels(cells, **case)[:510]
                self.assertEqual(self.wait_for_channels([OPC_UNIVERSE], expected), expected)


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
        compile_one("avr-g++", sketch, [*cxx, "-DSPECKWORK_ECHO"])
        cls.firmware = cls.build / "live-receiver.elf"
        subprocess.run(["avr-gcc", "-mmcu=atmega2560", "-Os", "-Wl,--gc-sections", *objects,
                        "-o", str(cls.firmware)], check=True, capture_output=True, timeout=120)
        cls.harness = cls.build / "uart_harness"
        subprocess.run(["cc", "-O2", str(HERE / "avr" / "uart_harness.c"), "-o", str(cls.harness),
                        "-lsimavr"], check=True, capture_output=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.build, True)

    def setUp(self):
        super().setUp()
        self.board = subprocess.Popen([str(self.harness), str(self.firmware), "120"],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_board)
        self.device = self.board.stdout.readline().decode().strip()
        self.assertTrue(self.device.startswith("/dev/"), self.device)
        os.set_blocking(self.board.stdout.fileno(), False)
        self.echoed = b""

    def stop_board(self):
        self.board.kill()
        self.board.wait()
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


if __name__ == "__main__":
    enter_namespace()
    set_up_network()
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=1)
