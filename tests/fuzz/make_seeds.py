#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

The seeds are committed; run this again only to change them:
    python3 tests/fuzz/make_seeds.py
Each seed is one small file showing one feature of the input format, so that
the fuzzer starts from every kind of input the reader must handle. Only the
seeds named here are (re)written: inputs merged into a corpus from a longer
fuzzing run stay.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "resources", "data")


def write_corpus(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, content in seeds.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(content)


# ---- number texts ------------------------------------------------------

NUMBER_TEXTS = {
    "revenue": "1000000",
    "vat_rate": "16.67",
    "leading_spaces_and_sign": "   -3.5",
    "plus_sign": "+80",
    "exponent": "1.5E+3",
    "lower_case_exponent": "25e-1",
    "point_first": ".5",
    "point_last": "5.",
    "lone_point": ".",
    "exponent_without_digits_before": ".E5",
    "exponent_alone": "E7",
    "half_cent": "0.015",
    "negative_zero": "-0",
    "many_fraction_digits": "0.1234567890123456789012345",
    "beyond_double_range": "1E400",
    "below_double_range": "1e-400",
    "largest_double": "1.7976931348623157e308",
    "scientific_output_range": "1329227995784915872903807060280344576",
    "empty": "",
    "spaces_only": "   ",
    "sign_only": "-",
    "comma": "12,5",
    "space_after": "16.67 ",
    "exponent_unfinished": "1E+",
    "two_points": "1.2.3",
    "cyrillic": "сто",
    "tab": "\t1",
    "long_digits": "9" * 400,
    "long_fraction": "0." + "3" * 300 + "E-2",
    "nul": "12\x003",
    "right_to_left_mark": "12\u200f",
    "byte_order_mark": "\ufeff5",
    "bidi_override": "5\u202e01",
    "nineteen_digits": "9999999999999999999",
    "twenty_digits": "18446744073709551616",
    "rounded_twice": "57.4355753",
}

# Doubles for the writer: 0xFF and the eight bytes of the double.
NUMBER_VALUES = {
    "value_half_cent": 0.015,
    "value_below_a_half_cent": 2.675,
    "value_largest_below_scientific": -float.fromhex("0x1.fffffffffffffp119"),
    "value_scientific_from": float.fromhex("0x1p120"),
    "value_carry_into_exponent": -9.96e40,
    "value_negative_zero": -0.0,
    "value_smallest_subnormal": float.fromhex("0x0.0000000000001p-1022"),
    "value_tie_at_17th_place": float.fromhex("0x1.000bba37ce6a5p+93"),
    "value_money": 374448.13,
}


# ---- text-line files ---------------------------------------------------

def shipped(name):
    with open(os.path.join(DATA, name), "rb") as file:
        return file.read()


TEXT_LINE_FILES = {
    "splash_text": shipped("topozn.txt"),
    "password_plain": b"k\r\n",
    "password_hash": b"$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2g\r\n",
    "empty": b"",
    "cr_only_lines": b"one\rtwo\r\rfour",
    "lone_lf_in_line": b"a\nb\r\nc\n\r\n",
    "ctrl_z_ends_file": b"before\r\n\x1aafter\r\n",
    "cp1251_all_upper_half": bytes(range(0x80, 0x100)) + b"\r\n",
    "undefined_byte_0x98": b"\x98\x98\r\n",
    "control_bytes": bytes(range(0x01, 0x20)).replace(b"\r", b"").replace(b"\x1a", b"") + b"\r\n",
    "line_longer_than_splash": b"x" * 150 + b"\r\n" + b"y" * 99 + b"\r\n",
    "cr_at_buffer_end": b"z" * 4095 + b"\r\n" + b"next\r\n",
    # The reader's bound on a line is 16384 bytes.
    "line_at_the_bound": b"b" * 16384 + b"\r\n" + b"after\r\n",
    "line_beyond_the_bound": b"first\r\n" + b"x" * 16385 + b"\r\nthird\r\n",
}


# ---- bitmaps -----------------------------------------------------------

def file_header(total_size, pixel_offset):
    return b"BM" + struct.pack("<IHHI", total_size, 0, 0, pixel_offset)


def info_header(width, height, bits, compression=0, image_size=0, colours_used=0, size=40):
    header = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, image_size,
                         2835, 2835, colours_used, 0)
    return header + b"\0" * (size - 40)


