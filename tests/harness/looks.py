"""The tool's looks read off the screen: a flat button's look, a text as the
tool draws it, a colour in a rectangle, and the PNG reader for the reference
images. Colours and places are the expectations of expected.py."""

import struct
import zlib

from expected import (kButtonCaption, kButtonLeft, kButtonSize, kButtonTop, kColourButtonErase, kColourCaption,
                      kColourCover, kColourHoverFill, kColourHoverRing, kColourNormalFill, kColourPressedFill,
                      kColourWhite)
from runner import check

# The buttons' outline.
BLACK = kColourCover


def read_png(path):
    """Decodes an 8-bit, non-interlaced RGB or RGBA PNG: (w, h, channels, rows)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, w = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "PNG kind not handled"
            ch = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = w * ch
    rows, prev = [], bytearray(stride)
    for y in range(h):
        ft = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - ch] if i >= ch else 0
            b = prev[i]
            c = prev[i - ch] if i >= ch else 0
            if ft == 1:
                line[i] = (line[i] + a) & 255
            elif ft == 2:
                line[i] = (line[i] + b) & 255
            elif ft == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ft == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, ch, rows


def look_of(px, x0, y0, w=kButtonSize, h=kButtonSize):
    """The look of a flat button whose top-left is (x0, y0) in window pixels:
    normal, hover, pressed, outline-less, or a description of what is there."""
    edge, ring1, ring2, fill = px(x0, y0 + 5), px(x0 + 1, y0 + 5), px(x0 + 2, y0 + 5), px(x0 + 5, y0 + 5)
    right = [px(x0 + w - 1 - i, y0 + 5) for i in range(5)]
    if edge == BLACK and fill == kColourNormalFill and ring1 == kColourNormalFill:
        return "normal"
    if edge == BLACK and ring1 == kColourHoverRing and ring2 == BLACK and fill == kColourHoverFill and \
            right == [BLACK, kColourHoverRing, kColourHoverRing, BLACK, kColourHoverFill]:
        return "hover"
    if edge == BLACK and fill == kColourPressedFill and ring1 == kColourPressedFill:
        return "pressed"
    if edge == kColourButtonErase and fill == kColourButtonErase and ring1 == kColourButtonErase:
        return "outline-less"
    return "other %s %s %s %s" % (edge, ring1, ring2, fill)


# DrawTextW flags the flat buttons draw their captions with:
# DT_SINGLELINE | DT_VCENTER | DT_CENTER.
CAPTION_FLAGS = 0x25


def tool_text(ctx, text, width, height, flags=0, ink=BLACK, paper=kColourWhite):
    """`text` as the tool draws it: drawn by the probe in UiFont with
    DrawTextW `flags`, `ink` on `paper`, in a width x height bitmap (asked
    once per suite). The font that draws it must have every character of
    the text, so that a match never compares one row of empty boxes with
    another; on a bench with its own fonts it must be the bench's."""
    key = (text, width, height, flags, tuple(ink), tuple(paper))
    if key not in ctx.texts:
        want = ctx.probe.text_pixels(width, height, text, flags, ink, paper)
        check(want.missing == 0, "the font %r that stands in for 宋体 has no glyph for %d characters of %r"
              % (want.face, want.missing, text))
        if ctx.bench.ui_font_names:
            check(want.face in ctx.bench.ui_font_names, "宋体 is drawn in %r, not in the bench's font %s"
                  % (want.face, " / ".join(ctx.bench.ui_font_names)))
        ink_pixels = sum(1 for y in range(height) for x in range(width) if want.pixel(x, y) != tuple(paper))
        check(ink_pixels > 50, "the probe drew no text for %r (%d pixels of ink)" % (text, ink_pixels))
        want.ink = ink_pixels
        ctx.texts[key] = want
    return ctx.texts[key]


def text_differs(ctx, px, text, left, top, width, height, flags=0, ink=BLACK, paper=kColourWhite, inset=0):
    """How many window pixels from (left, top), width x height, differ from
    `text` as the tool draws it (tool_text) in that rectangle, leaving out
    `inset` pixels at each edge (a button's outline and ring). A pixel
    differs when a channel is off by more than 64: anti-aliased edges may
    shade a little, a missing or wrong text moves or changes every glyph."""
    want = tool_text(ctx, text, width, height, flags, ink, paper)
    return sum(1 for y in range(inset, height - inset) for x in range(inset, width - inset)
               if any(abs(a - b) > 64 for a, b in zip(want.pixel(x, y), px(left + x, top + y))))


def text_matches(ctx, px, text, left, top, width, height, flags=0, ink=BLACK, paper=kColourWhite, inset=0, what=None):
    """The window shows `text` from (left, top) as the tool draws it, but for
    a few pixels (text_differs)."""
    bad = text_differs(ctx, px, text, left, top, width, height, flags, ink, paper, inset)
    check(bad <= 3, "%s: %d pixels differ from %r drawn in the tool's font (%d pixels of ink)"
          % (what or "the text at (%d, %d)" % (left, top), bad, text,
             tool_text(ctx, text, width, height, flags, ink, paper).ink))


def caption_matches(ctx, px, bid, paper):
    """Button `bid` shows its caption as the tool draws it: white, centred
    on the button's 80 x 80 square, over the fill `paper`."""
    text_matches(ctx, px, kButtonCaption[bid], kButtonLeft[bid], kButtonTop, kButtonSize, kButtonSize, CAPTION_FLAGS,
                 kColourCaption, paper, inset=5,
                 what="the caption of button %d" % bid)


def has_colour(px, left, top, right, bottom, colour):
    return any(px(x, y) == colour for y in range(top, bottom) for x in range(left, right))


