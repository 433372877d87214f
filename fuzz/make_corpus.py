#!/usr/bin/env python3
"""Writes the seed inputs of the pattern reader's fuzz target.

  make_corpus.py seeds DIR      the small seeds kept in fuzz/corpus
  make_corpus.py generated DIR  the bulky cases, written into the build folder:
                                every bad byte 9..255 at the first and at the
                                last cell, and a 64 KiB file
  make_corpus.py check DIR      exits 1 unless DIR holds exactly the seeds
  make_corpus.py input-seeds DIR / input-check DIR
                                the same for the seeds of the text and PNG reader
                                target, kept in fuzz/corpus-input: nine option
                                bytes (how images are read, the display --fit
                                scales into, the crop; fuzz/size_options.h),
                                then the input: texts, and PNGs of odd sizes
                                from 1 x 1 to 256 x 1 and 48 x 48 fitted,
                                dithered and cropped at and past every edge
  make_corpus.py gif-seeds DIR / gif-check DIR
                                the same for the GIF reader target, kept in
                                fuzz/corpus-gif: the nine option bytes, then
                                small GIFs of odd sizes, with every disposal,
                                transparency, local tables, interlacing, frames
                                past the edge or the screen's height, frames off
                                the screen and loop extensions
  make_corpus.py ledmap-seeds DIR / ledmap-check DIR
                                the same for the LED map reader target, kept in
                                fuzz/corpus-ledmap: ledmap.json as WLED and
                                speckwork-cli write it, and near misses
  make_corpus.py text-seeds DIR / text-check DIR
                                the same for the text layout target, kept in
                                fuzz/corpus-text: six option bytes (the display's
                                size among them), then a text standing or
                                scrolling in every way on displays of several
                                sizes, and refused for each reason

A data file is 1024 palette indices (0..8) in file cell order and a line feed;
the colour text file holds red, green and blue masks per group of eight cells.
"""
import struct
import sys
import zlib
from pathlib import Path

CELLS = 32
CELL_COUNT = CELLS * CELLS
BLACK = 8
# Palette indices that light each element of a colour dot.
RED = {0, 3, 4, 6}
GREEN = {1, 3, 5, 6}
BLUE = {2, 4, 5, 6}


