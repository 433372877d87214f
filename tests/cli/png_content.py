"""What a PNG holds, apart from how it was compressed: its chunks in order (a run
of IDAT chunks counted as one, since encoders split the image data where they
like), its header's fields, every other chunk's bytes, and its decoded pixels.

Two PNGs written by different versions of libpng or zlib may differ byte for byte
and still hold the same picture; comparing what they hold keeps the golden files
true on every machine. Standard library only: struct and zlib.
"""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Samples per pixel of each colour type.
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


class PngError(ValueError):
    pass


def chunks(data):
    """(type, body) of every chunk, each chunk's CRC checked."""
    if data[:8] != SIGNATURE:
        raise PngError("no PNG signature")
    found = []
    at = 8
    while at < len(data):
        if at + 12 > len(data):
            raise PngError("a chunk is cut short at byte %d" % at)
        length, = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if len(body) != length or zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise PngError("chunk %r at byte %d is damaged" % (kind, at))
        found.append((kind.decode("latin-1"), body))
        at += 12 + length
    if not found or found[0][0] != "IHDR" or found[-1][0] != "IEND":
        raise PngError("chunks do not run from IHDR to IEND: %s" % [k for k, _ in found])
    return found


def header(body):
    width, height, depth, colour, compression, filtering, interlace = struct.unpack(">IIBBBBB", body)
    return {"width": width, "height": height, "bit depth": depth, "colour type": colour,
            "compression": compression, "filter": filtering, "interlace": interlace}


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def pixels(fields, compressed):
    """The image's rows of samples, unfiltered, as one bytes object per row."""
    if fields["interlace"] != 0:
        raise PngError("interlaced images are not read here")
    if fields["colour type"] not in CHANNELS:
        raise PngError("colour type %d" % fields["colour type"])
    bits = fields["bit depth"] * CHANNELS[fields["colour type"]]
    stride = (fields["width"] * bits + 7) // 8
    step = max(1, bits // 8)
    raw = zlib.decompress(compressed)
    if len(raw) != fields["height"] * (stride + 1):
        raise PngError("%d bytes of image data for %d rows of %d" % (len(raw), fields["height"], stride))
    rows = []
    previous = bytearray(stride)
    for y in range(fields["height"]):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = row[x - step] if x >= step else 0
            up = previous[x]
            corner = previous[x - step] if x >= step else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                row[x] = (row[x] + _paeth(left, up, corner)) & 0xFF
            elif kind != 0:
                raise PngError("row %d has filter type %d" % (y, kind))
        rows.append(bytes(row))
        previous = row
    return rows


def content(data):
    """What the PNG holds: its chunk list (consecutive IDATs as one "IDAT"), its
    header's fields, the bytes of every chunk but IHDR, IDAT and IEND, and its rows
    of pixels."""
    found = chunks(data)
    order = []
    for kind, _ in found:
        if not (kind == "IDAT" and order and order[-1] == "IDAT"):
            order.append(kind)
    fields = header(found[0][1])
    others = [(kind, body) for kind, body in found if kind not in ("IHDR", "IDAT", "IEND")]
    compressed = b"".join(body for kind, body in found if kind == "IDAT")
    return {"chunks": order, "header": fields, "other chunks": others,
            "pixels": pixels(fields, compressed)}