def v4_header(width, height, bits, masks, size=108):
    header = bytearray(info_header(width, height, bits, 3, 0, 0, size))
    header[40:56] = struct.pack("<IIII", *masks)
    return bytes(header)


def core_header(width, height, bits):
    return struct.pack("<IHHHH", 12, width, height, 1, bits)


def palette(count, entry_size=4):
    entries = b""
    for index in range(count):
        level = index * 255 // max(count - 1, 1)
        entries += bytes((level, 255 - level, (index * 37) % 256)) + (b"\0" if entry_size == 4 else b"")
    return entries


def rows(width, height, bits, pixel):
    stride = (width * bits + 31) // 32 * 4
    data = b""
    for y in range(height):
        row = bytearray()
        if bits == 8:
            row = bytearray(pixel(x, y) for x in range(width))
        elif bits < 8:
            per_byte = 8 // bits
            for start in range(0, width, per_byte):
                byte = 0
                for x in range(start, start + per_byte):
                    value = pixel(x, y) if x < width else 0
                    byte = (byte << bits) | (value & ((1 << bits) - 1))
                row.append(byte)
        else:
            for x in range(width):
                row += pixel(x, y)
        data += bytes(row) + b"\0" * (stride - len(row))
    return data


def bitmap(header, colour_table, pixels):
    offset = 14 + len(header) + len(colour_table)
    return file_header(offset + len(pixels), offset) + header + colour_table + pixels


def indexed(width, height, bits, colours_used=0):
    count = colours_used or (1 << bits)
    pixels = rows(width, height, bits, lambda x, y: (x + 3 * y) % count)
    return bitmap(info_header(width, height, bits, 0, 0, colours_used), palette(count), pixels)


