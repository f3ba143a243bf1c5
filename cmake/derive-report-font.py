#!/usr/bin/env python3
"""derive-report-font.py <collection.ttc> <family> <new family> <out.otf> [--gb2312]

Writes the face of a font collection whose family name is <family> as a font of its own, named
<new family>, whose every drawn glyph reads back as the character that was typed. A PDF writer
maps each glyph back to the first character of the character map that reaches it, so:

- the radical and compatibility code points, and those before an ideograph that share its glyph,
  leave the character map (高 would otherwise read as ⾼);
- characters that share one glyph with another (～ and 〜, ／ and ∕, the space and the no-break
  space) each get a copy of it, in the place of a glyph that nothing can draw any more, and the
  tab gets a blank of its own (a text engine otherwise draws it, and reads the space back, as
  the space);
- the substitutions a text engine applies without being asked (locale forms, ligatures,
  contextual forms, jamo clusters) are dropped: they draw glyphs that no character maps to (the
  digits of a Latin run were lost) or one glyph for several characters (fi);
- variation sequences go, so that a base character and its selector draw the base's own glyph;
- a PDF writer that looks only at the first 65,536 code points finds no character for the
  glyphs of those beyond (the rarer ideographs of names): each of them is also reached from a
  private-use code point of its own, which such a writer then puts in the PDF's text and the
  program that wrote the PDF turns back into the character (the font's character map says which).

With --gb2312 the face keeps only the characters of GB 2312 (the hanzi, punctuation and symbols
of everyday text), Latin-1 and those beyond U+FFFF (the rarer ideographs of names, which only
this face can give back to a PDF's text): a quarter of the size, for the bold faces, which the
viewer's disc carries beside the regular ones. A text engine draws the characters such a face
lacks with another face that has them.

The glyphs that nothing can draw any more (the other regions' forms of the locale substitutions,
the spares no copy took) are left out: a third of the face. The outlines of the remaining glyphs
are unchanged."""

import os
import sys
from collections import defaultdict

from fontTools import subset
from fontTools.misc.psCharStrings import T2CharString
from fontTools.ttLib import TTCollection

DROPPED = [(0x2E80, 0x2FDF), (0x3190, 0x319F), (0xF900, 0xFAFF), (0x2F800, 0x2FA1F)]

# Layout features that text engines apply to horizontal text unless told otherwise, for every
# script's shaper; and the "all alternates" feature, which only design programs use and which
# would keep every spare glyph in reach.
APPLIED_UNASKED = {
    "abvf", "abvm", "abvs", "akhn", "blwf", "blwm", "blws", "calt", "ccmp", "cfar", "cjct",
    "clig", "curs", "dist", "fin2", "fin3", "fina", "half", "haln", "init", "isol", "kern",
    "liga", "ljmo", "locl", "mark", "med2", "medi", "mkmk", "mset", "nukt", "pref", "pres",
    "pstf", "psts", "rclt", "rkrf", "rlig", "rphf", "rvrn", "stch", "tjmo", "vatu", "vjmo",
}
DROPPED_FEATURES = APPLIED_UNASKED | {"aalt"}

TAB = 0x09
PRIVATE_USE = range(0xE000, 0xF900)


def family_of(font):
    name = font["name"]
    return str(name.getDebugName(16) or name.getDebugName(1) or "")


def unicode_tables(font):
    return [t for t in font["cmap"].tables if t.isUnicode() and t.format != 14]


class Closure:
    """What the closure methods of fontTools' subsetter expect to work on."""

    def __init__(self, glyphs):
        self.glyphs = set(glyphs)


def reachable(font, glyphs):
    """The glyphs that the substitutions left in the font can draw, starting from `glyphs`."""
    s = Closure(glyphs)
    font["GSUB"].closure_glyphs(s)
    return s.glyphs


def glyph_names_in(obj, names, found, seen=None):
    """Every glyph name that a layout table mentions (coverage, classes, rules)."""
    if seen is None:
        seen = set()
    if isinstance(obj, str):
        if obj in names:
            found.add(obj)
        return
    if isinstance(obj, (int, float, bytes)) or obj is None or id(obj) in seen:
        return
    seen.add(id(obj))
    if isinstance(obj, dict):
        for k, v in obj.items():
            glyph_names_in(k, names, found, seen)
            glyph_names_in(v, names, found, seen)
    elif isinstance(obj, (list, tuple, set, frozenset)):
        for v in obj:
            glyph_names_in(v, names, found, seen)
    elif hasattr(obj, "__dict__"):
        for v in vars(obj).values():
            glyph_names_in(v, names, found, seen)


def copy_glyph(font, source, target):
    """Gives glyph `target` the outline, metrics and class of `source`."""
    top = font["CFF "].cff.topDictIndex[0]
    strings = top.CharStrings
    order = font.getGlyphOrder()
    si, ti = order.index(source), order.index(target)
    original = strings[source]
    original.compile()
    copy = T2CharString(bytecode=original.bytecode, private=original.private,
                        globalSubrs=original.globalSubrs)
    if strings.charStringsAreIndexed:
        strings.charStringsIndex.items[ti] = copy
        if hasattr(top, "FDSelect"):
            # The outline's subroutines and widths belong to the font dictionary of its source.
            top.FDSelect[ti] = top.FDSelect[si]
    else:
        strings.charStrings[target] = copy
    for table in ("hmtx", "vmtx"):
        if table in font:
            font[table].metrics[target] = font[table].metrics[source]
    if "VORG" in font:
        origins = font["VORG"].VOriginRecords
        if source in origins:
            origins[target] = origins[source]
        else:
            origins.pop(target, None)
    if "GDEF" in font and font["GDEF"].table.GlyphClassDef:
        classes = font["GDEF"].table.GlyphClassDef.classDefs
        if source in classes:
            classes[target] = classes[source]
        else:
            classes.pop(target, None)


