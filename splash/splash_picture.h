#pragma once

#include <QByteArray>
#include <QImage>

#include <stdexcept>
#include <string>

// The splash of the login window: a text file of up to three lines and a
// picture, a Windows bitmap file, both read from the working directory; and
// the stretched size the picture is shown at.
namespace splash {

inline constexpr const char *text_file_name = "topozn.txt";
inline constexpr const char *picture_file_name = "textart.bmp";

// A picture file that cannot be opened or read as a bitmap. what() is the
// message the error box shows: "Cannot open file <name>", "Bitmap image is
// not valid" or "Stream read error".
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes the bytes of a Windows bitmap file (BITMAPFILEHEADER "BM" followed
// by a core, info, V4 or V5 header; 1, 4, 8, 16, 24 or 32 bits per pixel;
// uncompressed, bit fields, RLE8 or RLE4). No bytes at all is an empty
// picture (a null QImage). Throws PictureError: "Stream read error" when the
// bytes end before what the headers announce, "Bitmap image is not valid"
// for anything that is not a bitmap this reader can show.
QImage decode_bitmap(const QByteArray &bytes);

// Reads and decodes the bitmap file; throws PictureError, with "Cannot open
// file <file_name>" when the file cannot be opened, and "File access denied"
// when it is no regular file (a FIFO, a device, a folder). Only as many
// bytes are read as the headers say the picture takes, which is never more
// than the largest picture the reader takes needs; a picture said to extend
// further is not valid.
QImage load_picture(const std::string &file_name);

// The size the picture is shown at: its width stretched by 4.3 and its height
// by 2.4, each product formed in extended precision and rounded to the
// nearest integer, ties to even (15 -> 64, 55 -> 237).
int shown_width(int picture_width);
int shown_height(int picture_height);

// The picture stretched to `shown`, of which only the top-left part that fits
// in `visible` is made: a small file may declare a picture far larger than
// the window, whose stretched copy would not fit in memory.
QImage stretched_visible_part(const QImage &picture, QSize shown, QSize visible);

} // namespace splash
