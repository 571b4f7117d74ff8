#!/usr/bin/env python3
"""Draws the service manager's images into the folder given: the strips of the tree's images in two sizes, the tool
bars, the folder, the processor marks and the task pad's pictures. usage: draw_images.py FOLDER"""
import struct
import sys
import zlib
from pathlib import Path

MAGENTA, SILVER = (255, 0, 255), (192, 192, 192)
GREEN, RED, BLUE, GREY, ORANGE, PURPLE, TEAL, SAND, DARK, WHITE = (
    (0, 160, 0), (200, 0, 0), (40, 80, 200), (128, 128, 128), (230, 140, 20), (120, 60, 170), (0, 140, 140),
    (220, 180, 60), (40, 40, 40), (255, 255, 255))


class Canvas:
    def __init__(self, width, height, background):
        self.width, self.height = width, height
        self.pixels = [[background] * width for _ in range(height)]

    def box(self, x0, y0, x1, y1, colour):
        for y in range(max(0, int(y0)), min(self.height, int(y1))):
            for x in range(max(0, int(x0)), min(self.width, int(x1))):
                self.pixels[y][x] = colour

    def disc(self, cx, cy, r, colour):
        for y in range(self.height):
            for x in range(self.width):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.pixels[y][x] = colour

    def triangle(self, x0, y0, size, colour):
        for y in range(int(size)):
            half = size / 2 - abs(y - size / 2)
            self.box(x0, y0 + y, x0 + half * 2, y0 + y + 1, colour)

    def png(self):
        rows = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in self.pixels)
        chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(
            b"IEND", b"")

    def gif(self):
        """Uncompressed GIF: the code table is cleared before it would grow past 9 bits."""
        palette = sorted({pixel for row in self.pixels for pixel in row})[:255]
        index = {colour: i for i, colour in enumerate(palette)}
        palette += [(0, 0, 0)] * (256 - len(palette))
        codes, bits, nbits = [], 0, 0
        clear, end = 256, 257
        stream = bytearray()

        def emit(code):
            nonlocal bits, nbits
            bits |= code << nbits
            nbits += 9
            while nbits >= 8:
                stream.append(bits & 0xFF)
                bits >>= 8
                nbits -= 8

        emit(clear)
        count = 0
        for row in self.pixels:
            for pixel in row:
                emit(index.get(pixel, 0))
                count += 1
                if count == 250:
                    emit(clear)
                    count = 0
        emit(end)
        if nbits:
            stream.append(bits & 0xFF)
        blocks = b"".join(bytes([len(stream[i:i + 255])]) + bytes(stream[i:i + 255]) for i in range(0, len(stream), 255))
        return (b"GIF89a" + struct.pack("<HHBBB", self.width, self.height, 0xF7, 0, 0) +
                bytes(v for colour in palette for v in colour) + b"," + struct.pack("<HHHHB", 0, 0, self.width,
                                                                                     self.height, 0) +
                bytes([8]) + blocks + b"\0;")


