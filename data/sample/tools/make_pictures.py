#!/usr/bin/env python3
"""Draws the sample bank's pictures (standard library only: zlib + struct).

Run from anywhere; writes into the sample folder next to this script:
  content/q_tree.files/tree.png          binary tree of the traversal question
  content/q_list.files/list.png          singly linked list of the insertion question
  outline/dg_fangshi.files/score.png     score share of the exam parts
  banner/banner.files/logo.png           banner logo
  content/q_gray.files/color.png         colour landscape of the grey-scale programming question
  content/q_gray.files/gray.png          the same picture converted to grey (what the program must produce)
"""
import math
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# 5x7 bitmap font, enough for node labels and numbers.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11111", "00010", "00100", "00010", "00001", "10001", "01110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "%": ["11000", "11001", "00010", "00100", "01000", "10011", "00011"],
    "^": ["00100", "01010", "10001", "00000", "00000", "00000", "00000"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    ">": ["01000", "00100", "00010", "00001", "00010", "00100", "01000"],
    " ": ["00000"] * 7,
}


class Canvas:
    def __init__(self, width, height, background=(255, 255, 255)):
        self.w, self.h = width, height
        self.px = [list(background) * width for _ in range(height)]

    def blend(self, x, y, color, alpha):
        if not (0 <= x < self.w and 0 <= y < self.h) or alpha <= 0:
            return
        alpha = min(alpha, 1.0)
        row = self.px[y]
        for i in range(3):
            row[3 * x + i] = int(round(row[3 * x + i] * (1 - alpha) + color[i] * alpha))

    def fill_rect(self, x0, y0, x1, y1, color):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, color, 1.0)

    def line(self, x0, y0, x1, y1, color, width=2.0):
        # Coverage from the distance to the segment gives smooth edges.
        half = width / 2.0
        minx, maxx = int(min(x0, x1) - half - 1), int(max(x0, x1) + half + 2)
        miny, maxy = int(min(y0, y1) - half - 1), int(max(y0, y1) + half + 2)
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1.0
        for y in range(miny, maxy):
            for x in range(minx, maxx):
                px, py = x + 0.5, y + 0.5
                t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
                d = math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))
                self.blend(x, y, color, half + 0.5 - d)

    def arrow(self, x0, y0, x1, y1, color, width=2.0, head=9.0):
        angle = math.atan2(y1 - y0, x1 - x0)
        self.line(x0, y0, x1, y1, color, width)
        for side in (-1, 1):
            a = angle + math.pi + side * 0.45
            self.line(x1, y1, x1 + head * math.cos(a), y1 + head * math.sin(a), color, width)

    def circle(self, cx, cy, r, fill, outline, width=2.0):
        for y in range(int(cy - r - 2), int(cy + r + 3)):
            for x in range(int(cx - r - 2), int(cx + r + 3)):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                self.blend(x, y, fill, r - d + 0.5)
                self.blend(x, y, outline, width / 2.0 + 0.5 - abs(d - r))

    def rect(self, x0, y0, x1, y1, fill, outline, width=2.0):
        self.fill_rect(int(x0), int(y0), int(x1), int(y1), fill)
        for a, b, c, d in ((x0, y0, x1, y0), (x1, y0, x1, y1), (x1, y1, x0, y1), (x0, y1, x0, y0)):
            self.line(a, b, c, d, outline, width)

    def text(self, x, y, s, color, scale=3):
        """Writes s with its top-left corner at (x, y)."""
        for ch in s:
            glyph = FONT[ch]
            for gy, bits in enumerate(glyph):
                for gx, bit in enumerate(bits):
                    if bit == "1":
                        self.fill_rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale,
                                       y + (gy + 1) * scale, color)
            x += 6 * scale

    def text_centered(self, cx, cy, s, color, scale=3):
        width = (6 * len(s) - 1) * scale
        self.text(int(round(cx - width / 2)), int(round(cy - 7 * scale / 2)), s, color, scale)

    def save_png(self, path):
        save_png(path, self.w, self.h, 2, [bytes(row) for row in self.px])