def file_cell(n):
    """Column and row of the n-th cell in file cell order."""
    return 8 * ((n % 32) // 8) + 7 - n % 8, n // 32


def sample_field():
    """A row-major field that uses every palette index: a diagonal rainbow with a
    black frame and a grey cross, so every group holds mixed masks."""
    field = []
    for y in range(CELLS):
        for x in range(CELLS):
            if x in (0, CELLS - 1) or y in (0, CELLS - 1):
                index = BLACK
            elif x == y or x + y == CELLS - 1:
                index = 7
            else:
                index = (x + 2 * y) % 7
            field.append(index)
    return field


def data_bytes(field):
    out = bytearray(CELL_COUNT)
    for n in range(CELL_COUNT):
        x, y = file_cell(n)
        out[n] = field[y * CELLS + x]
    return bytes(out) + b"\n"


def colour_text(field):
    def mask(y, g, lit):
        return sum(1 << k for k in range(8) if field[y * CELLS + 8 * g + k] in lit)

    text = "{ "
    for y in range(CELLS):
        text += "{"
        for g in range(4):
            text += "{0x%x,0x%x,0x%x" % (mask(y, g, RED), mask(y, g, GREEN), mask(y, g, BLUE))
            if g < 3:
                text += "},"
            elif y < CELLS - 1:
                text += "}},\r\n  "
            else:
                text += "}} };\r\n"
    return text.encode("ascii")


def with_byte(data, position, value):
    out = bytearray(data)
    out[position] = value
    return bytes(out)


def seeds():
    field = sample_field()
    data = data_bytes(field)
    all_black = bytes([BLACK] * CELL_COUNT) + b"\n"
    files = {
        "empty": b"",
        "one-byte": b"\x00",
        "short-1023": data[:1023],
        "exact-1024": data[:1024],
        "field-colour.dat": data,
        "long-1026": data + b"\xff",
        "all-black.dat": all_black,
        "field-colour.txt": colour_text(field),
    }
    # A few refused files; the full table of bad bytes is generated.
    for value in (9, 10, 255):
        files["bad-first-%03d" % value] = with_byte(data, 0, value)
        files["bad-last-%03d" % value] = with_byte(data, CELL_COUNT - 1, value)
    return files


def generated():
    data = data_bytes(sample_field())
    files = {}
    for value in range(BLACK + 1, 256):
        files["bad-first-%03d" % value] = with_byte(data, 0, value)
        files["bad-last-%03d" % value] = with_byte(data, CELL_COUNT - 1, value)
    # A good pattern followed by bytes that would all be refused as indices.
    tail = bytes((i * 131 + 9) % 247 + 9 for i in range(65536 - len(data)))
    files["big-65536"] = data + tail
    return files


# Palette index -> RGB, the window's colours.
PALETTE = [(255, 0, 0), (0, 238, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255),
           (0, 255, 255), (255, 255, 255), (153, 153, 153), (0, 0, 0)]


def mono_text(field):
    text = "{ "
    for y in range(CELLS):
        masks = [sum(1 << k for k in range(8) if field[y * CELLS + 8 * g + k] == 7)
                 for g in range(4)]
        text += "{" + ",".join("0x%x" % m for m in masks)
        if y < CELLS - 1:
            text += "},\r\n" if y % 4 == 3 else "},"
        else:
            text += "} };\r\n"
    return text.encode("ascii")


def png(width, height, colour_type, depth, rows, palette=None, interlace=0):
    """A PNG from rows of already packed scanline bytes (no filter byte)."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(
        ">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace))
    if palette:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    raw = b"".join(b"\0" + row for row in rows)
    return out + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


# The options in front of a picture (fuzz/size_options.h): flags, then how each
# number is made from its code, then the codes.
NEAREST, FIT, DITHER, LIT_ONLY, MONO = 1, 2, 4, 8, 16
# Kinds of a side: its code + 1; (a crop's) the frame's side + the code as a
# signed byte; minus the code; 257 + 39215 x the code.
OWN, ALONG, MINUS, PAST = 0, 1, 2, 3
# Kinds of an offset: the code; the frame's side less the crop's + the code as a
# signed byte (0 at the far edge); minus the code; 1,000,000 + the code - 128.
AT, FAR_EDGE, BEFORE, MILLION = 0, 1, 2, 3
# Forms of the crop's text.
WHOLE, SIZE_ONLY, NO_Y, UPPER_X = 0, 1, 2, 3


def options(flags=0, display=None, crop=None, form=WHOLE):
    """The option bytes: `display` as (kind, code) for each side, or (W, H) for a
    frame's size; `crop` as (kind, code) for its width, height, X and Y."""
    sides = offsets = 0
    codes = [0] * 6
    if display is not None:
        flags |= 32
        if isinstance(display[0], int):
            display = ((OWN, display[0] - 1), (OWN, display[1] - 1))
        (wk, wc), (hk, hc) = display
        sides |= wk | hk << 2
        codes[0:2] = [wc, hc]
    if crop is not None:
        flags |= 64
        (wk, wc), (hk, hc), (xk, xc), (yk, yc) = crop
        sides |= wk << 4 | hk << 6
        offsets |= xk | yk << 2 | form << 4
        codes[2:6] = [wc & 0xFF, hc & 0xFF, xc & 0xFF, yc & 0xFF]
    return bytes([flags, sides, offsets] + codes)


PLAIN = options()


def numbered(width, height):
    """Palette indices that tell each cell's place."""
    return [(x * 7 + y * 3) % 9 for y in range(height) for x in range(width)]


def rgb_png(width, height, field):
    rows = [b"".join(bytes(PALETTE[field[y * width + x]]) for x in range(width))
            for y in range(height)]
    return png(width, height, 2, 8, rows)


def input_seeds():
    field = sample_field()
    rgb = [PALETTE[i] for i in field]
    rgb_rows = [b"".join(bytes(rgb[y * CELLS + x]) for x in range(CELLS)) for y in range(CELLS)]
    rgba_rows = [b"".join(bytes(rgb[y * CELLS + x]) + (b"\0" if x == 5 else b"\xff")
                          for x in range(CELLS)) for y in range(CELLS)]
    index_rows = [bytes(field[y * CELLS:(y + 1) * CELLS]) for y in range(CELLS)]
    wide16 = [b"".join(bytes([c, c]) for x in range(CELLS) for c in rgb[y * CELLS + x])
              for y in range(CELLS)]
    grey2 = [bytes([0x1B] * 8) for _ in range(CELLS)]  # 2-bit grey, 4 pixels a byte
    # The field picture: black, a grid of one grey, sample points in the cells' colours.
    field_rows = []
    for y in range(257):
        row = bytearray()
        for x in range(257):
            if x % 8 == 0 or y % 8 == 0:
                row += bytes((171, 171, 171))
            else:
                row += bytes(rgb[min(y // 8, 31) * CELLS + min(x // 8, 31)])
        field_rows.append(bytes(row))
    # A photo-like 48 x 48: colours between the palette's, half see-through at
    # the bottom right.
    shaded = [b"".join(bytes(((x * 5) & 0xFF, (y * 5) & 0xFF, ((x + y) * 3) & 0xFF,
                              0x80 if x >= 24 and y >= 24 else 0xFF)) for x in range(48))
              for y in range(48)]
    one = (OWN, 0)
    files = {
        "text-colour": PLAIN + colour_text(field),
        "text-colour-lf": PLAIN + colour_text(field).replace(b"\r\n", b"\n"),
        "text-mono": PLAIN + mono_text(field),
        "text-broken": PLAIN + colour_text(field)[:700],
        "png-rgb": PLAIN + png(32, 32, 2, 8, rgb_rows),
        "png-rgba-nearest": options(NEAREST) + png(32, 32, 6, 8, rgba_rows),
        "png-palette": PLAIN + png(32, 32, 3, 8, index_rows, palette=PALETTE),
        "png-rgb16": PLAIN + png(32, 32, 2, 16, wide16),
        "png-grey2-fit": options(FIT) + png(32, 32, 0, 2, grey2),
        "png-33x32-fit": options(NEAREST | FIT) + png(33, 32, 2, 8,
                                                       [r + bytes(3) for r in rgb_rows]),
        "png-field": PLAIN + png(257, 257, 2, 8, field_rows),
        "png-field-fit-display": options(FIT, display=(64, 16)) + png(257, 257, 2, 8, field_rows),
        "data": PLAIN + data_bytes(field),
        # Odd sizes, each with a crop at an edge or past it.
        "png-1x1-whole": options(crop=((ALONG, 0), (ALONG, 0), (AT, 0), (AT, 0)))
        + rgb_png(1, 1, [5]),
        "png-1x1-past-the-right": options(crop=(one, one, (FAR_EDGE, 1), (AT, 0)))
        + rgb_png(1, 1, [5]),
        "png-1x256-bottom-edge": options(crop=(one, (OWN, 15), (AT, 0), (FAR_EDGE, 0)))
        + rgb_png(1, 256, numbered(1, 256)),
        "png-1x256-taller": options(crop=(one, (ALONG, 1), (AT, 0), (AT, 0)))
        + rgb_png(1, 256, numbered(1, 256)),
        "png-256x1-right-edge": options(crop=((OWN, 31), one, (FAR_EDGE, 0), (AT, 0)), form=UPPER_X)
        + rgb_png(256, 1, numbered(256, 1)),
        "png-256x1-size-only": options(crop=((OWN, 255), one, (AT, 0), (AT, 0)), form=SIZE_ONLY)
        + rgb_png(256, 1, numbered(256, 1)),
        "png-64x32-corner": options(crop=((OWN, 15), (OWN, 15), (FAR_EDGE, 0), (FAR_EDGE, 0)))
        + rgb_png(64, 32, numbered(64, 32)),
        "png-64x32-past-the-bottom": options(crop=((OWN, 15), (OWN, 15), (AT, 0), (FAR_EDGE, 1)))
        + rgb_png(64, 32, numbered(64, 32)),
        "png-64x32-no-y": options(crop=((OWN, 15), (OWN, 15), (AT, 8), (AT, 0)), form=NO_Y)
        + rgb_png(64, 32, numbered(64, 32)),
        "png-64x32-zero-width": options(crop=((MINUS, 0), (OWN, 15), (AT, 0), (AT, 0)))
        + rgb_png(64, 32, numbered(64, 32)),
        "png-64x32-negative-x": options(crop=((OWN, 15), (OWN, 15), (BEFORE, 1), (AT, 0)))
        + rgb_png(64, 32, numbered(64, 32)),
        "png-64x32-fit-16x8": options(FIT, display=(16, 8)) + rgb_png(64, 32, numbered(64, 32)),
        "png-48x48-dither-256x256": options(FIT | DITHER, display=(256, 256),
                                            crop=((OWN, 255), (OWN, 255), (AT, 0), (AT, 0)))
        + png(48, 48, 6, 8, shaded),
        "png-48x48-lit-only-fit-1x256": options(FIT | LIT_ONLY, display=(1, 256))
        + png(48, 48, 6, 8, shaded),
        "png-48x48-dither-mono": options(DITHER | MONO, crop=((OWN, 47), (OWN, 47),
                                                              (MILLION, 127), (AT, 0)))
        + png(48, 48, 6, 8, shaded),
        "png-48x48-offset-seven-digits": options(NEAREST, crop=(one, one, (AT, 0), (MILLION, 128)))
        + png(48, 48, 6, 8, shaded),
        "png-48x48-lit-only-mono": options(LIT_ONLY | MONO, crop=(one, one, (AT, 0), (AT, 0)))
        + png(48, 48, 6, 8, shaded),
        # Displays that are no frame's size, and one without --fit.
        "png-48x48-display-257": options(FIT, display=((PAST, 0), (OWN, 15)))
        + png(48, 48, 6, 8, shaded),
        "png-48x48-display-0": options(FIT, display=((OWN, 15), (MINUS, 0)))
        + png(48, 48, 6, 8, shaded),
        "png-48x48-display-negative": options(FIT, display=((MINUS, 7), (OWN, 15)))
        + png(48, 48, 6, 8, shaded),
        "png-48x48-display-no-fit": options(NEAREST, display=(16, 16)) + png(48, 48, 6, 8, shaded),
    }
    return files


def lzw(pixels, code_size):
    """GIF image data for `pixels` without compression: a clear code often enough
    that the code width never grows. Valid LZW that any decoder reads."""
    clear, end = 1 << code_size, (1 << code_size) + 1
    width = code_size + 1
    codes = [clear]
    run = 0
    for pixel in pixels:
        if run == (1 << code_size) - 3:
            codes.append(clear)
            run = 0
        codes.append(pixel)
        run += 1
    codes.append(end)
    bits, count, data = 0, 0, bytearray()
    for code in codes:
        bits |= code << count
        count += width
        while count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits & 0xFF)
    blocks = bytearray([code_size])
    for at in range(0, len(data), 255):
        chunk = data[at:at + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks) + b"\0"


def gif(width, height, frames, table=None, loop=None):
    """A GIF: frames are dicts with left, top, width, height, pixels and optionally
    disposal, transparent, delay, table (local), interlace."""
    out = bytearray(b"GIF89a" + struct.pack("<HH", width, height))
    if table:
        bits = max(1, (len(table) - 1).bit_length())
        out += bytes([0xF0 | (bits - 1), 0, 0])
        out += b"".join(bytes(c) for c in table) + bytes(3 * ((1 << bits) - len(table)))
    else:
        out += bytes([0, 0, 0])
    if loop is not None:
        out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", loop) + b"\0"
    for frame in frames:
        transparent = frame.get("transparent")
        flags = frame.get("disposal", 0) << 2 | (1 if transparent is not None else 0)
        out += b"\x21\xF9\x04" + bytes([flags]) + struct.pack("<H", frame.get("delay", 10))
        out += bytes([transparent or 0, 0])
        local = frame.get("table")
        packed = 0x40 if frame.get("interlace") else 0
        if local:
            bits = max(1, (len(local) - 1).bit_length())
            packed |= 0x80 | (bits - 1)
        out += b"\x2C" + struct.pack("<HHHH", frame["left"], frame["top"], frame["width"],
                                      frame["height"]) + bytes([packed])
        if local:
            out += b"".join(bytes(c) for c in local) + bytes(3 * ((1 << bits) - len(local)))
        rows = [frame["pixels"][y * frame["width"]:(y + 1) * frame["width"]]
                for y in range(frame["height"])]
        if frame.get("interlace"):
            order = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2))
                     for y in range(start, frame["height"], step)]
            rows = [rows[y] for y in order]
        out += lzw([p for row in rows for p in row], 4 if (local or table) and
                   len(local or table) > 4 else 2)
    return bytes(out + b"\x3B")