def gb2312_and_latin1():
    chars = set(range(0x20, 0x7F)) | set(range(0xA0, 0x100))
    for row in range(0xA1, 0xF8):
        for cell in range(0xA1, 0xFF):
            try:
                chars.update(ord(c) for c in bytes((row, cell)).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    return chars


def main():
    source, wanted, family, out = sys.argv[1:5]
    repertoire = gb2312_and_latin1() if "--gb2312" in sys.argv[5:] else None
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
        if repertoire is not None and cp <= 0xFFFF and cp not in repertoire:
            return True
        twin = ideograph_of.get(glyph)
        return twin is not None and cp < twin

    font["cmap"].tables = [t for t in font["cmap"].tables if t.format != 14]
    for table in font["cmap"].tables:
        if hasattr(table, "cmap") and table.cmap and table.isUnicode():
            for cp in [cp for cp, glyph in table.cmap.items() if dropped(cp, glyph)]:
                del table.cmap[cp]

    # The substitutions applied unasked go; what is left is never applied to a report's text.
    gsub = font["GSUB"]
    tags = {r.FeatureTag for r in gsub.table.FeatureList.FeatureRecord}
    gsub.subset_feature_tags(tags - DROPPED_FEATURES)
    gsub.prune_features()
    gsub.prune_lookups()

    # Spare glyphs: reached by no character, by no substitution left, and named by no
    # positioning rule, so that a copy put there is drawn and spaced like its source.
    best = {}
    for table in unicode_tables(font):
        best.update(table.cmap)
    order = font.getGlyphOrder()
    names = set(order)
    in_use = reachable(font, set(best.values()) | {order[0]})
    glyph_names_in(gsub.table, names, in_use)
    if "GPOS" in font:
        glyph_names_in(font["GPOS"].table, names, in_use)
    spare = [g for g in reversed(order) if g not in in_use]

    # Every character its own glyph: the first character keeps the shared one.
    sharing = defaultdict(list)
    for cp, glyph in sorted(best.items()):
        sharing[glyph].append(cp)
    wanted_copies = [(glyph, cp) for glyph, cps in sharing.items() for cp in cps[1:]]
    space = best.get(0x20)
    if space and TAB not in best:
        wanted_copies.append((space, TAB))
    if len(wanted_copies) > len(spare):
        sys.exit("%d characters share glyphs, but only %d glyphs are spare" % (len(wanted_copies), len(spare)))
    for (glyph, cp), target in zip(wanted_copies, spare):
        copy_glyph(font, glyph, target)
        for table in unicode_tables(font):
            if cp in table.cmap or cp == TAB:
                table.cmap[cp] = target

    # The characters beyond the first 65,536, each also under a private-use code point.
    mapped = {}
    for table in unicode_tables(font):
        mapped.update(table.cmap)
    beyond = sorted(cp for cp in mapped if cp > 0xFFFF)
    free = [cp for cp in PRIVATE_USE if cp not in mapped]
    if len(beyond) > len(free):
        sys.exit("%d characters beyond U+FFFF, but only %d private-use code points are free" % (len(beyond), len(free)))
    aliases = dict(zip(free, beyond))
    for table in unicode_tables(font):
        for alias, cp in aliases.items():
            table.cmap[alias] = mapped[cp]

    # Only what a character or a substitution left in the font reaches: every character keeps
    # its glyph and every feature its rules.
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.legacy_cmap = True
    options.symbol_cmap = True
    options.notdef_outline = True
    options.glyph_names = True
    options.hinting = True
    options.legacy_kern = True
    options.prune_unicode_ranges = False
    options.recalc_bounds = False
    options.recalc_timestamp = False
    options.drop_tables = []
    options.passthrough_tables = True
    characters = set()
    for table in unicode_tables(font):
        characters.update(table.cmap)
    pruner = subset.Subsetter(options)
    pruner.populate(unicodes=characters)
    pruner.subset(font)
    kept = set()
    for table in unicode_tables(font):
        kept.update(table.cmap)
    if kept != characters:
        sys.exit("%d characters lost their glyphs" % len(characters - kept))

    # What the fonts promise: no substitution applied unasked is left, and no two characters
    # draw the same glyph.
    left = {r.FeatureTag for r in font["GSUB"].table.FeatureList.FeatureRecord} & APPLIED_UNASKED
    if left:
        sys.exit("substitutions applied unasked are left: %s" % sorted(left))
    drawn = defaultdict(list)
    for table in unicode_tables(font):
        for cp, glyph in table.cmap.items():
            if cp not in drawn[glyph]:
                drawn[glyph].append(cp)
    shared = {g: cps for g, cps in drawn.items() if len([cp for cp in cps if cp not in aliases]) > 1}
    if shared:
        sys.exit("characters still share glyphs: %s" % list(shared.values())[:10])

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
