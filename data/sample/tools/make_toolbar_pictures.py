#!/usr/bin/env python3
"""Draws the sample's toolbar pictures (data/sample/lztb/<caption>.bmp): 32x32, 24-bit, simple shapes."""
import os
import struct
import sys

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "lztb")


def bmp(pixels):
    """24-bit BMP, rows bottom-up, each padded to 4 bytes (32 * 3 needs none)."""
    rows = b"".join(
        b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in pixels[y]) for y in range(SIZE - 1, -1, -1))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + rows


def canvas():
    # The toolbar colour, so the picture blends into the bar.
    return [[(207, 223, 233)] * SIZE for _ in range(SIZE)]


def rect(p, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(SIZE, y1)):
        for x in range(max(0, x0), min(SIZE, x1)):
            p[y][x] = c


def disc(p, cx, cy, r, c, inner=0):
    for y in range(SIZE):
        for x in range(SIZE):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if inner * inner <= d <= r * r:
                p[y][x] = c


def line(p, x0, y0, x1, y1, c, w=2):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x = x0 + (x1 - x0) * i // n
        y = y0 + (y1 - y0) * i // n
        rect(p, x - w // 2, y - w // 2, x + (w + 1) // 2, y + (w + 1) // 2, c)


BLUE, DARK, RED, GREEN, GOLD, WHITE = (40, 90, 170), (40, 40, 60), (200, 50, 40), (40, 150, 70), (230, 170, 30), (255, 255, 255)


def book(p):  # 题库
    rect(p, 6, 5, 26, 28, BLUE)
    rect(p, 9, 8, 23, 25, WHITE)
    for y in (11, 15, 19):
        rect(p, 11, y, 21, y + 2, DARK)


def outline(p):  # 大纲
    for i, y in enumerate((7, 14, 21)):
        rect(p, 5 + 4 * i, y, 9 + 4 * i, y + 4, GREEN)
        rect(p, 11 + 4 * i, y + 1, 27, y + 3, DARK)


def assemble(p):  # 组卷
    rect(p, 7, 4, 25, 28, WHITE)
    rect(p, 7, 4, 25, 6, BLUE)
    for y in (10, 15, 20):
        rect(p, 10, y, 22, y + 2, DARK)
    line(p, 18, 22, 27, 13, RED, 3)


def find(p):  # 查找
    disc(p, 13, 13, 9, BLUE, 6)
    line(p, 19, 19, 27, 27, DARK, 4)


def favourite(p):  # 收藏
    for y in range(SIZE):
        for x in range(SIZE):
            # a five-pointed star by its polar outline
            import math
            dx, dy = x - 16, y - 17
            r = math.hypot(dx, dy)
            a = math.atan2(dy, dx) + math.pi / 2
            k = (math.cos(2.5 * a) + 1) / 2
            if r <= 6 + 7 * k ** 2:
                p[y][x] = GOLD


def stats(p):  # 统计
    for i, h in enumerate((8, 14, 20, 12)):
        rect(p, 5 + 6 * i, 28 - h, 9 + 6 * i, 28, (BLUE, GREEN, RED, GOLD)[i])
    rect(p, 4, 28, 28, 29, DARK)


def backup(p):  # 备份
    rect(p, 6, 16, 26, 28, BLUE)
    line(p, 16, 4, 16, 14, GREEN, 3)
    line(p, 11, 9, 16, 4, GREEN, 3)
    line(p, 21, 9, 16, 4, GREEN, 3)


def restore(p):  # 还原
    rect(p, 6, 16, 26, 28, BLUE)
    line(p, 16, 4, 16, 14, RED, 3)
    line(p, 11, 9, 16, 14, RED, 3)
    line(p, 21, 9, 16, 14, RED, 3)


def home(p):  # 主站
    for y in range(6, 16):
        rect(p, 16 - (y - 6) - 2, y, 16 + (y - 6) + 2, y + 1, RED)
    rect(p, 8, 16, 24, 28, BLUE)
    rect(p, 14, 20, 18, 28, WHITE)


def help_(p):  # 帮助
    disc(p, 16, 16, 12, BLUE)
    rect(p, 12, 9, 20, 11, WHITE)
    rect(p, 18, 11, 20, 16, WHITE)
    rect(p, 15, 15, 19, 17, WHITE)
    rect(p, 15, 17, 17, 20, WHITE)
    rect(p, 15, 22, 17, 24, WHITE)


PICTURES = {"题库": book, "大纲": outline, "组卷": assemble, "查找": find, "收藏": favourite,
            "统计": stats, "温习": stats, "备份": backup, "还原": restore, "主站": home, "帮助": help_}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    os.makedirs(out, exist_ok=True)
    for name, draw in PICTURES.items():
        p = canvas()
        draw(p)
        with open(os.path.join(out, name + ".bmp"), "wb") as f:
            f.write(bmp(p))


if __name__ == "__main__":
    main()
