#!/usr/bin/env python3
"""speckwork-cli run as a build step runs it: a real process, real files, standard
input and output, exit statuses and messages. Golden outputs live in tests/data.

  SPECKWORK_CLI        the program
  SPECKWORK_TEST_DATA  tests/data
  SPECKWORK_C_COMPILER the C compiler that must compile every .txt, .xbm and .h output
  SPECKWORK_CXX_COMPILER the C++ compiler that must compile every .h output too
  SPECKWORK_IMAGEMAGICK ImageMagick's convert, the independent PNG, XBM and GIF reader
  (identify beside it; gifsicle and giflib's gifbuild from the PATH read GIFs too)

Run one group with: cli_test.py Golden (or any class name below).
"""
import fcntl
import json
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib
from pathlib import Path

import png_content

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from wiring_reference import wled_places  # noqa: E402

PROGRAM = os.environ.get("SPECKWORK_CLI", "speckwork-cli")
DATA = Path(os.environ.get("SPECKWORK_TEST_DATA", Path(__file__).resolve().parents[1] / "data"))
CC = os.environ.get("SPECKWORK_C_COMPILER") or "cc"
CXX = os.environ.get("SPECKWORK_CXX_COMPILER") or "c++"
MAGICK = os.environ.get("SPECKWORK_IMAGEMAGICK", "/usr/bin/convert")

# Palette index -> (R, G, B), the window's colours.
PALETTE = [(255, 0, 0), (0, 238, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255),
           (0, 255, 255), (255, 255, 255), (153, 153, 153), (0, 0, 0)]
BLACK, GREY = 8, 7
# Which elements (red, green, blue) each palette index lights.
LIGHTS = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (1, 0, 1), (0, 1, 1), (1, 1, 1),
          (0, 0, 0), (0, 0, 0)]


# Every program a test starts has this long (seconds) to end, far more than any
# takes; one that hangs fails its test instead of stalling the run.
COMMAND_TIMEOUT = 120


def run(*args, stdin=b"", cwd=None):
    return subprocess.run([PROGRAM, *map(str, args)], input=stdin, capture_output=True,
                          cwd=cwd, timeout=60)


def run_measured(*args, cwd=None):
    """speckwork-cli run as the one child of a fresh interpreter: its exit status, its
    peak resident memory in KiB and its standard error. AddressSanitizer keeps no
    freed memory in quarantine for it, so that the peak is the program's own."""
    probe = ("import resource, subprocess, sys\n"
             "done = subprocess.run(sys.argv[2:], capture_output=True, timeout=int(sys.argv[1]))\n"
             "peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss\n"
             "sys.stdout.buffer.write(b'%d %d\\n' % (done.returncode, peak) + done.stderr)\n")
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "quarantine_size_mb=0"]))
    # The program has the usual time, and is killed with the probe when it runs out.
    out = subprocess.run([sys.executable, "-c", probe, str(COMMAND_TIMEOUT - 10), PROGRAM,
                          *map(str, args)], capture_output=True, cwd=cwd, env=env,
                         timeout=COMMAND_TIMEOUT, check=True).stdout
    first, _, stderr = out.partition(b"\n")
    status, peak = map(int, first.split())
    return status, peak, stderr


def golden(name):
    return (DATA / name).read_bytes()


def cells_of_data(data):
    """Row-major palette indices of a data file, read independently of the program."""
    cells = [0] * 1024
    for n in range(1024):
        y, x = n // 32, 8 * ((n % 32) // 8) + 7 - n % 8
        cells[y * 32 + x] = data[n]
    return cells


def data_of_cells(cells):
    out = bytearray()
    for n in range(1024):
        y, x = n // 32, 8 * ((n % 32) // 8) + 7 - n % 8
        out.append(cells[y * 32 + x])
    return bytes(out) + b"\n"


def png_bytes(width, height, pixel, color_type=2, chunks=()):
    """A small PNG made here: pixel(x, y) gives RGB (type 2) or RGBA (type 6);
    chunks, (kind, body) pairs such as (b"gAMA", ...), go before the image data."""
    channels = 4 if color_type == 6 else 3
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y)[:channels])

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            b"".join(chunk(kind, body) for kind, body in chunks) +
            chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


def magick_rgb(path):
    """Width, height and RGB bytes of an image as ImageMagick reads it."""
    out = subprocess.run([MAGICK, str(path), "-format", "%w %h\n", "-write", "info:-",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True,
                         timeout=COMMAND_TIMEOUT).stdout
    first, _, pixels = out.partition(b"\n")
    width, height = map(int, first.split())
    return width, height, pixels


def compile_and_run(source, workdir):
    """Compiles C source with the machine's compiler and returns the program's output."""
    c_file = Path(workdir) / "probe.c"
    program = Path(workdir) / "probe"
    c_file.write_text(source)
    built = subprocess.run([CC, "-std=c99", "-Wall", "-Wextra", "-pedantic-errors", "-Werror",
                            "-o", str(program), str(c_file)], capture_output=True, text=True,
                           timeout=COMMAND_TIMEOUT)
    if built.returncode != 0:
        raise AssertionError("the C compiler refused the output:\n" + built.stderr)
    return subprocess.run([str(program)], capture_output=True, check=True, text=True,
                          timeout=COMMAND_TIMEOUT).stdout


EXAMPLE = cells_of_data(golden("example.dat"))


# What a frame that runs off the display is told after the sizes.
CROP_HINT = " (--crop WxH+X+Y takes a part of every frame)"
# What each protocol carries at most, as send and the window refuse a larger display.
LED_LIMITS = {
    "e131": "E1.31 carries at most 65536 LEDs, in 386 universes of 170 LEDs (the last of 86)",
    "artnet": "Art-Net carries at most 65536 LEDs, in 386 port addresses (universes) of 170 LEDs "
              "(the last of 86)",
    "ddp": "DDP carries at most 65536 LEDs, their 196608 colour bytes at offsets 0 to 196607 in "
           "137 packets",
    "opc": "OPC carries at most 21845 LEDs (its 16-bit length counts 65535 colour bytes)",
    "tpm2": "tpm2 carries at most 21845 LEDs (its 16-bit length counts 65535 colour bytes)",
    "adalight": "Adalight carries at most 21845 LEDs (65535 colour bytes, as tpm2)",
}


class Workspace(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="speckwork-cli-test-"))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return self.dir / name

    def convert(self, *args, stdin=b""):
        result = run("convert", *args, stdin=stdin, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stderr, b"")
        return result

    def assert_golden(self, made, name):
        """`made` is the golden file `name`: byte for byte, and a PNG by what it holds
        (chunks, header, pixels), since its bytes depend on libpng's and zlib's
        versions."""
        if not name.endswith(".png"):
            self.assertEqual(made, golden(name))
            return
        mine, wanted = png_content.content(made), png_content.content(golden(name))
        for part in ("chunks", "header", "other chunks"):
            self.assertEqual(mine[part], wanted[part], "%s: %s" % (name, part))
        rows = [y for y, (a, b) in enumerate(zip(mine["pixels"], wanted["pixels"])) if a != b]
        self.assertEqual(rows, [], "%s: the rows whose pixels differ" % name)


class Golden(Workspace):
    """Every output of convert is its golden file (a PNG by what it holds)."""

    def test_every_output_is_its_golden_file(self):
        cases = [
            ([], "out.txt", "example.txt"),
            ([], "out.dat", "example.dat"),
            (["--mono"], "out.txt", "example-mono.txt"),
            (["--mono"], "out.dat", "example-mono.dat"),
            ([], "out.png", "example.png"),
            (["--scale", "4"], "out.png", "example-scale4.png"),
            (["--field"], "out.png", "example-field.png"),
            (["--field", "--round"], "out.png", "example-field-round.png"),
            ([], "example.xbm", "example.xbm"),
        ]
        for options, output, expected in cases:
            with self.subTest(options=options, output=output):
                self.convert(*options, DATA / "example.dat", output)
                self.assert_golden(self.path(output).read_bytes(), expected)

    def test_png_goldens_compare_what_they_hold(self):
        # The golden PNG written anew, otherwise filtered and compressed and its
        # image data split in two chunks, is the same; one other pixel, another
        # chunk or another header is not.
        held = png_content.content(golden("example.png"))
        rows = held["pixels"]

        def again(pixel=lambda x, y: rows[y][3 * x:3 * x + 3], chunks=(), width=32):
            data = png_bytes(width, 32, pixel, chunks=chunks)
            found = png_content.chunks(data)
            at = [kind for kind, _ in found].index("IDAT")
            image = found[at][1]
            split = found[:at] + [("IDAT", image[:9]), ("IDAT", image[9:])] + found[at + 1:]
            return b"\x89PNG\r\n\x1a\n" + b"".join(
                struct.pack(">I", len(body)) + kind.encode() + body +
                struct.pack(">I", zlib.crc32(kind.encode() + body) & 0xFFFFFFFF)
                for kind, body in split)

        same = again()
        self.assertNotEqual(same, golden("example.png"))
        self.assert_golden(same, "example.png")
        for change, data in (
                ("one pixel", again(lambda x, y: (1, 2, 3) if (x, y) == (5, 7)
                                    else rows[y][3 * x:3 * x + 3])),
                ("a gamma chunk", again(chunks=[(b"gAMA", struct.pack(">I", 45455))])),
                ("the width", again(lambda x, y: rows[y][3 * x:3 * x + 3] if x < 32 else b"\0\0\0",
                                    width=33))):
            with self.subTest(change=change):
                with self.assertRaises(AssertionError):
                    self.assert_golden(data, "example.png")

    def test_pair_is_what_the_window_saves(self):
        for options, stem in (([], "example"), (["--mono"], "example-mono")):
            with self.subTest(options=options):
                self.convert(*options, DATA / "example.dat", "pair")
                self.assertEqual(self.path("pair.txt").read_bytes(), golden(stem + ".txt"))
                self.assertEqual(self.path("pair.dat").read_bytes(), golden(stem + ".dat"))
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()),
                                 ["pair.dat", "pair.txt"])

    def test_counts_are_their_golden_text(self):
        for options, expected in (([], "example-counts.txt"), (["--json"], "example-counts.json")):
            for source in ("example.dat", "example.png", "example-field.png"):
                with self.subTest(options=options, source=source):
                    result = run("counts", *options, DATA / source)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout, golden(expected))

    def test_counts_of_a_field_of_32_red_dots(self):
        cells = [BLACK] * 1024
        for x in range(32):
            cells[x] = 0
        self.path("red.dat").write_bytes(data_of_cells(cells))
        result = run("counts", self.path("red.dat"))
        self.assertEqual(result.stdout.decode(), "physical red 3.12 green 0 blue 0 lit 3.12\n"
                         "visual red 3.12 green 0 blue 0 yellow 0 violet 0 aqua 0 white 0 lit 3.12\n")
        result = run("counts", "--json", self.path("red.dat"))
        self.assertEqual(result.stdout.decode(),
                         '{"physical":{"red":32,"green":0,"blue":0,"lit":32},"visual":{"red":32,'
                         '"green":0,"blue":0,"yellow":0,"violet":0,"aqua":0,"white":0,"lit":32},'
                         '"occupancy":3}\n')


