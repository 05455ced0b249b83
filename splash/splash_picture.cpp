#include "splash/splash_picture.h"

#include "files/file_ops.h"
#include "files/io.h"
#include "files/io_error.h"

#include <QPainter>

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace splash {

namespace {

[[noreturn]] void stream_read_error()
{
    throw PictureError("Stream read error");
}

[[noreturn]] void invalid_bitmap()
{
    throw PictureError("Bitmap image is not valid");
}

constexpr std::uint64_t file_header_size = 14;
constexpr std::uint32_t core_header_size = 12;
constexpr std::uint32_t info_header_size = 40;
constexpr std::uint64_t masks_size = 12;

// Large enough for any picture a splash can use, small enough that a hostile
// header (an RLE stream describes any size in a few bytes) cannot make the
// reader allocate without bound.
constexpr std::int64_t max_side = 32768;
constexpr std::int64_t max_pixels = std::int64_t{1} << 25;

// The most bytes the headers, the masks and the largest colour table take.
constexpr std::uint64_t max_head_size = file_header_size + 124 + masks_size + 256 * 4;
// The most bytes of pixels a picture of the largest size takes: four a
// pixel (32 bits, or rows padded to four bytes, or a run-length stream that
// moves one pixel a step), and the ends of the rows.
constexpr std::uint64_t max_pixel_bytes = 4 * static_cast<std::uint64_t>(max_pixels) + 2 * max_side + 2;
// No picture the reader takes extends further into its file than this.
constexpr std::uint64_t max_extent = max_head_size + max_pixel_bytes;

enum Compression : std::uint32_t { uncompressed = 0, rle8 = 1, rle4 = 2, bit_fields = 3 };

// The file's bytes, read little-endian; every read is bounds-checked by the
// caller through require().
class Bytes {
public:
    explicit Bytes(const QByteArray &bytes)
        : data_(reinterpret_cast<const unsigned char *>(bytes.constData()))
        , size_(static_cast<std::uint64_t>(bytes.size()))
    {
    }

    std::uint64_t size() const { return size_; }

    // The file must hold at least `end` bytes.
    void require(std::uint64_t end) const
    {
        if (end > size_)
            stream_read_error();
    }

    const unsigned char *at(std::uint64_t position) const { return data_ + position; }
    std::uint8_t u8(std::uint64_t position) const { return data_[position]; }
    std::uint16_t u16(std::uint64_t position) const
    {
        return static_cast<std::uint16_t>(data_[position] | data_[position + 1] << 8);
    }
    std::uint32_t u32(std::uint64_t position) const
    {
        return static_cast<std::uint32_t>(u16(position))
            | static_cast<std::uint32_t>(u16(position + 2)) << 16;
    }

private:
    const unsigned char *data_;
    std::uint64_t size_;
};

struct Header {
    std::uint32_t pixel_offset = 0;
    std::uint32_t header_size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool top_down = false;
    int bit_count = 0;
    std::uint32_t compression = uncompressed;
    std::uint32_t image_size = 0;
    std::uint32_t colours_used = 0;
    std::uint64_t colour_table_start = 0;
    std::uint32_t masks[3] = {0, 0, 0}; // red, green, blue
};

bool known_header_size(std::uint32_t size)
{
    // Core (OS/2 1.x), info, info with RGB / RGBA masks, V4, V5.
    return size == core_header_size || size == info_header_size || size == 52 || size == 56 || size == 108
        || size == 124;
}

bool known_bit_count(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

void read_core_header(const Bytes &bytes, Header &header)
{
    header.width = bytes.u16(18);
    header.height = bytes.u16(20);
    if (bytes.u16(22) != 1)
        invalid_bitmap();
    header.bit_count = bytes.u16(24);
}

void read_info_header(const Bytes &bytes, Header &header)
{
    header.width = static_cast<std::int32_t>(bytes.u32(18));
    const auto height = static_cast<std::int32_t>(bytes.u32(22));
    header.top_down = height < 0;
    header.height = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (bytes.u16(26) != 1)
        invalid_bitmap();
    header.bit_count = bytes.u16(28);
    header.compression = bytes.u32(30);
    header.image_size = bytes.u32(34);
    header.colours_used = bytes.u32(46);
}

void check_format(const Header &header)
{
    if (!known_bit_count(header.bit_count))
        invalid_bitmap();
    if (header.width <= 0 || header.height <= 0 || header.width > max_side || header.height > max_side
        || header.width * header.height > max_pixels)
        invalid_bitmap();
    switch (header.compression) {
    case uncompressed:
        return;
    case rle8:
        if (header.bit_count != 8 || header.top_down)
            invalid_bitmap();
        return;
    case rle4:
        if (header.bit_count != 4 || header.top_down)
            invalid_bitmap();
        return;
    case bit_fields:
        if (header.bit_count != 16 && header.bit_count != 32)
            invalid_bitmap();
        return;
    default:
        invalid_bitmap();
    }
}

// The channel masks of 16- and 32-bit pixels, and where the colour table
// begins (after the masks that follow a plain info header).
void read_masks(const Bytes &bytes, Header &header)
{
    const std::uint64_t header_end = file_header_size + header.header_size;
    header.colour_table_start = header_end;
    if (header.compression == bit_fields) {
        const std::uint64_t masks_start = file_header_size + info_header_size;
        if (header.header_size == info_header_size) {
            bytes.require(masks_start + masks_size);
            header.colour_table_start = masks_start + masks_size;
        }
        for (int channel = 0; channel < 3; ++channel)
            header.masks[channel] = bytes.u32(masks_start + 4 * channel);
    } else if (header.bit_count == 16) {
        header.masks[0] = 0x7C00;
        header.masks[1] = 0x03E0;
        header.masks[2] = 0x001F;
    } else {
        header.masks[0] = 0x00FF0000;
        header.masks[1] = 0x0000FF00;
        header.masks[2] = 0x000000FF;
    }
}

Header read_header(const Bytes &bytes)
{
    bytes.require(file_header_size);
    if (bytes.u8(0) != 'B' || bytes.u8(1) != 'M')
        invalid_bitmap();
    Header header;
    header.pixel_offset = bytes.u32(10);
    bytes.require(file_header_size + 4);
    header.header_size = bytes.u32(14);
    if (!known_header_size(header.header_size))
        invalid_bitmap();
    bytes.require(file_header_size + header.header_size);
    if (header.header_size == core_header_size)
        read_core_header(bytes, header);
    else
        read_info_header(bytes, header);
    check_format(header);
    read_masks(bytes, header);
    return header;
}

class Palette {
public:
    // Reads the colour table of a picture of up to 8 bits per pixel.
    Palette(const Bytes &bytes, const Header &header)
    {
        if (header.bit_count > 8)
            return;
        const std::uint32_t full = std::uint32_t{1} << header.bit_count;
        const std::uint32_t count = header.colours_used == 0 ? full : std::min(header.colours_used, full);
        const std::uint64_t entry_size = header.header_size == core_header_size ? 3 : 4;
        bytes.require(header.colour_table_start + count * entry_size);
        colours_.reserve(count);
        for (std::uint32_t index = 0; index < count; ++index) {
            const unsigned char *entry = bytes.at(header.colour_table_start + index * entry_size);
            colours_.push_back(qRgb(entry[2], entry[1], entry[0]));
        }
        end_ = header.colour_table_start + count * entry_size;
    }

    // An index past the table shows black.
    QRgb colour(unsigned index) const { return index < colours_.size() ? colours_[index] : qRgb(0, 0, 0); }

    // Where the colour table ends in the file.
    std::uint64_t end(const Header &header) const
    {
        return colours_.empty() ? header.colour_table_start : end_;
    }

private:
    std::vector<QRgb> colours_;
    std::uint64_t end_ = 0;
};

// One 8-bit channel from a pixel value and the channel's mask.
int channel_value(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint64_t field_max = mask >> shift;
    const std::uint64_t value = (pixel & mask) >> shift;
    const int bits = std::bit_width(field_max);
    if (bits >= 8)
        return static_cast<int>(value >> (bits - 8));
    return static_cast<int>(value * 255 / field_max);
}

QRgb masked_colour(std::uint32_t pixel, const Header &header)
{
    return qRgb(channel_value(pixel, header.masks[0]), channel_value(pixel, header.masks[1]),
        channel_value(pixel, header.masks[2]));
}

QRgb pixel_of_row(const unsigned char *row, int x, const Header &header, const Palette &palette)
{
    switch (header.bit_count) {
    case 1:
        return palette.colour((row[x >> 3] >> (7 - (x & 7))) & 1u);
    case 4:
        return palette.colour((x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4);
    case 8:
        return palette.colour(row[x]);
    case 16:
        return masked_colour(static_cast<std::uint32_t>(row[2 * x] | row[2 * x + 1] << 8), header);
    case 24:
        return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    default: {
        const unsigned char *p = row + 4 * x;
        const std::uint32_t value = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
            | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        return masked_colour(value, header);
    }
    }
}

QImage blank_image(const Header &header, QRgb fill)
{
    QImage image(static_cast<int>(header.width), static_cast<int>(header.height), QImage::Format_RGB32);
    if (image.isNull())
        throw PictureError("Out of system resources");
    image.fill(fill);
    return image;
}

QImage decode_rows(
    const Bytes &bytes, const Header &header, const Palette &palette, std::uint64_t pixels_start)
{
    const std::uint64_t stride = (static_cast<std::uint64_t>(header.width) * header.bit_count + 31) / 32 * 4;
    bytes.require(pixels_start + stride * static_cast<std::uint64_t>(header.height));
    QImage image = blank_image(header, qRgb(0, 0, 0));
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    for (int row = 0; row < height; ++row) {
        const unsigned char *source = bytes.at(pixels_start + stride * static_cast<std::uint64_t>(row));
        const int y = header.top_down ? row : height - 1 - row;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = pixel_of_row(source, x, header, palette);
    }
    return image;
}

// Run-length encoded pixels (8 or 4 bits), bottom row first. Pixels the
// stream skips keep the first colour of the table; a stream that runs out
// early ends the picture there.
class RunLengthDecoder {
public:
    RunLengthDecoder(const Header &header, const Palette &palette, QImage &image)
        : header_(header)
        , palette_(palette)
        , image_(image)
    {
    }

    void decode(const unsigned char *data, std::uint64_t size)
    {
        std::uint64_t position = 0;
        while (position + 2 <= size && y_ < header_.height) {
            const unsigned count = data[position];
            const unsigned value = data[position + 1];
            position += 2;
            if (count > 0) {
                for (unsigned i = 0; i < count; ++i)
                    put(header_.bit_count == 8 ? value : ((i & 1) ? value & 0x0Fu : value >> 4));
                continue;
            }
            if (value == 0) {
                x_ = 0;
                ++y_;
            } else if (value == 1) {
                return;
            } else if (value == 2) {
                if (position + 2 > size)
                    return;
                x_ += data[position];
                y_ += data[position + 1];
                position += 2;
            } else {
                const std::uint64_t run_bytes = header_.bit_count == 8 ? value : (value + 1) / 2;
                if (position + run_bytes > size)
                    return;
                for (unsigned i = 0; i < value; ++i) {
                    const unsigned byte = data[position + (header_.bit_count == 8 ? i : i / 2)];
                    put(header_.bit_count == 8 ? byte : ((i & 1) ? byte & 0x0Fu : byte >> 4));
                }
                position += (run_bytes + 1) / 2 * 2;
            }
        }
    }

private:
    void put(unsigned index)
    {
        if (x_ < header_.width && y_ < header_.height) {
            auto *line = reinterpret_cast<QRgb *>(image_.scanLine(static_cast<int>(header_.height - 1 - y_)));
            line[x_] = palette_.colour(index);
        }
        ++x_;
    }

    const Header &header_;
    const Palette &palette_;
    QImage &image_;
    std::int64_t x_ = 0;
    std::int64_t y_ = 0;
};

// The longest run-length stream a picture of its size can use: two bytes a
// pixel for one-pixel runs, four where a step moves one pixel, two for each
// row's end and two for the picture's end. Bytes beyond it are not read.
std::uint64_t longest_run_length_stream(const Header &header)
{
    const auto pixels = static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height);
    return 4 * pixels + 2 * static_cast<std::uint64_t>(header.height) + 2;
}

// How many bytes of run-length stream the picture declares: its image size,
// or, when that is 0, the rest of the file; never more than the longest
// stream of its size.
std::uint64_t run_length_stream_size(const Header &header, std::uint64_t rest_of_file)
{
    const std::uint64_t declared = header.image_size != 0 ? header.image_size : rest_of_file;
    return std::min(declared, longest_run_length_stream(header));
}

QImage decode_run_lengths(
    const Bytes &bytes, const Header &header, const Palette &palette, std::uint64_t pixels_start)
{
    bytes.require(pixels_start);
    const std::uint64_t size = run_length_stream_size(header, bytes.size() - pixels_start);
    bytes.require(pixels_start + size);
    QImage image = blank_image(header, palette.colour(0));
    RunLengthDecoder(header, palette, image).decode(bytes.at(pixels_start), size);
    return image;
}

bool run_length_coded(const Header &header)
{
    return header.compression == rle8 || header.compression == rle4;
}

// The pixels start where the file header says, unless that points back into
// the headers.
std::uint64_t pixels_start_of(const Header &header, const Palette &palette)
{
    return std::max<std::uint64_t>(header.pixel_offset, palette.end(header));
}

// How far into its file the picture's headers say it extends: the most
// bytes the decoder reads of it. A picture said to extend beyond what the
// largest picture needs is not valid.
std::uint64_t declared_extent(const Bytes &bytes, const Header &header, const Palette &palette)
{
    const std::uint64_t pixels_start = pixels_start_of(header, palette);
    std::uint64_t pixel_bytes = 0;
    if (run_length_coded(header)) {
        const std::uint64_t rest = bytes.size() > pixels_start ? bytes.size() - pixels_start : 0;
        pixel_bytes = run_length_stream_size(header, std::max(rest, longest_run_length_stream(header)));
    } else {
        const std::uint64_t stride =
            (static_cast<std::uint64_t>(header.width) * header.bit_count + 31) / 32 * 4;
        pixel_bytes = stride * static_cast<std::uint64_t>(header.height);
    }
    if (pixels_start > max_extent || pixel_bytes > max_extent - pixels_start)
        invalid_bitmap();
    return pixels_start + pixel_bytes;
}

// Reads up to `count` more bytes of the file, fewer at its end.
void read_more(int fd, QByteArray &bytes, std::uint64_t count)
{
    constexpr std::uint64_t chunk = 1 << 16;
    while (count > 0) {
        const qsizetype before = bytes.size();
        const auto wanted = static_cast<qsizetype>(std::min(count, chunk));
        bytes.resize(before + wanted);
        const ssize_t got = files::read_some(fd, bytes.data() + before, static_cast<std::size_t>(wanted));
        if (got < 0)
            stream_read_error();
        bytes.resize(before + got);
        if (got == 0)
            return;
        count -= static_cast<std::uint64_t>(got);
    }
}

// The picture file, open for reading.
files::Descriptor open_picture(const std::string &file_name)
{
    try {
        return files::open_regular_file(files::system_file_ops(), file_name.c_str(), O_RDONLY | O_CLOEXEC);
    } catch (const files::IoError &error) {
        if (error.code() == files::IoError::access_denied)
            throw PictureError(error.what());
        throw PictureError("Cannot open file " + file_name);
    }
}

} // namespace

QImage decode_bitmap(const QByteArray &bytes_of_file)
{
    if (bytes_of_file.isEmpty())
        return QImage();
    const Bytes bytes(bytes_of_file);
    const Header header = read_header(bytes);
    const Palette palette(bytes, header);
    declared_extent(bytes, header, palette);
    const std::uint64_t pixels_start = pixels_start_of(header, palette);
    if (run_length_coded(header))
        return decode_run_lengths(bytes, header, palette, pixels_start);
    return decode_rows(bytes, header, palette, pixels_start);
}

QImage load_picture(const std::string &file_name)
{
    const files::Descriptor file = open_picture(file_name);
    // The headers first, then as much more as they say the picture takes.
    QByteArray bytes;
    read_more(file.get(), bytes, max_head_size);
    if (bytes.isEmpty())
        return QImage();
    const Bytes head(bytes);
    const Header header = read_header(head);
    const Palette palette(head, header);
    const std::uint64_t extent = declared_extent(head, header, palette);
    if (extent > static_cast<std::uint64_t>(bytes.size()))
        read_more(file.get(), bytes, extent - static_cast<std::uint64_t>(bytes.size()));
    return decode_bitmap(bytes);
}

int shown_width(int picture_width)
{
    return static_cast<int>(std::lrintl(static_cast<long double>(picture_width) * 4.3L));
}

int shown_height(int picture_height)
{
    return static_cast<int>(std::lrintl(static_cast<long double>(picture_height) * 2.4L));
}

QImage stretched_visible_part(const QImage &picture, QSize shown, QSize visible)
{
    const QSize part = shown.boundedTo(visible);
    if (picture.isNull() || part.isEmpty())
        return {};
    QImage stretched(part, QImage::Format_ARGB32_Premultiplied);
    stretched.fill(Qt::transparent);
    QPainter painter(&stretched);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), shown), picture);
    return stretched;
}

} // namespace splash
