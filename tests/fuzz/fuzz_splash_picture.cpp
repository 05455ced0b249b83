// Fuzz target of the splash picture loader (access/splash_picture.h).
//
// The input is the bytes of "textart.bmp", which the loader reads from the
// working directory as the login window does. For every input the picture
// either loads or the load ends in one of its three messages:
//  - an empty file is an empty picture;
//  - a loaded picture has the size its headers declare;
//  - a file too short for the file header ends in "Stream read error", and
//    one that does not begin with "BM" in "Bitmap image is not valid";
//  - nothing else is thrown.
// A file that is not there ends in "Cannot open file textart.bmp"; a FIFO, a
// device or a folder in "File access denied", at once.

#include "fuzz_check.h"
#include "work_folder.h"

#include "splash/splash_picture.h"

#include <QImage>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

const std::string cannot_open = std::string("Cannot open file ") + splash::picture_file_name;
constexpr std::string_view not_valid = "Bitmap image is not valid";
constexpr std::string_view read_error = "Stream read error";

std::uint32_t little_endian(std::string_view bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The width and height the headers of a bitmap declare: 16-bit fields in the
// 12-byte core header, signed 32-bit ones (a negative height meaning top-down
// rows) in the others.
bool declared_size(std::string_view file, std::int64_t &width, std::int64_t &height)
{
    if (file.size() < 26)
        return false;
    if (little_endian(file, 14, 4) == 12) {
        width = little_endian(file, 18, 2);
        height = little_endian(file, 20, 2);
        return true;
    }
    width = static_cast<std::int32_t>(little_endian(file, 18, 4));
    height = static_cast<std::int32_t>(little_endian(file, 22, 4));
    if (height < 0)
        height = -height;
    return true;
}

void check_missing_file_once()
{
    static bool checked = false;
    if (checked)
        return;
    checked = true;
    ::unlink(splash::picture_file_name);
    try {
        splash::load_picture(splash::picture_file_name);
        fuzz::fail("a missing file is refused", "");
    } catch (const splash::PictureError &error) {
        fuzz::check(
            error.what() == cannot_open, "a missing file ends in \"Cannot open file textart.bmp\"", "");
    }

    const auto special_files = {+[](const char *name) { return ::mkfifo(name, 0600); },
        +[](const char *name) { return ::mkdir(name, 0700); },
        +[](const char *name) { return ::symlink("/dev/zero", name); }};
    for (const auto make : special_files) {
        if (make(splash::picture_file_name) != 0)
            fuzz::fail("a special file can be made", "");
        try {
            splash::load_picture(splash::picture_file_name);
            fuzz::fail("a file that is no regular file is refused", "");
        } catch (const splash::PictureError &error) {
            fuzz::check(std::string_view(error.what()) == "File access denied",
                "a file that is no regular file ends in \"File access denied\"", "");
        }
        if (::remove(splash::picture_file_name) != 0)
            fuzz::fail("a special file can be removed", "");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::WorkFolder folder;
    const fuzz::WorkFolder::Inside inside(folder);
    check_missing_file_once();

    const std::string_view file(reinterpret_cast<const char *>(data), size);
    fuzz::write_file(splash::picture_file_name, file);

    QImage picture;
    try {
        picture = splash::load_picture(splash::picture_file_name);
    } catch (const splash::PictureError &error) {
        const std::string_view message = error.what();
        if (message != not_valid && message != read_error)
            fuzz::fail("a bitmap that does not load ends in one of the loader's messages", file,
                "message: " + std::string(message));
        if (size > 0 && size < 14)
            fuzz::check(
                message == read_error, "a file shorter than its file header is a stream read error", file);
        else if (size >= 14 && file.substr(0, 2) != "BM")
            fuzz::check(message == not_valid, "a file not beginning with \"BM\" is not a valid bitmap", file);
        return 0;
    } catch (const std::exception &error) {
        fuzz::fail("the loader throws nothing but its own messages", file, error.what());
    }

    if (size == 0) {
        fuzz::check(picture.isNull(), "an empty file is an empty picture", file);
        return 0;
    }
    fuzz::check(!picture.isNull(), "a loaded bitmap is a picture", file);
    std::int64_t width = 0;
    std::int64_t height = 0;
    fuzz::check(declared_size(file, width, height) && picture.width() == width && picture.height() == height,
        "a loaded picture has the size its headers declare", file);
    return 0;
}