class RealReaders(Workspace):
    """Independent readers: ImageMagick for images, the C compiler for C text."""

    def expect_dots(self, path, scale):
        width, height, pixels = magick_rgb(path)
        self.assertEqual((width, height), (32 * scale, 32 * scale))
        for y in range(height):
            for x in range(width):
                got = tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])
                self.assertEqual(got, PALETTE[EXAMPLE[(y // scale) * 32 + x // scale]], (x, y))

    def test_imagemagick_sees_the_dots(self):
        self.expect_dots(DATA / "example.png", 1)
        self.expect_dots(DATA / "example-scale4.png", 4)

    def test_imagemagick_sees_the_field(self):
        for name in ("example-field.png", "example-field-round.png"):
            with self.subTest(name=name):
                width, height, pixels = magick_rgb(DATA / name)
                self.assertEqual((width, height), (257, 257))
                at = lambda x, y: tuple(pixels[(y * 257 + x) * 3:(y * 257 + x) * 3 + 3])
                for y in range(32):
                    for x in range(32):
                        self.assertEqual(at(8 * x + 3, 8 * y + 3), PALETTE[EXAMPLE[y * 32 + x]])
                # The grid: every line position is drawn, in one colour that is no dot's.
                grid = at(8, 100)
                self.assertNotIn(grid, PALETTE)
                for i in range(33):
                    self.assertEqual(at(8 * i, 100), grid)
                    self.assertEqual(at(100, 8 * i), grid)

    def test_imagemagick_sees_the_xbm_bits(self):
        # ImageMagick shows a set bit as black and a clear bit as white.
        width, height, pixels = magick_rgb(DATA / "example.xbm")
        self.assertEqual((width, height), (32, 32))
        for n in range(1024):
            lit = EXAMPLE[n] != BLACK
            self.assertEqual(pixels[n * 3], 0 if lit else 255, n)

    def test_the_compiler_takes_the_xbm(self):
        printed = compile_and_run(
            '#include <stdio.h>\n#include "%s"\n'
            "int main(void) {\n  int i;\n  printf(\"%%d %%d\\n\", example_width, example_height);\n"
            "  for (i = 0; i < 128; ++i) printf(\"%%d\\n\", example_bits[i]);\n  return 0;\n}\n"
            % (DATA / "example.xbm"), self.dir)
        expected = ["32 32"]
        for row in range(32):
            for group in range(4):
                cells = EXAMPLE[row * 32 + 8 * group:row * 32 + 8 * group + 8]
                expected.append(str(sum(1 << k for k, c in enumerate(cells) if c != BLACK)))
        self.assertEqual(printed.split("\n")[:-1], expected)

    def test_the_compiler_takes_every_text_output(self):
        # Outputs of convert from each kind of input, colour and monochrome.
        self.convert(DATA / "example.png", "png.txt")
        self.convert("--mono", DATA / "example-field-round.png", "mono.txt")
        self.convert(DATA / "example.txt", "text.txt")
        for name, declaration, mono in (("png.txt", "p[32][4][3]", False),
                                        ("mono.txt", "p[32][4]", True),
                                        ("text.txt", "p[32][4][3]", False)):
            with self.subTest(name=name):
                loop = ("for (y = 0; y < 32; ++y) for (g = 0; g < 4; ++g) printf(\"%d\\n\", p[y][g]);"
                        if mono else
                        "for (y = 0; y < 32; ++y) for (g = 0; g < 4; ++g) for (e = 0; e < 3; ++e) "
                        "printf(\"%d\\n\", p[y][g][e]);")
                text = self.path(name).read_text()
                printed = compile_and_run(
                    "#include <stdio.h>\nconst unsigned char %s = %s\n"
                    "int main(void) {\n  int y, g, e = 0;\n  (void)e;\n  %s\n  return 0;\n}\n"
                    % (declaration, text, loop), self.dir)
                expected = []
                for y in range(32):
                    for g in range(4):
                        cells = EXAMPLE[y * 32 + 8 * g:y * 32 + 8 * g + 8]
                        if mono:
                            expected.append(sum(1 << k for k, c in enumerate(cells) if c == GREY))
                        else:
                            for e in range(3):
                                expected.append(sum(1 << k for k, c in enumerate(cells)
                                                    if LIGHTS[c][e]))
                self.assertEqual(printed.split(), [str(v) for v in expected])


class RoundTrips(Workspace):
    def test_data_text_data(self):
        colour = [BLACK if c == GREY else c for c in EXAMPLE]  # grey lights no element
        mono = [GREY if c == GREY else BLACK for c in EXAMPLE]
        for options, expected in (([], colour), (["--mono"], mono)):
            with self.subTest(options=options):
                self.convert(*options, DATA / "example.dat", "t.txt")
                self.convert("t.txt", "back.dat")
                self.assertEqual(self.path("back.dat").read_bytes(), data_of_cells(expected))

    def test_data_png_data(self):
        for options in ([], ["--scale", "1"], ["--field"], ["--field", "--round"]):
            with self.subTest(options=options):
                self.convert(*options, DATA / "example.dat", "p.png")
                self.convert("p.png", "back.dat")
                self.assertEqual(self.path("back.dat").read_bytes(), golden("example.dat"))

    def test_text_with_lf_line_ends_reads_the_same(self):
        self.path("lf.txt").write_bytes(golden("example.txt").replace(b"\r\n", b"\n"))
        self.convert("lf.txt", "out.txt")
        self.assertEqual(self.path("out.txt").read_bytes(), golden("example.txt"))

    def test_text_with_a_utf8_byte_order_mark_reads_the_same(self):
        self.path("bom.txt").write_bytes(b"\xef\xbb\xbf" + golden("example.txt"))
        self.convert("bom.txt", "back.txt")
        self.assertEqual(self.path("back.txt").read_bytes(), golden("example.txt"))
        self.path("bom.dat").write_bytes(golden("example.dat"))
        self.assertEqual(run("check", self.path("bom")).returncode, 0)

    def test_other_png_encodings_read_the_same(self):
        # ImageMagick re-encodes the golden PNG: palette, 16 bits, RGBA, interlaced.
        variants = [["PNG8:"], ["-depth", "16", "PNG48:"], ["-alpha", "on", "PNG32:"],
                    ["-interlace", "PNG", "PNG24:"]]
        for variant in variants:
            with self.subTest(variant=variant):
                target = self.path("variant.png")
                subprocess.run([MAGICK, str(DATA / "example.png"), *variant[:-1],
                                variant[-1] + str(target)], check=True, timeout=COMMAND_TIMEOUT)
                self.convert(target, "back.dat")
                self.assertEqual(self.path("back.dat").read_bytes(), golden("example.dat"))

    def test_grey_png_reads_as_grey_and_black(self):
        self.path("grey.png").write_bytes(png_bytes(32, 32, lambda x, y: (153, 153, 153) if x == y
                                                    else (0, 0, 0)))
        self.convert("grey.png", "back.dat")
        cells = cells_of_data(self.path("back.dat").read_bytes())
        self.assertEqual(cells, [GREY if n // 32 == n % 32 else BLACK for n in range(1024)])

    def test_transparent_pixels_are_black(self):
        self.path("t.png").write_bytes(png_bytes(
            32, 32, lambda x, y: (255, 0, 0, 255) if x == 0 else (12, 200, 99, 0), color_type=6))
        self.convert("t.png", "back.dat")
        cells = cells_of_data(self.path("back.dat").read_bytes())
        self.assertEqual(cells, [0 if n % 32 == 0 else BLACK for n in range(1024)])

    def test_nearest_takes_the_nearest_palette_colour(self):
        # Near red, near green and a tie between black (8) and grey (7) at 76.5: the lower index.
        colours = {0: (250, 10, 3), 1: (10, 230, 20), 2: (77, 77, 76)}
        self.path("near.png").write_bytes(png_bytes(32, 32, lambda x, y: colours.get(x, (0, 0, 0))))
        refused = run("convert", self.path("near.png"), self.path("x.dat"))
        self.assertEqual(refused.returncode, 3)
        self.convert("--nearest", "near.png", "back.dat")
        cells = cells_of_data(self.path("back.dat").read_bytes())
        self.assertEqual(cells[0:3], [0, 1, GREY])
        self.assertEqual(cells[32:35], [0, 1, GREY])

    def test_gamma_is_read_as_a_viewer_shows_it(self):
        # Linear light (gAMA 1.0): the palette colours' samples stored linear, as
        # the 2.2 power a viewer undoes: 153 -> 83, 238 -> 219. They read as the
        # palette colours a viewer shows, with no --nearest needed.
        linear = {0: 0, 153: 83, 238: 219, 255: 255}
        pattern = lambda x, y: PALETTE[(x + 2 * y) % 9]
        self.path("linear.png").write_bytes(png_bytes(
            32, 32, lambda x, y: tuple(linear[c] for c in pattern(x, y)),
            chunks=[(b"gAMA", struct.pack(">I", 100000))]))
        self.convert("linear.png", "linear.dat")
        self.assertEqual(cells_of_data(self.path("linear.dat").read_bytes()),
                         [(x + 2 * y) % 9 for y in range(32) for x in range(32)])

    def test_srgb_and_no_colour_chunk_read_as_stored(self):
        # Every sample value, with no chunk, an sRGB chunk and sRGB's own gamma:
        # the same cells, and a palette colour stays exact.
        pixel = lambda x, y: ((x * 8 + y) % 256, (y * 8 + x * 3) % 256, (x * y) % 256)
        for name, chunks in (("none", []), ("srgb", [(b"sRGB", b"\x00")]),
                             ("gamma", [(b"gAMA", struct.pack(">I", 45455))])):
            with self.subTest(chunks=name):
                self.path(name + ".png").write_bytes(png_bytes(32, 32, pixel, chunks=chunks))
                self.convert("--nearest", name + ".png", name + ".dat")
                self.assertEqual(self.path(name + ".dat").read_bytes(),
                                 self.path("none.dat").read_bytes())
                exact = png_bytes(32, 32, lambda x, y: PALETTE[x % 9], chunks=chunks)
                self.path("exact.png").write_bytes(exact)
                self.convert("exact.png", "exact.dat")
                self.assertEqual(cells_of_data(self.path("exact.dat").read_bytes()),
                                 [x % 9 for y in range(32) for x in range(32)])

    def test_fit_scales_and_centres(self):
        # 64 x 32: every dot 2 x 2 pixels, so the 32 x 16 result sits in rows 8 to 23.
        self.path("wide.png").write_bytes(png_bytes(
            64, 32, lambda x, y: PALETTE[(x // 2 + y // 2) % 9]))
        refused = run("convert", self.path("wide.png"), self.path("x.dat"))
        self.assertEqual(refused.returncode, 4)
        self.assertIn(b"holds 32 x 32 dots and the frames are 64 x 32 dots", refused.stderr)
        self.convert("--fit", "wide.png", "back.dat")
        cells = cells_of_data(self.path("back.dat").read_bytes())
        for y in range(32):
            for x in range(32):
                expected = (x + (y - 8)) % 9 if 8 <= y < 24 else BLACK
                self.assertEqual(cells[y * 32 + x], expected, (x, y))


# How convert's refusal of an OUTPUT it does not write ends.
WRITES = "it writes .dat, .txt, .png, .xbm, .gif, .h, .fseq, .out, or a pair BASE.txt and BASE.dat for any other name"


class Refusals(Workspace):
    """Bad inputs: exit status, message, and no output file created."""

    def cases(self):
        example_text = golden("example.txt").replace(b"\r\n", b"\n")
        lines = example_text.split(b"\n")
        row = b"  {{0x0,0x0,0x0},{0x0,0x0,0x0},{0x0,0x0,0x0},{0x0,0x0,0x0}}"
        high = bytearray(golden("example.dat"))
        high[5] = 9
        field = golden("example.png")
        return [
            ("empty", b"", "the file holds 0 bytes; a pattern data file holds at least 1024"),
            ("short", golden("example.dat")[:1023],
             "the file holds 1023 bytes; a pattern data file holds at least 1024"),
            ("byte above 8", bytes(high), "byte 5 holds 9; a palette index is 0 to 8"),
            ("missing brace", example_text.replace(b"0x0},{", b"0x0,{", 1),
             'line 1, column 18: expected "}" after the third mask of a group, found ","'),
            ("mask above 255", example_text.replace(b"0x81", b"0x181", 1),
             "line 1, column 5: the mask 0x181 is above 0xff"),
            ("33 rows", example_text.replace(b" };", b",\n" + row + b" };"),
             'line 32, column 60: expected "}" to close the pattern after 32 rows, found ","'),
            ("257 x 32 PNG", png_bytes(257, 32, lambda x, y: (0, 0, 0)),
             "PNG image: the image is 257 x 32 pixels; a frame is 1 to 256 dots a side and at "
             "most 65536 dots, or 257 x 257 for a field picture (--fit scales other sizes)"),
            ("pixel outside the palette",
             png_bytes(32, 32, lambda x, y: (16, 32, 48) if (x, y) == (3, 4) else (0, 0, 0)),
             "pixel (3, 4) is #102030, no palette colour (--nearest takes the nearest)"),
            ("truncated PNG", field[:60], "PNG image: the image ends early"),
            ("UTF-16 text", golden("example.txt").decode().encode("utf-16"),
             "line 1, column 1: the text is in UTF-16 (little-endian); a pattern text file is "
             "ASCII or UTF-8"),
            ("UTF-16 big-endian text", b"\xfe\xff" + golden("example.txt").decode().encode("utf-16-be"),
             "line 1, column 1: the text is in UTF-16 (big-endian); a pattern text file is "
             "ASCII or UTF-8"),
        ]

    def assert_refused(self, args, status, message, stdin=b""):
        before = sorted(p.name for p in self.dir.iterdir())
        result = run(*args, stdin=stdin, cwd=self.dir)
        self.assertEqual(result.returncode, status)
        self.assertEqual(result.stderr.decode(), message)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), before,
                         "an output file was created")

    def test_bad_inputs_table(self):
        for name, content, reason in self.cases():
            for output in ("out", "out.txt", "out.png", "out.xbm"):
                with self.subTest(name=name, output=output):
                    self.path("in").write_bytes(content)
                    self.assert_refused(["convert", "in", output], 3,
                                        "speckwork-cli: in: " + reason + "\n")
                    self.assert_refused(["convert", "-", output], 3,
                                        "speckwork-cli: standard input: " + reason + "\n"
                                        if content else
                                        "speckwork-cli: standard input: nothing to read\n",
                                        stdin=content)
            with self.subTest(name=name, command="counts"):
                self.assert_refused(["counts", "in"], 3, "speckwork-cli: in: " + reason + "\n")

    def test_unreadable_inputs(self):
        self.path("folder").mkdir()
        self.assert_refused(["convert", "folder", "out"], 3, "speckwork-cli: folder: Is a directory\n")
        self.assert_refused(["convert", "nothere.dat", "out"], 3,
                            "speckwork-cli: nothere.dat: No such file or directory\n")
        self.assert_refused(["counts", "-"], 3, "speckwork-cli: standard input: nothing to read\n")

    def test_oversized_inputs(self):
        # A data file's bytes after the 1024th are never looked at, however many;
        # a text or an image above 16 MiB is refused unread.
        self.path("big.dat").write_bytes(golden("example.dat") + bytes(17 << 20))
        self.assertEqual(run("counts", self.path("big.dat")).stdout, golden("example-counts.txt"))
        self.path("big.txt").write_bytes(b"{" + b" " * (17 << 20))
        self.assert_refused(["convert", "big.txt", "out"], 3, "speckwork-cli: big.txt: the input "
                            "holds more than 16 MiB; no pattern text or image does\n")

    def test_a_refused_input_leaves_an_old_output_as_it_was(self):
        self.path("out.txt").write_bytes(b"old text")
        self.path("out.dat").write_bytes(b"old data")
        self.path("bad").write_bytes(b"\x09" * 1025)
        self.assert_refused(["convert", "bad", "out"], 3,
                            "speckwork-cli: bad: byte 0 holds 9; a palette index is 0 to 8\n")
        self.assertEqual(self.path("out.txt").read_bytes(), b"old text")
        self.assertEqual(self.path("out.dat").read_bytes(), b"old data")

    def test_unwritable_outputs_exit_4(self):
        self.path("file").write_bytes(b"x")
        example = str(DATA / "example.dat")
        self.assert_refused(["convert", example, "missing/out.png"], 4,
                            "speckwork-cli: missing/out.png: No such file or directory\n")
        self.assert_refused(["convert", example, "file/out"], 4,
                            "speckwork-cli: file/out.txt: Not a directory\n")
        self.path("dir.txt").mkdir()
        self.assert_refused(["convert", example, "dir"], 4, "speckwork-cli: dir.txt: Is a directory\n")
        # The two names of a pair that are one file would lose the text.
        self.path("p.dat").write_bytes(b"old data")
        self.path("p.txt").symlink_to("p.dat")
        self.assert_refused(["convert", example, "p"], 4,
                            "speckwork-cli: p.txt: p.txt and p.dat are the same file\n")
        self.assertEqual(self.path("p.dat").read_bytes(), b"old data")

    def hold_own_lock(self, folder):
        """Holds the user's own lock of `folder` where every save of the user looks for
        it: a lock file named by the folder's device and inode in each of the user's
        private lock folders in /tmp. Returns the open lock files, or skips."""
        uid = os.geteuid()
        own = f"speckwork-{uid}"
        def private(name):
            info = os.lstat(Path("/tmp") / name)
            return (stat.S_ISDIR(info.st_mode) and info.st_uid == uid
                    and stat.S_IMODE(info.st_mode) == 0o700)
        names = [n for n in os.listdir("/tmp")
                 if (n == own or (n.startswith(own + "-") and len(n) == len(own) + 7)) and private(n)]
        if not names:
            try:
                os.mkdir(Path("/tmp") / own, 0o700)
            except FileExistsError:
                self.skipTest(f"another user's entry stands as /tmp/{own}")
            names = [own]
        info = os.stat(folder)
        held = []
        for name in names:
            lock = Path("/tmp") / name / f"{info.st_dev}-{info.st_ino}"
            fd = os.open(lock, os.O_RDONLY | os.O_CREAT, 0o600)
            os.fchmod(fd, 0o600)
            fcntl.flock(fd, fcntl.LOCK_EX)
            held.append((lock, fd))
        return held

    def test_another_save_that_holds_the_folder_makes_convert_fail_after_a_wait(self):
        held = self.hold_own_lock(self.dir)
        try:
            self.assert_refused(["convert", str(DATA / "example.dat"), "out"], 4,
                                "speckwork-cli: out.txt: Another save holds the folder\n")
        finally:
            for lock, fd in held:
                lock.unlink()
                os.close(fd)

    def test_another_user_at_the_shared_lock_neither_stops_nor_holds_up_convert(self):
        # Another user holds the shared lock of a folder for good: the save takes
        # turns with the other users' saves only as far as that goes, and goes on.
        shared = self.shared_folder()
        lock = shared / ".speckwork-lock"
        lock.write_bytes(b"")
        os.chmod(lock, 0o444)
        os.chown(lock, 4243, 4243)
        # util-linux's flock(1) holds it while its command runs, until stdin closes.
        holder = subprocess.Popen(["flock", str(lock), "sh", "-c", "echo held; cat >/dev/null"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  user=4243, group=4243, extra_groups=[])
        try:
            self.assertEqual(holder.stdout.readline(), b"held\n")
            result = self.as_another_user("convert", "in.dat", "shared/sq")
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            self.assertEqual((shared / "sq.dat").read_bytes(), golden("example.dat"))
        finally:
            holder.stdin.close()
            holder.wait(timeout=60)
        self.assertEqual(lock.stat().st_uid, 4243)

    def as_another_user(self, *args):
        """Runs the program as nobody on files another user (4243) prepared, in a
        sticky world-writable folder of root's, as in a shared /tmp."""
        return subprocess.run([PROGRAM, *map(str, args)], capture_output=True, cwd=self.dir,
                              timeout=60, user=65534, group=65534, extra_groups=[])

    def shared_folder(self):
        if os.geteuid() != 0:
            self.skipTest("needs a second user: runs where the tests run as root")
        os.chmod(self.dir, 0o755)
        shutil.copy(DATA / "example.dat", self.path("in.dat"))
        os.chmod(self.path("in.dat"), 0o644)
        shared = self.path("shared")
        shared.mkdir()
        os.chmod(shared, 0o1777)
        return shared

    def test_another_users_files_in_a_shared_folder_are_refused(self):
        # fs.protected_regular keeps `echo hi > shared/sq.txt` out of another
        # user's file there; convert refuses it by itself, whatever the setting.
        shared = self.shared_folder()
        for name in ("sq.txt", "sq.dat"):
            shared.joinpath(name).write_bytes(b"")
            os.chmod(shared / name, 0o666)
            os.chown(shared / name, 4243, 4243)
        result = self.as_another_user("convert", "in.dat", "shared/sq")
        self.assertEqual(result.returncode, 4)
        self.assertEqual(result.stderr.decode(),
                         "speckwork-cli: shared/sq.txt: Another user's file in a shared folder\n")
        self.assertEqual(sorted(p.name for p in shared.iterdir()), ["sq.dat", "sq.txt"])
        for name in ("sq.txt", "sq.dat"):
            self.assertEqual((shared / name).read_bytes(), b"")

    def test_a_lock_entry_another_user_planted_neither_stops_nor_stalls_convert(self):
        shared = self.shared_folder()
        os.symlink("/nonexistent", shared / ".speckwork-lock")
        os.lchown(shared / ".speckwork-lock", 4243, 4243)
        # A name of an earlier version's own lock, which means nothing now.
        own = shared / ".speckwork-lock-65534"
        own.mkdir(mode=0o000)
        os.chown(own, 4243, 4243)
        # Were the entries honoured, convert would fail after the wait.
        result = self.as_another_user("convert", "in.dat", "shared/sq")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual((shared / "sq.dat").read_bytes(), golden("example.dat"))
        self.assertTrue((shared / ".speckwork-lock").is_symlink())
        self.assertTrue(own.is_dir())

    def test_usage_errors_exit_2_with_a_hint(self):
        example = str(DATA / "example.dat")
        self.path("folder").mkdir()
        cases = [
            ([], "a command is needed: " + COMMAND_NAMES, ""),
            (["frob"], "unknown command 'frob': " + COMMAND_NAMES, ""),
            (["convert", example], "convert needs INPUT... and OUTPUT", "convert"),
            (["convert", example, ""], "OUTPUT is empty: it names no file", "convert"),
            (["convert", "--bogus", example, "x"], "unrecognized option '--bogus'", "convert"),
            (["convert", example, "x.png", "--scale"], "option '--scale' requires an argument",
             "convert"),
            (["convert", "--mono=yes", example, "x"], "option '--mono' doesn't allow an argument",
             "convert"),
            (["convert", "--scale", "33", example, "x.png"],
             "invalid --scale '33': a whole number from 1 to 32", "convert"),
            (["convert", "--round", example, "x.png"], "--round needs --field", "convert"),
            (["convert", "--scale", "2", "--field", example, "x.png"],
             "--scale and --field do not go together", "convert"),
            (["convert", "--mono", example, "x.png"], "--mono does not apply to a .png output",
             "convert"),
            (["convert", "--field", example, "x"], "--field does not apply to a pair", "convert"),
            (["convert", example, "-"],
             "'-' as OUTPUT needs --to FORMAT (a pair never goes to standard output)", "convert"),
            (["convert", "--to", "bmp", example, "-"],
             "invalid --to 'bmp': dat, txt, png, xbm, gif, h, fseq, out", "convert"),
            (["convert", example, "out.jpg"], "OUTPUT 'out.jpg': speckwork-cli does not write "
             ".jpg; " + WRITES, "convert"),
            (["convert", "--to", "png", example, "x.TIFF"], "OUTPUT 'x.TIFF': speckwork-cli "
             "does not write .tiff; " + WRITES, "convert"),
            (["convert", example, "outdir/"], "OUTPUT 'outdir/' is a folder: give a file name, "
             "or the base of a pair, inside it", "convert"),
            (["convert", example, "folder"], "OUTPUT 'folder' is a folder: give a file name, "
             "or the base of a pair, inside it", "convert"),
            (["convert", example, str(self.dir)], f"OUTPUT '{self.dir}' is a folder: give a "
             "file name, or the base of a pair, inside it", "convert"),
            (["check", "heart.dat"], "check takes the BASE name of a pair, without .dat or .txt: "
             "'speckwork-cli check heart'", "check"),
            (["check", "p/heart.TXT"], "check takes the BASE name of a pair, without .dat or "
             ".txt: 'speckwork-cli check p/heart'", "check"),
            (["check"], "check needs one BASE", "check"),
            (["check", "--json", "x"], "unrecognized option '--json'", "check"),
            (["counts"], "counts needs INPUT...", "counts"),
        ]
        for args, message, command in cases:
            with self.subTest(args=args):
                hint = "speckwork-cli " + command + " --help" if command else "speckwork-cli --help"
                self.assert_refused(args, 2, "speckwork-cli: " + message + "\nTry '" + hint +
                                    "' for more information.\n")

    def test_send_cuts_a_source_name_after_a_whole_character_and_refuses_one_not_utf8(self):
        example = str(DATA / "example.dat")

        def sent_name(name):
            result = subprocess.run([PROGRAM, "send", "--dry-run", b"--source-name", name,
                                     "e131://127.0.0.1", example], capture_output=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            lines = result.stdout.decode().splitlines()
            first = bytes.fromhex("".join(line[6:] for line in lines[1:41]))  # the first packet
            return first[44:108]

        # 40 x U+00E9 is 80 bytes: 31 whole characters fit the 63 bytes before the NUL.
        self.assertEqual(sent_name("\u00e9".encode() * 40), "\u00e9".encode() * 31 + bytes(2))
        self.assertEqual(sent_name(b"n" * 100), b"n" * 63 + bytes(1))
        for name, why in ((b"Caf\xc3", "at byte 3: the sequence is cut short"),
                          (b"\xed\xa0\x80", "at byte 0: a surrogate")):
            with self.subTest(name=name):
                result = subprocess.run([PROGRAM, "send", "--dry-run", b"--source-name", name,
                                         "e131://127.0.0.1", example], capture_output=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode(),
                                 "speckwork-cli: the source name is not UTF-8 " + why +
                                 "\nTry 'speckwork-cli send --help' for more information.\n")
                self.assertEqual(result.stdout, b"")


class Check(Workspace):
    def pair(self, text, data="example.dat"):
        self.path("p.txt").write_bytes(text)
        self.path("p.dat").write_bytes(golden(data))
        return self.dir / "p"

    def test_agreeing_pairs(self):
        for text, data in (("example.txt", "example.dat"), ("example-mono.txt", "example-mono.dat"),
                           ("example-mono.txt", "example.dat")):
            with self.subTest(text=text, data=data):
                base = self.pair(golden(text), data)
                for options in ([], ["--strict"]):
                    result = run("check", *options, base)
                    self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

    def test_a_drifted_pair_names_the_first_row_and_group(self):
        drifted = golden("example.txt").replace(b"{0x80,0x80,0x80}", b"{0x80,0x80,0x0}")
        base = self.pair(drifted)
        for options in ([], ["--strict"]):
            result = run("check", *options, base)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout.decode(),
                             f"{base}.txt: row 1, group 3 (columns 24 to 31) differs from {base}.dat:"
                             " the text has {0x80,0x80,0x0}, the data file gives {0x80,0x80,0x80}\n")

    def test_a_drifted_mono_pair(self):
        drifted = golden("example-mono.txt").replace(b"{0x0,0x1,", b"{0x0,0x3,", 1)
        result = run("check", self.pair(drifted, "example-mono.dat"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"row 0, group 1 (columns 8 to 15)", result.stdout)
        self.assertIn(b"the text has 0x3, the data file gives 0x1", result.stdout)

    def test_lf_line_ends_pass_only_without_strict(self):
        for text in ("example.txt", "example-mono.txt"):
            with self.subTest(text=text):
                base = self.pair(golden(text).replace(b"\r\n", b"\n"))
                column = golden(text).index(b"\r") + 1
                self.assertEqual(run("check", base).returncode, 0)
                strict = run("check", "--strict", base)
                self.assertEqual(strict.returncode, 1)
                self.assertEqual(strict.stdout.decode(),
                                 f"{base}.txt: line 1, column {column}: the masks agree but the bytes "
                                 f"differ from what the window saves for {base}.dat (line ends or "
                                 "spacing)\n")

    def test_unreadable_pairs_exit_3(self):
        base = self.pair(b"{ {0x0")
        result = run("check", base)
        self.assertEqual(result.returncode, 3)
        self.assertEqual(result.stderr.decode(), f"speckwork-cli: {base}.txt: line 1, column 7: "
                         "expected \",\", found the end of the text\n")
        result = run("check", self.dir / "none")
        self.assertEqual(result.returncode, 3)
        self.assertEqual(result.stderr.decode(),
                         f"speckwork-cli: {self.dir}/none.dat: No such file or directory\n")


class Streams(Workspace):
    def test_standard_input_to_standard_output(self):
        for kind, expected in (("txt", "example.txt"), ("dat", "example.dat"),
                               ("png", "example.png"), ("xbm", None)):
            for source in ("example.dat", "example.png", "example-field-round.png"):
                with self.subTest(kind=kind, source=source):
                    result = self.convert("--to", kind, "-", "-", stdin=golden(source))
                    if expected:
                        self.assert_golden(result.stdout, expected)
                    else:
                        self.assertEqual(result.stdout,
                                         golden("example.xbm").replace(b"example_", b"pattern_"))
        self.assertEqual(list(self.dir.iterdir()), [])

    def test_extensions_are_told_in_any_case_and_other_dots_make_a_base(self):
        for output, golden_name in (("out.PNG", "example.png"), ("out.Txt", "example.txt"),
                                    ("out.DAT", "example.dat")):
            with self.subTest(output=output):
                self.convert(DATA / "example.dat", output)
                self.assert_golden(self.path(output).read_bytes(), golden_name)
        self.convert(DATA / "example.dat", "v1.2")
        self.assertEqual(self.path("v1.2.dat").read_bytes(), golden("example.dat"))
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()),
                         ["out.DAT", "out.PNG", "out.Txt", "v1.2.dat", "v1.2.txt"])

    def test_to_names_the_format_of_a_file_too(self):
        self.convert("--to", "txt", DATA / "example.dat", "out.c")
        self.assertEqual(self.path("out.c").read_bytes(), golden("example.txt"))

    def test_counts_from_standard_input(self):
        result = run("counts", "-", stdin=golden("example.txt"))
        self.assertEqual(result.returncode, 0)
        # The text loses the grey dot, which counts nowhere anyway.
        self.assertEqual(result.stdout, golden("example-counts.txt"))

    def test_a_budget_dims_an_animation_by_one_scale_and_says_so_once(self):
        # 100 white dots (6000 mA at 20 mA an element), then 400 (24000 mA).
        self.path("w100.dat").write_bytes(data_of_cells([6] * 100 + [BLACK] * 924))
        self.path("w400.dat").write_bytes(data_of_cells([6] * 400 + [BLACK] * 624))

        result = run("send", "--dry-run", "--budget-ma", "1500", "ddp://127.0.0.1", "w100.dat",
                     "w400.dat", "w100.dat", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.decode(),
                         "speckwork-cli: frame 2: draws 24000 mA, over the budget of 1500 mA: "
                         "every frame dimmed to 5.9% (level 15 of 255), 1412 mA\n")
        frames = ddp_frames(result.stdout)
        self.assertEqual(len(frames), 3)
        level = 1500 * 255 // 24000
        for n, lit in ((0, 100), (1, 400), (2, 100)):
            self.assertEqual(len(frames[n]), 3072)
            self.assertEqual(frames[n], bytes([level]) * (3 * lit) + bytes(3072 - 3 * lit), n)
        # Alone, the light frame keeps more of its light, and says so as before.
        result = run("send", "--dry-run", "--budget-ma", "1500", "ddp://127.0.0.1", "w100.dat",
                     cwd=self.dir)
        self.assertEqual(result.stderr.decode(),
                         "speckwork-cli: frame: draws 6000 mA, over the budget of 1500 mA: "
                         "dimmed to 24.7% (level 63 of 255), 1483 mA\n")
        self.assertEqual(ddp_frames(result.stdout)[0][:3], bytes([63] * 3))
        # Within the budget, nothing is dimmed or said.
        result = run("send", "--dry-run", "--budget-ma", "24000", "ddp://127.0.0.1", "w100.dat",
                     "w400.dat", cwd=self.dir)
        self.assertEqual(result.stderr, b"")
        self.assertEqual([f[:3] for f in ddp_frames(result.stdout)], [bytes([255] * 3)] * 2)

    def test_the_budget_follows_the_bytes_grey_and_green_are_sent_at(self):
        # Grey goes out at 0x99 on all three elements, green at 0xEE: what a field
        # of each draws is worked out from those bytes, after the budget's level.
        self.path("grey.dat").write_bytes(data_of_cells([7] * 1024))
        self.path("green.dat").write_bytes(data_of_cells([1] * 1024))
        cases = [
            ("grey.dat", ["--budget-ma", "2000"],
             "draws 36864 mA, over the budget of 2000 mA: dimmed to 5.5% (level 14 of 255), "
             "1928 mA", bytes([153 * 14 // 255] * 3)),
            ("green.dat", ["--budget-ma", "10000"],
             "draws 19115 mA, over the budget of 10000 mA: dimmed to 52.2% (level 133 of 255), "
             "9959 mA", bytes([0, 238 * 133 // 255, 0])),
            # A current for each element: green draws 11 mA at full, 10514 mA in all.
            ("green.dat", ["--budget-ma", "10600", "--element-ma", "16,11,15"], None,
             bytes([0, 238, 0])),
            ("green.dat", ["--budget-ma", "5000", "--element-ma", "16,11,15"],
             "draws 10514 mA, over the budget of 5000 mA: dimmed to 47.8% (level 122 of 255), "
             "4992 mA", bytes([0, 238 * 122 // 255, 0])),
        ]
        for name, options, said, led in cases:
            with self.subTest(name=name, options=options):
                result = run("send", "--dry-run", *options, "ddp://127.0.0.1", name,
                             cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.decode(),
                                 "" if said is None else "speckwork-cli: frame: " + said + "\n")
                self.assertEqual(ddp_frames(result.stdout)[0], led * 1024)
        for value in ("16,11", "16,11,15,1", "16,11,10001", "-1", "x"):
            with self.subTest(value=value):
                result = run("send", "--dry-run", "--element-ma", value, "ddp://127.0.0.1",
                             "grey.dat", cwd=self.dir)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode().splitlines()[0],
                                 f"speckwork-cli: invalid --element-ma '{value}': 0 to 10000 mA, "
                                 "for all three elements or for red, green and blue as R,G,B "
                                 "(16,11,15)")

    def test_xbm_name_is_the_output_file_name_as_an_identifier(self):
        for output, prefix in (("my-heart.v2.xbm", "my_heart_v2"), ("3d.xbm", "pattern_3d"),
                               ("int.xbm", "int_")):
            with self.subTest(output=output):
                self.convert(DATA / "example.dat", output)
                text = self.path(output).read_text()
                self.assertTrue(text.startswith(f"#define {prefix}_width 32\n"
                                                f"#define {prefix}_height 32\n"
                                                f"static unsigned char {prefix}_bits[] = {{"), text)


# Every command, as the usage errors name them.
COMMAND_NAMES = "convert, text, check, counts, send, wiring or device"


def listed_commands():
    """The commands the program's --help lists under "Commands:", in its order."""
    lines = run("--help").stdout.decode().split("Commands:\n", 1)[1].split("\n\n", 1)[0]
    return [line.split()[0] for line in lines.splitlines() if line.startswith("  ")
            and not line.startswith("   ")]


class Help(unittest.TestCase):
    def test_every_command_is_named_helped_and_in_the_manual(self):
        # One list: the help's, the usage errors' and the manual's COMMANDS agree,
        # and each command answers its own --help.
        commands = listed_commands()
        self.assertEqual(", ".join(commands[:-1]) + " or " + commands[-1], COMMAND_NAMES)
        manual = (Path(__file__).resolve().parents[2] / "data" / "speckwork-cli.1").read_text()
        section = manual.split(".SH COMMANDS\n", 1)[1].split(".SH ", 1)[0]
        self.assertEqual(re.findall(r"^\.B (\w+)$", section, re.M), commands)
        for command in commands:
            with self.subTest(command=command):
                result = run(command, "--help")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.decode().startswith("Usage: speckwork-cli " + command),
                                result.stdout)

    def test_help_and_version_everywhere(self):
        for command in ([], ["convert"], ["check"], ["counts"], ["send"]):
            for option in ("--help", "-h"):
                with self.subTest(command=command, option=option):
                    result = run(*command, option)
                    self.assertEqual(result.returncode, 0)
                    usage = "Usage: speckwork-cli " + (command[0] if command else "COMMAND")
                    self.assertTrue(result.stdout.decode().startswith(usage), result.stdout)
                    self.assertIn("Exit status:", result.stdout.decode())
            with self.subTest(command=command, option="--version"):
                result = run(*command, "--version")
                self.assertEqual(result.returncode, 0)
                self.assertRegex(result.stdout.decode(), r"^speckwork-cli \d+\.\d+\n$")

    def test_a_full_standard_output_exits_4(self):
        # Every command that writes to standard output, with /dev/full as that
        # output: the failed write is reported, never taken for success.
        example = str(DATA / "example.dat")
        with tempfile.TemporaryDirectory() as folder:
            drifted = Path(folder) / "p"
            Path(folder, "p.dat").write_bytes(golden("example.dat"))
            Path(folder, "p.txt").write_bytes(golden("example-mono.txt").replace(b"0x1", b"0x3", 1))
            commands = [["--help"], ["--version"], ["convert", "--help"], ["check", "--version"],
                        ["counts", "-h"], ["counts", example], ["counts", "--json", example],
                        ["convert", "--to", "txt", example, "-"], ["check", drifted]]
            for command in commands:
                with self.subTest(command=command), open("/dev/full", "wb") as full:
                    result = subprocess.run([PROGRAM, *map(str, command)], stdout=full,
                                            stderr=subprocess.PIPE, timeout=60)
                    self.assertEqual(result.returncode, 4)
                    self.assertEqual(result.stderr.decode(),
                                     "speckwork-cli: standard output: No space left on device\n")

    def test_convert_help_names_every_option(self):
        text = run("convert", "--help").stdout.decode()
        for option in ("--mono", "--nearest", "--fit", "--scale", "--field", "--round", "--to",
                       "grey", "--target", "--name", "--msb-first", "--serpentine", "--rotate",
                       "--flip-x", "--flip-y", "--progmem", "masks", "rgb565", "rgb888"):
            self.assertIn(option, text)

    def test_manual_page_names_every_option_of_the_help(self):
        manual = (Path(__file__).resolve().parents[2] / "data" / "speckwork-cli.1").read_text()
        helps = "".join(run(*command, "--help").stdout.decode()
                        for command in ([], ["convert"], ["check"], ["counts"], ["send"]))
        options = {word.strip(",.[]()'") for word in helps.split() if word.startswith("--")}
        options = {o.split("=")[0] for o in options if o[2:].replace("-", "").isalpha()}
        self.assertGreaterEqual(len(options), 10, options)
        for option in sorted(options):
            self.assertIn(option.replace("-", "\\-"), manual, option)


# The firmware header goldens of the worked example, each with the options that
# make it; the output is named like the golden file, so the array is named after it.
HEADER_GOLDENS = [
    ([], "example-masks.h"),
    (["--mono"], "example-masks-mono.h"),
    (["--target", "rgb565"], "example-rgb565.h"),
    (["--target", "rgb888", "--serpentine"], "example-rgb888-serpentine.h"),
]


def header_values(text):
    """Every number of the array's initializer, read from the header's text."""
    body = text[text.index("= {") + 3:text.index("};")]
    body = "".join(part.split("*/")[-1] for part in body.split("/*"))  # drop comments
    return [int(v, 16) for v in body.replace("{", " ").replace("}", " ").replace(",", " ").split()]


def turned(cells, rotate, flip_x, flip_y):
    """The pattern turned clockwise, then mirrored left-right, then top-bottom."""
    for _ in range(rotate // 90):
        # Turning right takes the dot at column x, row y to column 31 - y, row x.
        new = [0] * 1024
        for y in range(32):
            for x in range(32):
                new[x * 32 + (31 - y)] = cells[y * 32 + x]
        cells = new
    if flip_x:
        cells = [cells[(n // 32) * 32 + 31 - n % 32] for n in range(1024)]
    if flip_y:
        cells = [cells[(31 - n // 32) * 32 + n % 32] for n in range(1024)]
    return cells


def decode_header(values, target, mono=False, msb_first=False, serpentine=False):
    """The dots of a header's array by the documented layout: palette indices, row-major."""
    cells = [None] * 1024
    if target == "masks":
        per_group = 1 if mono else 3
        for y in range(32):
            for x in range(32):
                group = values[(y * 4 + x // 8) * per_group:(y * 4 + x // 8 + 1) * per_group]
                bit = 7 - x % 8 if msb_first else x % 8
                lit = tuple((mask >> bit) & 1 for mask in group)
                if mono:
                    cells[y * 32 + x] = GREY if lit[0] else BLACK
                else:
                    cells[y * 32 + x] = LIGHTS.index(lit) if any(lit) else BLACK
        return cells
    for i, value in enumerate(values):
        y, column = i // 32, i % 32
        x = 31 - column if serpentine and y % 2 == 1 else column
        if target == "rgb565":
            rgb = (value >> 11, (value >> 5) & 63, value & 31)
            shown = [(r >> 3, g >> 2, b >> 3) for r, g, b in PALETTE]
        else:
            rgb = (value >> 16, (value >> 8) & 255, value & 255)
            shown = PALETTE
        cells[y * 32 + x] = shown.index(rgb)
    return cells


# What --name takes, as its refusal says.
NAME_RULE = ("letters, digits and single _ between them, starting with a letter, and no keyword "
             "of C or C++ nor a name <stdint.h> or <stddef.h> may define")


class Headers(Workspace):
    """Firmware headers: goldens, every option wired, the real compilers, refusals."""

    def compile_header(self, name, array):
        """Compiles a program that includes the header as C99 and as C++17."""
        source = self.path("use.c")
        source.write_text('#include "%s"\nint main(void) { return (int)sizeof %s == 0; }\n'
                          % (self.path(name), array))
        for compiler, standard in ((CC, "-std=c99"), (CXX, "-std=c++17")):
            built = subprocess.run([compiler, standard, "-pedantic-errors", "-Wall", "-Wextra",
                                    "-Werror", "-x", "c" if compiler == CC else "c++",
                                    "-o", str(self.path("use")), str(source)],
                                   capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
            self.assertEqual(built.returncode, 0, compiler + ":\n" + built.stderr)

    def test_every_target_is_its_golden_header(self):
        for options, name in HEADER_GOLDENS:
            with self.subTest(options=options):
                self.convert(*options, DATA / "example.dat", name)
                self.assertEqual(self.path(name).read_bytes(), golden(name))
                self.compile_header(name, name[:-2].replace("-", "_"))

    def test_standard_output_with_to_h(self):
        for options, name in HEADER_GOLDENS:
            with self.subTest(options=options):
                result = self.convert(*options, "--to", "h", "-", "-",
                                      stdin=golden("example.dat"))
                stem = name[:-2].replace("-", "_").encode()
                self.assertEqual(result.stdout, golden(name).replace(stem, b"pattern"))
        self.assertEqual(list(self.dir.iterdir()), [])

    def test_every_option_reaches_the_header(self):
        cases = [
            ("masks", ["--msb-first", "--rotate", "90"]),
            ("masks", ["--mono", "--flip-x", "--progmem"]),
            ("masks", ["--mono", "--msb-first", "--rotate", "270", "--flip-y"]),
            ("rgb565", ["--rotate", "180", "--flip-y", "--progmem"]),
            ("rgb565", ["--mono", "--flip-x", "--flip-y"]),
            ("rgb888", ["--serpentine", "--rotate", "90", "--flip-x"]),
            ("rgb888", ["--mono", "--rotate", "270", "--progmem"]),
            ("rgb888", []),
        ]
        # Every colour somewhere, and no symmetry a wrong turn or mirror could hide in.
        cells = [(x * 7 + y * 3 + x * y) % 9 for y in range(32) for x in range(32)]
        self.path("in.dat").write_bytes(data_of_cells(cells))
        for target, options in cases:
            with self.subTest(target=target, options=options):
                self.convert("--target", target, *options, "in.dat", "out.h")
                text = self.path("out.h").read_text()
                self.compile_header("out.h", "out")
                mono = "--mono" in options
                rotate = int(options[options.index("--rotate") + 1]) if "--rotate" in options else 0
                expected = turned(cells, rotate, "--flip-x" in options, "--flip-y" in options)
                if mono:
                    expected = [GREY if c == GREY else BLACK for c in expected]
                elif target == "masks":
                    expected = [BLACK if c == GREY else c for c in expected]
                values = header_values(text)
                self.assertEqual(len(values), (128 if mono else 384) if target == "masks" else 1024)
                self.assertEqual(decode_header(values, target, mono, "--msb-first" in options,
                                               "--serpentine" in options), expected)
                self.assertEqual("PROGMEM" in text, "--progmem" in options)

    def test_name_comes_from_name_or_the_output_file_name(self):
        for options, output, name in (([], "my-heart.v2.h", "my_heart_v2"),
                                      ([], "3d.h", "pattern_3d"),
                                      ([], "class.h", "pattern_class"),
                                      ([], "SIZE.h", "pattern_SIZE"),
                                      ([], "\u00fcber.h", "ber"),
                                      (["--name", "heart_bitmap"], "x.h", "heart_bitmap"),
                                      (["--to", "h", "--name", "Logo"], "logo.inc", "Logo")):
            with self.subTest(output=output):
                self.convert(*options, DATA / "example.dat", output)
                text = self.path(output).read_text()
                self.assertIn(f"#define {name}_WIDTH 32\n#define {name}_HEIGHT 32\n", text)
                self.assertIn(f"static const uint8_t {name}[32][4][3] = {{", text)
                self.compile_header(output, name)

    def test_wrong_header_options_are_usage_errors(self):
        example = str(DATA / "example.dat")
        cases = [
            (["--target", "rgb666"], "invalid --target 'rgb666': masks, rgb565 or rgb888"),
            (["--rotate", "45"], "invalid --rotate '45': 0, 90, 180 or 270 (degrees clockwise)"),
            (["--rotate", "-90"], "invalid --rotate '-90': 0, 90, 180 or 270 (degrees clockwise)"),
            (["--name", "3d"], "invalid --name '3d': " + NAME_RULE + " ('pattern_3d' would do)"),
            (["--name", "int"], "invalid --name 'int': " + NAME_RULE + " ('pattern_int' would do)"),
            (["--name", "uint64_t"],
             "invalid --name 'uint64_t': " + NAME_RULE + " ('pattern_uint64_t' would do)"),
            (["--name", "_x"], "invalid --name '_x': " + NAME_RULE + " ('x' would do)"),
            (["--target", "rgb565", "--msb-first"], "--msb-first applies to --target masks only"),
            (["--serpentine"], "--serpentine applies to --target rgb888 only"),
        ]
        for options, message in cases:
            with self.subTest(options=options):
                result = run("convert", *options, example, "out.h", cwd=self.dir)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode(), "speckwork-cli: " + message +
                                 "\nTry 'speckwork-cli convert --help' for more information.\n")
        result = run("convert", "--target", "rgb565", example, "out.png", cwd=self.dir)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--target does not apply to a .png output", result.stderr.decode())
        self.assertEqual(list(self.dir.iterdir()), [])

    def test_help_states_the_bit_and_wiring_orders(self):
        text = " ".join(run("convert", "--help").stdout.decode().split())
        for words in ("Bit 0 is the leftmost dot of a group, bit 7 the rightmost",
                      "with --msb-first bit 7 is the leftmost",
                      "dot 32 * y + x, row by row from the top-left dot",
                      "red bits 15-11, green 10-5, blue 4-0",
                      "one 0x00RRGGBB per LED in wiring order",
                      "rows 1, 3, 5, ...) runs right to left",
                      "rgb565 and rgb888 keep grey dots grey and make every other dot black"):
            self.assertIn(words, text)




# ---- Wiring ----------------------------------------------------------------

def table_places(text):
    """The LED numbers of a wiring table, row by row, -1 for '.'."""
    rows = [line.split() for line in text.splitlines() if not line.startswith("#")]
    return len(rows[0]), len(rows), [-1 if v == "." else int(v) for row in rows for v in row]


def ddp_frames(dump):
    """Each frame's colour bytes from a DDP dry run's hex dump."""
    frames, frame, header = {}, None, False
    for line in dump.decode().splitlines():
        if line.startswith("frame "):
            frame = int(line.split()[1].rstrip(","))
            frames.setdefault(frame, b"")
            header = True
        else:
            data = bytes.fromhex(line[6:])
            if header:  # DDP's 10-byte header opens every packet
                data, header = data[10:], False
            frames[frame] += data
    return [frames[n] for n in sorted(frames)]


# Builds people make: the options, and the same build as WLED's 2D set-up
# describes it (panel, panels, each panel's flags, the arrangement's flags), and
# the pattern's place.
WIRING_BUILDS = [
    (["--panel", "16x16", "--panels", "2x2", "--serpentine"],
     (16, 16, 2, 2, (0, 0, 0, 1), (0, 0, 0, 0)), (0, 0)),
    (["--panel", "16x16", "--panels", "2x2", "--serpentine", "--first-led", "bottom-right",
      "--first-panel", "bottom-right"],
     (16, 16, 2, 2, (1, 1, 0, 1), (1, 1, 0, 0)), (0, 0)),
    (["--panel", "8x32", "--panels", "4x1", "--columns", "--serpentine"],
     (8, 32, 4, 1, (0, 0, 1, 1), (0, 0, 0, 0)), (0, 0)),
    (["--panel", "32x8", "--panels", "1x4", "--columns", "--serpentine", "--first-panel",
      "bottom-left", "--panel-columns"],
     (32, 8, 1, 4, (0, 0, 1, 1), (1, 0, 1, 0)), (0, 0)),
    (["--panel", "64x32", "--offset", "16,0"], (64, 32, 1, 1, (0, 0, 0, 0), (0, 0, 0, 0)),
     (16, 0)),
]


class Wiring(Workspace):
    """speckwork-cli wiring, and the same options in send and convert."""

    def test_the_table_is_the_wiring_wled_would_make(self):
        for options, build, _ in WIRING_BUILDS:
            with self.subTest(options=options):
                result = run("wiring", *options, "-", cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(table_places(result.stdout.decode()), wled_places(*build))
                self.assertTrue(result.stdout.startswith(b"# "))
        result = run("wiring", *WIRING_BUILDS[0][0], "table.txt", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(table_places(self.path("table.txt").read_text()),
                         wled_places(*WIRING_BUILDS[0][1]))

    def test_ledmap_json_is_written_and_read_back(self):
        for options, build, offset in WIRING_BUILDS:
            with self.subTest(options=options):
                result = run("wiring", *options, "--ledmap", "m.json", cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                written = json.loads(self.path("m.json").read_text())
                width, height, places = wled_places(*build)
                self.assertEqual(written, {"width": width, "height": height, "map": places})
                result = run("wiring", "--map", "m.json", "--offset", "%d,%d" % offset, "-",
                             cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(table_places(result.stdout.decode()), (width, height, places))
        # A map with gaps and dummy LEDs, as WLED's own form has it (32 x 32 here).
        places = [-1 if n in (0, 1023) else n + n // 32 for n in range(1024)]
        self.path("gaps.json").write_text(json.dumps({"map": places}))
        result = run("wiring", "--map", "gaps.json", "-", "--ledmap", "again.json", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(table_places(result.stdout.decode()), (32, 32, places))
        self.assertEqual(json.loads(self.path("again.json").read_text())["map"], places)

    def test_the_picture_shows_each_led_in_its_place(self):
        result = run("wiring", *WIRING_BUILDS[1][0], "w.png", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        width, height, pixels = magick_rgb(self.path("w.png"))
        self.assertEqual(width, height)
        square = (width - 16) // 32
        self.assertEqual(width, 32 * square + 16)

        def colour(x, y):
            at = 3 * (y * width + x)
            return tuple(pixels[at:at + 3])

        def square_colour(column, row):  # low in the square, below its number
            return colour(8 + column * square + 3, 8 + (row + 1) * square - 3)

        _, _, places = wled_places(*WIRING_BUILDS[1][1])
        first, last = places.index(0), places.index(1023)
        self.assertEqual(square_colour(first % 32, first // 32), (0, 0x90, 0))  # green
        self.assertEqual(square_colour(last % 32, last // 32), (0xB0, 0, 0))  # red
        other = places.index(500)
        self.assertEqual(square_colour(other % 32, other // 32), (0x50, 0x50, 0x50))

    def test_send_lights_the_leds_the_wiring_names(self):
        # One dot lit in each corner of the pattern, each its own colour.
        cells = [BLACK] * 1024
        for (x, y), colour in (((0, 0), 0), ((31, 0), 1), ((0, 31), 2), ((31, 31), 6)):
            cells[y * 32 + x] = colour
        self.path("corners.dat").write_bytes(data_of_cells(cells))
        for options, build, (ox, oy) in WIRING_BUILDS:
            with self.subTest(options=options):
                result = run("send", "--dry-run", *options, "ddp://127.0.0.1", "corners.dat",
                             cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                width, height, places = wled_places(*build)
                expected = bytearray(3 * width * height)
                for y in range(32):
                    for x in range(32):
                        led = places[(y + oy) * width + x + ox]
                        expected[3 * led:3 * led + 3] = bytes(PALETTE[cells[y * 32 + x]])
                self.assertEqual(ddp_frames(result.stdout), [bytes(expected)])

    def test_an_rgb888_header_holds_every_led_of_the_chain(self):
        cells = [(x * 7 + y * 3 + x * y) % 9 for y in range(32) for x in range(32)]
        self.path("in.dat").write_bytes(data_of_cells(cells))
        for options, build, (ox, oy) in WIRING_BUILDS:
            with self.subTest(options=options):
                self.convert("--target", "rgb888", *options, "in.dat", "out.h")
                text = self.path("out.h").read_text()
                Headers.compile_header(self, "out.h", "out")
                width, height, places = wled_places(*build)
                self.assertIn("#define out_LED_COUNT %d\n" % (width * height), text)
                self.assertIn("static const uint32_t out[out_LED_COUNT] = {", text)
                expected = [0] * (width * height)
                for y in range(32):
                    for x in range(32):
                        r, g, b = PALETTE[cells[y * 32 + x]]
                        expected[places[(y + oy) * width + x + ox]] = (r << 16) | (g << 8) | b
                self.assertEqual(header_values(text), expected)
        # An animation: a frame dimension before the LEDs.
        self.convert("--target", "rgb888", "--panel", "64x32", "--offset", "16,0", "in.dat",
                     "in.dat", "anim.h")
        text = self.path("anim.h").read_text()
        self.assertIn("static const uint32_t anim[anim_FRAME_COUNT][anim_LED_COUNT] = {", text)
        self.assertIn("The arrays take 16388 bytes of flash: anim 16384", text)
        Headers.compile_header(self, "anim.h", "anim")

    def test_wrong_wiring_is_refused_and_writes_nothing(self):
        self.path("bad.json").write_text('{"width": 2, "height": 1,\n "map": [0, 0]}')
        self.path("small.json").write_text('{"width": 2, "height": 1, "map": [0, 1]}')
        example = str(DATA / "example.dat")

        def commands(options):
            """The three commands that take the wiring options, each with `options`."""
            return (["wiring", *options, "-"],
                    ["send", "--dry-run", *options, "ddp://127.0.0.1", example],
                    ["convert", "--target", "rgb888", *options, example, "out.h"])

        usage = [
            (["--panel", "16"], "invalid --panel '16': its LEDs across and down, as 16x16, each "
                                "1 to 256"),
            (["--panels", "0x2"], "invalid --panels '0x2': the panels across and down, as 2x2, "
                                  "each 1 to 64"),
            (["--first-led", "middle"], "invalid --first-led 'middle': top-left, top-right, "
                                        "bottom-left or bottom-right"),
            (["--offset", "16"], "invalid --offset '16': the place of the pattern's top-left "
                                 "dot, as 16,0, each 0 to 1024"),
            # A frame larger than the display: the way out is named.
            (["--offset", "1,0"], "the 32 x 32 pattern at (1, 0) runs off the display of 32 x 32"
                                  + CROP_HINT),
            (["--panel", "16x16"], "the 32 x 32 pattern at (0, 0) runs off the display of 16 x 16"
                                   + CROP_HINT),
            # More LEDs than a display holds; send says its protocol's limit.
            (["--panel", "256x256", "--panels", "2x1"],
             ("2 panels of 256 x 256 are 131072 LEDs: a display is at most 65536 LEDs",
              "2 panels of 256 x 256 are 131072 LEDs: " + LED_LIMITS["ddp"])),
            (["--map", "small.json", "--panel", "2x1"],
             "--map and --panel do not go together: the map says where every LED is"),
            (["--map", "small.json"],
             "the 32 x 32 pattern at (0, 0) runs off the display of 2 x 1" + CROP_HINT),
            # The rule the window's live output refuses it by too, in its words.
            (["--map", "small.json", "--serpentine"],
             "an LED map and serpentine do not go together: the map says where every LED is"),
        ]
        for options, message in usage:
            for command in commands(options):
                with self.subTest(command=command):
                    result = run(*command, cwd=self.dir)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    if isinstance(message, tuple):  # (wiring's and convert's, send's)
                        said = message[command[0] == "send"]
                    else:
                        said = message
                    self.assertEqual(result.stderr.decode().splitlines()[0],
                                     "speckwork-cli: " + said)
                    self.assertEqual(result.stdout, b"")
        inputs = [
            (["--map", "none.json"], "speckwork-cli: none.json: No such file or directory"),
            (["--map", "bad.json"], "speckwork-cli: bad.json: line 2, column 13: LED 0 is at "
                                    "place 1 (1, 0) and at place 0 (0, 0) too"),
        ]
        for options, message in inputs:
            for command in commands(options):
                with self.subTest(command=command):
                    result = run(*command, cwd=self.dir)
                    self.assertEqual(result.returncode, 3, result.stderr)
                    self.assertEqual(result.stderr.decode(), message + "\n")
        for options in (["--panel", "16x16"], ["--offset", "0,0"], ["--map", "small.json"]):
            with self.subTest(options=options):
                result = run("convert", "--target", "rgb565", *options, example, "out.h",
                             cwd=self.dir)
                self.assertEqual(result.returncode, 2)
                self.assertIn(options[0] + " applies to --target rgb888 only",
                              result.stderr.decode())
        for command, message in (
                (["wiring"], "wiring needs an OUTPUT (a .png, a .txt or '-'), or --ledmap"),
                (["wiring", "w.jpg"], "invalid OUTPUT 'w.jpg': a .png picture, a .txt table, or "
                                      "'-' for the table on standard output"),
                (["wiring", "--ledmap", "-", "-"],
                 "the table and --ledmap cannot both go to standard output")):
            with self.subTest(command=command):
                result = run(*command, cwd=self.dir)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode().splitlines()[0], "speckwork-cli: " + message)
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["bad.json", "small.json"])

    def test_send_refuses_a_display_past_its_protocols_limit_in_its_words(self):
        """Each protocol at its limit and one LED past it: the largest panel display
        for E1.31, Art-Net and DDP and an LED map naming the last LED for the 16-bit
        protocols, accepted; past it refused with the protocol's limit, before
        anything is sent, as the window's live output refuses it."""
        example = str(DATA / "example.dat")

        def map_naming(led):
            """32 x 32 places, the first of them LED `led`, so the chain runs to it."""
            name = f"map{led}.json"
            self.path(name).write_text(json.dumps(
                {"width": 32, "height": 32, "map": [led] + [-1] * 1023}))
            return ["--map", name]

        most = ["--panel", "256x256"]  # 65536 LEDs
        past = ["--panel", "113x20", "--panels", "29x1"]  # 65540, the fewest past it
        cases = [
            ("e131://127.0.0.1", most, None, "universe 386"),
            ("e131://127.0.0.1", past, "29 panels of 113 x 20 are 65540 LEDs: " + LED_LIMITS["e131"],
             None),
            ("artnet://127.0.0.1", most, None, "port address 385"),
            ("artnet://127.0.0.1", past,
             "29 panels of 113 x 20 are 65540 LEDs: " + LED_LIMITS["artnet"], None),
            ("ddp://127.0.0.1", most, None, "offset 195840, push"),
            ("ddp://127.0.0.1", past, "29 panels of 113 x 20 are 65540 LEDs: " + LED_LIMITS["ddp"],
             None),
        ]
        for target, scheme in (("tpm2:/dev/null", "tpm2"), ("adalight:/dev/null", "adalight"),
                               ("opc://127.0.0.1", "opc")):
            cases += [
                (target, map_naming(21844), None, None),
                (target, map_naming(21845), "the LED map names LED 21845: " + LED_LIMITS[scheme],
                 None),
                (target, ["--panel", "256x128"],
                 "a panel of 256 x 128 is 32768 LEDs: " + LED_LIMITS[scheme], None),
            ]
        for target, options, refusal, last_packet in cases:
            with self.subTest(target=target, options=options):
                result = run("send", "--dry-run", *options, target, example, cwd=self.dir)
                if refusal is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    lines = result.stdout.decode().splitlines()
                    headings = [line for line in lines if line.startswith("frame 1,")]
                    self.assertTrue(headings, lines[:3])
                    if last_packet:
                        self.assertIn(last_packet, headings[-1])
                    continue
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.decode().splitlines()[0], "speckwork-cli: " + refusal)
                self.assertEqual(result.stdout, b"")

    def test_help_and_manual_name_every_wiring_option(self):
        result = run("wiring", "--help")
        self.assertEqual(result.returncode, 0)
        text = result.stdout.decode()
        self.assertTrue(text.startswith("Usage: speckwork-cli wiring"))
        manual = (Path(__file__).resolve().parents[2] / "data" / "speckwork-cli.1").read_text()
        for option in ("--panel", "--first-led", "--columns", "--serpentine", "--panels",
                       "--first-panel", "--panel-columns", "--panel-serpentine", "--offset",
                       "--map", "--ledmap"):
            self.assertIn(option, text)
            self.assertIn(option.replace("-", "\\-"), manual)
            if option != "--ledmap":
                self.assertIn(option, run("send", "--help").stdout.decode())
                self.assertIn(option, run("convert", "--help").stdout.decode())
        self.assertIn("wiring", run("--help").stdout.decode())
        self.assertEqual(run("wiring", "--version").returncode, 0)


# ---- Animations ------------------------------------------------------------

IDENTIFY = str(Path(MAGICK).with_name("identify"))


def frame_cells(seed):
    """A pattern of every palette colour, different for every seed, with no symmetry."""
    return [(x * 7 + y * 3 + x * y + seed * 5 + (x * seed) // 3) % 9
            for y in range(32) for x in range(32)]


def cells_of_rgb(pixels, width=32, sample=lambda x, y: (x, y)):
    """Palette indices of RGB bytes (width pixels a row), read at sample(x, y)."""
    cells = []
    for y in range(32):
        for x in range(32):
            px, py = sample(x, y)
            at = (py * width + px) * 3
            cells.append(PALETTE.index(tuple(pixels[at:at + 3])))
    return cells


def coalesced(path, workdir):
    """Every frame of a GIF as ImageMagick composes it: a list of (width, height, RGB)."""
    # Pixels a disposal left transparent show black, as they do on the dots.
    subprocess.run([MAGICK, str(path), "-coalesce", "-background", "black", "-alpha", "remove",
                    str(Path(workdir) / "coalesced-%04d.png")], check=True, capture_output=True,
                   timeout=COMMAND_TIMEOUT)
    frames = sorted(Path(workdir).glob("coalesced-*.png"))
    out = [magick_rgb(frame) for frame in frames]
    for frame in frames:
        frame.unlink()
    return out


class Animation(Workspace):
    """Animations: GIF out read by ImageMagick, gifsicle and giflib's gifbuild; GIFs made
    by ImageMagick read back; numbered outputs; frame arrays; counts."""

    def write_frames(self, count, delays=None):
        names = []
        for n in range(count):
            name = f"in{n}.dat"
            self.path(name).write_bytes(data_of_cells(frame_cells(n)))
            names.append(name)
        return names

    def test_independent_readers_see_every_frame_delay_and_the_loop(self):
        names = self.write_frames(3)
        # Frame 4 repeats frame 3: it stays a frame with its own delay.
        self.convert("--delay", "250", "--loop", "3", *names, names[2], "a.gif")
        gif = self.path("a.gif")
        self.assertEqual(gif.read_bytes()[:6], b"GIF89a")
        identify = subprocess.run([IDENTIFY, "-format", "%s %T %W %H\n", str(gif)],
                                  capture_output=True, text=True, check=True,
                                  timeout=COMMAND_TIMEOUT).stdout
        self.assertEqual(identify, "".join(f"{n} 25 32 32\n" for n in range(4)))
        frames = coalesced(gif, self.dir)
        self.assertEqual(len(frames), 4)
        for n, (width, height, pixels) in enumerate(frames):
            self.assertEqual((width, height), (32, 32))
            self.assertEqual(cells_of_rgb(pixels), frame_cells(min(n, 2)), n)

        info = subprocess.run(["gifsicle", "--info", str(gif)], capture_output=True, text=True,
                              check=True, timeout=COMMAND_TIMEOUT).stdout
        self.assertIn("loop count 2", info)  # 3 plays: 2 repeats
        self.assertEqual(info.count("disposal asis delay 0.25s"), 4, info)
        # The repeated frame is one pixel, not a whole frame.
        self.assertIn("image #3 1x1", info)

        dump = subprocess.run(["gifbuild", "-d", str(gif)], capture_output=True, text=True,
                              check=True, timeout=COMMAND_TIMEOUT).stdout
        self.assertIn("screen width 32", dump)
        # The table holds the palette's colours, in the order of their use.
        for r, g, b in PALETTE:
            self.assertRegex(dump, rf"\trgb {r:03d} {g:03d} {b:03d} is [0-9a-f]+\n")
        self.assertIn("netscape loop 2", dump)
        self.assertEqual(dump.count("disposal mode 1"), 4, dump)
        self.assertEqual(dump.count("delay 25"), 4, dump)

    def test_the_shortest_delay_is_20_ms_and_a_hundredth_still_reads_as_100(self):
        names = self.write_frames(2)
        self.convert("--delay", "20", *names, "fast.gif")
        fast = self.path("fast.gif")
        info = subprocess.run(["gifsicle", "--info", str(fast)], capture_output=True, text=True,
                              check=True, timeout=COMMAND_TIMEOUT).stdout
        self.assertEqual(info.count("delay 0.02s"), 2, info)
        result = run("counts", "fast.gif", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("frame 1 (20 ms)", result.stdout.decode())
        # A GIF another program wrote with one hundredth a frame is read as a
        # browser plays it, and written back so.
        slow = self.path("hundredth.gif")
        subprocess.run(["gifsicle", "--delay", "1", str(fast), "-o", str(slow)], check=True,
                       timeout=COMMAND_TIMEOUT)
        result = run("counts", "hundredth.gif", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("frame 2 (100 ms)", result.stdout.decode())
        self.convert("hundredth.gif", "again.gif")
        info = subprocess.run(["gifsicle", "--info", str(self.path("again.gif"))],
                              capture_output=True, text=True, check=True, timeout=COMMAND_TIMEOUT).stdout
        self.assertEqual(info.count("delay 0.10s"), 2, info)

    def test_independent_readers_see_transparent_pixels_and_narrow_codes(self):
        def changed(cells, dots):
            cells = list(cells)
            for (x, y), index in dots.items():
                cells[y * 32 + x] = index
            return cells
        # A frame of every colour, whose dots at column 0, rows 0 to 8, show the
        # colour of the row + 1 and whose bottom-right dot is red; then frames that
        # change dots far apart, so that the rest of their rectangle is written as
        # transparent: as an index that the unchanged dots show, or as the entry
        # after the nine colours when the changed dots show all nine; then frames
        # of one and two colours, written with codes narrower than the table's.
        first = changed(frame_cells(0), {**{(0, y): (y + 1) % 9 for y in range(9)}, (31, 31): 0})
        corners = changed(first, {(0, 0): 5, (31, 31): 5})
        nine = changed(corners, {**{(0, y): y for y in range(9)}, (31, 31): 4})
        dark = [BLACK] * 1024
        frames = [first, corners, corners, nine, dark, changed(dark, {(2, 3): 0, (29, 30): 0})]
        names = []
        for n, cells in enumerate(frames):
            names.append(f"t{n}.dat")
            self.path(names[-1]).write_bytes(data_of_cells(cells))
        self.convert(*names, "t.gif")
        gif = self.path("t.gif")
        magick = coalesced(gif, self.dir)
        self.assert_same_frames([cells_of_rgb(pixels) for _, _, pixels in magick], frames)
        info = subprocess.run(["gifsicle", "--info", str(gif)], capture_output=True, text=True,
                              check=True, timeout=COMMAND_TIMEOUT).stdout
        self.assertEqual(info.count(" transparent "), 2, info)
        dump = subprocess.run(["gifbuild", "-d", str(gif)], capture_output=True, text=True,
                              check=True, timeout=COMMAND_TIMEOUT).stdout
        self.assertEqual(dump.count("image # "), len(frames), dump)
        self.assert_same_frames(self.read_frames(gif), frames)

    def test_loop_counts_and_their_extension(self):
        names = self.write_frames(2)
        for loop, expected in (("0", "loop forever"), ("1", None), ("2", "loop count 1")):
            with self.subTest(loop=loop):
                self.convert("--loop", loop, *names, "a.gif")
                info = subprocess.run(["gifsicle", "--info", str(self.path("a.gif"))],
                                      capture_output=True, text=True, check=True,
                                      timeout=COMMAND_TIMEOUT).stdout
                if expected:
                    self.assertIn(expected, info)
                else:
                    self.assertNotIn("loop", info)
                # The loop count comes back from the GIF unless --loop says otherwise.
                self.convert("a.gif", names[0], "b.gif")
                again = subprocess.run(["gifsicle", "--info", str(self.path("b.gif"))],
                                       capture_output=True, text=True, check=True,
                                       timeout=COMMAND_TIMEOUT).stdout
                self.assertEqual("loop" in again, expected is not None)

    def test_scale_and_field_draw_each_frame_as_the_png_output(self):
        names = self.write_frames(2)
        for options, size in ((["--scale", "3"], 96), (["--field"], 257),
                              (["--field", "--round"], 257)):
            with self.subTest(options=options):
                self.convert(*options, *names, "a.gif")
                frames = coalesced(self.path("a.gif"), self.dir)
                self.assertEqual(len(frames), 2)
                for n, frame in enumerate(frames):
                    self.convert(*options, names[n], "f.png")
                    self.assertEqual(frame, magick_rgb(self.path("f.png")), n)
                    self.assertEqual(frame[:2], (size, size))

    def test_data_files_gif_numbered_data_files(self):
        names = self.write_frames(12)
        self.convert(*names, "a.gif")
        (self.dir / "out").mkdir()
        self.convert("a.gif", "out/f%03d.dat")
        written = sorted(p.name for p in (self.dir / "out").iterdir())
        self.assertEqual(written, [f"f{n:03d}.dat" for n in range(1, 13)])
        for n in range(12):
            self.assertEqual((self.dir / "out" / f"f{n + 1:03d}.dat").read_bytes(),
                             self.path(names[n]).read_bytes())
        # A pair base with %d, and --frame.
        self.convert("a.gif", "heart-%d")
        self.assertEqual(self.path("heart-12.dat").read_bytes(), self.path(names[11]).read_bytes())
        self.assertTrue(self.path("heart-12.txt").exists())
        self.convert("--frame", "5", "a.gif", "five.dat")
        self.assertEqual(self.path("five.dat").read_bytes(), self.path(names[4]).read_bytes())

    def magick_gif(self, name, frames, *options):
        """An animated GIF made by ImageMagick from PNG frames of palette cells."""
        pngs = []
        for n, cells in enumerate(frames):
            png = self.path(f"m{n}.png")
            png.write_bytes(png_bytes(32, 32, lambda x, y: PALETTE[cells[y * 32 + x]]))
            pngs.append(str(png))
        subprocess.run([MAGICK, "-delay", "7", *pngs, *options, str(self.path(name))],
                       check=True, capture_output=True, timeout=COMMAND_TIMEOUT)
        return self.path(name)

    def test_gifs_made_by_imagemagick_read_frame_for_frame(self):
        # Small changes on a steady ground, so the optimisers write small frames.
        base = frame_cells(0)
        frames = [base]
        for n in range(1, 6):
            cells = list(frames[-1])
            for k in range(40):
                cells[(n * 97 + k * 13) % 1024] = (n + k) % 9
            frames.append(cells)
        # Frames of a few colours each, so ImageMagick gives them local tables.
        few = [[(x // 8 + n) % 3 + 3 * (n % 3) for y in range(32) for x in range(32)]
               for n in range(3)]
        cases = [
            ("optimized", frames, ["-layers", "optimize"]),
            ("transparency", frames, ["-layers", "optimize-transparency"]),
            ("interlaced", frames, ["-interlace", "GIF"]),
            ("local tables", few, []),
        ]
        for label, cells_list, options in cases:
            with self.subTest(label):
                gif = self.magick_gif("m.gif", cells_list, *options)
                if label == "local tables":
                    self.assertIn("image map", self.gifbuild(gif))
                # ImageMagick composes the frames as they were drawn.
                magick = [cells_of_rgb(pixels) for _, _, pixels in coalesced(gif, self.dir)]
                self.assert_same_frames(magick, cells_list)
                self.assert_same_frames(self.read_frames(gif), cells_list)
                result = run("counts", gif, cwd=self.dir)
                self.assertIn("frame 1 (70 ms)\n", result.stdout.decode())

    def gifbuild(self, gif):
        return subprocess.run(["gifbuild", "-d", str(gif)], capture_output=True, text=True,
                              check=True, timeout=COMMAND_TIMEOUT).stdout

    def read_frames(self, gif):
        """Every frame of the GIF as speckwork-cli reads it, through numbered data files."""
        for old in self.dir.glob("f*.dat"):
            old.unlink()
        self.convert(gif, "f%02d.dat")
        count = len(list(self.dir.glob("f*.dat")))
        return [cells_of_data(self.path(f"f{n + 1:02d}.dat").read_bytes()) for n in range(count)]

    def test_every_disposal_composes_as_imagemagick_composes_it(self):
        # A whole first frame, then small frames on and over the edge of each other,
        # each with the disposal under test, the last one reaching past the screen.
        # (ImageMagick restores a first frame's "previous" to its background colour
        # where browsers restore the empty screen, so the first frame keeps itself.)
        self.magick_gif("m.gif", [frame_cells(1)])
        small = [("#FF0000", "8x8", "+2+3"), ("#00EE00", "8x8", "+6+5"),
                 ("#0000FF", "4x6", "+20+20"), ("#FFFFFF", "9x9", "+28+27")]
        for disposal, mode in (("None", 1), ("Background", 2), ("Previous", 3)):
            with self.subTest(disposal):
                layers = []
                for color, size, offset in small:
                    layers += ["(", "-size", size, "xc:" + color, "-repage", "32x32" + offset,
                               ")"]
                gif = self.path("d.gif")
                subprocess.run([MAGICK, "-delay", "7", "-dispose", "None", str(self.path("m0.png")),
                                "-dispose", disposal, *layers, str(gif)], check=True,
                               timeout=COMMAND_TIMEOUT)
                self.assertIn(f"disposal mode {mode}", self.gifbuild(gif))
                magick = [cells_of_rgb(pixels) for _, _, pixels in coalesced(gif, self.dir)]
                self.assertEqual(len(magick), 5)
                self.assert_same_frames(self.read_frames(gif), magick)

    def assert_same_frames(self, read, expected):
        """Frame lists compared frame by frame, naming the first dot that differs."""
        self.assertEqual(len(read), len(expected))
        for n, (got, wanted) in enumerate(zip(read, expected)):
            differ = [(i % 32, i // 32) for i in range(1024) if got[i] != wanted[i]]
            self.assertFalse(differ, f"frame {n + 1}: {len(differ)} dots differ, the first at "
                             f"{differ[:1]}")

    def test_frame_arrays_compile_and_decode_by_the_documented_layout(self):
        names = self.write_frames(3)
        cases = [
            ("masks", [], ["100", "250", "70"], "uint16_t"),
            ("masks", ["--mono", "--progmem"], ["100", "250", "70"], "uint16_t"),
            ("rgb565", ["--rotate", "90"], ["100", "655350", "70"], "uint32_t"),
            ("rgb888", ["--serpentine", "--progmem"], ["65530", "20", "70"], "uint16_t"),
        ]
        for target, options, delays, delay_type in cases:
            with self.subTest(target=target, options=options):
                inputs = []
                for n, name in enumerate(names):
                    self.convert("--delay", delays[n], name, f"d{n}.gif")
                    inputs.append(f"d{n}.gif")
                self.convert("--target", target, *options, "--loop", "4", *inputs, "anim.h")
                text = self.path("anim.h").read_text()
                self.compile_header("anim.h", "anim")
                self.assertIn(f"static const {delay_type} anim_delays_ms[anim_FRAME_COUNT]", text)
                mono = "--mono" in options
                per_frame = (128 if mono else 384) if target == "masks" else 1024
                element = {"masks": 1, "rgb565": 2, "rgb888": 4}[target]
                delay_bytes = 3 * (4 if delay_type == "uint32_t" else 2)
                self.assertIn(f"The arrays take {3 * per_frame * element + delay_bytes} bytes",
                              text)
                self.assertIn("3 frames, played 4 times", text)
                self.assertEqual(text.count("PROGMEM ="), 2 if "--progmem" in options else 0)
                # A C program walks the arrays by their documented dimensions.
                dims = "[32][4]" if mono and target == "masks" else (
                    "[32][4][3]" if target == "masks" else "[1024]")
                source = ('#include <stdio.h>\n#include "%s"\nint main(void) {\n'
                          '  const unsigned char *f; size_t i, k;\n'
                          '  printf("%%d %%d\\n", anim_FRAME_COUNT, anim_LOOP_COUNT);\n'
                          '  for (i = 0; i < anim_FRAME_COUNT; ++i)'
                          ' printf("%%lu\\n", (unsigned long)anim_delays_ms[i]);\n'
                          '  for (i = 0; i < anim_FRAME_COUNT; ++i) {\n'
                          '    f = (const unsigned char *)anim[i];\n'
                          '    for (k = 0; k < sizeof anim[i] / sizeof *(const %s *)0; ++k)\n'
                          '      printf("%%lu ", (unsigned long)((const %s *)f)[k]);\n'
                          '    printf("\\n");\n  }\n  (void)sizeof(anim[0]%s);\n  return 0;\n}\n'
                          % (self.path("anim.h"),
                             {"masks": "uint8_t", "rgb565": "uint16_t", "rgb888": "uint32_t"}[target],
                             {"masks": "uint8_t", "rgb565": "uint16_t", "rgb888": "uint32_t"}[target],
                             "[0]" * (dims.count("[") - 1) if dims.count("[") > 1 else ""))
                lines = compile_and_run(source, self.dir).splitlines()
                self.assertEqual(lines[0], "3 4")
                self.assertEqual(lines[1:4], delays)
                rotate = 90 if "--rotate" in options else 0
                for n in range(3):
                    values = [int(v) for v in lines[4 + n].split()]
                    self.assertEqual(len(values), per_frame)
                    expected = turned(frame_cells(n), rotate, False, False)
                    if mono:
                        expected = [GREY if c == GREY else BLACK for c in expected]
                    elif target == "masks":
                        expected = [BLACK if c == GREY else c for c in expected]
                    self.assertEqual(decode_header(values, target, mono, False,
                                                   "--serpentine" in options), expected, n)

    compile_header = Headers.compile_header

    def test_one_frame_writes_exactly_todays_outputs(self):
        self.convert(DATA / "example.dat", "one.gif")
        for options, name in HEADER_GOLDENS:
            with self.subTest(options=options):
                self.convert(*options, "one.gif", name)
                self.assertEqual(self.path(name).read_bytes(), golden(name))
        result = run("counts", "one.gif", cwd=self.dir)
        self.assertEqual(result.stdout, golden("example-counts.txt"))
        result = run("counts", "--json", "one.gif", cwd=self.dir)
        self.assertEqual(result.stdout, golden("example-counts.json"))

    def test_gifs_that_ask_for_much_work_are_refused_or_read(self):
        sys.path.insert(0, str(Path(__file__).resolve().parent))
        import gifbomb
        budget = "the GIF's frames hold more than 33554432 pixels in all"
        cases = [
            # (GIF, arguments, the refusal, or the frames read and the cells of the last)
            (gifbomb.empty_frames(), ["counts"], "frame 257: " + budget, None),
            (gifbomb.large_frames(), ["counts"], "frame 4: " + budget, None),
            (gifbomb.large_frames(interlaced=False), ["counts"], None, (100, [1] * 1024)),
            (gifbomb.off_screen(), ["counts"], None, (1449, [0] * 1024)),
            # A 1 x 1 frame is 1/16384 of a dot's pixels: every dot stays black.
            (gifbomb.tiny_frames(), ["convert", "--fit"], None, (10000, [BLACK] * 1024)),
            (gifbomb.strips(), ["convert", "--fit"],
             "the GIF's screens need more than 67108864 pixels scaled in all to fit", None),
            (gifbomb.empty_frames() + bytes(1 << 20), ["counts"],
             "the input holds more than 16 MiB; no animation read here does", None),
        ]
        for gif, arguments, refusal, read in cases:
            self.path("bomb.gif").write_bytes(gif)
            output = ["out.gif"] if arguments[0] == "convert" else ["--json"]
            result = run(*arguments, "bomb.gif", *output, cwd=self.dir)
            if refusal:
                self.assertEqual(result.returncode, 3, (arguments, result.stderr))
                self.assertIn(b"speckwork-cli: bomb.gif: ", result.stderr)
                self.assertIn(refusal.encode(), result.stderr)
                continue
            self.assertEqual(result.returncode, 0, (arguments, result.stderr))
            if arguments[0] == "convert":
                result = run("counts", "--json", "out.gif", cwd=self.dir)
            import json
            frames = json.loads(result.stdout)["frames"]
            self.assertEqual(len(frames), read[0], arguments)
            run("convert", "--frame", str(read[0]),
                "out.gif" if arguments[0] == "convert" else "bomb.gif", "last.dat", cwd=self.dir)
            self.assertEqual(cells_of_data(self.path("last.dat").read_bytes()), read[1])

    def test_outputs_over_the_budget_are_refused_before_anything_is_written(self):
        sys.path.insert(0, str(Path(__file__).resolve().parent))
        import gifbomb
        self.path("in.gif").write_bytes(gifbomb.alternating())
        for count in (64, 65):
            self.path(f"in{count}.gif").write_bytes(gifbomb.alternating(count))
        # 1,050 characters scrolled in Unifont: the frames it takes, to name the
        # pixels its scaled GIF would draw.
        text = "Welcome to the shop! " * 50
        self.assertEqual(run("text", "--scroll", "left", text, "scroll.gif",
                             cwd=self.dir).returncode, 0)
        scroll = len(json.loads(run("counts", "--json", "scroll.gif", cwd=self.dir).stdout)["frames"])
        self.path("scroll.gif").unlink()
        self.path("frames").mkdir()
        for name in ("out.h", "out.gif"):
            self.path(name).write_bytes(b"an old output")

        def pixels(what, count, noun, side):
            return (f"{what} would draw {count * side * side} pixels ({count} {noun} of "
                    f"{side} x {side}); one command draws at most 67108864 pixels")

        def header(size):
            return f"the header would be 2.53 GiB ({size} bytes); one command writes at most 256 MiB"

        # 21,760 LEDs a frame, the pattern placed low on them.
        wired = ["--target", "rgb888", "--panel", "256x85", "--offset", "0,53"]
        cases = [
            # (arguments, the output named, the refusal)
            (["convert", *wired, "in.gif", "out.h"], "out.h", header(2720562729)),
            # Named "pattern", 4 letters more in each of its 21 names.
            (["convert", *wired, "--to", "h", "in.gif", "-"], "standard output",
             header(2720562729 + 21 * 4)),
            (["send", "--dry-run", *wired[2:], "ddp://127.0.0.1", "in.gif"], "standard output",
             "the dump would be 2.08 GiB (2236679124 bytes); one command writes at most 256 MiB"),
            (["convert", "--scale", "32", "in.gif", "out.gif"], "out.gif",
             pixels("the GIF", 10000, "frames", 1024)),
            (["convert", "--field", "in.gif", "out.gif"], "out.gif",
             pixels("the GIF", 10000, "frames", 257)),
            (["convert", "--scale", "32", "in.gif", "frames/f%05d.png"], "frames/f%05d.png",
             pixels("the PNGs", 10000, "PNGs", 1024)),
            (["text", "--scroll", "left", "--scale", "32", text, "out.gif"], "out.gif",
             pixels("the GIF", scroll, "frames", 1024)),
            # The budget to the pixel: 64 frames of 1024 x 1024 are drawn, 65 are not.
            (["convert", "--scale", "32", "in65.gif", "out.gif"], "out.gif",
             pixels("the GIF", 65, "frames", 1024)),
            (["convert", "--scale", "32", "in64.gif", "out.gif"], "out.gif", None),
        ]
        for arguments, named, refusal in cases:
            with self.subTest(arguments=arguments[:-1] if arguments[0] != "text" else "text"):
                before = {p.name: p.read_bytes() for p in self.dir.rglob("*") if p.is_file()}
                result = run(*arguments, cwd=self.dir)
                if refusal is None:
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    info = subprocess.run(["gifsicle", "--info", str(self.path("out.gif"))],
                                          capture_output=True, text=True, check=True,
                                          timeout=COMMAND_TIMEOUT).stdout
                    self.assertIn("64 images", info)
                    self.assertIn("logical screen 1024x1024", info)
                    continue
                self.assertEqual(result.returncode, 6, result.stderr)
                self.assertEqual(result.stderr.decode(), f"speckwork-cli: {named}: {refusal}\n")
                self.assertEqual(result.stdout, b"")
                after = {p.name: p.read_bytes() for p in self.dir.rglob("*") if p.is_file()}
                self.assertEqual(after, before)
                self.assertEqual(list(self.path("frames").iterdir()), [])

    def test_fit_of_a_gif_redoing_only_what_changed_is_the_fit_of_each_screen(self):
        # Each frame's screen composed here, fitted as a PNG of its own, must give
        # the cells the GIF's frame gives: a 200 x 120 screen (fitted to 32 x 19,
        # centred) with frames that paint, clear (disposal 2) and restore
        # (disposal 3) parts of it.
        sys.path.insert(0, str(Path(__file__).resolve().parent))
        import gifbomb
        colours = [(255, 0, 0), (0, 238, 0), (0, 0, 255), (0, 0, 0)]
        frames = [(0, 0, 200, 120, 0, False), (13, 7, 5, 9, 1, False, 2),
                  (100, 0, 1, 120, 2, True), (60, 50, 90, 30, 1, False, 3),
                  (190, 110, 40, 40, 3, False), (0, 119, 200, 1, 2, False)]
        screen = [None] * (200 * 120)
        for n, (left, top, w, h, index, _, *disposal) in enumerate(frames):
            before = list(screen)
            for y in range(top, min(top + h, 120)):
                for x in range(left, min(left + w, 200)):
                    screen[y * 200 + x] = colours[index]
            self.path(f"screen{n + 1}.png").write_bytes(png_bytes(
                200, 120, lambda x, y: screen[y * 200 + x] or (0, 0, 0)))
            if disposal == [2]:
                for y in range(top, min(top + h, 120)):
                    for x in range(left, min(left + w, 200)):
                        screen[y * 200 + x] = None
            elif disposal == [3]:
                screen = before
        self.path("parts.gif").write_bytes(gifbomb.gif(200, 120, frames))
        self.convert("--fit", "parts.gif", "gif%d.dat")
        for n in range(1, len(frames) + 1):
            self.convert("--fit", f"screen{n}.png", f"png{n}.dat")
            self.assertEqual(self.path(f"gif{n}.dat").read_bytes(),
                             self.path(f"png{n}.dat").read_bytes(), n)

    def test_counts_of_an_animation(self):
        red = [0] * 1024
        half = [1 if n < 512 else BLACK for n in range(1024)]
        self.path("red.dat").write_bytes(data_of_cells(red))
        self.path("half.dat").write_bytes(data_of_cells(half))
        result = run("counts", "half.dat", "red.dat", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(), (
            "frame 1 (100 ms)\n"
            "physical red 0 green 50 blue 0 lit 50\n"
            "visual red 0 green 50 blue 0 yellow 0 violet 0 aqua 0 white 0 lit 50\n"
            "frame 2 (100 ms)\n"
            "physical red 100 green 0 blue 0 lit 100\n"
            "visual red 100 green 0 blue 0 yellow 0 violet 0 aqua 0 white 0 lit 100\n"
            "peak physical red 100 green 50 blue 0 lit 100\n"
            "peak frame 2: lit elements 1024\n"
            "peak current 20480 mA\n"))
        result = run("counts", "--json", "half.dat", "red.dat", cwd=self.dir)
        import json
        parsed = json.loads(result.stdout)
        self.assertEqual(len(parsed["frames"]), 2)
        self.assertEqual(parsed["frames"][0]["physical"], {"red": 0, "green": 512, "blue": 0,
                                                           "lit": 512})
        self.assertEqual(parsed["frames"][1]["occupancy"], 100)
        self.assertEqual(parsed["peak"], {"red": 1024, "green": 512, "blue": 0, "lit": 1024})
        self.assertEqual(parsed["peak_frame"], {"frame": 2, "lit_elements": 1024,
                                                "current_ma": 20480})

    def test_the_peak_frame_is_what_one_frame_draws(self):
        # All red, then all blue: each element peaks at 100 %, but no frame draws
        # both; then a frame of half white dots, the heaviest.
        self.path("red.dat").write_bytes(data_of_cells([0] * 1024))
        self.path("blue.dat").write_bytes(data_of_cells([2] * 1024))
        self.path("white.dat").write_bytes(data_of_cells([6 if n % 2 else BLACK
                                                          for n in range(1024)]))
        self.path("grey.dat").write_bytes(data_of_cells([7] * 1024))
        import json
        cases = [
            (["red.dat", "blue.dat"], [], "peak physical red 100 green 0 blue 100 lit 100\n"
             "peak frame 1: lit elements 1024\npeak current 20480 mA\n",
             {"frame": 1, "lit_elements": 1024, "current_ma": 20480}),
            (["red.dat", "blue.dat"], ["--element-ma", "12"], "peak frame 1: lit elements 1024\n"
             "peak current 12288 mA\n", {"frame": 1, "lit_elements": 1024, "current_ma": 12288}),
            (["red.dat", "white.dat", "blue.dat"], [],
             "peak physical red 100 green 50 blue 100 lit 100\n"
             "peak frame 2: lit elements 1536\npeak current 30720 mA\n",
             {"frame": 2, "lit_elements": 1536, "current_ma": 30720}),
            # With no current every frame draws nothing: the first of equals.
            (["red.dat", "white.dat", "blue.dat"], ["--element-ma=0"],
             "peak frame 1: lit elements 1024\npeak current 0 mA\n",
             {"frame": 1, "lit_elements": 1024, "current_ma": 0}),
            # Grey lights no element in the counts, but goes out at 0x99 on all
            # three: 1024 x 3 x 153 / 255 x 20 mA, more than all red.
            (["red.dat", "grey.dat"], ["--element-ma", "20"],
             "peak physical red 100 green 0 blue 0 lit 100\n"
             "peak frame 2: lit elements 0\npeak current 36864 mA\n",
             {"frame": 2, "lit_elements": 0, "current_ma": 36864}),
            # A current for each element: red at 16 mA outweighs blue at 15.
            (["blue.dat", "red.dat"], ["--element-ma", "16,11,15"],
             "peak frame 2: lit elements 1024\npeak current 16384 mA\n",
             {"frame": 2, "lit_elements": 1024, "current_ma": 16384}),
        ]
        for inputs, options, text, peak in cases:
            with self.subTest(inputs=inputs, options=options):
                result = run("counts", *options, *inputs, cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.decode().endswith(text), result.stdout)
                result = run("counts", "--json", *options, *inputs, cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                parsed = json.loads(result.stdout)
                self.assertEqual(parsed["peak_frame"], peak)
                self.assertEqual(list(parsed), ["frames", "peak", "peak_frame"])
        for value in ("-1", "10001", "x", "16,11", "16,11,15,"):
            with self.subTest(value=value):
                result = run("counts", "--element-ma", value, "red.dat", "blue.dat", cwd=self.dir)
                self.assertEqual(result.returncode, 2)
                self.assertIn(f"invalid --element-ma '{value}'", result.stderr.decode())

    def test_counts_reads_images_as_convert_does(self):
        # 64 x 48: counted at its size, its dots half red and half blue; with
        # --fit as the pattern convert makes of it.
        self.path("big.png").write_bytes(png_bytes(64, 48, lambda x, y: (
            (255, 0, 0) if x < 32 else (0, 0, 255))))
        result = run("counts", "big.png", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode().splitlines()[0],
                         "physical red 50 green 0 blue 50 lit 100")
        result = run("counts", "--fit", "big.png", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.convert("--fit", "big.png", "big.dat")
        self.assertEqual(result.stdout, run("counts", "big.dat", cwd=self.dir).stdout)
        self.assertEqual(result.stdout.decode().splitlines()[0],
                         "physical red 37.5 green 0 blue 37.5 lit 75")
        self.path("dark.png").write_bytes(png_bytes(32, 32, lambda x, y: (30, 30, 30)))
        import json
        for options in (["--nearest"], ["--lit-only"], ["--dither"], ["--dither", "--lit-only"]):
            with self.subTest(options=options):
                result = run("counts", "--json", *options, "dark.png", cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                physical = json.loads(result.stdout)["physical"]
                if "--dither" in options:
                    # Each element lit on about 30 / 255 of the dots.
                    for element in ("red", "green", "blue"):
                        self.assertAlmostEqual(physical[element] / 1024, 30 / 255, delta=0.03)
                else:
                    self.assertEqual(physical["lit"], 0)

    def test_dither_and_lit_only(self):
        # A dark red that --nearest makes black, and a mid grey.
        self.path("dark.png").write_bytes(png_bytes(32, 32, lambda x, y: (100, 0, 0)))
        self.path("grey.png").write_bytes(png_bytes(32, 32, lambda x, y: (
            (150, 150, 150) if x < 31 else (0, 0, 0))))
        self.convert("--nearest", "dark.png", "n.dat")
        self.assertEqual(set(cells_of_data(self.path("n.dat").read_bytes())), {BLACK})
        self.convert("--dither", "dark.png", "d.dat")
        dithered = cells_of_data(self.path("d.dat").read_bytes())
        self.assertEqual(set(dithered), {0, BLACK})
        # 100 / 255 of the dots red, within a few dots.
        self.assertAlmostEqual(dithered.count(0) / 1024, 100 / 255, delta=0.02)
        # --lit-only: black and the lit colours; a dark pixel is the LEDs off.
        self.convert("--lit-only", "dark.png", "l.dat")
        self.assertEqual(set(cells_of_data(self.path("l.dat").read_bytes())), {BLACK})
        self.convert("--lit-only", "grey.png", "g.dat")
        grey = cells_of_data(self.path("g.dat").read_bytes())
        self.assertEqual({c for n, c in enumerate(grey) if n % 32 < 31}, {6})  # white, not grey
        self.assertEqual({c for n, c in enumerate(grey) if n % 32 == 31}, {BLACK})
        self.convert("--dither", "--lit-only", "grey.png", "dg.dat")
        self.assertNotIn(GREY, cells_of_data(self.path("dg.dat").read_bytes()))
        # --dither alone never makes grey either; with --mono it makes only grey and black.
        self.convert("--dither", "grey.png", "dd.dat")
        self.assertEqual(cells_of_data(self.path("dd.dat").read_bytes()),
                         cells_of_data(self.path("dg.dat").read_bytes()))
        self.convert("--dither", "--mono", "grey.png", "dm.txt")
        self.convert("--to", "dat", "dm.txt", "dm.dat")
        mono = cells_of_data(self.path("dm.dat").read_bytes())
        self.assertEqual(set(mono), {GREY, BLACK})
        self.assertGreater(mono.count(GREY), 31 * 32 * 0.9)
        result = run("convert", "--lit-only", "--mono", "grey.png", "lm.txt", cwd=self.dir)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"--lit-only and --mono do not go together", result.stderr)
        self.assertFalse(self.path("lm.txt").exists())
        # The middle of a red-to-blue gradient lights the display.
        self.path("gradient.png").write_bytes(png_bytes(32, 32, lambda x, y: (
            255 - 8 * x, 0, 8 * x)))
        self.convert("--dither", "gradient.png", "gd.dat")
        gradient = cells_of_data(self.path("gd.dat").read_bytes())
        middle = [c for n, c in enumerate(gradient) if 12 <= n % 32 < 20]
        self.assertNotIn(GREY, gradient)
        self.assertGreater(sum(1 for c in middle if c != BLACK), len(middle) * 3 // 4)
        # GIF input is dithered frame by frame.
        self.convert("--nearest", "dark.png", "grey.png", "--frame", "1", "x.dat")
        subprocess.run([MAGICK, str(self.path("dark.png")), str(self.path("dark.png")),
                        str(self.path("two.gif"))], check=True, timeout=COMMAND_TIMEOUT)
        self.convert("--dither", "two.gif", "t%d.dat")
        self.assertNotEqual(set(cells_of_data(self.path("t2.dat").read_bytes())), {BLACK})

    def test_refusals(self):
        names = self.write_frames(3)
        self.convert(*names, "a.gif")
        usage = [
            (["--delay", "15", names[0], "x.gif"], "invalid --delay '15'"),
            (["--delay", "10", names[0], "x.gif"],
             "invalid --delay '10': 20 to 655350 ms in steps of 10 (a GIF's 10 ms plays as 100 ms)"),
            (["--delay", "0", names[0], "x.gif"], "invalid --delay '0'"),
            (["--loop", "65537", names[0], "x.gif"], "invalid --loop '65537'"),
            (["--frame", "0", "a.gif", "x.dat"], "invalid --frame '0'"),
            (["--frame", "4", "a.gif", "x.dat"], "--frame 4: the input has 3 frames"),
            (["a.gif", "x.dat"], "the input has 3 frames and a .dat output holds one"),
            (["a.gif", "x"], "the input has 3 frames and a pair holds one"),
            (["a.gif", "--to", "png", "-"], "the input has 3 frames and a .png output"),
            (["a.gif", "x%d.gif"], "a .gif output holds every frame"),
            (["--frame", "2", "a.gif", "x%d.dat"], "--frame and a numbered OUTPUT"),
            (["a.gif", "x%d-%02d.dat"], "more than one frame number"),
            (["--mono", "a.gif", "x.gif"], "--mono does not apply to a .gif output"),
        ]
        for args, message in usage:
            with self.subTest(args=args):
                result = run("convert", *args, cwd=self.dir)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr.decode())
        self.assertEqual(sorted(p.name for p in self.dir.iterdir() if not p.name.startswith("in")),
                         ["a.gif"])

        good = self.path("a.gif").read_bytes()
        screen = lambda w, h: good[:6] + struct.pack("<HH", w, h) + good[10:]
        bad = [
            (b"GIF89a", "truncated"),
            (good[:len(good) // 2], "truncated"),
            (screen(5000, 32), "screen is 5000 x 32"),
            (screen(300, 32), "the image is 300 x 32 pixels"),
        ]
        for data, message in bad:
            with self.subTest(message=message):
                self.path("bad.gif").write_bytes(data)
                result = run("convert", "bad.gif", "x%d.dat", cwd=self.dir)
                self.assertEqual(result.returncode, 3, result.stderr)
                self.assertIn("bad.gif: ", result.stderr.decode())
                self.assertIn(message, result.stderr.decode())
                self.assertEqual(list(self.dir.glob("x*")), [])
        # A GIF frame with a colour outside the palette names the frame.
        self.magick_gif("odd.gif", [frame_cells(0), frame_cells(1)])
        subprocess.run([MAGICK, str(self.path("m0.png")), "-fill", "#808000", "-draw",
                        "point 3,4", str(self.path("m1.png")), str(self.path("odd.gif"))],
                       check=True, timeout=COMMAND_TIMEOUT)
        result = run("convert", "odd.gif", "x%d.dat", cwd=self.dir)
        self.assertEqual(result.returncode, 3)
        self.assertIn("frame 1: pixel (3, 4) is #808000", result.stderr.decode())


# Pillow reads the images back as an independent reader; Debian's python3-pil is
# installed for Debian's interpreter, which may not be the one running the tests.
PILLOW_PYTHON = os.environ.get("SPECKWORK_PILLOW_PYTHON", "/usr/bin/python3")
PILLOW_READER = """
import json, sys
from PIL import Image, ImageSequence
image = Image.open(sys.argv[1])
frames = [frame.convert("RGB").tobytes().hex() for frame in ImageSequence.Iterator(image)]
print(json.dumps({"format": image.format, "size": image.size, "frames": frames}))
"""


def numbered(width, height):
    """A frame whose every dot tells its place: palette index (x * 7 + y * 3) % 9."""
    return [[(x * 7 + y * 3) % 9 for x in range(width)] for y in range(height)]


def png_of_cells(rows):
    return png_bytes(len(rows[0]), len(rows), lambda x, y: PALETTE[rows[y][x]])


class Sizes(Workspace):
    """Frames of any size, 1 x 1 to 256 x 256 dots: pictures read at their own size
    and written to the outputs that take any size (Pillow and ImageMagick as
    readers), --fit into --display, the pair's refusal, counts of other sizes."""

    def pillow(self, path):
        """The format, size and RGB bytes of every frame as Pillow reads them."""
        try:
            result = subprocess.run([PILLOW_PYTHON, "-c", PILLOW_READER, str(path)],
                                    capture_output=True, timeout=COMMAND_TIMEOUT)
        except FileNotFoundError:
            self.skipTest(PILLOW_PYTHON + " is not installed (Pillow reads the images back)")
        if b"No module named 'PIL'" in result.stderr:
            self.skipTest("Pillow is not installed for " + PILLOW_PYTHON + " (python3-pil)")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        read = json.loads(result.stdout)
        return read["format"], tuple(read["size"]), [bytes.fromhex(f) for f in read["frames"]]

    def assert_frame(self, pixels, rows, scale=1, what=""):
        width = len(rows[0]) * scale
        for y in range(len(rows) * scale):
            for x in range(width):
                at = (y * width + x) * 3
                self.assertEqual(tuple(pixels[at:at + 3]), PALETTE[rows[y // scale][x // scale]],
                                 (what, x, y))

    def test_pictures_of_every_size_go_through_gif_and_png_at_their_size(self):
        # The limits' corners and the sizes makers buy, each PNG read at its size
        # and written as GIF (two frames) and PNG, scaled and not.
        for width, height, scale in ((64, 32, 1), (64, 32, 3), (16, 16, 1), (8, 32, 2),
                                     (1, 1, 1), (1, 256, 1), (256, 1, 1), (256, 256, 1)):
            with self.subTest(size=(width, height), scale=scale):
                first = numbered(width, height)
                second = [[BLACK if (x + y) % 3 == 0 else c for x, c in enumerate(row)]
                          for y, row in enumerate(first)]
                self.path("a.png").write_bytes(png_of_cells(first))
                self.path("b.png").write_bytes(png_of_cells(second))
                scaled = ["--scale", str(scale)] if scale > 1 else []
                self.convert(*scaled, "a.png", "b.png", "out.gif")
                kind, size, frames = self.pillow(self.path("out.gif"))
                self.assertEqual((kind, size, len(frames)),
                                 ("GIF", (width * scale, height * scale), 2))
                self.assert_frame(frames[0], first, scale, "GIF frame 1")
                self.assert_frame(frames[1], second, scale, "GIF frame 2")
                self.convert(*scaled, "a.png", "out.png")
                kind, size, frames = self.pillow(self.path("out.png"))
                self.assertEqual((kind, size), ("PNG", (width * scale, height * scale)))
                self.assert_frame(frames[0], first, scale, "PNG")
                if scale == 1:  # the GIF read back gives the second frame's dots again
                    self.convert("--frame", "2", "out.gif", "back.png")
                    self.assert_frame(self.pillow(self.path("back.png"))[2][0], second, 1, "back")

    def test_a_picture_of_another_size_is_refused_by_the_pair(self):
        self.path("wide.png").write_bytes(png_of_cells(numbered(64, 32)))
        reason = ("a pattern pair (BASE.txt and BASE.dat) holds 32 x 32 dots and the frames are "
                  "64 x 32 dots: .png, .xbm, .gif, .h, .fseq and .out take any size")
        cases = [
            (["wide.png", "wide"], 4, "wide: " + reason),
            (["wide.png", "wide.dat"], 4, "wide.dat: " + reason),
            (["wide.png", "wide.txt"], 4, "wide.txt: " + reason),
            (["wide.png", "wide.png", "f%d.dat"], 4, "f%d.dat: " + reason),
            (["--to", "txt", "wide.png", "-"], 4, "standard output: " + reason),
            (["--field", "wide.png", "field.png"], 4,
             "field.png: --field draws the field's 32 x 32 dots and the frames are 64 x 32 dots: "
             "without it a dot is one pixel, or --scale N pixels"),
            (["--field", "wide.png", "field.gif"], 4,
             "field.gif: --field draws the field's 32 x 32 dots and the frames are 64 x 32 dots: "
             "without it a dot is one pixel, or --scale N pixels"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                result = run("convert", *args, cwd=self.dir)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stderr.decode(), "speckwork-cli: " + message + "\n")
                self.assertEqual(result.stdout, b"")
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["wide.png"])

    def test_inputs_of_two_sizes_are_refused(self):
        self.path("wide.png").write_bytes(png_of_cells(numbered(64, 32)))
        self.path("small.png").write_bytes(png_of_cells(numbered(16, 16)))
        for command in (["convert", "wide.png", "small.png", "out.gif"],
                        ["counts", "wide.png", "small.png"]):
            with self.subTest(command=command[0]):
                result = run(*command, cwd=self.dir)
                self.assertEqual(result.returncode, 3)
                self.assertEqual(result.stderr.decode(),
                                 "speckwork-cli: small.png: the input is 16 x 16 dots, the frames "
                                 "before it 64 x 32; every frame of an animation has one size\n")
                self.assertFalse(self.path("out.gif").exists())

    def test_gif_inputs_keep_their_screen_size(self):
        # A GIF of 48 x 24 that ImageMagick writes, read at its size.
        rows = numbered(48, 24)
        self.path("m.png").write_bytes(png_of_cells(rows))
        subprocess.run([MAGICK, str(self.path("m.png")), str(self.path("m.gif"))], check=True,
                       timeout=COMMAND_TIMEOUT)
        self.convert("m.gif", "out.png")
        kind, size, frames = self.pillow(self.path("out.png"))
        self.assertEqual(size, (48, 24))
        self.assert_frame(frames[0], rows)
        # Larger than a frame: refused without --fit, scaled with it.
        self.path("big.png").write_bytes(png_bytes(300, 20, lambda x, y: PALETTE[0]))
        subprocess.run([MAGICK, str(self.path("big.png")), str(self.path("big.gif"))], check=True,
                       timeout=COMMAND_TIMEOUT)
        result = run("convert", "big.gif", "out.gif", cwd=self.dir)
        self.assertEqual(result.returncode, 3)
        self.assertIn("the image is 300 x 20 pixels", result.stderr.decode())
        self.convert("--fit", "--display", "64x16", "big.gif", "fit.gif")
        self.assertEqual(self.pillow(self.path("fit.gif"))[1], (64, 16))

    def test_fit_scales_into_the_display(self):
        # 64 x 32, two dots a pixel: half red, half blue.
        self.path("wide.png").write_bytes(png_bytes(64, 32, lambda x, y: PALETTE[0 if x < 32 else 2]))
        cases = [
            ([], (32, 32), lambda x, y: BLACK if not 8 <= y < 24 else 0 if x < 16 else 2),
            (["--display", "16x16"], (16, 16),
             lambda x, y: BLACK if not 4 <= y < 12 else 0 if x < 8 else 2),
            (["--display", "128X64"], (128, 64), lambda x, y: 0 if x < 64 else 2),
            (["--display", "64x32"], (64, 32), lambda x, y: 0 if x < 32 else 2),
            (["--display", "8x32"], (8, 32),
             lambda x, y: BLACK if not 14 <= y < 18 else 0 if x < 4 else 2),
        ]
        for options, size, dot in cases:
            with self.subTest(options=options):
                self.convert("--fit", *options, "wide.png", "fit.gif")
                kind, got, frames = self.pillow(self.path("fit.gif"))
                self.assertEqual(got, size)
                rows = [[dot(x, y) for x in range(size[0])] for y in range(size[1])]
                self.assert_frame(frames[0], rows)
        usage = [
            (["--display", "16x16"], "--display names the size --fit scales into: it needs --fit"),
            (["--fit", "--display", "300x2"],
             "invalid --display '300x2': a frame of 300 x 2 dots: a frame is 1 to 256 dots a side"),
            (["--fit", "--display", "16"],
             "invalid --display '16': dots across and down, as 64x32, 1 to 256 dots a side and at "
             "most 65536 dots"),
            (["--fit", "--display", "0x4"],
             "invalid --display '0x4': a frame of 0 x 4 dots: a frame is at least 1 x 1"),
        ]
        for command in ("convert", "counts"):
            for options, message in usage:
                with self.subTest(command=command, options=options):
                    outputs = ["out.gif"] if command == "convert" else []
                    result = run(command, *options, "wide.png", *outputs, cwd=self.dir)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stderr.decode().splitlines()[0],
                                     "speckwork-cli: " + message)
                    self.assertFalse(self.path("out.gif").exists())

    def test_headers_of_every_size_compile_and_hold_the_dots(self):
        def rgb565(c):
            r, g, b = PALETTE[c]
            return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3

        def rgb888(c):
            r, g, b = PALETTE[c]
            return r << 16 | g << 8 | b

        def masks(rows, mono):
            values = []
            for row in rows:
                for g in range((len(row) + 7) // 8):
                    group = row[8 * g:8 * g + 8]
                    if mono:
                        values.append(sum(1 << k for k, c in enumerate(group) if c == GREY))
                    else:
                        values.extend(sum(1 << k for k, c in enumerate(group) if LIGHTS[c][e])
                                      for e in range(3))
            return values

        def serpentine(rows):
            return [c for y, row in enumerate(rows) for c in (row[::-1] if y % 2 else row)]

        def placed(rows, width, height, left, top):
            """The frame on a larger display of one panel, black around it."""
            return [rows[y - top][x - left] if 0 <= y - top < len(rows) and
                    0 <= x - left < len(rows[0]) else BLACK
                    for y in range(height) for x in range(width)]

        flat = lambda rows: [c for row in rows for c in row]
        cases = [
            ((64, 32), ["--target", "rgb888"], "uint32_t", (64, 32),
             lambda r: [rgb888(c) for c in flat(r)]),
            ((64, 32), ["--target", "rgb888", "--serpentine"], "uint32_t", (64, 32),
             lambda r: [rgb888(c) for c in serpentine(r)]),
            ((12, 4), [], "uint8_t", (12, 4), lambda r: masks(r, False)),
            ((12, 4), ["--mono"], "uint8_t", (12, 4), lambda r: masks(r, True)),
            ((8, 8), [], "uint8_t", (8, 8), lambda r: masks(r, False)),
            ((16, 16), ["--target", "rgb565"], "uint16_t", (16, 16),
             lambda r: [rgb565(c) for c in flat(r)]),
            ((12, 4), ["--target", "rgb565", "--rotate", "90"], "uint16_t", (4, 12),
             lambda r: [rgb565(r[3 - x][y]) for y in range(12) for x in range(4)]),
            ((16, 16), ["--target", "rgb888", "--panel", "32x32", "--offset", "8,4"], "uint32_t",
             (16, 16), lambda r: [rgb888(c) for c in placed(r, 32, 32, 8, 4)]),
        ]
        for (width, height), options, kind, size, expected in cases:
            with self.subTest(size=(width, height), options=options):
                rows = numbered(width, height)
                self.path("in.png").write_bytes(png_of_cells(rows))
                self.convert(*options, "in.png", "out.h")
                printed = compile_and_run(
                    '#include <stdio.h>\n#include "%s"\nint main(void) {\n'
                    "  const %s *v = (const %s *)out;\n  size_t i, n = sizeof(out) / sizeof(*v);\n"
                    '  printf("%%d %%d\\n", out_WIDTH, out_HEIGHT);\n'
                    '  for (i = 0; i < n; ++i) printf("%%lu\\n", (unsigned long)v[i]);\n'
                    "  return 0;\n}\n" % (self.path("out.h"), kind, kind), self.dir)
                lines = printed.split("\n")[:-1]
                self.assertEqual(lines[0], "%d %d" % size)
                self.assertEqual([int(v) for v in lines[1:]], expected(rows))

    def test_send_fills_displays_of_every_size_as_the_receiver_maps_them(self):
        # Each frame of the display's size, checked against WLED's documented 2D
        # set-up; a smaller one stands at --offset, the LEDs around it black.
        cases = [
            ("16 x 16 serpentine panel", (16, 16), ["--panel", "16x16", "--serpentine"],
             (16, 16, 1, 1, (0, 0, 0, 1), (0, 0, 0, 0)), (0, 0)),
            ("8 x 32 column strip", (8, 32), ["--panel", "8x32", "--columns", "--serpentine"],
             (8, 32, 1, 1, (0, 0, 1, 1), (0, 0, 0, 0)), (0, 0)),
            ("64 x 64 panel from the bottom right", (64, 64),
             ["--panel", "64x64", "--first-led", "bottom-right"],
             (64, 64, 1, 1, (1, 1, 0, 0), (0, 0, 0, 0)), (0, 0)),
            ("64 x 32 of two 32 x 32 panels", (64, 32), ["--panels", "2x1", "--serpentine"],
             (32, 32, 2, 1, (0, 0, 0, 1), (0, 0, 0, 0)), (0, 0)),
            ("16 x 16 at an offset of a 32 x 32 panel", (16, 16), ["--offset", "8,4"],
             (32, 32, 1, 1, (0, 0, 0, 0), (0, 0, 0, 0)), (8, 4)),
        ]
        for name, (width, height), options, build, (ox, oy) in cases:
            with self.subTest(name):
                rows = numbered(width, height)
                self.path("in.png").write_bytes(png_of_cells(rows))
                result = run("send", "--dry-run", *options, "ddp://127.0.0.1", "in.png",
                             cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                display_w, display_h, places = wled_places(*build)
                expected = bytearray(3 * display_w * display_h)
                for y in range(height):
                    for x in range(width):
                        led = places[(y + oy) * display_w + x + ox]
                        expected[3 * led:3 * led + 3] = bytes(PALETTE[rows[y][x]])
                self.assertEqual(ddp_frames(result.stdout), [bytes(expected)])

    def test_a_frame_larger_than_the_display_needs_a_crop(self):
        rows = numbered(32, 32)
        self.path("in.png").write_bytes(png_of_cells(rows))
        self.path("wide.png").write_bytes(png_of_cells(numbered(64, 32)))
        refusals = [
            (["send", "--dry-run", "--panel", "16x16", "ddp://127.0.0.1", "in.png"],
             "the 32 x 32 pattern at (0, 0) runs off the display of 16 x 16" + CROP_HINT),
            (["send", "--dry-run", "ddp://127.0.0.1", "wide.png"],
             "the 64 x 32 pattern at (0, 0) runs off the display of 32 x 32" + CROP_HINT),
            (["convert", "--target", "rgb888", "--panel", "32x32", "wide.png", "out.h"],
             "the 64 x 32 pattern at (0, 0) runs off the display of 32 x 32" + CROP_HINT),
            (["wiring", "--panel", "16x16", "-"],
             "the 32 x 32 pattern at (0, 0) runs off the display of 16 x 16" + CROP_HINT),
            (["send", "--dry-run", "--panel", "16x16", "--crop", "16x16+17+0", "ddp://127.0.0.1",
              "in.png"],
             "the crop 16x16+17+0 reaches past the frames of 32 x 32 dots"),
            (["convert", "--crop", "33x1", "in.png", "out.png"],
             "the crop 33x1+0+0 reaches past the frames of 32 x 32 dots"),
            (["convert", "--crop", "16x16+8", "in.png", "out.png"],
             "invalid --crop '16x16+8': WxH+X+Y: W x H dots from the frame's dot (X, Y), as "
             "16x16+8+0 (X and Y 0 and up)"),
            (["wiring", "--crop", "0x16", "-"],
             "invalid --crop '0x16': a frame of 0 x 16 dots: a frame is at least 1 x 1"),
        ]
        for command, message in refusals:
            with self.subTest(command=command):
                result = run(*command, cwd=self.dir)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.decode().splitlines()[0],
                                 "speckwork-cli: " + message)
                self.assertEqual(result.stdout, b"")
                self.assertFalse(self.path("out.h").exists() or self.path("out.png").exists())
        # With the crop, a 32 x 32 pattern lights a 16 x 16 panel: its dots from (8, 4).
        result = run("send", "--dry-run", "--panel", "16x16", "--crop", "16x16+8+4",
                     "ddp://127.0.0.1", "in.png", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(ddp_frames(result.stdout),
                         [b"".join(bytes(PALETTE[rows[y + 4][x + 8]]) for y in range(16)
                                   for x in range(16))])
        # convert takes the same part, and wiring draws the panel it fills.
        self.convert("--crop", "16x16+8+4", "in.png", "part.png")
        kind, size, frames = self.pillow(self.path("part.png"))
        self.assertEqual(size, (16, 16))
        self.assert_frame(frames[0], [row[8:24] for row in rows[4:20]])
        result = run("wiring", "--panel", "16x16", "--crop", "16x16+8+4", "-", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(table_places(result.stdout.decode()),
                         wled_places(16, 16, 1, 1, (0, 0, 0, 0), (0, 0, 0, 0)))
        result = run("wiring", "--panel", "16x16", "--crop", "16x16", "w.png", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_text_scrolls_across_the_whole_width_of_a_128_x_16_sign(self):
        # Each frame moves the text 3 dots left: what the frame before showed left
        # of the right edge's 3 columns, it shows 3 further left. The text enters
        # at the right edge, crosses every column and leaves the last frame black.
        self.text_command("--display", "128x16", "--scroll", "left", "--step", "3",
                          "--font", "Misaki Gothic", "--size", "8", "text", "scroll.gif")
        kind, size, frames = self.pillow(self.path("scroll.gif"))
        self.assertEqual((kind, size), ("GIF", (128, 16)))
        white = bytes(PALETTE[6])
        lit = []
        for n, pixels in enumerate(frames):
            self.assertEqual(len(pixels), 128 * 16 * 3)
            dots = set()
            for at in range(0, len(pixels), 3):
                colour = pixels[at:at + 3]
                if colour == white:
                    dots.add(((at // 3) % 128, (at // 3) // 128))
                else:
                    self.assertEqual(colour, bytes(PALETTE[BLACK]), (n, at // 3))
            lit.append(dots)
        self.assertTrue(lit[0] and all(x >= 125 for x, y in lit[0]), lit[0])
        self.assertEqual(lit[-1], set())
        self.assertTrue(any(x < 3 for x, y in lit[-2]), lit[-2])
        for n in range(1, len(lit)):
            moved = {(x - 3, y) for x, y in lit[n - 1] if x >= 3}
            self.assertEqual({d for d in lit[n] if d[0] < 125}, moved, n)
        self.assertEqual({x for dots in lit for x, y in dots}, set(range(128)))
        # Misaki's 8-dot line, centred in the sign's 16 rows; 4 dots a character:
        # the sign's width and the text's, 3 dots a frame.
        self.assertTrue(all(4 <= y < 12 for dots in lit for x, y in dots))
        self.assertEqual(len(frames), -(-(128 + 16) // 3))
        # A pattern pair holds 32 x 32 dots, whatever the text's display.
        result = run("text", "--display", "128x16", "text", "sign.dat", cwd=self.dir)
        self.assertEqual(result.returncode, 4, result.stderr)
        self.assertIn("holds 32 x 32 dots and the frames are 128 x 16 dots", result.stderr.decode())
        self.assertFalse(self.path("sign.dat").exists())

    def test_wiring_draws_a_256_x_256_display_with_its_path_and_no_numbers(self):
        # 65,536 places, LEDs in the first of them row by row: squares of 8 pixels
        # and a margin of 8, LED 0 green, the path through the squares' centres.
        places = list(range(21845)) + [-1] * (65536 - 21845)
        self.path("big.json").write_text(json.dumps({"width": 256, "height": 256,
                                                     "map": places}))
        result = run("wiring", "--map", "big.json", "--crop", "256x256", "big.png",
                     cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        kind, size, frames = self.pillow(self.path("big.png"))
        self.assertEqual((kind, size), ("PNG", (2064, 2064)))
        pixels = frames[0]

        def pixel(x, y):
            return tuple(pixels[(y * 2064 + x) * 3:(y * 2064 + x) * 3 + 3])
        self.assertEqual(pixel(8 + 2, 8 + 2), (0, 0x90, 0))      # LED 0, no number on it
        self.assertEqual(pixel(8 + 8, 8 + 4), (0xFF, 0xA0, 0))   # the path to LED 1
        self.assertEqual(pixel(8 + 84 * 8 + 2, 8 + 85 * 8 + 5), (0xB0, 0, 0))  # the last LED
        table = run("wiring", "--map", "big.json", "--crop", "256x256", "-", cwd=self.dir)
        self.assertEqual(table.returncode, 0, table.stderr)
        self.assertEqual(table_places(table.stdout.decode()), (256, 256, places))

    def text_command(self, *args):
        result = run("text", *args, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result

    def test_counts_are_percentages_of_the_frames_dots(self):
        def percent(count, dots):
            return "%.3g" % (count / (dots / 100))
        # Each case: a size and the dots lit (palette index at each place).
        cases = [
            ((16, 16), {(0, 0): 0, (5, 3): 6, (15, 15): 6, (7, 7): GREY}),
            ((1, 1), {(0, 0): 3}),
            ((8, 32), {(x, 0): 1 for x in range(8)}),
            ((256, 256), {(x, x): 5 for x in range(256)}),
            ((32, 32), {(3, 4): 0, (20, 9): 6}),
        ]
        for (width, height), lit in cases:
            with self.subTest(size=(width, height)):
                rows = [[lit.get((x, y), BLACK) for x in range(width)] for y in range(height)]
                self.path("in.png").write_bytes(png_of_cells(rows))
                dots = width * height
                flat = [c for row in rows for c in row]
                elements = [sum(LIGHTS[c][e] for c in flat) for e in range(3)]
                shown = sum(1 for c in flat if c not in (GREY, BLACK))
                expected = ("physical red %s green %s blue %s lit %s\nvisual" %
                            tuple(percent(v, dots) for v in (*elements, shown)))
                for index, name in enumerate(("red", "green", "blue", "yellow", "violet", "aqua",
                                              "white")):
                    expected += " %s %s" % (name, percent(flat.count(index), dots))
                expected += " lit %s\n" % percent(shown, dots)
                result = run("counts", "in.png", cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode(), expected)
                parsed = json.loads(run("counts", "--json", "in.png", cwd=self.dir).stdout)
                self.assertEqual(parsed["physical"]["lit"], shown)
                self.assertEqual(parsed["occupancy"], shown * 100 // dots)
                # Two frames: the peak current of a display of the frame's size,
                # one LED a dot at 20 mA an element, from the bytes sent.
                self.path("black.png").write_bytes(png_of_cells([[BLACK] * width] * height))
                parsed = json.loads(run("counts", "--json", "black.png", "in.png",
                                        cwd=self.dir).stdout)
                sent = sum(PALETTE[c][e] for c in flat for e in range(3))
                self.assertEqual(parsed["peak_frame"]["frame"], 2)
                self.assertEqual(parsed["peak_frame"]["current_ma"], -(-sent * 20 // 255))


# A KeyboardInterrupt, which unittest lets through to stop the group at once.
class GroupTimeout(KeyboardInterrupt):
    pass


def on_group_timeout(signum, frame):
    raise GroupTimeout("the group ran past its %d s" % GROUP_SECONDS)



# "営業中" in Misaki Gothic's 8-pixel strike, as FreeType reads it: 24 x 8 dots.
SIGN = [".#.#.#..#.#.#.#....#....", "#######.#######.#######.", "#.#.#.#...#.#...#..#..#.",
        "..###....#####..#..#..#.", "...#....#######.#######.", ".#####....###......#....",
        ".#####..##.#.##....#....", "........................"]


def sign_cells(left, top, colour, background=BLACK):
    cells = [background] * 1024
    for y, row in enumerate(SIGN):
        for x, dot in enumerate(row):
            if dot == "#" and 0 <= left + x < 32:
                cells[(top + y) * 32 + left + x] = colour
    return cells


class Text(Workspace):
    """speckwork-cli text: text in the default and named fonts into every output,
    scrolls read back by ImageMagick and gifsicle, the refusals and their exit
    statuses, send --text, the help and the manual."""

    def text(self, *args):
        result = run("text", *args, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stderr, b"")
        return result

    def test_standing_text_in_the_default_font_is_its_dots(self):
        self.text("--colour", "red", "営業中", "sign.dat")
        self.assertEqual(cells_of_data(self.path("sign.dat").read_bytes()),
                         sign_cells(4, 12, 0))
        self.text("--colour", "3", "--background", "blue", "--align", "right,top", "営業中",
                  "corner.png")
        width, height, pixels = magick_rgb(self.path("corner.png"))
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(cells_of_rgb(pixels), sign_cells(8, 0, 3, background=2))

    def test_every_output_convert_writes_holds_the_same_text(self):
        self.text("営業中", "sign.dat")
        expected = self.path("sign.dat").read_bytes()
        for output in ("sign.png", "sign.txt", "sign.xbm", "sign.gif", "sign.h", "pair"):
            with self.subTest(output=output):
                self.text("営業中", output)
                if output == "pair":
                    self.assertEqual(self.path("pair.dat").read_bytes(), expected)
                    self.assertTrue(self.path("pair.txt").exists())
                    continue
                self.assertTrue(self.path(output).stat().st_size > 0)
                if output.endswith((".png", ".txt", ".gif")):
                    self.convert(output, "back.dat")
                    self.assertEqual(self.path("back.dat").read_bytes(), expected)
        result = run("text", "--to", "png", "営業中", "-", cwd=self.dir)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, self.path("sign.png").read_bytes())

    def test_a_scroll_enters_and_leaves_frame_by_frame(self):
        # "営業中" is 24 dots wide: (32 + 24) / 4 = 14 frames; frame 8 has moved it
        # 32 dots, to the field's left edge.
        self.text("--scroll", "left", "--step", "4", "--delay", "60", "--loop", "3",
                  "--font", "Misaki Gothic", "--size", "8", "--colour", "white", "営業中",
                  "scroll.gif")
        gif = self.path("scroll.gif")
        info = subprocess.run(["gifsicle", "--info", str(gif)], capture_output=True, text=True,
                              check=True, timeout=COMMAND_TIMEOUT).stdout
        self.assertIn("14 images", info)
        self.assertIn("loop count 2", info)
        self.assertEqual(info.count("delay 0.06s"), 14, info)
        frames = coalesced(gif, self.dir)
        self.assertEqual(len(frames), 14)
        for n, (width, height, pixels) in enumerate(frames, start=1):
            self.assertEqual(cells_of_rgb(pixels), sign_cells(32 - 4 * n, 12, 6), n)

    def test_a_looping_scroll_writes_numbered_frames(self):
        # Up with no gap: the 8-dot line repeats every 8 dots; a step of 3 comes
        # back to the start after 8 frames.
        self.text("--scroll", "up", "--step", "3", "--gap", "0", "--font", "MisakiGothic",
                  "--size", "8", "中", "f%02d.dat")
        names = sorted(p.name for p in self.dir.glob("f*.dat"))
        self.assertEqual(names, [f"f{n:02d}.dat" for n in range(1, 9)])
        column = [cells_of_data(self.path(name).read_bytes())[16 * 0 + 15::32] for name in names]
        # Dot 15 of each row is the kanji's centre stroke, lit in rows 0..6 of its 8.
        for n, dots in enumerate(column):
            lit = [y for y, cell in enumerate(dots) if cell == 6]
            self.assertEqual(lit, [y for y in range(32) if (y + 3 * n) % 8 != 7], n)

    def test_refusals_name_their_reason_write_nothing_and_exit_3(self):
        cases = [
            ([b"A\tB"], "text: control character U+0009 at byte 1: only a line feed may stand "
                        "in text"),
            ([b"AB\xff"], "text: invalid UTF-8 at byte 2: a byte that never occurs in UTF-8"),
            ([b""], "text: the text is empty"),
            (["营"], "text: U+8425 '营' is not in MisakiGothic; installed fonts that have it: "
                    "Unifont"),
            (["--font", "Nosuch Font", "A"], "--font Nosuch Font: no installed font is named "
                                            "'Nosuch Font'; the closest: "),
            (["--font", "Gothic", "--size", "13", "A"],
             "--font Gothic: Gothic has no bitmap of 13 pixels; its sizes: 12, 14, 16 and 18"),
            (["--font", str(self.path("none.ttf")), "A"], str(self.path("none.ttf")) +
             ": no such font file"),
            (["営業中営業"], "text: the text needs 40 x 8 dots and the field has 32 x 32 "
                            "(MisakiGothic at 8 pixels fits 4 lines): it does not fit"),
            (["--scroll", "left", "A" * 1300],
             "text: the scroll needs 10432 frames, more than the 10000 an animation holds (the "
             "text is 10400 dots long, moved 1 a frame)"),
            (["--display", "16x8", "営業中"], "text: the text needs 24 x 8 dots and the display "
                                              "has 16 x 8 (MisakiGothic at 8 pixels fits 1 "
                                              "line): it does not fit"),
            (["--display", "128x8", "--scroll", "left", "中"],
             "text: the text is 16 dots high and a scroll left on the display of 128 x 8 "
             "shows 8: it does not fit across the display"),
            (["--display", "256x256", "--scroll", "up", "--gap", "1", "中\n" * 129 + "中"],
             "text: the scroll needs 2081 frames, more than the 1024 of 256 x 256 dots an "
             "animation holds (the text is 2080 dots long, moved 1 a frame, looping with a gap "
             "of 1)"),
        ]
        for args, message in cases:
            with self.subTest(message=message):
                command = [PROGRAM, "text", *[a if isinstance(a, bytes) else a.encode() for a in
                                             args], b"out.gif"]
                result = subprocess.run(command, capture_output=True, cwd=self.dir, timeout=60)
                self.assertEqual(result.returncode, 3, result.stderr)
                self.assertTrue(result.stderr.decode().startswith("speckwork-cli: " + message),
                                result.stderr.decode())
                self.assertFalse(self.path("out.gif").exists())

    def test_a_hostile_font_is_refused_from_its_metrics_in_little_memory(self):
        # The review's font: a square of 2,000 units at 16 units an em, 32,016 dots a
        # side at 256 pixels, for each of 4,000 characters (each glyph was rendered
        # whole, 4.2 GB in all); at 2 pixels 250 dots a side, too many for a text.
        # Then glyphs of 16,000 outline points each, a small file of composites.
        try:
            import hostile_fonts
        except ImportError as missing:
            self.skipTest("fontTools (python3-fonttools) is not installed: %s" % missing)
        squares, pointed = self.path("squares.ttf"), self.path("pointed.ttf")
        hostile_fonts.squares(squares, 4000)
        hostile_fonts.many_pointed(pointed, 4000, 16000)
        kanji = "".join(chr(0x4E00 + n) for n in range(4000))
        too_large = ("text: U+4E00 '\u4e00' in Hostile at 256 pixels is 32016 x 32016 dots, "
                     "more than the 256 a side a glyph may be")
        cases = [
            (["--font", squares, "--size", "256", "--scroll", "left"], too_large),
            (["--font", squares, "--size", "256"], too_large),
            (["--font", squares, "--size", "2"],
             "text: the text would cover 1000000 x 251 dots, more than the 16777216 a text may"),
            (["--font", pointed, "--size", "256", "--scroll", "left"],
             "text: the text's glyphs have more than the 8388608 outline points a text may"),
        ]
        for args, message in cases:
            with self.subTest(message=message):
                status, peak, stderr = run_measured("text", *args, kanji, "out.gif", cwd=self.dir)
                self.assertEqual(status, 3, stderr)
                self.assertTrue(stderr.decode().startswith("speckwork-cli: " + message),
                                stderr.decode())
                self.assertFalse(self.path("out.gif").exists())
                # The program itself, FreeType and fontconfig: tens of MiB.
                self.assertLess(peak, 128 * 1024, "peak resident memory in KiB")

    def test_usage_errors_exit_2(self):
        cases = [
            (["--scroll", "sideways", "A", "x.gif"], "invalid --scroll 'sideways'"),
            (["--step", "2", "A", "x.gif"], "--step needs --scroll DIRECTION"),
            (["--gap", "2", "A", "x.gif"], "--gap needs --scroll DIRECTION"),
            (["--scroll", "up", "--step", "33", "A", "x.gif"], "invalid --step '33': 1 to 32"),
            (["--colour", "pink", "A", "x.gif"], "invalid --colour 'pink': red, green"),
            (["--align", "left,right", "A", "x.gif"], "invalid --align 'left,right'"),
            (["--size", "0", "A", "x.gif"], "invalid --size '0'"),
            (["--delay", "15", "A", "x.gif"], "invalid --delay '15'"),
            (["A"], "text needs TEXT and OUTPUT"),
            (["--list-fonts", "A"], "--list-fonts takes no TEXT or OUTPUT"),
            # Unifont's "A" is 8 dots wide: 32 + 8 frames.
            (["--scroll", "left", "A", "x.dat"], "the text has 40 frames and a .dat output "
                                                 "holds one"),
            (["--scale", "4", "A", "x.dat"], "--scale does not apply to a .dat output"),
            (["--display", "0x16", "A", "x.gif"], "invalid --display '0x16': a frame of 0 x 16"),
            (["--display", "wide", "A", "x.gif"], "invalid --display 'wide'"),
        ]
        for args, message in cases:
            with self.subTest(message=message):
                result = run("text", *args, cwd=self.dir)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.decode().startswith("speckwork-cli: " + message),
                                result.stderr.decode())
                self.assertIn("Try 'speckwork-cli text --help'", result.stderr.decode())
                self.assertEqual(list(self.dir.iterdir()), [])

    def test_list_fonts_names_bitmap_fonts_with_their_sizes(self):
        lines = self.text("--list-fonts").stdout.decode().splitlines()
        self.assertTrue(any(line.startswith("Unifont\tSans-Serif\tbitmap 16\t/") for line in lines),
                        lines)
        self.assertTrue(any(line.startswith("MisakiGothic\tRegular\tbitmap 8 and outline\t/")
                            for line in lines), lines)
        for line in lines:
            self.assertEqual(len(line.split("\t")), 4, line)

    def test_send_text_sends_the_frames_text_makes(self):
        self.text("--colour", "green", "営業中", "sign.dat")
        by_file = run("send", "--dry-run", "ddp://127.0.0.1", "sign.dat", cwd=self.dir)
        by_text = run("send", "--dry-run", "ddp://127.0.0.1", "--text", "営業中", "--colour",
                      "green", cwd=self.dir)
        self.assertEqual(by_text.returncode, 0, by_text.stderr)
        self.assertEqual(by_text.stdout, by_file.stdout)
        scroll = run("send", "--dry-run", "--text", "中", "--scroll", "down", "--step", "8",
                     "opc://127.0.0.1", cwd=self.dir)
        self.assertEqual(scroll.returncode, 0, scroll.stderr)
        # Unifont's 16 dots, the scrolling default: (32 + 16) / 8 frames.
        self.assertEqual(scroll.stdout.decode().count(" bytes\n"), 6)
        for args, status, message in [
                (["--text", "A", "ddp://127.0.0.1", "sign.dat"], 2,
                 "send --text TEXT takes a TARGET and no INPUT"),
                (["--font", "Unifont", "ddp://127.0.0.1", "sign.dat"], 2,
                 "--font applies to --text only"),
                (["--fit", "--text", "A", "ddp://127.0.0.1"], 2,
                 "--fit applies to INPUTs, not --text"),
                (["--text", "营", "ddp://127.0.0.1"], 3, "text: U+8425 '营' is not in")]:
            with self.subTest(message=message):
                result = run("send", "--dry-run", *args, cwd=self.dir)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertTrue(result.stderr.decode().startswith("speckwork-cli: " + message),
                                result.stderr.decode())

    def test_send_text_is_made_for_the_display_the_wiring_gives(self):
        # Each case: the wiring, and the display text makes the same frames for;
        # sent through that wiring, the two dumps are the same bytes.
        self.path("strip.json").write_text(json.dumps(
            {"width": 16, "height": 8, "map": list(range(16 * 8))}))
        cases = [
            ("a 16 x 16 panel", ["--panel", "16x16", "--serpentine"], "16x16"),
            ("two 64 x 32 panels", ["--panel", "64x32", "--panels", "2x1"], "128x32"),
            ("a turned 32 x 16 panel", ["--panel", "32x16", "--rotate", "90"], "16x32"),
            ("an offset on 32 x 32", ["--offset", "8,4"], "24x28"),
            ("an LED map", ["--map", "strip.json"], "16x8"),
            ("--display named", ["--panel", "16x16", "--display", "12x8"], "12x8"),
        ]
        for name, wiring, display in cases:
            for text in (["--colour", "green", "中"],
                         ["--scroll", "left", "--step", "5", "--font", "MisakiGothic", "AB"]):
                with self.subTest(name, text=text):
                    self.text("--display", display, *text, "made.gif")
                    # --display in the wiring's case is the text's, never --fit's.
                    wiring_only = [w for w in wiring if w not in ("--display", "12x8")]
                    by_file = run("send", "--dry-run", *wiring_only, "ddp://127.0.0.1",
                                  "made.gif", cwd=self.dir)
                    self.assertEqual(by_file.returncode, 0, by_file.stderr)
                    by_text = run("send", "--dry-run", *wiring, "ddp://127.0.0.1", "--text",
                                  text[-1], *text[:-1], cwd=self.dir)
                    self.assertEqual(by_text.returncode, 0, by_text.stderr)
                    self.assertEqual(by_text.stdout, by_file.stdout)
        # A 16 x 16 panel's text is 16 x 16: a frame of 256 LEDs, and text that
        # needs more than its 16 rows is refused naming both sizes.
        one = run("send", "--dry-run", "--panel", "16x16", "--text", "中", "ddp://127.0.0.1",
                  cwd=self.dir)
        self.assertEqual([len(f) for f in ddp_frames(one.stdout)], [256 * 3])
        tall = run("send", "--dry-run", "--panel", "16x16", "--text", "中\n中\n中",
                   "ddp://127.0.0.1", cwd=self.dir)
        self.assertEqual(tall.returncode, 3, tall.stderr)
        self.assertTrue(tall.stderr.decode().startswith(
            "speckwork-cli: text: the text needs 8 x 24 dots and the display has 16 x 16 "
            "(MisakiGothic at 8 pixels fits 2 lines): it does not fit"), tall.stderr.decode())

    def test_help_and_manual_name_the_text_command_and_its_options(self):
        help_text = self.text("--help").stdout.decode()
        self.assertTrue(help_text.startswith("Usage: speckwork-cli text"), help_text)
        self.assertIn("Exit status:", help_text)
        self.assertIn("\n  text ", run("--help").stdout.decode())
        self.assertRegex(self.text("--version").stdout.decode(), r"^speckwork-cli \d+\.\d+\n$")
        manual = (Path(__file__).resolve().parents[2] / "data" / "speckwork-cli.1").read_text()
        self.assertIn(".SH TEXT", manual)
        options = {word.strip(",.[]()'") for word in help_text.split() if word.startswith("--")}
        options |= {"--text"}
        for option in sorted(options):
            self.assertIn(option.replace("-", "\\-"), manual, option)

# A group stops itself this long after it starts, before CTest's TIMEOUT would
# kill it (tests/CMakeLists.txt), so that its folders are still removed.
GROUP_SECONDS = 1100

if __name__ == "__main__":
    # Every folder the group makes is under one of its own, removed however the
    # group ends: a failure, an interruption or running out of time.
    tempfile.tempdir = tempfile.mkdtemp(prefix="speckwork-cli-group-")
    # Open to all, as the temporary folder is: cases run the program as another
    # user in folders of their own under it.
    os.chmod(tempfile.tempdir, 0o755)
    signal.signal(signal.SIGALRM, on_group_timeout)
    signal.signal(signal.SIGTERM, on_group_timeout)
    signal.alarm(GROUP_SECONDS)
    try:
        # 77, CTest's skip status, when no test failed but one was skipped, so that
        # the group is counted as not run rather than passed.
        result = unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=1, exit=False).result
        for test, reason in result.skipped:
            print(f"skipped: {test}: {reason}")
        status = 1 if not result.wasSuccessful() else 77 if result.skipped else 0
    except GroupTimeout as stopped:
        print("FAIL: %s" % stopped, file=sys.stderr)
        status = 1
    finally:
        signal.alarm(0)
        shutil.rmtree(tempfile.tempdir, ignore_errors=True)
    sys.exit(status)
