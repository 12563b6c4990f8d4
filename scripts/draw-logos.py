#!/usr/bin/python3
"""Draws VELKA's eagle and writes the boot page logos and the packaging icons.

The artwork is a set of vector outlines (the head's silhouette and the holes cut into it),
filled by a small scan-line rasterizer with 16 x 16 samples per pixel. Only the alpha channel
carries the edge coverage: every pixel of a logo keeps the logo's pure colour. The output is
deterministic, so running the script again reproduces the committed files byte for byte.

Usage: scripts/draw-logos.py [REPOSITORY]   (default: the folder above this script)
"""

import math
import os
import struct
import sys
import zlib

LOGO_WIDTH = 225
LOGO_HEIGHT = 256
SAMPLES = 16

GOLD = (0xA8, 0x84, 0x3E)
NEAR_BLACK = (0x0B, 0x0B, 0x0B)

# The head faces right, in the logo's own 225 x 256 coordinates. Each outline is a list of
# commands: ("M", p), ("L", p), ("C", c1, c2, p) with p = (x, y), y growing downwards.
HEAD = [
    ("M", (54, 252)),
    # Neck feathers along the lower edge, tips pointing down and back.
    ("L", (42, 228)),
    ("L", (22, 242)),
    ("L", (26, 212)),
    ("L", (4, 220)),
    ("L", (16, 190)),
    ("L", (0, 188)),
    ("L", (18, 162)),
    # Back of the neck, up to the crown and the brow that juts over the eye.
    ("C", (18, 110), (36, 60), (76, 38)),
    ("C", (106, 22), (140, 24), (158, 44)),
    # The top of the beak: a short dip at the cere, then the long curve down to the hook.
    ("C", (164, 50), (170, 52), (178, 52)),
    ("C", (204, 52), (222, 76), (222, 110)),
    ("C", (222, 142), (212, 168), (192, 190)),
    # Underside of the hook, back to the corner of the mouth.
    ("C", (196, 170), (194, 156), (184, 146)),
    ("C", (174, 140), (160, 140), (146, 144)),
    # Lower mandible, chin and throat.
    ("C", (152, 150), (156, 158), (150, 168)),
    ("C", (140, 184), (138, 204), (156, 226)),
    # Throat feathers down to the lower edge.
    ("L", (140, 224)),
    ("L", (150, 244)),
    ("L", (126, 234)),
    ("L", (130, 256)),
    ("L", (106, 238)),
    ("L", (102, 256)),
    ("L", (84, 238)),
    ("L", (76, 256)),
    ("L", (64, 236)),
]

# The eye: a round hole whose upper part is cut straight by the brow, which gives the bird its
# stern look.
EYE = [
    ("M", (100, 78)),
    ("L", (138, 66)),
    ("C", (140, 80), (132, 94), (118, 95)),
    ("C", (106, 95), (98, 88), (100, 78)),
]

# The cere: a thin curved band that sets the beak apart from the head.
CERE = [
    ("M", (166, 46)),
    ("C", (154, 68), (148, 94), (150, 124)),
    ("L", (144, 124)),
    ("C", (142, 92), (148, 66), (158, 40)),
]

# The gape: a thin wedge from the corner of the mouth towards the hook.
GAPE = [
    ("M", (116, 124)),
    ("C", (140, 118), (168, 120), (188, 136)),
    ("C", (172, 132), (156, 132), (144, 136)),
    ("C", (132, 138), (122, 134), (116, 124)),
]

# Feather strokes on the neck: narrow crescents that open towards the back.
FEATHERS = [
    [
        ("M", (36, 138)),
        ("C", (52, 150), (74, 152), (96, 144)),
        ("C", (78, 160), (54, 160), (36, 138)),
    ],
    [
        ("M", (44, 176)),
        ("C", (62, 188), (86, 190), (110, 180)),
        ("C", (90, 198), (64, 198), (44, 176)),
    ],
    [
        ("M", (62, 208)),
        ("C", (78, 218), (98, 220), (120, 212)),
        ("C", (102, 230), (80, 228), (62, 208)),
    ],
]

HOLES = [EYE, CERE, GAPE] + FEATHERS


def flatten(outline, transform):
    """Turns an outline into a closed polygon in pixel coordinates."""
    points = []
    current = None
    for command in outline:
        kind = command[0]
        if kind in ("M", "L"):
            current = command[1]
            points.append(transform(current))
        elif kind == "C":
            c1, c2, end = command[1], command[2], command[3]
            steps = 24
            for i in range(1, steps + 1):
                t = i / steps
                u = 1 - t
                x = u * u * u * current[0] + 3 * u * u * t * c1[0] + 3 * u * t * t * c2[0] + t * t * t * end[0]
                y = u * u * u * current[1] + 3 * u * u * t * c1[1] + 3 * u * t * t * c2[1] + t * t * t * end[1]
                points.append(transform((x, y)))
            current = end
        else:
            raise ValueError("unknown outline command " + kind)
    return points


def spans(polygon, y):
    """The inside of a polygon on the horizontal line at y, as sorted (x0, x1) intervals
    (non-zero winding)."""
    crossings = []
    count = len(polygon)
    for i in range(count):
        x0, y0 = polygon[i]
        x1, y1 = polygon[(i + 1) % count]
        if y0 == y1:
            continue
        if (y0 <= y < y1) or (y1 <= y < y0):
            x = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
            crossings.append((x, 1 if y1 > y0 else -1))
    crossings.sort()
    result = []
    winding = 0
    start = 0.0
    for x, direction in crossings:
        before = winding
        winding += direction
        if before == 0 and winding != 0:
            start = x
        elif before != 0 and winding == 0:
            result.append((start, x))
    return result


