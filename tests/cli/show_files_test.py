#!/usr/bin/env python3
"""Show files from speckwork-cli convert, read back by a reader of this test's own,
written from the public description of the .fseq format, version 2.0:

  0-3   'PSEQ'                    4-5   offset of the channel data
  6     minor version (0)          7     major version (2)
  8-9   header length: the fixed header, the block index and the sparse ranges
  10-13 channels per frame         14-17 frame count
  18    step time in ms            19    flags (0)
  20    compression: 0 none, 1 zstd, 2 zlib (upper four bits: more blocks, 2.1)
  21    compression blocks         22    sparse ranges      23    flags (0)
  24-31 a 64-bit identifier
  then per block its first frame (4 bytes) and its length (4), per sparse range
  its start and count (3 bytes each), the variable headers (length of 2 bytes
  counting themselves, a code of 2, the data) up to the channel data, and the
  frames, each block a stream of its own when compressed.

Every number is little-endian. Compressed blocks are also read with the zstd
command line. Raw frames, the gamma on every output and the budget after it
are checked here too.

Run with: show_files_test.py [TestName]
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from cli_test import (BLACK, GREY, PALETTE, WIRING_BUILDS, Workspace, data_of_cells,  # noqa: E402
                      ddp_frames, header_values, png_bytes, run, wled_places)

try:
    import zstandard
except ImportError:  # the zstd cases say so and skip
    zstandard = None

ORDERS = {"RGB": (0, 1, 2), "GRB": (1, 0, 2), "BGR": (2, 1, 0), "BRG": (2, 0, 1)}


def bent(value, gamma):
    """A colour byte after the gamma: round(255 x (v / 255)^G)."""
    return int(255 * (value / 255) ** gamma + 0.5)


def fnv1a(data):
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return value


def read_fseq(data):
    """The file's header fields, block index, variable headers and frames, each
    field checked against what the format allows."""
    fixed = struct.unpack_from("<4sHBBHIIBBBBBBQ", data, 0)
    (magic, offset, minor, major, header_length, channels, frame_count, step, flags,
     compression, blocks, sparse, flags2, identifier) = fixed
    assert magic == b"PSEQ", magic
    assert (major, minor) == (2, 0), (major, minor)
    assert flags == 0 and flags2 == 0
    assert compression & 0xF0 == 0, "2.0 counts at most 255 blocks"
    kind = compression & 0x0F
    assert kind in (0, 1, 2), kind
    at = 32
    index = []
    for _ in range(blocks):
        index.append(struct.unpack_from("<II", data, at))
        at += 8
    ranges = []
    for _ in range(sparse):
        ranges.append((int.from_bytes(data[at:at + 3], "little"),
                       int.from_bytes(data[at + 3:at + 6], "little")))
        at += 6
    assert at == header_length, (at, header_length)
    variable = {}
    while at < offset:
        length = struct.unpack_from("<H", data, at)[0]
        assert length >= 4 and at + length <= offset, (at, length, offset)
        variable[data[at + 2:at + 4].decode()] = data[at + 4:at + length]
        at += length
    assert at == offset, (at, offset)
    body = data[offset:]
    blocks_read = []
    if kind == 0:
        assert blocks == 0
        assert len(body) == channels * frame_count, (len(body), channels, frame_count)
        stream = body
    else:
        assert blocks > 0
        parts = []
        expected_first = 0
        for first, length in index:
            assert first == expected_first, (first, expected_first)
            block = body[:length]
            body = body[length:]
            assert len(block) == length, "a block runs past the end of the file"
            if kind == 1:
                plain = zstandard.ZstdDecompressor().decompressobj().decompress(block)
            else:
                plain = zlib.decompress(block)
            assert len(plain) % channels == 0
            expected_first += len(plain) // channels
            parts.append(plain)
            blocks_read.append((block, plain))
        assert body == b"", "bytes after the last block"
        assert expected_first == frame_count, (expected_first, frame_count)
        stream = b"".join(parts)
    frames = [stream[n * channels:(n + 1) * channels] for n in range(frame_count)]
    return {"channels": channels, "frames": frames, "step": step, "kind": kind,
            "blocks": blocks, "index": index, "identifier": identifier, "variable": variable,
            "header_length": header_length, "offset": offset, "sparse": ranges,
            "stream": stream, "compressed blocks": blocks_read}


def cells_of(seed):
    return [(x * 7 + y * 3 + x * y + seed * 5) % 9 for y in range(32) for x in range(32)]


class ShowFiles(Workspace):
    def frames_gif(self, name, delays):
        """An animation of 32 x 32 frames, cells_of(n), with the delays given."""
        parts = []
        for n, delay in enumerate(delays):
            self.path(f"f{n}.dat").write_bytes(data_of_cells(cells_of(n)))
            self.convert("--delay", str(delay), f"f{n}.dat", f"f{n}.gif")
            parts.append(f"f{n}.gif")
        self.convert(*parts, name)
        return [cells_of(n) for n in range(len(delays))]

    def expected_channels(self, cells, build, order, gamma):
        width, height, places = wled_places(*build[1])
        ox, oy = build[2]
        leds = bytearray(3 * width * height)
        for y in range(32):
            for x in range(32):
                led = places[(y + oy) * width + x + ox]
                rgb = PALETTE[cells[y * 32 + x]]
                leds[3 * led:3 * led + 3] = bytes(bent(rgb[c], gamma) for c in ORDERS[order])
        return bytes(leds)

    def test_every_byte_of_each_compression(self):
        if zstandard is None:
            self.skipTest("python3-zstandard is not installed")
        if shutil.which("zstd") is None:
            self.skipTest("the zstd command line is not installed")
        delays = [100, 250, 50]
        animation = self.frames_gif("in.gif", delays)
        version = run("--version").stdout.decode().strip()
        cases = [("none", 1.0, "RGB", WIRING_BUILDS[0], ["--step-time", "10"]),
                 ("zstd", 2.2, "GRB", WIRING_BUILDS[1], ["--step-time", "10"]),
                 ("zlib", 1.8, "BGR", WIRING_BUILDS[2], ["--step-time", "10"]),
                 ("zstd", 1.0, "RGB", WIRING_BUILDS[4], []),
                 ("none", 2.2, "BRG", WIRING_BUILDS[3], [])]
        for compression, gamma, order, build, step in cases:
            with self.subTest(compression=compression, gamma=gamma, wiring=build[0]):
                options = ["--compress", compression, "--order", order, *build[0], *step]
                if gamma != 1.0:
                    options += ["--gamma", str(gamma)]
                self.convert("in.gif", *options, "show.fseq")
                show = read_fseq(self.path("show.fseq").read_bytes())
                step_ms = 10 if step else 50
                self.assertEqual(show["step"], step_ms)
                self.assertEqual(show["kind"], {"none": 0, "zstd": 1, "zlib": 2}[compression])
                self.assertEqual(show["sparse"], [])
                self.assertEqual(show["variable"], {"sp": version.encode() + b"\0"})
                self.assertEqual(show["identifier"], fnv1a(show["stream"]))
                width, height, _ = wled_places(*build[1])
                self.assertEqual(show["channels"], 3 * width * height)
                expected = []
                for cells, delay in zip(animation, delays):
                    expected += [self.expected_channels(cells, build, order, gamma)] * (
                        delay // step_ms)
                self.assertEqual(len(show["frames"]), len(expected))
                for n, (made, wanted) in enumerate(zip(show["frames"], expected)):
                    self.assertEqual(made, wanted, "frame %d" % n)
                if compression == "none":
                    continue
                # Blocks of whole frames, about 64 KB each.
                per_block = max(1, 65536 // show["channels"])
                self.assertEqual([first for first, _ in show["index"]],
                                 list(range(0, len(expected), per_block)))
                for block, plain in show["compressed blocks"]:
                    if compression != "zstd":
                        continue
                    self.path("block.zst").write_bytes(block)
                    read = subprocess.run(["zstd", "-d", "-c", str(self.path("block.zst"))],
                                          capture_output=True, timeout=60, check=True)
                    self.assertEqual(read.stdout, plain)

    def test_more_frames_than_255_blocks_hold_make_larger_blocks(self):
        if zstandard is None:
            self.skipTest("python3-zstandard is not installed")
        self.path("f.dat").write_bytes(data_of_cells(cells_of(3)))
        # 1,300 steps of 12,288 channels: five frames a block would need 260 blocks.
        self.convert("--delay", "13000", "f.dat", "--panel", "64x64", "--step-time", "10",
                     "--compress", "zstd", "show.fseq")
        show = read_fseq(self.path("show.fseq").read_bytes())
        self.assertEqual((show["channels"], len(show["frames"])), (12288, 1300))
        self.assertLessEqual(show["blocks"], 255)
        self.assertEqual([first for first, _ in show["index"]], list(range(0, 1300, 6)))
        build = ([], (64, 64, 1, 1, (0, 0, 0, 0), (0, 0, 0, 0)), (0, 0))
        wanted = self.expected_channels(cells_of(3), build, "RGB", 1.0)
        self.assertTrue(all(frame == wanted for frame in show["frames"]))

    def test_the_step_is_the_longest_every_delay_is_a_whole_number_of(self):
        for delays, step in [([600, 900], 150), ([100], 100), ([20, 30], 10), ([500, 1000], 250),
                             ([2550, 5100], 255)]:
            with self.subTest(delays=delays):
                self.frames_gif("in.gif", delays)
                self.convert("in.gif", "show.fseq")
                show = read_fseq(self.path("show.fseq").read_bytes())
                self.assertEqual(show["step"], step)
                self.assertEqual(len(show["frames"]), sum(d // step for d in delays))

    def test_delays_that_are_no_whole_number_of_steps_are_refused(self):
        self.frames_gif("in.gif", [100, 250, 120])
        self.path("show.fseq").write_bytes(b"old")
        for step, frame, delay in [("40", 1, 100), ("20", 2, 250), ("25", 3, 120), ("7", 1, 100)]:
            with self.subTest(step=step):
                result = run("convert", "in.gif", "--step-time", step, "show.fseq", cwd=self.dir)
                self.assertEqual(result.returncode, 4, result.stderr)
                self.assertEqual(
                    result.stderr.decode().splitlines()[0],
                    "speckwork-cli: show.fseq: frame %d is shown for %d ms, which is no whole "
                    "number of steps of %s ms: a show file holds every frame for whole steps "
                    "(a step time that divides every delay, or delays that are multiples of "
                    "it, will do)" % (frame, delay, step))
                self.assertEqual(self.path("show.fseq").read_bytes(), b"old")

    def test_text_writes_a_show_file_beside_its_own_step(self):
        # text's --step is the scroll's; the show file's step time is --step-time.
        result = run("text", "--scroll", "left", "--step", "8", "--delay", "100",
                     "--step-time", "50", "AB", "show.fseq", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        show = read_fseq(self.path("show.fseq").read_bytes())
        self.assertEqual(show["step"], 50)
        self.assertEqual(show["channels"] % 3, 0)
        self.assertGreater(len(show["frames"]), 2)
        self.assertEqual(len(show["frames"]) % 2, 0)  # two steps a frame

    def test_wrong_options_are_usage_errors(self):
        self.path("f.dat").write_bytes(data_of_cells(cells_of(0)))
        for options, output, message in [
                (["--step-time", "0"], "show.fseq", "invalid --step-time '0': the step time in ms, 1 to 255"),
                (["--step-time", "256"], "show.fseq", "invalid --step-time '256'"),
                (["--compress", "gzip"], "show.fseq",
                 "invalid --compress 'gzip': none, zstd or zlib"),
                (["--gamma", "0"], "show.fseq", "invalid --gamma '0': a number from 0.1 to 5"),
                (["--gamma", "2,2"], "show.out", "invalid --gamma '2,2'"),
                (["--order", "RGBW"], "show.fseq", "invalid --order 'RGBW'"),
                (["--compress", "zstd"], "show.out", "--compress does not apply to a .out output"),
                (["--step-time", "10"], "show.png", "--step-time does not apply to a .png output"),
                (["--gamma", "2.2"], "show.gif", "--gamma does not apply to a .gif output"),
                (["--gamma", "2.2"], "show.h", "--gamma applies to --target rgb565 and rgb888")]:
            with self.subTest(options=options, output=output):
                result = run("convert", "f.dat", *options, output, cwd=self.dir)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.decode().startswith("speckwork-cli: " + message),
                                result.stderr.decode())
                self.assertFalse(self.path(output).exists())

    def test_a_show_file_over_the_budget_is_refused_before_it_is_written(self):
        self.path("f.dat").write_bytes(data_of_cells(cells_of(0)))
        # 655,350 steps of 1 ms, 3,072 channels each.
        result = run("convert", "--delay", "655350", "f.dat", "--step-time", "1", "show.fseq",
                     cwd=self.dir)
        self.assertEqual(result.returncode, 6, result.stderr)
        # The header: 32 bytes, and the producer's variable header.
        header = 32 + 4 + len(run("--version").stdout.decode().strip()) + 1
        said = result.stderr.decode().splitlines()[0]
        self.assertTrue(said.startswith("speckwork-cli: show.fseq: the show file would be "), said)
        self.assertTrue(said.endswith(" (%d bytes); one command writes at most 256 MiB"
                                      % (655350 * 3072 + header)), said)
        self.assertFalse(self.path("show.fseq").exists())

    def test_raw_frames_are_each_frames_dots_top_row_first(self):
        # Two frames of 5 x 3 dots, every colour among them, one of them bent.
        frames = [[(x + 5 * y) % 9 for y in range(3) for x in range(5)],
                  [(2 * x + y + 4) % 9 for y in range(3) for x in range(5)]]
        names = []
        for n, cells in enumerate(frames):
            self.path(f"f{n}.png").write_bytes(
                png_bytes(5, 3, lambda x, y, cells=cells: PALETTE[cells[y * 5 + x]]))
            names.append(f"f{n}.png")
        for gamma in (1.0, 2.2):
            with self.subTest(gamma=gamma):
                options = [] if gamma == 1.0 else ["--gamma", "2.2"]
                self.convert(*names, *options, "show.out")
                wanted = b"".join(bytes(bent(c, gamma) for i in cells for c in PALETTE[i])
                                  for cells in frames)
                self.assertEqual(self.path("show.out").read_bytes(), wanted)
        # To standard output alike, and the file's size is the frames' alone.
        result = run("convert", *names, "--to", "out", "-", cwd=self.dir)
        self.assertEqual(result.stdout, b"".join(bytes(c for i in cells for c in PALETTE[i])
                                                 for cells in frames))
        self.assertEqual(len(result.stdout), 2 * 5 * 3 * 3)


class Gamma(Workspace):
    def test_send_bends_every_byte_and_budgets_the_bent_bytes(self):
        grey = [GREY] * 1024
        self.path("grey.dat").write_bytes(data_of_cells(grey))
        for gamma in (1.0, 2.2):
            with self.subTest(gamma=gamma):
                options = [] if gamma == 1.0 else ["--gamma", str(gamma)]
                result = run("send", "--dry-run", *options, "--budget-ma", "10000",
                             "ddp://127.0.0.1", "grey.dat", cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)

                def drawn(level):  # mA, rounded up: 3,072 bytes of 20 mA at full value
                    return (3072 * bent(153 * level // 255, gamma) * 20 + 254) // 255
                level = max(n for n in range(256) if drawn(n) <= 10000)
                frame = ddp_frames(result.stdout)[0]
                self.assertEqual(frame, bytes([bent(153 * level // 255, gamma)]) * 3072)
                self.assertIn("draws %d mA, over the budget of 10000 mA" % drawn(255),
                              result.stderr.decode())
                self.assertIn("(level %d of 255), %d mA" % (level, drawn(level)),
                              result.stderr.decode())
        # Without a budget, 1 sends the palette's bytes as they are.
        plain = run("send", "--dry-run", "ddp://127.0.0.1", "grey.dat", cwd=self.dir)
        one = run("send", "--dry-run", "--gamma", "1", "ddp://127.0.0.1", "grey.dat", cwd=self.dir)
        self.assertEqual(plain.stdout, one.stdout)
        self.assertEqual(ddp_frames(plain.stdout)[0], bytes([153]) * 3072)

    def test_a_header_with_gamma_holds_the_bent_colours_and_compiles(self):
        cells = [i % 9 for i in range(1024)]
        self.path("in.dat").write_bytes(data_of_cells(cells))
        for target in ("rgb888", "rgb565"):
            with self.subTest(target=target):
                self.convert("--target", target, "--gamma", "2.2", "in.dat", "out.h")
                text = self.path("out.h").read_text()
                rgb = [[bent(c, 2.2) for c in PALETTE[i]] for i in cells]
                if target == "rgb888":
                    wanted = [r << 16 | g << 8 | b for r, g, b in rgb]
                else:
                    wanted = [(r >> 3) << 11 | (g >> 2) << 5 | b >> 3 for r, g, b in rgb]
                self.assertEqual(header_values(text), wanted)
                self.assertIn("after gamma 2.2", text)
                compiled = subprocess.run(
                    [os.environ.get("SPECKWORK_C_COMPILER") or "cc", "-std=c99",
                     "-fsyntax-only", "-x", "c", str(self.path("out.h"))],
                    capture_output=True, timeout=120)
                self.assertEqual(compiled.returncode, 0, compiled.stderr.decode())
        # Without --gamma, or with 1, the header is the one it always was.
        self.convert("--target", "rgb888", "--name", "leds", "in.dat", "plain.h")
        self.convert("--target", "rgb888", "--name", "leds", "--gamma", "1.0", "in.dat", "one.h")
        self.assertEqual(self.path("plain.h").read_bytes(), self.path("one.h").read_bytes())


if __name__ == "__main__":
    tempfile.tempdir = tempfile.mkdtemp(prefix="speckwork-show-files-")
    try:
        result = unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=1, exit=False).result
        for test, reason in result.skipped:
            print(f"skipped: {test}: {reason}")
        status = 1 if not result.wasSuccessful() else 77 if result.skipped else 0
    finally:
        shutil.rmtree(tempfile.tempdir, ignore_errors=True)
    sys.exit(status)
