#!/usr/bin/env python3
"""Draws the symbol-kind image strips of the lists: one image per kind 0-85,
16 x 15 (334.svg) and 32 x 15 (498.svg), on the cyan mask colour."""
import os

KINDS = 86
# (fill, letter) per family: functions blue, data green, scopes orange,
# members purple, files grey, groups teal, the rest brown.
def family(kind):
    if kind in (3,):
        return ("#7a7a7a", "S")
    if kind == 4:
        return ("#9a9a9a", "H")
    if 5 <= kind <= 9 or kind == 48:
        return ("#d9822b", "C")
    if 10 <= kind <= 13:
        return ("#8e44ad", "m")
    if kind in (14, 15, 16) or 49 <= kind <= 56 or kind in (57, 58):
        return ("#1f5fbf", "f")
    if kind == 60:
        return ("#138d90", "G")
    if 17 <= kind <= 47 or kind in (68, 69, 75, 76):
        return ("#2e8b3e", "v")
    if kind in (70, 71):
        return ("#b03a2e", "e")
    return ("#8b5a2b", "?")

def strip(width, path):
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="15">' % (width * KINDS)]
    parts.append('<rect width="%d" height="15" fill="#00ffff"/>' % (width * KINDS))
    for k in range(KINDS):
        fill, letter = family(k)
        x = k * width + (width - 14) // 2
        parts.append('<rect x="%d" y="1" width="13" height="13" rx="3" fill="%s" stroke="#202020" stroke-width="1"/>'
                     % (x, fill))
        parts.append('<text x="%d" y="11.5" font-family="DejaVu Sans" font-size="10" font-weight="bold" '
                     'text-anchor="middle" fill="#ffffff">%s</text>' % (x + 6.5, letter))
        if width == 32:
            # The wide strip adds a state mark: a bar whose length grows with the kind's family.
            parts.append('<rect x="%d" y="6" width="%d" height="3" fill="%s"/>' % (k * width + 24, 6, fill))
    parts.append('</svg>')
    with open(path, "w") as f:
        f.write("\n".join(parts) + "\n")

here = os.path.dirname(os.path.abspath(__file__))
strip(16, os.path.join(here, "334.svg"))
strip(32, os.path.join(here, "498.svg"))
