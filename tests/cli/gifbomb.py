#!/usr/bin/env python3
"""GIFs that ask a reader for much work in few bytes, made here rather than kept
as large files: frames of one colour whose LZW data grows one pixel longer with
every code, so 4096 x 4096 pixels take about 12 KB.

Run as a program it writes one of the cases to standard output:
  gifbomb.py empty-frames    frames of 4096 x 4096 on a 32 x 32 screen, 16 MiB of them
  gifbomb.py tiny-frames     10,000 frames of 1 x 1 on a 4096 x 4096 screen
  gifbomb.py strips          10,000 frames of 1 x 4096 on a 4096 x 4096 screen
  gifbomb.py full-screens    2 frames of 4096 x 4096, the decoder's budget to the pixel
  gifbomb.py window-frames   256 frames of 4096 x 4096 on a 32 x 32 screen, the budget
                             to the pixel in frames the window opens
  gifbomb.py large-frames    100 interlaced frames of 4096 x 4096 on a 32 x 32 screen
  gifbomb.py off-screen      a red 32 x 32 frame, then frames of 4096 x 4096 wholly off
                             the 32 x 32 screen, 16 MiB of them
  gifbomb.py alternating [N] 10,000 (or N) frames of 32 x 32, red and green in turn
                             (510 KB): cheap to read, but asks for large outputs (a
                             wired header, a dump, scaled frames)
"""
import struct
import sys

CLEAR, END = 4, 5  # the codes of a minimum code size of 2
LONGEST = 4095     # the last code of a run, where the table is full and cleared again


def lzw_of_one_colour(count, index=0):
    """LZW data (minimum code size 2, sub-blocks, terminator) of `count` pixels
    of colour `index` (0..3): after each clear, the codes index, 6, 7, ... stand
    for runs of 1, 2, 3, ... pixels; a shorter remainder is the code of its run."""
    codes = []
    left = count
    while left > 0:
        codes.append(CLEAR)
        codes.append(index)
        left -= 1
        code = END + 1
        while left > 0 and code <= LONGEST:
            run = code - 4
            if run > left:  # an earlier code holds exactly the rest
                codes.append(index if left == 1 else left + 4)
                left = 0
                break
            codes.append(code)
            left -= run
            code += 1
    codes.append(END)
    # Pack with the widths a decoder reads them at: 3 bits after a clear,
    # one more each time the next table entry passes the widest code.
    bits, width, filled = 0, 3, 0
    running = END + 1
    out = bytearray([2])
    data = bytearray()
    for code in codes:
        bits |= code << filled
        filled += width
        while filled >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            filled -= 8
        if code == CLEAR:
            width, running = 3, END + 1
            continue
        if running < 4097:
            running += 1
            if running > (1 << width) and width < 12:
                width += 1
    if filled:
        data.append(bits & 0xFF)
    for at in range(0, len(data), 255):
        block = data[at:at + 255]
        out.append(len(block))
        out.extend(block)
    out.append(0)
    return bytes(out)


def gif(width, height, frames, colours=((255, 0, 0), (0, 238, 0), (0, 0, 255), (0, 0, 0))):
    """A GIF89a of the screen size with a global table of four colours; each frame
    (left, top, width, height, index, interlaced[, disposal]) is filled with one
    colour."""
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 3, 0))
    for colour in colours:
        out.extend(bytes(colour))
    made = {}
    for left, top, w, h, index, interlaced, *disposal in frames:
        packed = (disposal[0] if disposal else 0) << 2
        out.extend(b"\x21\xf9\x04" + bytes([packed]) + b"\x0a\x00\xff\x00")  # 10 hundredths
        out.extend(b"\x2c" + struct.pack("<HHHHB", left, top, w, h, 0x40 if interlaced else 0))
        key = (w * h, index)
        if key not in made:
            made[key] = lzw_of_one_colour(w * h, index)
        out.extend(made[key])
    out.append(0x3B)
    return bytes(out)


CAP = 16 << 20  # the largest GIF either program reads


def filled(width, height, first, frame):
    """As many copies of `frame` after the `first` frames as keep the GIF within CAP."""
    one = len(gif(width, height, first + [frame])) - len(gif(width, height, first))
    count = (CAP - len(gif(width, height, first))) // one
    return gif(width, height, first + [frame] * count)


def empty_frames():
    return filled(32, 32, [], (0, 0, 4096, 4096, 3, False))


def tiny_frames(count=10000):
    # Frame n paints pixel (n mod 4096, n div 4096) red.
    return gif(4096, 4096, [(n % 4096, n // 4096, 1, 1, 0, False) for n in range(count)])


def strips(count=10000):
    # Frame n paints column n mod 4096 green, top to bottom.
    return gif(4096, 4096, [(n % 4096, 0, 1, 4096, 1, False) for n in range(count)])


def window_frames():
    # 256 green frames of 4096 x 4096 on a 32 x 32 screen: their top 32 rows are
    # decoded, the budget to the pixel, and each is a frame the window takes.
    return gif(32, 32, [(0, 0, 4096, 4096, 1, False)] * 256)


def full_screens():
    # Two whole 4096 x 4096 screens, red then green: the decoder's budget to the pixel.
    return gif(4096, 4096, [(0, 0, 4096, 4096, 0, False), (0, 0, 4096, 4096, 1, False)])


def large_frames(count=100, interlaced=True):
    return gif(32, 32, [(0, 0, 4096, 4096, 1, interlaced)] * count)


def off_screen():
    return filled(32, 32, [(0, 0, 32, 32, 0, False)], (32, 0, 4096, 4096, 1, False))


def alternating(count=10000):
    # Whole 32 x 32 frames, red then green: every frame of an output differs.
    return gif(32, 32, [(0, 0, 32, 32, n % 2, False) for n in range(count)])


CASES = {"empty-frames": empty_frames, "tiny-frames": tiny_frames,
         "strips": strips, "full-screens": full_screens,
         "window-frames": window_frames, "large-frames": large_frames, "off-screen": off_screen,
         "alternating": alternating}

if __name__ == "__main__":
    counted = len(sys.argv) == 3 and sys.argv[1] == "alternating" and sys.argv[2].isdigit()
    if not counted and (len(sys.argv) != 2 or sys.argv[1] not in CASES):
        sys.exit(__doc__)
    sys.stdout.buffer.write(alternating(int(sys.argv[2])) if counted else CASES[sys.argv[1]]())
