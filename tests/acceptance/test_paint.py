#!/usr/bin/env python3
"""Painting, by pixel: background, logo, button looks, the install band and
the dots, the result band with its icon, the settings labels, black covers
on the white band."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from expected import (kButtonLeft, kColourBackground, kColourButtonErase, kColourCover, kColourDot, kColourHoverFill,
                      kColourNormalFill, kColourPressedFill, kColourWhite, kDemoModel, kHeightInstalling,
                      kHeightSettings, kIdDotsPanel, kIdExit, kIdInstall, kIdManual, kIdSettings, kIdWebsite,
                      kTextInstalledFormat, kTextInstalling, kTextRowLabels)  # noqa: E402
from looks import caption_matches, has_colour, read_png, text_differs, text_matches  # noqa: E402
from runner import Case, check, run  # noqa: E402
from context import Context  # noqa: E402
from tavo_harness import wait_for, WaitTimeout  # noqa: E402
from dot_track import forward_step, PLACES, sample_frames  # noqa: E402


# The band's text while an installation runs: from (10, 196) to the band's
# right and bottom outlines.
INSTALLING_TEXT = (kTextInstalling, 10, 196, 409, 23)


def has_ink(px, left, top, right, bottom, paper):
    """Any pixel in the rectangle that is not the colour `paper`."""
    return any(px(x, y) != paper for y in range(top, bottom) for x in range(left, right))


def blue_places(px):
    """Places whose dot centre (panel at (1, 180), dot box (6v, 0)-(6v+7, 7)) is light blue."""
    return sorted(v for v in PLACES if px(1 + 6 * v + 3, 183) == kColourDot)


def png_matches(ctx, px, name, x0, y0, over):
    path = os.path.join(ctx.art, name)
    check(os.path.exists(path), "the reference image %s is missing: nothing to compare with" % path)
    w, h, ch, rows = read_png(path)
    bad = 0
    for y in range(h):
        for x in range(w):
            p = rows[y][x * ch:(x + 1) * ch]
            a = p[3] if ch == 4 else 255
            want = tuple((p[c] * a + over[c] * (255 - a) + 127) // 255 for c in range(3))
            if any(abs(s - t) > 6 for s, t in zip(px(x0 + x, y0 + y), want)):
                bad += 1
    check(bad <= w * h // 100, "%s differs at %d of %d pixels" % (name, bad, w * h))
    return True


def start_look(ctx):
    ctx.start(ctx.package())
    px = ctx.window_pixels()
    for spot in ((3, 3), (416, 5), (300, 40), (5, 175), (415, 176), (200, 80)):
        check(px(*spot) == kColourBackground, "background at %s is %s" % (spot, px(*spot)))
    png_matches(ctx, px, "logo.png", 12, 20, kColourBackground)
    check(has_colour(px, 12, 20, 287, 72, kColourWhite) or has_colour(px, 12, 20, 287, 72, kColourDot), "no logo drawn")
    for bid, bx in kButtonLeft.items():
        check(ctx.button_look(bid, px) == "normal", "button %d looks %s" % (bid, ctx.button_look(bid, px)))
        caption_matches(ctx, px, bid, kColourNormalFill)
        check(px(bx + 79, 169) == kColourCover and px(bx + 40, 169) == kColourCover, "button %d bottom outline" % bid)


def hover_and_pressed(ctx):
    ctx.start(ctx.package())
    ctx.hover(kIdManual)
    ctx.x.down(1)
    wait_for(lambda: ctx.button_look(kIdManual) == "pressed", 10, "pressed look")
    px = ctx.window_pixels()
    caption_matches(ctx, px, kIdManual, kColourPressedFill)
    ctx.park()  # release outside: nothing is sent
    ctx.x.up(1)
    wait_for(lambda: ctx.button_look(kIdManual) == "normal", 10, "normal look after leaving")


def outline_less_after_click(ctx):
    ctx.add_printer(kDemoModel)
    ctx.start(ctx.package())
    ctx.click(kIdSettings)
    ctx.wait_height(kHeightSettings)
    ctx.to_window(kButtonLeft[kIdSettings] + 40, 100)  # still on Settings
    px = ctx.window_pixels()
    for bid in (kIdInstall, kIdWebsite, kIdManual, kIdExit):
        look = ctx.button_look(bid, px)
        check(look == "outline-less", "button %d repainted after the click looks %s" % (bid, look))
        caption_matches(ctx, px, bid, kColourButtonErase)


def install_band_and_dots(ctx):
    ctx.start(ctx.package(), env=ctx.installer_env(hang=1))
    ctx.click(kIdInstall)
    ctx.wait_height(kHeightInstalling)
    wait_for(lambda: ctx.probe.children()[kIdDotsPanel]["visible"], 10, "the dots panel")
    ctx.probe.query("redraw", ctx.main()["hwnd"])

    def band():
        px = ctx.window_pixels()
        return px(0, 200) == kColourCover and px(419, 200) == kColourCover and px(200, 189) == kColourCover and \
            px(200, 219) == kColourCover and px(415, 205) == kColourWhite and \
            text_differs(ctx, px, *INSTALLING_TEXT) <= 3 and px
    try:
        px = wait_for(band, 10, "the install band with its text")
    except WaitTimeout:
        text_matches(ctx, ctx.window_pixels(), *INSTALLING_TEXT, what="the install band's text")
        raise
    check(px(200, 186) != kColourWhite, "band drawn above y 189")
    # Each sample is identified as a frame of the track (u = 6), and the frames
    # follow each other forward in time.
    samples = []
    deadline = time.monotonic() + 8
    while time.monotonic() < deadline:
        taken = time.monotonic()
        places = blue_places(ctx.window_pixels())
        frames = sample_frames(places)
        check(frames, "dots at places %s are no frame of the track, even with the residue of skipped frames" % places)
        if places:  # an empty sample fits every all-hidden frame: it proves nothing
            samples.append((taken, frames))
    check(len(samples) >= 8, "only %d samples with dots in 8 s" % len(samples))
    # Only samples taken within a second of each other (20 ticks) can tell
    # forward from backward on a cycle of 64 frames.
    steps = [forward_step(a, b) for (ta, a), (tb, b) in zip(samples, samples[1:]) if tb - ta < 1.0]
    check(len(steps) >= 4, "only %d pairs of samples less than a second apart" % len(steps))
    check(all(s is not None for s in steps),
          "the frames do not move forward: %s" % [sorted(f) for _, f in samples])
    check(any(steps), "the dots never moved: %s" % [sorted(f) for _, f in samples])
    seen = set().union(*(f for _, f in samples))
    check(len(seen) >= 8, "only frames %s seen in 8 s of the animation" % sorted(seen))


def result_band(ctx):
    ctx.install_to_result_band(ctx.package())
    ctx.probe.query("redraw", ctx.main()["hwnd"])
    px = wait_for(lambda: (lambda p: p if p(415, 240) == kColourWhite else None)(ctx.window_pixels()), 10, "the white band")
    for spot in ((0, 200), (419, 200), (200, 180), (200, 251)):
        check(px(*spot) == kColourCover, "band outline at %s is %s" % (spot, px(*spot)))
    png_matches(ctx, px, "printer.png", 20, 196, kColourWhite)
    # From (80, 200) to the band's right outline.
    text_matches(ctx, px, kTextInstalledFormat % kDemoModel, 80, 200, 338, 20, what="the band's text")


def settings_labels(ctx):
    ctx.add_printer(kDemoModel)
    ctx.start(ctx.package())
    ctx.click(kIdSettings)
    ctx.wait_height(kHeightSettings)
    px = ctx.window_pixels()
    check(px(195, 300) == kColourWhite and px(0, 300) == kColourCover and px(200, 449) == kColourCover, "the white panel")
    for k in range(6):
        check(has_ink(px, 20, 266 + 32 * k, 190, 283 + 32 * k, kColourWhite), "label row %d missing" % k)
        if k < 5:
            check(not has_ink(px, 20, 284 + 32 * k, 190, 297 + 32 * k, kColourWhite), "ink between label rows %d" % k)
    # The labels as the tool draws them, from (20, 266) to the lists at x 200
    # and the panel's bottom outline.
    text_matches(ctx, px, kTextRowLabels, 20, 266, 180, 183, what="the row labels")


def covers_on_white_band(ctx):
    pkg = ctx.package()
    ctx.probe.add_printer(kDemoModel, kDemoModel, os.path.join(pkg.path, "demo-printer.prn"))
    ctx.start(pkg, env=ctx.installer_env(hang=1))
    ctx.click(kIdSettings)
    ctx.wait_height(kHeightSettings)
    ctx.click(kIdInstall)
    wait_for(lambda: ctx.probe.children()[kIdDotsPanel]["visible"], 10, "the dots panel")

    def all_places_marked():
        px = ctx.window_pixels()
        marks = [px(1 + 6 * v + 3, 183) for v in PLACES]
        return all(m in (kColourCover, kColourDot) for m in marks) and px
    # After a full cycle (3.2 s) every place has been drawn and covered.
    px = wait_for(all_places_marked, 15, "black covers at every place of the track")
    check(px(1 + 12, 183) == kColourWhite and px(1 + 6 * 64 + 20, 183) == kColourWhite, "white band between and after the places")


def hover_ring_top_and_bottom(ctx, bid):
    """The hover look seen from the top and bottom edges inwards: black,
    white, black, then the fill; black, white, white, black, then the fill
    (Rectangle(0, 0, 80, 80) white, then Rectangle(2, 2, 77, 77))."""
    ctx.start(ctx.package())
    ctx.hover(bid)
    px = ctx.window_pixels()
    x0, y0 = kButtonLeft[bid], 90
    top_want = [kColourCover, kColourWhite, kColourCover, kColourHoverFill, kColourHoverFill]
    bottom_want = [kColourCover, kColourWhite, kColourWhite, kColourCover, kColourHoverFill]
    for x in (x0 + 4, x0 + 40, x0 + 74):
        top = [px(x, y0 + i) for i in range(5)]
        bottom = [px(x, y0 + 79 - i) for i in range(5)]
        check(top == top_want, "button %d at x %d, top edge inwards %s, expected %s" % (bid, x, top, top_want))
        check(bottom == bottom_want,
              "button %d at x %d, bottom edge inwards %s, expected %s" % (bid, x, bottom, bottom_want))


def pressed_look_on_another_button(ctx, pressed, other):
    """While one button is held (ButtonVisual 2) any button that repaints
    shows the pressed look. The held one is Exit: the release ends the
    run."""
    ctx.start(ctx.package())
    ctx.hover(pressed)
    check(ctx.button_look(other) == "normal", "button %d before: %s" % (other, ctx.button_look(other)))
    ctx.x.down(1)
    try:
        wait_for(lambda: ctx.button_look(pressed) == "pressed", 10, "the held button's pressed look")
        check(ctx.button_look(other) == "normal", "button %d repainted before it was asked" % other)
        ctx.probe.query("redraw", ctx.probe.children()[other]["hwnd"])
        wait_for(lambda: ctx.button_look(other) == "pressed", 10,
                 "button %d repainted with the pressed look (seen: %s)" % (other, ctx.button_look(other)))
    finally:
        ctx.x.up(1)


def long_caption_cut_to_19(ctx, bid):
    """A caption longer than 19 characters is drawn cut to its first 19: the
    button with a 24-character caption looks exactly as with its first 19
    alone. The one mark sits where the centring of 19 and of 24 characters
    puts it apart, so a caption drawn whole shows it elsewhere."""
    ctx.start(ctx.package())
    hwnd = ctx.probe.children()[bid]["hwnd"]
    x0, y0 = kButtonLeft[bid], 90
    long_caption = " " * 10 + "X" + " " * 13
    looks = {}
    for caption in (long_caption[:19], long_caption):
        answer = ctx.probe.query("settext", hwnd, caption)
        check(answer["text"] == caption, "caption set to %r, read back %r" % (caption, answer["text"]))
        ctx.probe.query("redraw", hwnd)

        def settled():
            pa, pb = ctx.window_pixels(), ctx.window_pixels()
            a = [pa(x0 + x, y0 + y) for y in range(80) for x in range(80)]
            b = [pb(x0 + x, y0 + y) for y in range(80) for x in range(80)]
            return a if a == b and any(min(p) > 160 for p in a) else None
        looks[len(caption)] = wait_for(settled, 10, "the caption %r drawn" % caption)
    differ = sum(1 for a, b in zip(looks[19], looks[24]) if a != b)
    check(differ == 0, "the 24-character caption is drawn otherwise than its first 19 (%d pixels differ)" % differ)


CASES = [
    Case("start_look_background_logo_buttons", start_look),
    Case("hover_then_pressed_look", hover_and_pressed),
    Case("outline_less_buttons_after_a_click", outline_less_after_click),
    Case("install_band_and_dots_of_the_track", install_band_and_dots),
    Case("result_band_icon_and_name", result_band),
    Case("settings_labels", settings_labels),
    Case("black_covers_on_white_band", covers_on_white_band),
] + [Case("hover_ring_top_and_bottom_%d" % bid, hover_ring_top_and_bottom, bid) for bid in kButtonLeft] + [
    Case("pressed_look_on_install_while_exit_held", pressed_look_on_another_button, kIdExit, kIdInstall),
    Case("pressed_look_on_manual_while_exit_held", pressed_look_on_another_button, kIdExit, kIdManual),
    Case("caption_longer_than_19_cut", long_caption_cut_to_19, kIdWebsite),
]


if __name__ == "__main__":
    run("paint", CASES, Context)
