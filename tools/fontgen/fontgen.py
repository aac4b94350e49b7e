#!/usr/bin/python3
"""Builds the device's base font "Arial STD2" from Debian's free Noto fonts.

The device draws every language with one font file and no fallback, so this
file merges Latin/Greek/Cyrillic, Arabic, Hebrew, Devanagari and Thai (in
full) with the few marker symbols and the simplified Chinese characters that
the translations actually use. CJK outlines are cubic (CFF) in Debian's
package; they are converted to TrueType quadratics so the result is one
glyf-based .ttf.

usage: fontgen.py <output.ttf> <language_*.xml ...>
"""

import os
import sys
import tempfile

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.merge import Merger
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

NOTO = "/usr/share/fonts/truetype/noto"
NOTO_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
CJK_SC_INDEX = 2  # "Noto Sans CJK SC" inside the collection

FAMILY = "Arial STD2"
POSTSCRIPT = "ArialSTD2-Regular"

MARKERS = [0x25CF, 0x25CB, 0x2611, 0x2610, 0x2022, 0x0394, 0x2082, 0x2191, 0x2193]


def ranges(*pairs):
    out = []
    for lo, hi in pairs:
        out.extend(range(lo, hi + 1))
    return out


# Script parts taken whole: (file, code points).
PARTS = [
    ("NotoSans-Regular.ttf", ranges(
        (0x0020, 0x024F), (0x0250, 0x02FF), (0x0300, 0x036F), (0x0370, 0x03FF), (0x0400, 0x052F),
        (0x1E00, 0x1EFF), (0x2000, 0x206F), (0x2070, 0x209F), (0x20A0, 0x20CF), (0x2100, 0x214F),
        (0x2150, 0x218F), (0x2212, 0x2212), (0xFB00, 0xFB06), (0xFFFD, 0xFFFD))),
    ("NotoSansArabic-Regular.ttf", ranges(
        (0x0600, 0x06FF), (0x0750, 0x077F), (0x08A0, 0x08FF), (0xFB50, 0xFDFF), (0xFE70, 0xFEFF),
        (0x200C, 0x200F))),
    ("NotoSansHebrew-Regular.ttf", ranges((0x0590, 0x05FF), (0xFB1D, 0xFB4F))),
    ("NotoSansDevanagari-Regular.ttf", ranges((0x0900, 0x097F), (0xA8E0, 0xA8FF), (0x1CD0, 0x1CFF))),
    ("NotoSansThai-Regular.ttf", ranges((0x0E00, 0x0E7F))),
    ("NotoSansSymbols2-Regular.ttf", [0x25CF, 0x25CB, 0x2611, 0x2610]),
    ("NotoSansSymbols-Regular.ttf", [0x2191, 0x2193]),
]

CJK_RANGES = ranges((0x3000, 0x303F), (0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0xFF00, 0xFFEF))


def used_cjk(xml_files):
    wanted = set(CJK_RANGES)
    chars = set()
    for path in xml_files:
        with open(path, encoding="utf-8") as f:
            for ch in f.read():
                if ord(ch) in wanted:
                    chars.add(ord(ch))
    return sorted(chars)


def subset_font(path, codepoints, out_path, font_number=None):
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.glyph_names = False
    options.hinting = False
    options.desubroutinize = True
    kwargs = {"fontNumber": font_number} if font_number is not None else {}
    font = TTFont(path, lazy=False, **kwargs)
    sub = subset.Subsetter(options)
    sub.populate(unicodes=codepoints)
    sub.subset(font)
    font.save(out_path)
    return out_path


def cff_to_glyf(path, out_path):
    """Rebuilds a (subset) CFF font as a TrueType-outline font."""
    src = TTFont(path)
    order = src.getGlyphOrder()
    glyph_set = src.getGlyphSet()
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(None)
        glyph_set[name].draw(Cu2QuPen(pen, max_err=1.0, reverse_direction=True))
        glyphs[name] = pen.glyph()
    fb = FontBuilder(src["head"].unitsPerEm, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(src.getBestCmap())
    fb.setupGlyf(glyphs)
    metrics = {name: src["hmtx"][name] for name in order}
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=src["hhea"].ascent, descent=src["hhea"].descent)
    fb.setupNameTable({"familyName": "CJK part", "styleName": "Regular"})
    os2 = src["OS/2"]
    fb.setupOS2(sTypoAscender=os2.sTypoAscender, sTypoDescender=os2.sTypoDescender,
                usWinAscent=os2.usWinAscent, usWinDescent=os2.usWinDescent)
    fb.setupPost()
    fb.save(out_path)
    return out_path


