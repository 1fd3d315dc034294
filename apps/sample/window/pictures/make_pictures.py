#!/usr/bin/env python3
"""Draws QVSample's small toolbar pictures and cursors and writes them as XPM.

Each picture is a grid of characters: '.' transparent, '#' black outline,
'o' white fill, and a few colours for the toolbar pictures. Run it from this
folder to regenerate the .xpm files.
"""
import math

COLOURS = {
    '.': 'None', '#': '#000000', 'o': '#FFFFFF', 'r': '#D02020', 'g': '#209020',
    'b': '#2050C0', 'y': '#E0C020', 'w': '#F0F0F0', 'k': '#606060',
}


def blank(w, h):
    return [['.'] * w for _ in range(h)]


def put(g, x, y, c):
    if 0 <= y < len(g) and 0 <= x < len(g[0]):
        g[y][x] = c


def line(g, x0, y0, x1, y1, c):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        put(g, round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)


def rect(g, x0, y0, x1, y1, c, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            if edge:
                put(g, x, y, c)
            elif fill:
                put(g, x, y, fill)


def polygon(g, pts, c, fill=None):
    if fill:
        ys = [p[1] for p in pts]
        for y in range(min(ys), max(ys) + 1):
            xs = []
            for i in range(len(pts)):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
                if (ay <= y < by) or (by <= y < ay):
                    xs.append(ax + (y - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(math.ceil(a), math.floor(b) + 1):
                    put(g, x, y, fill)
    for i in range(len(pts)):
        line(g, *pts[i], *pts[(i + 1) % len(pts)], c)


def outlined(g):
    """Black outline around every filled pixel (cursor style)."""
    h, w = len(g), len(g[0])
    out = [row[:] for row in g]
    for y in range(h):
        for x in range(w):
            if g[y][x] == '.':
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    xx, yy = x + dx, y + dy
                    if 0 <= xx < w and 0 <= yy < h and g[yy][xx] == 'o':
                        out[y][x] = '#'
                        break
    return out


def hand(closed):
    g = blank(16, 16)
    fingers = [(4, 5), (6, 4), (8, 4), (10, 5)] if not closed else [(4, 7), (6, 7), (8, 7), (10, 7)]
    for fx, top in fingers:
        rect(g, fx, top, fx, 9, "o", "o")
        if not closed:
            rect(g, fx, top - 3, fx, top, "o", "o")
    rect(g, 4, 8, 11, 13, 'o', 'o')
    if not closed:
        line(g, 2, 8, 4, 10, 'o')
        line(g, 2, 9, 4, 11, 'o')
    return outlined(g)


def cross():
    g = blank(16, 16)
    line(g, 7, 1, 7, 13, 'o')
    line(g, 1, 7, 13, 7, 'o')
    return outlined(g)


def four_arrows():
    g = blank(16, 16)
    line(g, 7, 2, 7, 12, 'o')
    line(g, 2, 7, 12, 7, 'o')
    for (ax, ay), (dx, dy) in (((7, 1), (0, 1)), ((7, 13), (0, -1)), ((1, 7), (1, 0)), ((13, 7), (-1, 0))):
        for k in range(3):
            for s in range(-k, k + 1):
                put(g, ax + dx * k + (s if dx == 0 else 0), ay + dy * k + (s if dy == 0 else 0), 'o')
    return outlined(g)


def rotate_arrow():
    g = blank(16, 17)
    for a in range(30, 330, 4):
        r = math.radians(a)
        put(g, round(8 + 5 * math.cos(r)), round(8 - 5 * math.sin(r)), 'o')
        put(g, round(8 + 6 * math.cos(r)), round(8 - 6 * math.sin(r)), 'o')
    polygon(g, [(11, 1), (15, 5), (11, 7)], 'o', 'o')
    return outlined(g)


def pencil_on_frame():
    g = blank(16, 16)
    rect(g, 0, 0, 15, 15, 'k', 'w')
    polygon(g, [(3, 12), (4, 9), (11, 2), (13, 4), (6, 11)], '#', 'y')
    line(g, 3, 12, 4, 11, 'r')
    return g


def transform_picture():
    g = blank(16, 16)
    rect(g, 3, 3, 12, 12, 'b')
    for x, y in ((3, 3), (12, 3), (3, 12), (12, 12)):
        rect(g, x - 1, y - 1, x + 1, y + 1, '#', '#')
    line(g, 7, 5, 7, 10, 'g')
    line(g, 5, 7, 10, 7, 'g')
    return g


def arrow_picture(direction):
    g = blank(16, 16)
    pts = [(10, 2), (10, 13), (4, 8)] if direction < 0 else [(5, 2), (5, 13), (11, 8)]
    polygon(g, pts, '#', 'b')
    return g


def play_picture():
    g = blank(16, 16)
    polygon(g, [(4, 2), (4, 13), (12, 8)], '#', 'g')
    return g


def stop_picture():
    g = blank(16, 16)
    rect(g, 3, 3, 12, 12, '#', 'r')
    return g


def invalid_picture():
    g = blank(16, 16)
    for a in range(0, 360, 3):
        r = math.radians(a)
        for rad in (6.5, 7.2):
            put(g, round(7.5 + rad * math.cos(r)), round(7.5 + rad * math.sin(r)), 'r')
    for t in range(-1, 2):
        line(g, 3 + t, 3, 12 + t, 12, 'r')
    return g


def reload_picture():
    g = blank(16, 16)
    for a in range(40, 340, 3):
        r = math.radians(a)
        put(g, round(7.5 + 5.5 * math.cos(r)), round(7.5 - 5.5 * math.sin(r)), 'g')
        put(g, round(7.5 + 4.5 * math.cos(r)), round(7.5 - 4.5 * math.sin(r)), 'g')
    polygon(g, [(10, 0), (15, 4), (10, 6)], 'g', 'g')
    return g


def zoom_picture(plus):
    g = blank(16, 16)
    for a in range(0, 360, 4):
        r = math.radians(a)
        put(g, round(6 + 4.5 * math.cos(r)), round(6 + 4.5 * math.sin(r)), '#')
    rect(g, 3, 3, 9, 9, '.', None)
    for y in range(2, 11):
        for x in range(2, 11):
            if (x - 6) ** 2 + (y - 6) ** 2 < 16:
                put(g, x, y, 'w')
    line(g, 4, 6, 8, 6, 'b')
    if plus:
        line(g, 6, 4, 6, 8, 'b')
    for t in range(3):
        line(g, 9 + t, 10, 13 + t, 14, '#')
    return g


def icon():
    g = blank(32, 32)
    rect(g, 1, 1, 30, 30, '#', 'w')
    polygon(g, [(6, 9), (22, 5), (26, 22), (9, 26)], 'g')
    polygon(g, [(7, 10), (21, 6), (25, 21), (10, 25)], 'g')
    rect(g, 12, 12, 18, 18, 'b', 'b')
    return g


def write(name, grid):
    used = sorted({c for row in grid for c in row})
    with open(name + '.xpm', 'w') as f:
        f.write('/* XPM */\n')
        f.write('static const char* const %s_xpm[] = {\n' % name)
        f.write('"%d %d %d 1",\n' % (len(grid[0]), len(grid), len(used)))
        for c in used:
            f.write('"%s c %s",\n' % (c, COLOURS[c]))
        f.write(',\n'.join('"%s"' % ''.join(row) for row in grid))
        f.write('};\n')


PICTURES = {
    'pan_open': hand(False), 'pan_closed': hand(True), 'cursor_cross': cross(),
    'cursor_move': four_arrows(), 'cursor_rotate': rotate_arrow(), 'shape_tool': pencil_on_frame(),
    'transform_tool': transform_picture(), 'nav_previous': arrow_picture(-1), 'nav_next': arrow_picture(1),
    'nav_play': play_picture(), 'nav_stop': stop_picture(), 'mark_invalid': invalid_picture(),
    'nav_reload': reload_picture(), 'zoom_in': zoom_picture(True), 'zoom_out': zoom_picture(False),
    'frame_icon': icon(),
}

if __name__ == '__main__':
    for name, grid in PICTURES.items():
        write(name, grid)
