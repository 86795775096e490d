#!/usr/bin/env python3
"""Draws the symbol-kind image strips of the lists: one image per kind 0-85,
16 x 15 (334.svg) and 32 x 15 (498.svg), on the cyan mask colour."""
import os

KINDS = 86
# (fill, letter) per family: functions blue, data green, scopes orange,
# members purple, files grey, groups teal, the rest brown.
FUNCTIONS = {14, 15, 16, 18, 24, 25, 27, 54, 55, 56, 66, 67, 73, 74, 79, 80, 81, 82, 83}
DATA = {17, 19, 20, 21, 22, 23, 26, 28, 29, 30, 68, 69, 75, 76}
SCOPES = set(range(5, 10)) | set(range(31, 54)) | {62, 63, 64, 65, 72, 77, 78}


def family(kind):
    """Fill colour and letter of a kind's image."""
    if kind == 3:
        return ("#6d6d6d", "S")
    if kind == 4:
        return ("#8f8f8f", "H")
    if 10 <= kind <= 13:
        return ("#8e44ad", "m")
    if kind in FUNCTIONS:
        return ("#1f5fbf", "i" if kind in (15, 55) else "f")
    if kind in (57, 58):
        return ("#2c3e9f", "a")
    if kind in DATA:
        return ("#2e8b3e", "v")
    if kind in SCOPES:
        return ("#d9822b", "C")
    if kind == 60:
        return ("#138d90", "G")
    if kind in (70, 71, 84, 85):
        return ("#b03a2e", "p" if kind == 70 else "e")
    if kind == 61:
        return ("#7b6d2b", "#")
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