PALETTE = [(255, 0, 0), (0, 238, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255), (0, 255, 255),
           (255, 255, 255), (153, 153, 153), (0, 0, 0)]


def gif_seeds():
    field = sample_field()
    whole = {"left": 0, "top": 0, "width": 32, "height": 32, "pixels": field}

    def dot(x, y, w, h, index, **more):
        return {"left": x, "top": y, "width": w, "height": h, "pixels": [index] * (w * h), **more}

    files = {
        "still.gif": gif(32, 32, [whole], PALETTE),
        "loop-forever.gif": gif(32, 32, [whole, dot(3, 4, 5, 6, 2, delay=0)], PALETTE, loop=0),
        "loop-three.gif": gif(32, 32, [whole, dot(3, 4, 5, 6, 2, delay=1)], PALETTE, loop=2),
        "transparent.gif": gif(32, 32, [whole, dot(0, 0, 32, 32, 9, transparent=9,
                                                   delay=65535)], PALETTE + [(1, 2, 3)]),
        "local-table.gif": gif(32, 32, [whole, dot(8, 8, 4, 4, 1, table=[(0, 0, 0), (255, 0, 0)])],
                               PALETTE),
        "interlaced.gif": gif(32, 32, [dict(whole, interlace=True)], PALETTE),
        "past-the-edge.gif": gif(32, 32, [whole, dot(30, 29, 6, 7, 4)], PALETTE),
        "field.gif": gif(257, 257, [dot(0, 0, 257, 257, 8), dot(9, 9, 7, 7, 0)], PALETTE),
        "no-table.gif": gif(32, 32, [dict(whole, table=PALETTE)]),
        "empty-frame.gif": gif(32, 32, [whole, dot(5, 5, 0, 0, 0)], PALETTE),
        # Found by the fuzzer: "previous" disposal of a frame wholly past the edge.
        "previous-past-the-edge.gif": gif(32, 32, [whole, dot(40, 3, 2, 2, 0, disposal=3),
                                                   dot(1, 1, 1, 1, 2)], PALETTE),
        # Frames far taller than the screen, decoded only down to its last row
        # (interlaced: in stream order), the rest of their data stepped over.
        "taller-than-the-screen.gif": gif(32, 32, [whole, dot(2, 3, 40, 200, 1, disposal=3),
                                                   dict(dot(1, 20, 9, 90, 2, disposal=2),
                                                        interlace=True),
                                                   dot(4, 4, 2, 2, 0)], PALETTE),
        # Frames wholly past the right and the bottom edge: not decoded at all.
        "off-the-screen.gif": gif(32, 32, [whole, dot(32, 0, 50, 50, 1, disposal=3),
                                           dot(0, 32, 50, 50, 2, disposal=2),
                                           dot(31, 31, 1, 1, 0)], PALETTE),
    }
    for disposal in range(4):
        files[f"disposal-{disposal}.gif"] = gif(32, 32, [
            whole, dot(2, 3, 8, 8, 0, disposal=disposal), dot(6, 5, 8, 8, 1, disposal=disposal),
            dot(20, 20, 4, 6, 2)], PALETTE)
    files = {name: PLAIN + content for name, content in files.items()}

    def screen(width, height):
        return {"left": 0, "top": 0, "width": width, "height": height,
                "pixels": numbered(width, height)}
    one = (OWN, 0)
    # Screens of odd sizes, read and cut in every way; a colour between the
    # palette's for the readings that take the nearest.
    between = PALETTE + [(100, 140, 200)]
    files.update({
        "1x1-two-frames.gif": options(crop=((ALONG, 0), (ALONG, 0), (AT, 0), (AT, 0)))
        + gif(1, 1, [screen(1, 1), dot(0, 0, 1, 1, 6, delay=3)], PALETTE, loop=5),
        "1x1-fit-256x256.gif": options(FIT | DITHER, display=(256, 256))
        + gif(1, 1, [dot(0, 0, 1, 1, 9)], between),
        "1x256-bottom-edge.gif": options(crop=(one, (OWN, 31), (AT, 0), (FAR_EDGE, 0)))
        + gif(1, 256, [screen(1, 256), dot(0, 200, 1, 56, 3)], PALETTE),
        "256x1-past-the-right.gif": options(crop=((OWN, 15), one, (FAR_EDGE, 1), (AT, 0)))
        + gif(256, 1, [screen(256, 1), dot(250, 0, 6, 1, 1)], PALETTE),
        "64x32-corner.gif": options(crop=((OWN, 15), (OWN, 7), (FAR_EDGE, 0), (FAR_EDGE, 0)))
        + gif(64, 32, [screen(64, 32), dot(48, 24, 16, 8, 2, disposal=2), dot(1, 1, 2, 2, 0)],
              PALETTE, loop=0),
        "64x32-fit-16x16-lit-only.gif": options(FIT | LIT_ONLY, display=(16, 16),
                                                crop=((OWN, 15), (OWN, 15), (AT, 0), (AT, 0)))
        + gif(64, 32, [screen(64, 32), dot(10, 10, 4, 4, 9)], between),
        "64x32-zero-height.gif": options(crop=((OWN, 15), (MINUS, 0), (AT, 0), (AT, 0)))
        + gif(64, 32, [screen(64, 32)], PALETTE),
        "48x48-nearest-negative-y.gif": options(NEAREST, crop=(one, one, (AT, 0), (BEFORE, 3)))
        + gif(48, 48, [dot(0, 0, 48, 48, 9), dot(40, 40, 8, 8, 4)], between),
        "48x48-dither-mono-fit-8x32.gif": options(FIT | DITHER | MONO, display=(8, 32),
                                                  crop=(one, (ALONG, 0), (FAR_EDGE, 0), (AT, 0)))
        + gif(48, 48, [dot(0, 0, 48, 48, 9), dot(0, 0, 24, 24, 6)], between),
        "48x48-display-past.gif": options(FIT, display=((OWN, 47), (PAST, 1)))
        + gif(48, 48, [dot(0, 0, 48, 48, 1)], PALETTE),
        "field-fit-64x64.gif": options(FIT, display=(64, 64))
        + gif(257, 257, [dot(0, 0, 257, 257, 8), dot(9, 9, 7, 7, 0)], PALETTE),
    })
    return files