def true_colour(width, height, bits, top_down=False):
    def pixel(x, y):
        blue, green, red = (x * 40) % 256, (y * 60) % 256, ((x + y) * 25) % 256
        if bits == 16:
            return struct.pack("<H", (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3)
        if bits == 24:
            return bytes((blue, green, red))
        return bytes((blue, green, red, 0))
    return bitmap(info_header(width, -height if top_down else height, bits), b"", rows(width, height, bits, pixel))


def bit_fields_565(width, height):
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    pixels = rows(width, height, 16, lambda x, y: struct.pack("<H", (x * 2048 + y * 32 + x) & 0xFFFF))
    return bitmap(info_header(width, height, 16, 3), masks, pixels)


def v5_32(width, height):
    masks = (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    pixels = rows(width, height, 32, lambda x, y: bytes((x * 30 % 256, y * 50 % 256, 200, 255)))
    return bitmap(v4_header(width, height, 32, masks, 124), b"", pixels)


def core(width, height, bits):
    if bits == 24:
        return bitmap(core_header(width, height, 24), b"",
                      rows(width, height, 24, lambda x, y: bytes((x * 50 % 256, y * 70 % 256, 90))))
    count = 1 << bits
    return bitmap(core_header(width, height, bits), palette(count, 3),
                  rows(width, height, bits, lambda x, y: (x + y) % count))


def rle8():
    # A run, an absolute run (padded to a word), end of line, a delta, end of bitmap.
    stream = bytes((3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 1, 1, 2, 5, 0, 1))
    return bitmap(info_header(6, 4, 8, 1, len(stream), 6), palette(6), stream)


def rle4():
    stream = bytes((4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 5, 0x67, 0, 1))
    return bitmap(info_header(5, 3, 4, 2, len(stream), 8), palette(8), stream)


BITMAPS = {
    "shipped_splash": shipped("textart.bmp"),
    "mono_3x2": indexed(3, 2, 1),
    "nibbles_5x3": indexed(5, 3, 4),
    "bytes_4x4_few_colours": indexed(4, 4, 8, colours_used=5),
    "rgb555_3x3": true_colour(3, 3, 16),
    "rgb565_bit_fields_2x2": bit_fields_565(2, 2),
    "rgb24_3x2": true_colour(3, 2, 24),
    "rgb24_top_down_2x3": true_colour(2, 3, 24, top_down=True),
    "rgb32_2x2": true_colour(2, 2, 32),
    "v5_header_32_2x2": v5_32(2, 2),
    "core_header_8_3x2": core(3, 2, 8),
    "core_header_24_2x2": core(2, 2, 24),
    "rle8_6x4": rle8(),
    "rle4_5x3": rle4(),
    "cut_in_pixels": true_colour(4, 4, 24)[:-10],
    "cut_in_header": true_colour(4, 4, 24)[:30],
    "not_a_bitmap": b"GIF89a not a bitmap at all",
    "too_short": b"BM\x10",
}


# ---- batch tables ------------------------------------------------------

CSV_TABLES = {
    "commas": b"S,pz,n,w,K,y3,y4\n1000000,80,8,3000,200000,10000,8000\n",
    "semicolons_crlf": "Фирма;S;pz;n;w;K;y3;y4;ст.1\r\nООО;1;2;3;4;5;6;7;12,5\r\n".encode("utf-8"),
    "tabs_cr": b"a\tb\tc\r1\t2\t3\r",
    "byte_order_mark": "\ufeffS;x\n1;2\n".encode("utf-8"),
    "quoted": b'a,b\n"x,y","say ""hi"""\n"1\r\n2",""\n',
    "text_after_quote": b'a,b\n"x"y,2\n',
    "quote_left_open": b'a,b\n1,"2\n3\n',
    "blank_lines": b"a;b\n\n1;2\r\n\r\n",
    "field_counts_vary": b"a,b,c\n1\n1,2,3,4\n,,\n",
    "no_line_end": b"a,b\n1,\"2\"",
}


# ---- the text of tables: encodings, number fields, column names --------

TABLE_TEXTS = {
    "utf8": "Фирма;S;ст. 13\r\nООО «Луч»;1 000 000,50;35\r\n".encode("utf-8"),
    "utf8_byte_order_mark": "\ufeffНаименование;Выручка\n1;2\n".encode("utf-8"),
    "cp1251": "Фирма;S;Налог на прибыль (ст. 13)\r\nИП Ёжиков;980 000;20\r\n".encode("cp1251"),
    "cp1251_after_latin": b"a;b\r\n1;2\r\n" + "Б;3".encode("cp1251"),
    "mixed": "Ф\n".encode("utf-8") + "Ф\n".encode("cp1251"),
    "undefined_byte": "Ф\n".encode("cp1251") + b"\x98",
    "utf8_cut_short": "Ф\n".encode("utf-8") + b"\xd0",
    "overlong": b"\xc0\x80\n",
    "number_fields": "1\u00a0000\u00a0000,5\n  -12\u202f345.25E3\n1 00 000\n1 000 \n0,123 456\n"
                     "1 000 000,5x\n".encode("utf-8"),
    "headers": "S\n s \nВЫРУЧКА\nСреднегодовая стоимость имущества\nСт. 13\nct.13\nК\nст.14\n"
               "Выручка, руб.\nНалог на прибыль\r\n(ст.13)\nХозяйствённые расходы\n".encode("utf-8"),
}


if __name__ == "__main__":
    write_corpus("number_text", {name: text.encode("utf-8") for name, text in NUMBER_TEXTS.items()})
    write_corpus("number_text", {name: b"\xff" + struct.pack("<d", value) for name, value in NUMBER_VALUES.items()})
    write_corpus("text_lines", TEXT_LINE_FILES)
    write_corpus("splash_picture", BITMAPS)
    write_corpus("csv_table", CSV_TABLES)
    write_corpus("table_text", TABLE_TEXTS)
