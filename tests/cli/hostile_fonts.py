"""TrueType fonts of the kinds a hostile file can be, made with fontTools (Debian's
python3-fonttools). Nothing in a font bounds how large its glyphs are at a size, or
how much work FreeType has to load them; both are small files.

  squares(path, count): `count` glyphs from U+4E00, each a square of 2,000 to 2,006
    units at 16 units an em (32,016 dots a side at 256 pixels), advancing 2,000.
  many_pointed(path, count, points): `count` glyphs from U+4E00 at 256 units an em
    (a unit a dot at 256 pixels), each a composite of one outline of `points`
    points (unit squares in a box of 255 x 29) that does not move the pen.

Run alone, `hostile_fonts.py squares OUT.ttf COUNT` or `hostile_fonts.py many-pointed
OUT.ttf COUNT POINTS` writes one.
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

FIRST = 0x4E00


def _rectangle(pen, left, bottom, right, top):
    pen.moveTo((left, bottom))
    pen.lineTo((left, top))
    pen.lineTo((right, top))
    pen.lineTo((right, bottom))
    pen.closePath()


def _font(path, units_per_em, family, glyphs, advances, ascent):
    """Writes the font; every glyph's bounds are set already (fontTools would
    otherwise expand every composite to work them out)."""
    names = list(glyphs)
    builder = FontBuilder(units_per_em, isTTF=True)
    builder.font.recalcBBoxes = False
    builder.setupGlyphOrder(names)
    mapped = [name for name in names if name.startswith("g")]
    builder.setupCharacterMap({FIRST + n: name for n, name in enumerate(mapped)})
    builder.setupGlyf(glyphs, calcGlyphBounds=False)
    builder.setupHorizontalMetrics({name: (advances.get(name, 1), 0) for name in names})
    builder.setupHorizontalHeader(ascent=ascent, descent=0)
    builder.setupNameTable({"familyName": family, "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=ascent, usWinAscent=ascent, usWinDescent=0)
    builder.setupPost()
    builder.save(str(path))


def _bounded(glyph, left, bottom, right, top):
    glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax = left, bottom, right, top
    return glyph


def squares(path, count):
    glyphs, advances = {}, {}
    for n in range(count + 1):
        side = 2000 + n % 7
        pen = TTGlyphPen(None)
        _rectangle(pen, 0, 0, side, side)
        name = ".notdef" if n == 0 else "g%d" % n
        glyphs[name] = _bounded(pen.glyph(), 0, 0, side, side)
        advances[name] = 2000
    _font(path, 16, "Hostile", glyphs, advances, 2000)


def many_pointed(path, count, points):
    width, height = 255, 29
    pen = TTGlyphPen(None)
    _rectangle(pen, 0, 0, width, height)
    glyphs = {".notdef": _bounded(pen.glyph(), 0, 0, width, height)}
    pen = TTGlyphPen(None)
    for n in range(points // 4):
        x, y = n % 127 * 2, n // 127 * 2 % (height - 1)
        _rectangle(pen, x, y, x + 1, y + 1)
    glyphs["base"] = _bounded(pen.glyph(), 0, 0, width, height)
    for n in range(count):
        component = GlyphComponent()
        component.glyphName, component.x, component.y, component.flags = "base", 0, 0, 0x4
        glyph = Glyph()
        glyph.numberOfContours = -1
        glyph.components = [component]
        glyphs["g%d" % n] = _bounded(glyph, 0, 0, width, height)
    _font(path, 256, "ManyPointed", glyphs, {name: 0 for name in glyphs if name != ".notdef"},
          height)


if __name__ == "__main__":
    if sys.argv[1:2] == ["squares"] and len(sys.argv) == 4:
        squares(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1:2] == ["many-pointed"] and len(sys.argv) == 5:
        many_pointed(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit(__doc__)