def ledmap_seeds():
    def places(width, height, gap=()):
        return ",".join("-1" if n in gap else str(n) for n in range(width * height))
    return {
        "wled-example.json": b'{"map":[0,2,1,3]}',
        "wled-sized.json": b'{\n"width": 6,\n"height": 4,\n"map": [\n0, 1, 2, 3, 4, 5,\n'
                           b'12, 11, 10, 9, 8, 7,\n14, 15, 16, 17, 18, 19,\n'
                           b'26, 25, 24, 23, 22, 21\n]\n}\n',
        "written.json": b'{"n":"four \\"panels\\"\\u00e9","width":3,"height":2,"map":[\n'
                        b'0,1,2,\n5,-1,3,\n]}\n'.replace(b",\n]", b"\n]"),
        "square.json": ('{"map":[%s]}' % places(32, 32, gap=(0, 1023))).encode(),
        "gaps.json": ('{"width":10,"height":3,"map":[%s]}' % places(10, 3, gap=(4, 5, 6))).encode(),
        "twice.json": b'{"width":2,"height":1,"map":[7,7]}',
        "short.json": b'{"width":2,"height":2,"map":[0,1,2]}',
        "fraction.json": b'{"width":1,"height":1,"map":[1.5]}',
        "unknown-key.json": b'{"width":1,"height":1,"map":[0],"x":1}',
        "bom.json": b'\xef\xbb\xbf{"width":1,"height":1,"map":[0]}',
        "escapes.json": b'{"n":"\\t\\n\\/\\\\\\ud800","width":1,"height":1,"map":[0]}',
        "empty.json": b"",
    }
