#pragma once

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QtGlobal>

// Windows bitmap files built field by field, so that a test says exactly
// what the headers announce: the splash picture reader's fixtures, valid,
// cut, damaged or hostile.
namespace bitmap {

// The compression field.
enum Compression : quint32 { uncompressed = 0, run_lengths_8 = 1, run_lengths_4 = 2, bit_fields = 3 };

inline void put16(QByteArray &bytes, quint32 value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

inline void put32(QByteArray &bytes, quint32 value)
{
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

// A file header, an info header of header_size bytes (12: the core header
// with 16-bit sizes; 40 and more: the info header and its V4/V5 tail), what
// follows the header (bit field masks, colour table) and the pixels. The
// file header's offset and size and the info header's image size follow
// from the parts.
struct Bitmap {
    quint32 header_size = 40;
    qint32 width = 2;
    qint32 height = 2; // negative: top row first
    quint32 bits = 24;
    quint32 compression = uncompressed;
    quint32 colours_used = 0;
    QByteArray header_tail; // V4/V5 fields past the first 40 bytes (masks first)
    QByteArray after_header; // masks of a plain info header, then the colour table
    QByteArray pixels;

    QByteArray bytes() const
    {
        QByteArray info;
        put32(info, header_size);
        if (header_size == 12) {
            put16(info, quint32(width));
            put16(info, quint32(height));
            put16(info, 1);
            put16(info, bits);
        } else {
            put32(info, quint32(width));
            put32(info, quint32(height));
            put16(info, 1);
            put16(info, bits);
            put32(info, compression);
            put32(info, quint32(pixels.size()));
            put32(info, 2835); // 72 dots per inch
            put32(info, 2835);
            put32(info, colours_used);
            put32(info, 0);
            info.append(header_tail.leftJustified(int(header_size) - 40, '\0', true));
        }
        const quint32 offset = 14 + quint32(info.size() + after_header.size());
        QByteArray file("BM");
        put32(file, offset + quint32(pixels.size()));
        put32(file, 0);
        put32(file, offset);
        return file + info + after_header + pixels;
    }
};

// The red, green and blue masks of bit fields.
inline QByteArray masks(quint32 red_mask, quint32 green_mask, quint32 blue_mask)
{
    QByteArray bytes;
    put32(bytes, red_mask);
    put32(bytes, green_mask);
    put32(bytes, blue_mask);
    return bytes;
}

// A colour table of the info header: blue, green, red and a zero byte each.
inline QByteArray colour_table(const QList<QRgb> &colours)
{
    QByteArray bytes;
    for (const QRgb colour : colours)
        put32(bytes, colour & 0xFFFFFF);
    return bytes;
}

// A picture of width x height pixels in one colour, 24 bits per pixel, each
// row padded to four bytes.
inline Bitmap filled(int width, int height, QRgb colour)
{
    QByteArray row;
    for (int x = 0; x < width; ++x)
        row.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
    row.append(QByteArray((4 - row.size() % 4) % 4, '\0'));
    Bitmap picture;
    picture.width = width;
    picture.height = height;
    picture.pixels = row.repeated(height);
    return picture;
}

// The bytes with the little-endian field of `size` bytes at `at` set to value.
inline QByteArray patched(QByteArray bytes, int at, quint32 value, int size = 4)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

} // namespace bitmap
