#!/usr/bin/env python3
"""derive-report-font.py <collection.ttc> <family> <new family> <out.otf>

Writes the face of a font collection whose family name is <family> as a font of its own,
named <new family>, without the radical and compatibility code points in its character map,
nor the code points before an ideograph that share its glyph. They share their glyphs with the
unified ideographs, and a PDF writer that maps each glyph back to the first code point it finds
would otherwise make 高 read as ⾼ in every copied or searched text. The glyphs are unchanged."""

import os
import sys

from fontTools.ttLib import TTCollection

DROPPED = [(0x2E80, 0x2FDF), (0x3190, 0x319F), (0xF900, 0xFAFF), (0x2F800, 0x2FA1F)]


def family_of(font):
    name = font["name"]
    return str(name.getDebugName(16) or name.getDebugName(1) or "")


def main():
    source, wanted, family, out = sys.argv[1:5]
    collection = TTCollection(source)
    faces = [f for f in collection.fonts if family_of(f) == wanted]
    if not faces:
        sys.exit("no face of the family '%s' in %s" % (wanted, source))
    font = faces[0]
    # Code points before an ideograph that share its glyph (an extension-A twin, say) would be
    # taken for it as well: they go too, the ideograph keeps the glyph.
    best = font.getBestCmap()
    ideograph_of = {}
    for cp, glyph in best.items():
        if 0x4E00 <= cp <= 0x9FFF:
            ideograph_of.setdefault(glyph, cp)
    def dropped(cp, glyph):
        if any(lo <= cp <= hi for lo, hi in DROPPED):
            return True
        twin = ideograph_of.get(glyph)
        return twin is not None and cp < twin
    for table in font["cmap"].tables:
        if hasattr(table, "cmap") and table.cmap:
            for cp in [cp for cp, glyph in table.cmap.items() if dropped(cp, glyph)]:
                del table.cmap[cp]
    # A name of its own, so that it never stands in for the installed font (and as the font's
    # licence asks of a modified version).
    style = str(font["name"].getDebugName(2) or "Regular")
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 3, 4, 6, 16, 17, 21, 22):
            names.removeNames(nameID=record.nameID)
    ps = family.replace(" ", "") + "-" + style.replace(" ", "")
    for name_id, value in ((1, family), (2, style), (3, ps), (4, family + " " + style), (6, ps),
                           (16, family), (17, style)):
        names.setName(value, name_id, 3, 1, 0x409)
    font.save(out + ".part")
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