def text_seeds():
    """Seeds of the text layout target: six option bytes (mode, step, gap,
    colours, the display's width and height less one), then the text."""
    def seed(mode, step, gap, colours, text, display=(32, 32)):
        return (bytes([mode, step, gap, colours, display[0] - 1, display[1] - 1]) +
                text.encode("utf-8", "surrogatepass"))
    white_on_black = 0x86
    files = {
        "stand-centre": seed(0x10, 0, 0, white_on_black, "AB"),
        "stand-right-bottom": seed(0xA0, 0, 0, 0x70, "AB\ni"),
        "stand-wide-glyph": seed(0x00, 0, 0, 0x82, "\u4e2dAj g"),
        "stand-four-lines": seed(0x50, 0, 0, white_on_black, "########\n" * 3 + "########"),
        "stand-too-wide": seed(0x00, 0, 0, white_on_black, "#########"),
        "stand-lacking": seed(0x00, 0, 0, white_on_black, "Az\u55b6"),
        "stand-bad-colour": seed(0x00, 0, 0, 0x09, "A"),
        "bad-utf8": seed(0x00, 0, 0, white_on_black, "A") + b"\xff\xc0\x80\xed\xa0\x80",
        "cut-utf8": seed(0x01, 3, 0, white_on_black, "A") + b"\xe4\xb8",
        "control": seed(0x01, 0, 0, white_on_black, "A\tB\r\n"),
        "empty": seed(0x01, 0, 0, white_on_black, ""),
        "scroll-left": seed(0x01, 0, 0, white_on_black, "AB i"),
        "scroll-right": seed(0x03, 4, 0, 0x26, "AgB"),
        "scroll-up": seed(0x05, 1, 0, white_on_black, "AB\ni\ng"),
        "scroll-down": seed(0x07, 31, 0, white_on_black, "j\n#"),
        "loop-left": seed(0x09, 2, 5, white_on_black, "AB"),
        "loop-up-no-gap": seed(0x0D, 6, 0, white_on_black, "A\nB"),
        "loop-right-prime": seed(0x0B, 1, 255, white_on_black, "iiiii"),
        "scroll-step-refused": seed(0x01, 230, 0, white_on_black, "A"),
        "scroll-too-long": seed(0x01, 0, 0, white_on_black, "A" * 2600),
        "scroll-too-high": seed(0x01, 0, 0, white_on_black, "A\nB\nA\nB\nA"),
        # Displays of other sizes: a wide sign, small panels, the largest.
        "sign-scroll-left": seed(0x01, 2, 0, white_on_black, "AB i", (128, 16)),
        "sign-loop-right": seed(0x0B, 4, 7, white_on_black, "AgB", (256, 16)),
        "sign-stand-centre": seed(0x10, 0, 0, white_on_black, "AB\ni", (128, 16)),
        "panel-stand-fits": seed(0xF0, 0, 0, white_on_black, "AB", (8, 8)),
        "panel-stand-too-wide": seed(0x00, 0, 0, white_on_black, "ABA", (8, 8)),
        "panel-step-too-long": seed(0x05, 8, 0, white_on_black, "A", (8, 8)),
        "dot-refused": seed(0x01, 0, 0, white_on_black, "A", (1, 1)),
        "column-scroll-up": seed(0x05, 0, 0, white_on_black, "A\ni", (4, 256)),
        "largest-loop-down": seed(0x0F, 31, 3, white_on_black, "#\ng", (256, 256)),
        "largest-too-many-frames": seed(0x01, 0, 0, white_on_black, "#" * 300, (256, 256)),
    }
    return files