def uniquify(path, prefix):
    """Prefixes every glyph name of a part, so that no two parts share one.

    The merger tells glyphs apart by name; without this, the unnamed glyphs
    of one script (conjuncts, contextual forms) would be taken for the
    same-named glyphs of another."""
    font = TTFont(path)
    old = font.getGlyphOrder()
    # Decode the cmap under the old names before they change.
    old_cmaps = [dict(table.cmap) for table in font["cmap"].tables]
    mapping = {n: n if n == ".notdef" else prefix + n for n in old}
    font.setGlyphOrder([mapping[n] for n in old])
    for table, cmap in zip(font["cmap"].tables, old_cmaps):
        table.cmap = {code: mapping[name] for code, name in cmap.items()}
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    font.save(path)
    return path


def strip_to_common(path):
    """Drops tables that the merger cannot combine across these fonts."""
    font = TTFont(path)
    for tag in ("DSIG", "meta", "STAT", "gasp", "prep", "fpgm", "cvt ", "hdmx", "LTSH", "VDMX", "kern"):
        if tag in font:
            del font[tag]
    font.save(path)
    return path


# Characters whose outlines the line must hold: Latin-1 letters and the
# usual signs. Taller scripts (Arabic, Thai, CJK) may reach outside the line,
# as in any device font; taking their extents would make every line of text
# twice as tall as it should be.
LINE_CHARS = ranges((0x0020, 0x007E), (0x00A0, 0x00FF))
LINE_GAP = 0.033  # em, as in the usual sans-serif device fonts


def set_line_metrics(font):
    """Gives the merged font one set of vertical metrics, in hhea and OS/2.

    The merger keeps the largest ascent and descent of all parts, which come
    from the Arabic and CJK fonts; the line is set from the Latin glyphs."""
    cmap = font.getBestCmap()
    glyf = font["glyf"]
    top, bottom = 0, 0
    for code in LINE_CHARS:
        name = cmap.get(code)
        if name is None:
            continue
        glyph = glyf[name]
        if glyph.numberOfContours == 0:
            continue
        glyph.recalcBounds(glyf)
        top = max(top, glyph.yMax)
        bottom = min(bottom, glyph.yMin)
    upm = font["head"].unitsPerEm
    gap = round(LINE_GAP * upm)
    hhea = font["hhea"]
    hhea.ascent, hhea.descent, hhea.lineGap = top, bottom, gap
    os2 = font["OS/2"]
    if os2.version < 4:
        os2.version = 4
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = top, bottom, gap
    os2.usWinAscent, os2.usWinDescent = top, -bottom
    os2.fsSelection |= 1 << 7  # USE_TYPO_METRICS: the typo values are the line


def rename(font):
    name = font["name"]
    keep = []
    for rec in name.names:
        if rec.nameID in (0, 7, 8, 9, 11, 12, 13, 14):
            keep.append(rec)
    name.names = keep
    for platform, enc, lang in ((3, 1, 0x409), (1, 0, 0)):
        name.setName(FAMILY, 1, platform, enc, lang)
        name.setName("Regular", 2, platform, enc, lang)
        name.setName(FAMILY + " Regular; built from Noto fonts", 3, platform, enc, lang)
        name.setName(FAMILY, 4, platform, enc, lang)
        name.setName("Version 1.0", 5, platform, enc, lang)
        name.setName(POSTSCRIPT, 6, platform, enc, lang)
    font["OS/2"].fsSelection = (font["OS/2"].fsSelection & ~0b1100001) | 0x40  # regular


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    languages = argv[2:]
    with tempfile.TemporaryDirectory() as tmp:
        parts = []
        for i, (name, cps) in enumerate(PARTS):
            p = subset_font(os.path.join(NOTO, name), cps, os.path.join(tmp, "part%d.ttf" % i))
            if i:
                uniquify(p, "s%d." % i)
            parts.append(strip_to_common(p))
        cjk = used_cjk(languages)
        if cjk:
            cff = subset_font(NOTO_CJK, cjk, os.path.join(tmp, "cjk.otf"), CJK_SC_INDEX)
            cjk_ttf = uniquify(cff_to_glyf(cff, os.path.join(tmp, "cjk.ttf")), "cjk.")
            parts.append(strip_to_common(cjk_ttf))
        merged = Merger().merge(parts)
        rename(merged)
        set_line_metrics(merged)
        merged.save(out + ".tmp")
    os.replace(out + ".tmp", out)

    check = TTFont(out)
    cmap = check.getBestCmap()
    missing = [hex(c) for c in MARKERS + cjk if c not in cmap]
    if missing:
        sys.stderr.write("fontgen: glyphs missing: %s\n" % " ".join(missing))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