def save_png(path, width, height, colour_type, rows):
    """Writes 8-bit rows (colour type 2: RGB, 0: grey), each row with the Paeth filter."""
    channels = 3 if colour_type == 2 else 1
    raw = bytearray()
    previous = bytes(width * channels)
    for row in rows:
        raw.append(4)
        for i in range(len(row)):
            a = row[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            raw.append((row[i] - pred) & 0xFF)
        previous = row

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + \
        chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


INK = (40, 52, 70)
BLUE = (52, 101, 164)
PALE = (225, 236, 250)
ORANGE = (230, 126, 34)


def binary_tree(path):
    # A(B(D, E(G, -)), C(-, F(H, I)))
    nodes = {"A": (300, 50), "B": (170, 130), "C": (430, 130), "D": (100, 215), "E": (240, 215),
             "F": (500, 215), "G": (190, 300), "H": (450, 300), "I": (550, 300)}
    edges = [("A", "B"), ("A", "C"), ("B", "D"), ("B", "E"), ("C", "F"), ("E", "G"), ("F", "H"),
             ("F", "I")]
    c = Canvas(600, 350)
    r = 24
    for a, b in edges:
        (x0, y0), (x1, y1) = nodes[a], nodes[b]
        d = math.hypot(x1 - x0, y1 - y0)
        ux, uy = (x1 - x0) / d, (y1 - y0) / d
        c.line(x0 + ux * r, y0 + uy * r, x1 - ux * r, y1 - uy * r, INK, 2.5)
    for name, (x, y) in nodes.items():
        c.circle(x, y, r, PALE, BLUE, 2.5)
        c.text_centered(x, y, name, INK, 3)
    c.save_png(path)


def linked_list(path):
    c = Canvas(720, 230)
    c.text(20, 92, "HEAD", INK, 3)
    c.arrow(95, 102, 128, 102, INK)
    values = ["12", "35", "47", "80"]
    x = 130
    boxes = []
    for i, v in enumerate(values):
        c.rect(x, 80, x + 80, 124, PALE, BLUE)
        c.line(x + 56, 80, x + 56, 124, BLUE)
        c.text_centered(x + 28, 102, v, INK, 3)
        boxes.append(x)
        if i + 1 < len(values):
            c.circle(x + 68, 102, 3, INK, INK, 1)
            c.arrow(x + 68, 102, x + 128, 102, INK)
        else:
            c.text_centered(x + 68, 104, "^", INK, 2)
        x += 130
    # p points at the node holding 35, s at a new node holding 50 below it.
    px = boxes[1] + 28
    c.text_centered(px, 30, "P", ORANGE, 3)
    c.arrow(px, 45, px, 76, ORANGE)
    sx = boxes[1] + 55
    c.rect(sx, 170, sx + 80, 214, (253, 235, 215), ORANGE)
    c.line(sx + 56, 170, sx + 56, 214, ORANGE)
    c.text_centered(sx + 28, 192, "50", INK, 3)
    c.text_centered(sx - 30, 192, "S", ORANGE, 3)
    c.arrow(sx - 18, 192, sx - 3, 192, ORANGE)
    c.save_png(path)


def score_chart(path):
    # Shares of 选择题, 程序填空题, 程序修改题, 程序设计题; the page names them below the chart.
    parts = [(40, (52, 101, 164)), (18, (46, 139, 87)), (18, (230, 126, 34)), (24, (155, 89, 182))]
    c = Canvas(520, 300)
    base = 250
    c.line(50, 30, 50, base, INK, 2)
    c.line(50, base, 500, base, INK, 2)
    for tick in range(0, 50, 10):
        y = base - tick * 5
        c.line(44, y, 50, y, INK, 1.5)
        c.text(8, y - 7, "%2d" % tick if tick else " 0", INK, 2)
    x = 85
    for value, color in parts:
        c.fill_rect(x, base - value * 5, x + 70, base, color)
        c.text_centered(x + 35, base - value * 5 - 16, "%d%%" % value, INK, 2)
        x += 105
    c.save_png(path)


def logo(path):
    c = Canvas(72, 72, (31, 78, 140))
    # An open book: two pale pages and a spine.
    c.rect(10, 20, 35, 56, (245, 248, 252), (245, 248, 252), 1)
    c.rect(37, 20, 62, 56, (245, 248, 252), (245, 248, 252), 1)
    for y in range(28, 52, 6):
        c.line(14, y, 31, y, (120, 140, 170), 1.5)
        c.line(41, y, 58, y, (120, 140, 170), 1.5)
    c.line(36, 18, 36, 58, (255, 196, 60), 2.5)
    c.save_png(path)


def landscape(color_path, gray_path, width=1024, height=704):
    """A shaded relief map from fractal value noise, and its grey version (0.299R + 0.587G + 0.114B)."""
    rng = random.Random(20240601)
    octaves = []
    cell = 160.0
    for _ in range(7):
        cols, rows = int(width / cell) + 2, int(height / cell) + 2
        octaves.append((cell, cols, [rng.random() for _ in range(cols * rows)]))
        cell /= 2.0

    def smooth(t):
        return t * t * (3 - 2 * t)

    heights = []
    for y in range(height):
        row = []
        for x in range(width):
            v, amp, total = 0.0, 1.0, 0.0
            for cell, cols, grid in octaves:
                gx, gy = x / cell, y / cell
                ix, iy = int(gx), int(gy)
                fx, fy = smooth(gx - ix), smooth(gy - iy)
                i = iy * cols + ix
                top = grid[i] + (grid[i + 1] - grid[i]) * fx
                bottom = grid[i + cols] + (grid[i + cols + 1] - grid[i + cols]) * fx
                v += amp * (top + (bottom - top) * fy)
                total += amp
                amp *= 0.55
            row.append(v / total)
        heights.append(row)

    bands = [(0.00, (16, 52, 110)), (0.40, (40, 104, 170)), (0.46, (92, 160, 205)), (0.47, (222, 206, 150)),
             (0.50, (104, 160, 72)), (0.60, (52, 120, 52)), (0.70, (110, 100, 80)), (0.80, (150, 140, 130)),
             (0.86, (245, 245, 250)), (1.01, (255, 255, 255))]

    def band_colour(h):
        for (h0, c0), (h1, c1) in zip(bands, bands[1:]):
            if h < h1:
                t = (h - h0) / (h1 - h0)
                return [c0[k] + (c1[k] - c0[k]) * t for k in range(3)]
        return list(bands[-1][1])

    colour_rows, grey_rows = [], []
    for y in range(height):
        rgb, grey = bytearray(), bytearray()
        for x in range(width):
            h = heights[y][x]
            r, g, b = band_colour(h)
            if h >= 0.465:  # light from the upper left on land only
                dx = heights[y][min(x + 1, width - 1)] - heights[y][max(x - 1, 0)]
                dy = heights[min(y + 1, height - 1)][x] - heights[max(y - 1, 0)][x]
                shade = max(0.55, min(1.35, 1.0 - (dx + dy) * 28.0))
                r, g, b = r * shade, g * shade, b * shade
            r, g, b = (max(0, min(255, int(v + 0.5))) for v in (r, g, b))
            rgb += bytes((r, g, b))
            grey.append((299 * r + 587 * g + 114 * b + 500) // 1000)
        colour_rows.append(bytes(rgb))
        grey_rows.append(bytes(grey))
    save_png(color_path, width, height, 2, colour_rows)
    save_png(gray_path, width, height, 0, grey_rows)


if __name__ == "__main__":
    binary_tree(os.path.join(ROOT, "content", "q_tree.files", "tree.png"))
    linked_list(os.path.join(ROOT, "content", "q_list.files", "list.png"))
    score_chart(os.path.join(ROOT, "outline", "dg_fangshi.files", "score.png"))
    logo(os.path.join(ROOT, "banner", "banner.files", "logo.png"))
    landscape(os.path.join(ROOT, "content", "q_gray.files", "color.png"),
              os.path.join(ROOT, "content", "q_gray.files", "gray.png"))