def write(directory, files):
    directory.mkdir(parents=True, exist_ok=True)
    for name, content in files.items():
        path = directory / name
        if not path.exists() or path.read_bytes() != content:
            path.write_bytes(content)


def check(directory, expected):
    present = {p.name: p.read_bytes() for p in directory.iterdir() if p.is_file()}
    ok = True
    for name in sorted(set(expected) | set(present)):
        if name not in present:
            print("missing seed:", name)
            ok = False
        elif name not in expected:
            print("unexpected file:", name)
            ok = False
        elif present[name] != expected[name]:
            print("seed differs from its generator:", name)
            ok = False
    return ok


def main(argv):
    modes = {"seeds": seeds, "generated": generated, "input-seeds": input_seeds,
             "gif-seeds": gif_seeds, "ledmap-seeds": ledmap_seeds, "text-seeds": text_seeds}
    if len(argv) != 3 or argv[1] not in ("check", "input-check", "gif-check", "ledmap-check",
                                         "text-check",
                                         *modes):
        print(__doc__, file=sys.stderr)
        return 2
    directory = Path(argv[2])
    if argv[1] == "check":
        return 0 if check(directory, seeds()) else 1
    if argv[1] == "input-check":
        return 0 if check(directory, input_seeds()) else 1
    if argv[1] == "gif-check":
        return 0 if check(directory, gif_seeds()) else 1
    if argv[1] == "ledmap-check":
        return 0 if check(directory, ledmap_seeds()) else 1
    if argv[1] == "text-check":
        return 0 if check(directory, text_seeds()) else 1
    write(directory, modes[argv[1]]())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
