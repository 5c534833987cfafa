#!/usr/bin/env python3
"""Draws the simple pictures under img/ (logos, check boxes, radio buttons).

Run once by hand when a picture is added; the PNGs are kept in the tree.
Uses only the standard library: a tiny 5x7 font and a PNG writer.
"""
import math
import os
import struct
import zlib

FONT = {
    'A': "01110 10001 10001 11111 10001 10001 10001", 'B': "11110 10001 10001 11110 10001 10001 11110",
    'C': "01111 10000 10000 10000 10000 10000 01111", 'D': "11110 10001 10001 10001 10001 10001 11110",
    'E': "11111 10000 10000 11110 10000 10000 11111", 'F': "11111 10000 10000 11110 10000 10000 10000",
    'G': "01111 10000 10000 10111 10001 10001 01111", 'H': "10001 10001 10001 11111 10001 10001 10001",
    'I': "11111 00100 00100 00100 00100 00100 11111", 'J': "00111 00010 00010 00010 00010 10010 01100",
    'K': "10001 10010 10100 11000 10100 10010 10001", 'L': "10000 10000 10000 10000 10000 10000 11111",
    'M': "10001 11011 10101 10101 10001 10001 10001", 'N': "10001 11001 10101 10011 10001 10001 10001",
    'O': "01110 10001 10001 10001 10001 10001 01110", 'P': "11110 10001 10001 11110 10000 10000 10000",
    'Q': "01110 10001 10001 10001 10101 10010 01101", 'R': "11110 10001 10001 11110 10100 10010 10001",
    'S': "01111 10000 10000 01110 00001 00001 11110", 'T': "11111 00100 00100 00100 00100 00100 00100",
    'U': "10001 10001 10001 10001 10001 10001 01110", 'V': "10001 10001 10001 10001 10001 01010 00100",
    'W': "10001 10001 10001 10101 10101 10101 01010", 'X': "10001 10001 01010 00100 01010 10001 10001",
    'Y': "10001 10001 01010 00100 00100 00100 00100", 'Z': "11111 00001 00010 00100 01000 10000 11111",
    '0': "01110 10001 10011 10101 11001 10001 01110", '1': "00100 01100 00100 00100 00100 00100 01110",
    '2': "01110 10001 00001 00010 00100 01000 11111", '3': "11110 00001 00001 01110 00001 00001 11110",
    '6': "00110 01000 10000 11110 10001 10001 01110", '8': "01110 10001 10001 01110 10001 10001 01110",
    '9': "01110 10001 10001 01111 00001 00010 01100", '-': "00000 00000 00000 11111 00000 00000 00000",
    ' ': "00000 00000 00000 00000 00000 00000 00000", '?': "01110 10001 00001 00010 00100 00000 00100",
}


def png(path, w, h, pixel):
    rows = b''.join(b'\x00' + b''.join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(data)


def text_logo(path, text, colour, w=240, h=60, scale=5):
    glyphs = [FONT.get(c, FONT[' ']).split() for c in text.upper()]
    # A text too long for the picture at the scale asked for is drawn
    # smaller, with at least one glyph pixel free on every side: a logo cut
    # off at its edges looks like a layout fault wherever it is shown.
    while scale > 1 and (len(glyphs) * 6 * scale + scale > w or 9 * scale > h):
        scale -= 1
    tw = len(glyphs) * 6 * scale - scale
    ox, oy = (w - tw) // 2, (h - 7 * scale) // 2
    def pixel(x, y):
        gx, gy = (x - ox) // scale, (y - oy) // scale
        if 0 <= gy < 7 and 0 <= gx < len(glyphs) * 6 and gx % 6 < 5 and x >= ox:
            if glyphs[gx // 6][gy][gx % 6] == '1':
                return colour + (255,)
        return (0, 0, 0, 0)
    png(path, w, h, pixel)


def checkbox(path, checked, size=24):
    orange = (232, 119, 34)
    def pixel(x, y):
        border = x < 2 or y < 2 or x >= size - 2 or y >= size - 2
        if checked:
            # a tick from (6,12) to (10,16) to (18,7)
            d1 = abs((y - 12) - (x - 6)) <= 1 and 6 <= x <= 10
            d2 = abs((y - 16) + (x - 10)) <= 1 and 10 <= x <= 18
            if d1 or d2:
                return (255, 255, 255, 255)
            return orange + (255,)
        return orange + (255,) if border else (255, 255, 255, 255)
    png(path, size, size, pixel)


def radio(path, checked, size=18):
    blue = (52, 120, 200)
    c = (size - 1) / 2
    def pixel(x, y):
        r = math.hypot(x - c, y - c)
        if r > c:
            return (0, 0, 0, 0)
        if r > c - 2:
            return blue + (255,)
        if checked and r < c - 4:
            return blue + (255,)
        return (255, 255, 255, 255)
    png(path, size, size, pixel)


def help_icon(path, size=18):
    c = (size - 1) / 2
    glyph = FONT['?'].split()
    def pixel(x, y):
        if math.hypot(x - c, y - c) > c:
            return (0, 0, 0, 0)
        gx, gy = (x - 3) // 2 if x >= 3 else -1, (y - 2) // 2 if y >= 2 else -1
        if 0 <= gx < 5 and 0 <= gy < 7 and glyph[gy][gx] == '1':
            return (255, 255, 255, 255)
        return (120, 120, 120, 255)
    png(path, size, size, pixel)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'img')
    j = lambda name: os.path.join(out, name)
    text_logo(j('qz-window-logo.png'), 'QZ', (232, 119, 34), 64, 64, 8)
    for name, text in [('qz-logo-black.png', 'QZ VISION'), ('tzr-logo.png', 'TZR'),
                       ('trk16c-logo-black.png', 'TRK16C'), ('yq-logo-black.png', 'YQ'),
                       ('nas-logo-black.png', 'NAS'), ('mini-logo-black.png', 'MINI'),
                       ('jb-logo-black.png', 'JB'), ('kestra_ro38q.png', 'RO38Q'),
                       ('Kestra_RX2.png', 'RX2'), ('Kestra_RJ9X2.png', 'RJ9X2')]:
        text_logo(j(name), text, (30, 30, 30))
    checkbox(j('icon_checkbox_checked_orange.png'), True)
    checkbox(j('icon_checkbox_unchecked_orange.png'), False)
    radio(j('icon_radiobutton_checked_blue.png'), True)
    radio(j('icon_radiobutton_unchecked_blue.png'), False)
    help_icon(j('help.png'))


if __name__ == '__main__':
    main()