def union(intervals):
    merged = []
    for a, b in sorted(intervals):
        if merged and a <= merged[-1][1]:
            merged[-1] = (merged[-1][0], max(merged[-1][1], b))
        else:
            merged.append((a, b))
    return merged


def subtract(intervals, holes):
    result = []
    for a, b in intervals:
        pieces = [(a, b)]
        for h0, h1 in holes:
            next_pieces = []
            for p0, p1 in pieces:
                if h1 <= p0 or h0 >= p1:
                    next_pieces.append((p0, p1))
                    continue
                if h0 > p0:
                    next_pieces.append((p0, h0))
                if h1 < p1:
                    next_pieces.append((h1, p1))
            pieces = next_pieces
        result.extend(pieces)
    return result


def coverage(width, height, filled, holes=()):
    """Fraction of each pixel covered by the filled polygons minus the holes, row by row."""
    grid = [[0.0] * width for _ in range(height)]
    step = 1.0 / SAMPLES
    for row in range(height):
        line = grid[row]
        for sub in range(SAMPLES):
            y = row + (sub + 0.5) * step
            inside = union([s for polygon in filled for s in spans(polygon, y)])
            cut = union([s for polygon in holes for s in spans(polygon, y)])
            for x0, x1 in subtract(inside, cut):
                x0 = max(0.0, x0)
                x1 = min(float(width), x1)
                if x1 <= x0:
                    continue
                first = int(x0)
                last = min(int(math.ceil(x1)) - 1, width - 1)
                for px in range(first, last + 1):
                    left = max(x0, px)
                    right = min(x1, px + 1)
                    if right > left:
                        line[px] += (right - left) * step
    return grid


def rounded_square(size, radius):
    r = radius
    k = 0.5523 * r
    s = size
    return [
        ("M", (r, 0)),
        ("L", (s - r, 0)),
        ("C", (s - r + k, 0), (s, r - k), (s, r)),
        ("L", (s, s - r)),
        ("C", (s, s - r + k), (s - r + k, s), (s - r, s)),
        ("L", (r, s)),
        ("C", (r - k, s), (0, s - r + k), (0, s - r)),
        ("L", (0, r)),
        ("C", (0, r - k), (r - k, 0), (r, 0)),
    ]


def eagle_polygons(transform):
    return [flatten(HEAD, transform)], [flatten(hole, transform) for hole in HOLES]


def logo_pixels(colour):
    filled, holes = eagle_polygons(lambda p: p)
    grid = coverage(LOGO_WIDTH, LOGO_HEIGHT, filled, holes)
    return [[colour + (alpha_byte(a),) for a in row] for row in grid]


def app_icon_pixels(size):
    """The gold eagle on a near-black rounded square, drawn at the given size."""
    square = [flatten(rounded_square(size, size * 0.1875), lambda p: p)]
    background = coverage(size, size, square)
    # The eagle fills 78 % of the square's height, centred.
    scale = size * 0.78 / LOGO_HEIGHT
    dx = (size - LOGO_WIDTH * scale) / 2
    dy = (size - LOGO_HEIGHT * scale) / 2
    filled, holes = eagle_polygons(lambda p: (dx + p[0] * scale, dy + p[1] * scale))
    mark = coverage(size, size, filled, holes)
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            m = min(1.0, mark[y][x])
            colour = tuple(round(b + (g - b) * m) for b, g in zip(NEAR_BLACK, GOLD))
            row.append(colour + (alpha_byte(background[y][x]),))
        pixels.append(row)
    return pixels


def alpha_byte(value):
    return max(0, min(255, round(value * 255)))


def png(pixels):
    height = len(pixels)
    width = len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for pixel in row:
            raw.extend(pixel)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


def ico(images):
    """An icon file whose members are PNG images, one per size."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    data = b""
    for size, image in images:
        dimension = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return header + entries + data


ICNS_TYPES = {16: b"icp4", 32: b"icp5", 64: b"icp6", 128: b"ic07", 256: b"ic08", 512: b"ic09"}


def icns(images):
    """An Apple icon file with PNG members."""
    body = b""
    for size, image in images:
        body += ICNS_TYPES[size] + struct.pack(">I", len(image) + 8) + image
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    write(os.path.join(root, "arranque", "aguila-negra.png"), png(logo_pixels((0, 0, 0))))
    write(os.path.join(root, "arranque", "aguila-blanca.png"), png(logo_pixels((255, 255, 255))))

    icons = os.path.join(root, "app", "icons")
    rendered = {}
    for size in (16, 24, 32, 48, 64, 128, 256, 512):
        rendered[size] = png(app_icon_pixels(size))
        write(os.path.join(icons, "hicolor", "%dx%d.png" % (size, size)), rendered[size])
    write(os.path.join(icons, "32x32.png"), rendered[32])
    write(os.path.join(icons, "128x128.png"), rendered[128])
    write(os.path.join(icons, "128x128@2x.png"), rendered[256])
    write(os.path.join(icons, "icon.ico"), ico([(n, rendered[n]) for n in (16, 24, 32, 48, 64, 256)]))
    write(os.path.join(icons, "icon.icns"), icns([(n, rendered[n]) for n in (16, 32, 64, 128, 256, 512)]))


if __name__ == "__main__":
    main()
