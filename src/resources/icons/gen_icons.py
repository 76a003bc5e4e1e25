#!/usr/bin/env python3
"""Draws the shared icon set of the GUI data module as SVG files.

Run from this folder; it rewrites every *.svg below it. Flat style: solid
shapes, no gradients, strokes of at least 2.5 units on a 32-unit grid so that
the 16-pixel lists stay readable.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

RED = "#D93025"
DARKRED = "#A50E0E"
GREEN = "#1E8E3E"
BLUE = "#1A73E8"
AMBER = "#F9AB00"
ORANGE = "#E8710A"
PURPLE = "#8E44AD"
TEAL = "#00897B"
GREY = "#80868B"
LIGHT = "#DADCE0"
DARK = "#3C4043"
WHITE = "#FFFFFF"

FIVE = [RED, AMBER, GREEN, BLUE, PURPLE]


def svg(body, w=32, h=32):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">{body}</svg>\n')


def circle(cx, cy, r, fill="none", stroke=None, sw=0, opacity=None):
    s = f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"'
    if stroke:
        s += f' stroke="{stroke}" stroke-width="{sw}"'
    if opacity is not None:
        s += f' opacity="{opacity}"'
    return s + "/>"


def path(d, stroke=None, sw=3, fill="none", join="round"):
    s = f'<path d="{d}" fill="{fill}"'
    if stroke:
        s += (f' stroke="{stroke}" stroke-width="{sw}" stroke-linecap="round" '
              f'stroke-linejoin="{join}"')
    return s + "/>"


def rect(x, y, w, h, fill, rx=0, stroke=None, sw=0):
    s = f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="{fill}"'
    if stroke:
        s += f' stroke="{stroke}" stroke-width="{sw}"'
    return s + "/>"


def poly(points, fill, stroke=None, sw=0):
    pts = " ".join(f"{x:.2f},{y:.2f}" for x, y in points)
    s = f'<polygon points="{pts}" fill="{fill}"'
    if stroke:
        s += f' stroke="{stroke}" stroke-width="{sw}" stroke-linejoin="round"'
    return s + "/>"


def group(body, dx=0, dy=0, scale=1):
    return f'<g transform="translate({dx} {dy}) scale({scale})">{body}</g>'


# --- small marks drawn on a 32 grid, centred at (16, 16) ---------------------

def tick(color=WHITE, sw=3.5):
    return path("M9 16.5 L14 21.5 L23 11.5", color, sw)


def cross(color=WHITE, sw=3.5):
    return path("M11 11 L21 21 M21 11 L11 21", color, sw)


def bang(color=WHITE):
    return rect(14.25, 8, 3.5, 11, color, 1.75) + circle(16, 23.5, 2.1, color)


def info(color=WHITE):
    return circle(16, 9.5, 2.2, color) + rect(14.25, 13.5, 3.5, 11, color, 1.75)


def question(color=WHITE):
    return (path("M11.5 12.5 A4.5 4.5 0 1 1 18.5 16 C17 17 16 17.8 16 19.5", color, 3.2)
            + circle(16, 24, 2, color))


def minus(color=WHITE, sw=3.5):
    return path("M10 16 H22", color, sw)


def plus(color=WHITE, sw=3.5):
    return path("M16 9.5 V22.5 M9.5 16 H22.5", color, sw)


def disc(fill, mark=""):
    return circle(16, 16, 14, fill) + mark


def star_points(cx, cy, ro, ri, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = ro if i % 2 == 0 else ri
        a = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def octagon(cx, cy, r):
    return [(cx + r * math.cos(math.radians(22.5 + 45 * i)),
             cy + r * math.sin(math.radians(22.5 + 45 * i))) for i in range(8)]


def clock(face, hands, ring=None):
    s = circle(16, 16, 14, ring or face)
    if ring:
        s += circle(16, 16, 10.5, face)
    return s + path("M16 9.5 V16 L20.5 19", hands, 3)


def replay(color=WHITE):
    return (path("M22.5 12 A8 8 0 1 0 24 17.5", color, 3)
            + poly([(19.5, 8), (25.5, 8.5), (23.5, 14)], color))


def circular_arrow(color, sw=3):
    return (path("M24 16 A8 8 0 1 1 20.5 9.3", color, sw)
            + poly([(17.5, 5.5), (24.5, 8), (19.5, 13)], color))


# --- state kinds ---------------------------------------------------------------

def state(kind):
    if kind == "unknown":
        return disc(GREY, question())
    if kind == "ok":
        return disc(GREEN, tick())
    if kind == "recording":
        return circle(16, 16, 13, WHITE, RED, 3) + circle(16, 16, 7, RED)
    if kind == "information":
        return disc(BLUE, info())
    if kind == "warning":
        return (path("M16 3.5 L29 27 H3 Z", AMBER, 3, AMBER)
                + rect(14.4, 11, 3.2, 9, DARK, 1.6) + circle(16, 23.6, 1.9, DARK))
    if kind == "error":
        return disc(RED, bang())
    if kind == "failed":
        return poly(octagon(16, 16, 14.5), DARKRED) + cross()
    if kind == "timeout":
        return clock(WHITE, DARK, ORANGE)
    if kind == "replay":
        return disc(PURPLE, replay())
    if kind == "forbidden":
        return disc(RED, rect(8.5, 14, 15, 4, WHITE, 1.5))
    raise KeyError(kind)


STATE_KINDS = ["unknown", "ok", "recording", "information", "warning", "error", "failed",
               "timeout", "replay"]

# --- waiting animation -----------------------------------------------------------

def wait_frame(k):
    s = ""
    for i in range(12):
        a = math.radians(-90 + i * 30)
        age = (k - i) % 12
        op = max(0.18, 1.0 - age * 0.14)
        x1, y1 = 16 + 6.5 * math.cos(a), 16 + 6.5 * math.sin(a)
        x2, y2 = 16 + 13 * math.cos(a), 16 + 13 * math.sin(a)
        s += (f'<line x1="{x1:.2f}" y1="{y1:.2f}" x2="{x2:.2f}" y2="{y2:.2f}" stroke="{BLUE}" '
              f'stroke-width="3.2" stroke-linecap="round" opacity="{op:.2f}"/>')
    return s


# --- markers -----------------------------------------------------------------------

def bullet(c):
    return circle(16, 16, 11, c) + circle(12.5, 12.5, 3.2, WHITE, opacity=0.55)


def stop_mark(c):
    return rect(5, 5, 22, 22, c, 4) + rect(11, 11, 10, 10, WHITE, 1.5)


def start_mark(c):
    return circle(16, 16, 13, c) + poly([(12.5, 9.5), (23, 16), (12.5, 22.5)], WHITE)


def star_mark(c):
    return poly(star_points(16, 17, 14, 6), c, c, 1.5)


def flag_mark(c):
    pole = rect(6, 3, 3, 27, DARK, 1.5)
    if c == "chequered":
        s = path("M9 5 H27 V19 H9 Z", DARK, 1.5, WHITE)
        for row in range(3):
            for col in range(4):
                if (row + col) % 2 == 0:
                    s += rect(9 + col * 4.5, 5 + row * 4.67, 4.5, 4.67, DARK)
        return pole + s
    return pole + path("M9 5 C14 2.5 19 8 27 5 V19 C19 22 14 16.5 9 19 Z", None, 0, c)


def football():
    s = ('<clipPath id="ball"><circle cx="16" cy="16" r="12"/></clipPath>'
         + circle(16, 16, 13, WHITE, DARK, 2.5))
    pent = [(16 + 5 * math.cos(math.radians(-90 + 72 * i)),
             16 + 5 * math.sin(math.radians(-90 + 72 * i))) for i in range(5)]
    s += poly(pent, DARK)
    patches = ""
    for i in range(5):
        x, y = pent[i]
        dx, dy = x - 16, y - 16
        s += path(f"M{x:.2f} {y:.2f} L{16 + dx * 2.1:.2f} {16 + dy * 2.1:.2f}", DARK, 2)
        a = math.radians(-90 + 72 * i + 36)
        patches += circle(f"{16 + 14 * math.cos(a):.2f}", f"{16 + 14 * math.sin(a):.2f}", 4.5, DARK)
    return s + f'<g clip-path="url(#ball)">{patches}</g>'


def whistle():
    return (path("M5 14 H20 A7.5 7.5 0 1 1 12.5 21.5 V18 H5 Z", None, 0, DARK)
            + circle(19.5, 21.5, 3, WHITE) + rect(20, 10, 7, 4, DARK, 1.5))


def stopwatch():
    return (rect(13.5, 2.5, 5, 3.5, DARK, 1) + circle(16, 18, 12, DARK) + circle(16, 18, 9, WHITE)
            + path("M16 12 V18 L20 21", RED, 2.8) + path("M24.5 7.5 L26.5 9.5", DARK, 2.8))


def goal():
    s = path("M4 27 V7 H28 V27", DARK, 3.2, join="miter")
    for x in (10, 16, 22):
        s += path(f"M{x} 8 V27", GREY, 1.3)
    for y in (13, 18, 23):
        s += path(f"M5.5 {y} H26.5", GREY, 1.3)
    return s


def card(c):
    return f'<g transform="rotate(12 16 16)">{rect(9.5, 4, 13, 24, c, 2, DARK, 1.5)}</g>'


def cone():
    return (poly([(16, 3), (25, 26), (7, 26)], ORANGE) + path("M11.2 16 H20.8", WHITE, 3)
            + rect(4, 25, 24, 4, DARK, 1.5))


def markers():
    out = [bullet(c) for c in FIVE]
    out += [stop_mark(c) for c in FIVE]
    out += [start_mark(c) for c in FIVE]
    out += [star_mark(c) for c in FIVE]
    out += [flag_mark(c) for c in [RED, AMBER, GREEN, BLUE, PURPLE, "chequered"]]
    out += [football(), whistle(), stopwatch(), goal(), card("#FBC02D"), card(RED), cone()]
    assert len(out) == 33
    return out


# --- navigation and edit glyphs ------------------------------------------------------

def chevron(direction, color=DARK, sw=4):
    d = {"right": "M12 7 L21 16 L12 25", "left": "M20 7 L11 16 L20 25",
         "up": "M7 20 L16 11 L25 20", "down": "M7 12 L16 21 L25 12"}[direction]
    return path(d, color, sw)


def triangle(direction, x=0, color=DARK):
    if direction == "right":
        return poly([(10 + x, 7), (22 + x, 16), (10 + x, 25)], color)
    return poly([(22 + x, 7), (10 + x, 16), (22 + x, 25)], color)


def back_arrow(color=DARK):
    return (path("M8 16 H20 A6 6 0 0 1 20 28 H15", color, 3.5)
            + poly([(4, 16), (12, 9), (12, 23)], color))


def trash(color=RED):
    return (rect(7, 7, 18, 3, color, 1.5) + rect(13, 3.5, 6, 4, color, 1.5)
            + path("M9 12 H23 L21.5 28 H10.5 Z", None, 0, color)
            + path("M13.5 15.5 V24.5 M18.5 15.5 V24.5", WHITE, 2))


def pencil(color=DARK):
    return ('<g transform="rotate(45 16 16)">'
            + rect(12.5, 2, 7, 5, RED, 1.5) + rect(12.5, 8, 7, 15, color)
            + poly([(12.5, 24), (19.5, 24), (16, 30)], AMBER) + '</g>')


def magnifier(sign, color=DARK):
    s = circle(13.5, 13.5, 9, WHITE, color, 3.2) + path("M20.5 20.5 L28 28", color, 4.5)
    if sign:
        s += path("M9.5 13.5 H17.5", color, 2.8)
    if sign == "+":
        s += path("M13.5 9.5 V17.5", color, 2.8)
    return s


def funnel(filled):
    d = "M4 6 H28 L19 17 V27 L13 24 V17 Z"
    return path(d, BLUE if filled else DARK, 2.8, BLUE if filled else "none")


def nav_up_down():
    return [chevron("right"), chevron("left"), back_arrow(), plus(GREEN, 4.5), trash(),
            pencil(), magnifier("+"), magnifier("-")]


def house(color=DARK):
    return (poly([(16, 4), (29, 16), (25, 16), (25, 28), (7, 28), (7, 16), (3, 16)], color)
            + rect(13.5, 19, 5, 9, WHITE, 1))


def floppy(color=DARK):
    return (path("M5 5 H23 L27 9 V27 H5 Z", None, 0, color) + rect(9, 5, 12, 8, WHITE, 1)
            + rect(9, 18, 14, 9, WHITE, 1))


def folder(color=AMBER):
    return (path("M3 8 H12 L15 11 H29 V26 H3 Z", None, 0, "#C58A00")
            + path("M3 26 L7 14 H31 L27 26 Z", None, 0, color))


def printer(color=DARK):
    return (rect(9, 4, 14, 8, WHITE, 1, color, 2.5) + rect(4, 11, 24, 11, color, 2.5)
            + rect(9, 18, 14, 10, WHITE, 1, color, 2.5) + circle(24, 15, 1.5, GREEN))


def copy_sheets(color=DARK):
    return (rect(5, 4, 15, 19, WHITE, 2, color, 2.5) + rect(12, 10, 15, 19, WHITE, 2, color, 2.5))


def eraser():
    return ('<g transform="rotate(-40 16 16)">' + rect(5, 10, 22, 12, "#F48FB1", 2.5)
            + rect(5, 10, 8, 12, DARK, 2.5) + '</g>' + path("M6 29 H27", DARK, 2.5))


def exit_door(color=DARK):
    return (path("M14 5 H6 V27 H14", color, 3.2) + path("M12 16 H25", RED, 3.5)
            + poly([(29, 16), (22, 10), (22, 22)], RED))


def bookmark(mark):
    s = path("M9 3 H23 V29 L16 23 L9 29 Z", None, 0, BLUE)
    return s + (plus(WHITE, 3) if mark == "+" else path("M12 12 H19 M16.5 9 L19.5 12 L16.5 15", WHITE, 2.6))


def arrow(direction, color=DARK):
    angle = {"up": 0, "ne": 45, "right": 90, "se": 135, "down": 180, "sw": 225, "left": 270,
             "nw": 315}[direction]
    return (f'<g transform="rotate({angle} 16 16)">'
            + path("M16 27 V11", color, 4) + poly([(16, 3), (25, 13), (7, 13)], color) + '</g>')


def rotate(clockwise, color=DARK):
    body = path("M24 16 A8 8 0 1 1 20.5 9.3", color, 3.2) + poly([(17.5, 5.5), (24.5, 8), (19.5, 13)], color)
    return body if clockwise else f'<g transform="translate(32 0) scale(-1 1)">{body}</g>'


def navigate():
    out = [
        rect(6, 7, 3.5, 18, DARK, 1) + triangle("left", 2),                # 0 first
        triangle("left", -4) + triangle("left", 5),                         # 1 prior page
        triangle("left"),                                                   # 2 prior
        triangle("right"),                                                  # 3 next
        triangle("right", -5) + triangle("right", 4),                       # 4 next page
        triangle("right", -2) + rect(22.5, 7, 3.5, 18, DARK, 1),            # 5 last
        plus(GREEN, 4.5),                                                   # 6 insert
        plus(GREEN, 4) + path("M6 27 H26", DARK, 3),                        # 7 append
        minus(RED, 4.5),                                                    # 8 delete
        pencil(),                                                           # 9 edit
        tick(GREEN, 4.5),                                                   # 10 post
        cross(RED, 4.5),                                                    # 11 cancel
        circular_arrow(BLUE, 3.2),                                          # 12 refresh
        bookmark("+"),                                                      # 13 save bookmark
        bookmark(">"),                                                      # 14 goto bookmark
        funnel(False),                                                      # 15 filter
        arrow("up"),                                                        # 16 up
        arrow("down"),                                                      # 17 down
        house(),                                                            # 18 home
        magnifier(""),                                                      # 19 search
        floppy(),                                                           # 20 save
        folder(),                                                           # 21 open
        printer(),                                                          # 22 print
        copy_sheets(),                                                      # 23 copy
        eraser(),                                                           # 24 clear
        exit_door(),                                                        # 25 close
        disc(BLUE, question()),                                             # 26 help
    ]
    assert len(out) == 27
    return out


# --- databases, live data, servers -------------------------------------------------------

def cylinder(color):
    return (path("M5 8 V24 A11 4.5 0 0 0 27 24 V8", None, 0, color)
            + f'<ellipse cx="16" cy="8" rx="11" ry="4.5" fill="{LIGHT}" stroke="{color}" stroke-width="2"/>'
            + path("M5 14 A11 4.5 0 0 0 27 14 M5 19.5 A11 4.5 0 0 0 27 19.5", WHITE, 1.5))


def pulse_box(color):
    return rect(3, 5, 24, 20, color, 3) + path("M6 16 H10 L13 9 L17 22 L20 13 L22 16 H24", WHITE, 2.5)


def badge(kind):
    inner = {
        "warning": (AMBER, bang(DARK)), "error": (RED, cross()), "delete": (RED, minus()),
        "ok": (GREEN, tick()), "question": (BLUE, question()), "busy": (AMBER, ""),
        "refresh": (BLUE, circular_arrow(WHITE, 3.5)), "off": (GREY, minus()),
    }[kind]
    s = circle(16, 16, 15.5, WHITE) + circle(16, 16, 13.5, inner[0]) + inner[1]
    if kind == "busy":
        s += circle(10, 16, 2.4, WHITE) + circle(16, 16, 2.4, WHITE) + circle(22, 16, 2.4, WHITE)
    return group(s, 16, 16, 0.5)


def with_badges(base, disabled_base):
    return [base, disabled_base, base + badge("warning"), base + badge("error"),
            base + badge("delete"), base + badge("ok"), base + badge("question")]


def server(led):
    s = ""
    for y in (4, 13, 22):
        s += rect(4, y, 24, 7, DARK, 1.5) + path(f"M8 {y + 3.5} H16", GREY, 2)
    return s + circle(23, 7.5, 2.3, led) + circle(23, 16.5, 2.3, led) + circle(23, 25.5, 2.3, led)


# --- fields and athlete -------------------------------------------------------------------------

def soccer_field(w, h, vertical):
    s = rect(0, 0, w, h, "#2E7D32", 3)
    s += rect(3, 3, w - 6, h - 6, "none", 0, WHITE, 1.5)
    if not vertical:
        s += path(f"M{w / 2} 3 V{h - 3}", WHITE, 1.5) + circle(w / 2, h / 2, h / 6, "none", WHITE, 1.5)
        s += rect(3, h / 2 - h / 5, w / 9, 2 * h / 5, "none", 0, WHITE, 1.5)
        s += rect(w - 3 - w / 9, h / 2 - h / 5, w / 9, 2 * h / 5, "none", 0, WHITE, 1.5)
    else:
        s += path(f"M3 {h / 2} H{w - 3}", WHITE, 1.5) + circle(w / 2, h / 2, w / 6, "none", WHITE, 1.5)
        s += rect(w / 2 - w / 5, 3, 2 * w / 5, h / 9, "none", 0, WHITE, 1.5)
        s += rect(w / 2 - w / 5, h - 3 - h / 9, 2 * w / 5, h / 9, "none", 0, WHITE, 1.5)
    return s


def hockey_rink(w, h):
    s = rect(1, 1, w - 2, h - 2, "#E3F2FD", h / 4, DARK, 2)
    s += path(f"M{w / 2} 2 V{h - 2}", RED, 2) + path(f"M{w / 3} 2 V{h - 2} M{2 * w / 3} 2 V{h - 2}", BLUE, 2)
    s += circle(w / 2, h / 2, h / 7, "none", BLUE, 1.5)
    s += path(f"M{w / 10} 4 V{h - 4} M{w - w / 10} 4 V{h - 4}", RED, 1)
    return s


def athlete():
    return (rect(0, 0, 96, 96, "#E8EAED") + circle(48, 36, 17, "#9AA0A6")
            + path("M16 96 C16 68 30 60 48 60 C66 60 80 68 80 96 Z", None, 0, "#9AA0A6"))


# --- module tiles ------------------------------------------------------------------------------

def gear(cx, cy, r, color):
    pts = []
    for i in range(32):
        a = math.radians(i * 360 / 32)
        rr = r if (i // 2) % 2 == 0 else r * 0.72
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return poly(pts, color) + circle(cx, cy, r * 0.33, "#5F6368")


def tile(color, body):
    return rect(1, 1, 30, 30, color, 6) + body


def bars(color=WHITE):
    return (rect(7, 17, 4, 8, color, 1) + rect(14, 10, 4, 15, color, 1) + rect(21, 13, 4, 12, color, 1)
            + path("M6 26 H26", color, 2))


def line_chart(color=WHITE):
    return path("M6 25 V7 M6 25 H26", color, 2) + path("M8 21 L13 14 L18 18 L25 9", color, 2.5)


def table_grid(color=WHITE):
    return (rect(6, 7, 20, 18, "none", 1.5, color, 2) + path("M6 13 H26 M6 19 H26 M13 7 V25", color, 1.6))


def camera(color=WHITE):
    return rect(5, 11, 15, 11, color, 2) + poly([(20, 16), (27, 11), (27, 22)], color)


def peak(color=WHITE):
    return poly([(5, 25), (13, 11), (17, 17), (21, 9), (27, 25)], color)


def person(color=WHITE, dx=0):
    return circle(16 + dx, 10, 4, color) + path(f"M{9 + dx} 26 C{9 + dx} 17 {23 + dx} 17 {23 + dx} 26 Z", None, 0, color)


def heat_grid():
    cols = [["#FFF59D", "#FFCC80", "#FFF59D"], ["#FFCC80", "#EF5350", "#FFB74D"], ["#FFF59D", "#FFB74D", "#FFF59D"]]
    s = ""
    for r in range(3):
        for c in range(3):
            s += rect(6 + c * 7, 6 + r * 7, 6, 6, cols[r][c], 1)
    return s


def pin(color=RED):
    return path("M16 27 C10 19 9 16 9 13 A7 7 0 0 1 23 13 C23 16 22 19 16 27 Z", None, 0, color) + circle(16, 13, 2.6, WHITE)


def pulse(color=WHITE):
    return path("M5 17 H10 L13 9 L17 24 L20 14 L22 17 H27", color, 2.5)


def cones_zigzag():
    return (path("M7 25 L13 11 L19 25 L25 11", WHITE, 2, join="round")
            + poly([(7, 19), (10, 27), (4, 27)], AMBER) + poly([(19, 19), (22, 27), (16, 27)], AMBER)
            + poly([(13, 4), (16, 12), (10, 12)], AMBER) + poly([(25, 4), (28, 12), (22, 12)], AMBER))


def list_clock():
    return path("M6 9 H17 M6 15 H14 M6 21 H13", WHITE, 2.5) + circle(21, 19, 6.5, WHITE) + path("M21 15.5 V19 L23.5 20.5", TEAL, 2)


def flag_white():
    return rect(8, 5, 2.5, 22, WHITE, 1) + path("M10.5 6 H24 L21 11 L24 16 H10.5 Z", None, 0, WHITE)


def pitch_pin():
    return rect(5, 9, 22, 16, "none", 1.5, WHITE, 2) + path("M16 9 V25", WHITE, 1.5) + group(pin(AMBER), 8, 2, 0.55)


def modules():
    out = [
        tile(BLUE, group(house(WHITE), 4, 4, 0.75)),
        tile(GREY, gear(16, 16, 11, WHITE)),
        tile(BLUE, table_grid()),
        tile(TEAL, list_clock()),
        tile(ORANGE, bars()),
        tile(PURPLE, line_chart()),
        tile("#5F6368", cones_zigzag()),
        tile(GREEN, pulse()),
        tile(RED, flag_white()),
        tile(DARK, camera()),
        tile("#3949AB", peak()),
        tile("#3949AB", group(person(WHITE), 0, 0, 1) + group(peak(AMBER), 14, 14, 0.5)),
        tile("#6D4C41", heat_grid()),
        tile("#2E7D32", pitch_pin()),
    ]
    assert len(out) == 14
    return out


# --- summary value header pictures (64 x 95 at 288 dpi) --------------------------------------------

def heart(color, cx=16, cy=16, s=1.0):
    d = "M16 27 C7 20 3 15.5 3 10.5 A6.5 6.5 0 0 1 16 8 A6.5 6.5 0 0 1 29 10.5 C29 15.5 25 20 16 27 Z"
    return group(path(d, None, 0, color), cx - 16 * s, cy - 16 * s, s)


def gauge(color, needle_angle):
    a = math.radians(needle_angle)
    return (path("M5 22 A11 11 0 0 1 27 22", color, 3.5) + circle(16, 22, 2.8, color)
            + path(f"M16 22 L{16 + 10 * math.cos(a):.2f} {22 + 10 * math.sin(a):.2f}", color, 2.6))


def summary_picture(i):
    colors = [LIGHT, BLUE, BLUE, ORANGE, GREEN, RED, ORANGE, GREEN, RED, PURPLE, "#C2185B", "#C2185B",
              "#C2185B", TEAL, "#C2185B", "#5F6368", "#5F6368", "#3949AB", "#3949AB", ORANGE, "#C2185B"]
    c = colors[i]
    glyphs = [
        "",
        path("M5 16 H27", c, 3) + poly([(3, 16), (9, 11), (9, 21)], c) + poly([(29, 16), (23, 11), (23, 21)], c),
        path("M4 16 H22", c, 3) + poly([(29, 16), (21, 9), (21, 23)], c) + path("M4 9 H13 M4 23 H13", c, 2.5),
        path("M18 3 L8 18 H15 L12 29 L24 12 H17 Z", None, 0, c),
        arrow("up", c),
        arrow("down", c),
        gauge(c, -45),
        gauge(c, -100) + path("M22 5 V12 M18.5 8.5 H25.5", c, 2.5),
        gauge(c, -135) + path("M18.5 8.5 H25.5", c, 2.5),
        peak(c) + path("M5 6 H27", c, 2),
        heart(c) + path("M10 14 L14 10 M10 10.5 h.1 M14 14 h.1", WHITE, 2),
        heart(c),
        heart(c, 14, 14, 0.8) + circle(23, 22, 7, WHITE, c, 2.5) + path("M23 18.5 V22 L25.5 23.5", c, 2),
        path("M9 7 C13 12 6 15 11 21 C13 24 19 24 21 21 C24 16 19 12 21 7 C17 10 14 9 9 7 Z", None, 0, c),
        heart(c) + path("M8 14 H12 L14 10 L17 19 L19 14 H24", WHITE, 2),
        path("M5 11 H24 M20 6 L25 11 L20 16 M27 21 H8 M12 16 L7 21 L12 26", c, 3),
        clock(WHITE, c, c),
        peak(c) + poly([(21, 9), (21, 3), (26, 5)], RED),
        rect(4, 9, 22, 14, "none", 2, c, 3) + rect(27, 13, 3, 6, c, 1) + rect(7.5, 12.5, 12, 7, c, 1),
        gauge(c, -20),
        heart(c) + path("M16 20 V10 M12 13.5 L16 9.5 L20 13.5", WHITE, 2.4),
    ]
    body = rect(2, 2, 60, 91, "#F1F3F4", 8, c, 3)
    if i > 0:
        body += group(glyphs[i], 8, 10, 1.5)
        body += rect(14, 70, 36, 6, c, 3) + rect(20, 80, 24, 5, c, 2.5)
    return svg(body, 64, 95)


# --- writing -----------------------------------------------------------------------------------

def write(rel, content):
    full = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(content)


def main():
    for k in STATE_KINDS + ["forbidden"]:
        write(f"state/{k}.svg", svg(state(k)))
    for k in range(12):
        write(f"wait/frame{k:02d}.svg", svg(wait_frame(k)))
    write("wait/done.svg", svg(disc(GREEN, tick())))
    write("wait/failed.svg", svg(disc(RED, cross())))
    write("wait/idle.svg", svg(circle(16, 16, 12.5, "none", LIGHT, 3.5)))
    write("wait/pending.svg", svg(disc(AMBER, circle(10, 16, 2.4, WHITE) + circle(16, 16, 2.4, WHITE) + circle(22, 16, 2.4, WHITE))))
    for i, m in enumerate(markers()):
        write(f"markers/marker{i:02d}.svg", svg(m))
    names = ["next", "previous", "back", "add", "delete", "edit", "zoomin", "zoomout"]
    for n, g in zip(names, nav_up_down()):
        write(f"nav/{n}.svg", svg(g))
    for i, g in enumerate(navigate()):
        write(f"navigate/navigate{i:02d}.svg", svg(g))
    modal = [tick(GREEN, 4.5), cross(RED, 4.5), poly(octagon(16, 16, 13), RED) + rect(10, 14, 12, 4, WHITE, 1.5),
             circular_arrow(BLUE, 3.5), triangle("right", -4) + rect(21, 7, 3.5, 18, DARK, 1)]
    for i, g in enumerate(modal):
        write(f"modal/modal{i}.svg", svg(g))
    dirs = ["up", "ne", "right", "se", "down", "sw", "left", "nw"]
    for i, d in enumerate(dirs):
        write(f"direction/direction{i}.svg", svg(arrow(d)))
    write("direction/direction8.svg", svg(rotate(True)))
    write("direction/direction9.svg", svg(rotate(False)))
    write("updown/up.svg", svg(chevron("up")))
    write("updown/down.svg", svg(chevron("down")))
    write("fields/soccer.svg", svg(soccer_field(48, 32, False), 48, 32))
    write("fields/icehockey.svg", svg(hockey_rink(48, 24), 48, 24))
    write("fields/soccervert.svg", svg(soccer_field(32, 48, True), 32, 48))
    for i, g in enumerate(modules()):
        write(f"modules/module{i:02d}.svg", svg(g))
    db = with_badges(cylinder(BLUE), '<g opacity="0.45">' + cylinder(GREY) + "</g>")
    live = with_badges(pulse_box(TEAL), '<g opacity="0.45">' + pulse_box(GREY) + "</g>")
    items = ["initial", "disabled", "warning", "error", "delete", "ok", "question"]
    for n, g in zip(items, db):
        write(f"database/{n}.svg", svg(g))
    for n, g in zip(items, live):
        write(f"livedata/{n}.svg", svg(g))
    conn = [cylinder(GREY) + badge("off"), cylinder(BLUE) + badge("busy"), cylinder(BLUE) + badge("ok"),
            cylinder(BLUE) + badge("error"), cylinder(BLUE) + badge("refresh"), cylinder(BLUE) + badge("question")]
    for i, g in enumerate(conn):
        write(f"dbconnection/connection{i}.svg", svg(g))
    write("recording/start.svg", svg(circle(16, 16, 13, WHITE, RED, 2.5) + circle(16, 16, 8, RED)))
    write("recording/stop.svg", svg(circle(16, 16, 13, WHITE, DARK, 2.5) + rect(10.5, 10.5, 11, 11, DARK, 1.5)))
    write("athlete/unknown.svg", svg(athlete(), 96, 96))
    for i in range(21):
        write(f"summary/summary{i:02d}.svg", summary_picture(i))
    write("checks/unchecked.svg", svg(rect(5, 5, 22, 22, WHITE, 4, DARK, 2.5)))
    write("checks/checked.svg", svg(rect(5, 5, 22, 22, GREEN, 4) + tick()))
    write("checks/partial.svg", svg(rect(5, 5, 22, 22, WHITE, 4, DARK, 2.5) + rect(10, 14.5, 12, 3, DARK, 1.5)))
    write("filter/off.svg", svg(funnel(False)))
    write("filter/on.svg", svg(funnel(True)))
    for i, led in enumerate([GREY, GREEN, AMBER, RED]):
        write(f"webserver/server{i + 1}.svg", svg(server(led)))


if __name__ == "__main__":
    main()