def tree_image(canvas, index, x, s):
    """One image of the tree's strip, `s` pixels square, at `x`."""
    u = s / 16
    if index == 0:
        canvas.disc(x + 8 * u, 8 * u, 6 * u, BLUE)
        canvas.disc(x + 8 * u, 8 * u, 3 * u, WHITE)
    elif index in (1, 2):
        canvas.box(x + 2 * u, 2 * u, x + 14 * u, 11 * u, GREY)
        canvas.box(x + 3 * u, 3 * u, x + 13 * u, 10 * u, (170, 210, 255) if index == 2 else BLUE)
        canvas.box(x + 6 * u, 11 * u, x + 10 * u, 14 * u, DARK)
    elif 8 <= index <= 16:
        colour = (ORANGE, PURPLE, TEAL)[(index - 8) // 3]
        canvas.box(x + 2 * u, 3 * u, x + 12 * u, 13 * u, colour)
        mark = (index - 8) % 3
        if mark < 2:
            canvas.disc(x + 12 * u, 12 * u, 3.5 * u, GREEN if mark == 0 else RED)
    elif index == 17:
        canvas.box(x + 1 * u, 1 * u, x + 11 * u, 9 * u, GREY)
        canvas.box(x + 5 * u, 6 * u, x + 15 * u, 15 * u, BLUE)
    elif 18 <= index <= 21:
        level = index - 18
        canvas.box(x + 4 * u, 1 * u, x + 12 * u, 3 * u, DARK)
        canvas.box(x + 4 * u, 13 * u, x + 12 * u, 15 * u, DARK)
        canvas.box(x + 5 * u, (3 + level * 2) * u, x + 11 * u, 8 * u, SAND)
        canvas.box(x + 5 * u, (13 - level * 1.5) * u, x + 11 * u, 13 * u, SAND)


def strip(size, count, draw, background=MAGENTA):
    canvas = Canvas(size * count, size, background)
    for index in range(count):
        draw(canvas, index, index * size, size)
    return canvas


def button(canvas, kind, x, s):
    u = s / 16
    if kind == "start":
        canvas.triangle(x + 4 * u, 2 * u, 12 * u, GREEN)
    elif kind == "stop":
        canvas.box(x + 3 * u, 3 * u, x + 13 * u, 13 * u, RED)
    elif kind == "start all":
        canvas.triangle(x + 1 * u, 3 * u, 10 * u, GREEN)
        canvas.triangle(x + 7 * u, 3 * u, 10 * u, GREEN)
    elif kind == "stop all":
        canvas.box(x + 1 * u, 4 * u, x + 8 * u, 12 * u, RED)
        canvas.box(x + 9 * u, 4 * u, x + 15 * u, 12 * u, RED)
    elif kind == "install":
        canvas.box(x + 7 * u, 2 * u, x + 9 * u, 14 * u, GREEN)
        canvas.box(x + 2 * u, 7 * u, x + 14 * u, 9 * u, GREEN)
    elif kind == "remove":
        for i in range(int(12 * u)):
            canvas.box(x + 2 * u + i, 2 * u + i, x + 4 * u + i, 4 * u + i, RED)
            canvas.box(x + 12 * u - i, 2 * u + i, x + 14 * u - i, 4 * u + i, RED)
    elif kind == "details":
        canvas.disc(x + 8 * u, 8 * u, 6 * u, BLUE)
        canvas.box(x + 7 * u, 7 * u, x + 9 * u, 12 * u, WHITE)
        canvas.box(x + 7 * u, 4 * u, x + 9 * u, 6 * u, WHITE)


def toolbar(kinds):
    return strip(16, len(kinds), lambda canvas, i, x, s: button(canvas, kinds[i], x, s), SILVER)


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    images = {
        "images16.png": strip(16, 22, tree_image),
        "images32.png": strip(32, 22, tree_image),
        "snapin.png": strip(32, 1, tree_image),
        "folder16.png": strip(16, 1, lambda c, i, x, s: tree_image(c, 17, x, s)),
        "folder32.png": strip(32, 1, lambda c, i, x, s: tree_image(c, 17, x, s)),
        "cpu_off.png": strip(16, 1, lambda c, i, x, s: c.box(x + 3, 3, x + 13, 13, GREY)),
        "cpu_on.png": strip(16, 1, lambda c, i, x, s: c.box(x + 3, 3, x + 13, 13, GREEN)),
        "toolbar227.png": toolbar(["start", "stop"]),
        "toolbar228.png": toolbar(["install", "remove", "details", "start", "stop"]),
        "toolbar229.png": toolbar(["start all", "stop all"]),
    }
    for name, canvas in images.items():
        (folder / name).write_bytes(canvas.png())
    for kind in ("install", "start", "stop", "remove"):
        (folder / f"{kind}.gif").write_bytes(strip(32, 1, lambda c, i, x, s: button(c, kind, x, s), WHITE).gif())


if __name__ == "__main__":
    main()
