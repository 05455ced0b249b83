// Fuzz target of the text-line reader and writer (access/text_line_file.h),
// through which the password file and the splash text file are read.
//
// The input is a file's bytes. For every input:
//  - the lines read are the lines of an independent model of the format (a
//    CR ends a line and an LF right after it is skipped, an LF alone is an
//    ordinary character, Ctrl+Z or the physical end ends the file), each
//    decoded from Windows-1251 by a table of its own;
//  - cut to 100 characters, as the splash reads them, they are the first 100
//    characters of those lines; the password is line 1, whole;
//  - reading past the end gives empty lines;
//  - the lines, written back and read again, are the same lines, and the
//    written file holds the model's lines, each ended by CR LF;
//  - a line longer than the reader's bound (max_line_bytes) is refused as too
//    large ("I/O error 27"), whole or cut, after the lines before it were
//    read as the model's; the password is refused so only when line 1 is too
//    long.
// Once per run: a FIFO, a device and a folder are refused at once with "File
// access denied".

#include "fuzz_check.h"
#include "work_folder.h"

#include "files/io_error.h"
#include "files/password_file.h"
#include "files/text_line_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The characters of bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
// 0x98, which the code page leaves undefined, reads as U+0098.
constexpr char32_t upper_half[64] = {
    0x0402,
    0x0403,
    0x201A,
    0x0453,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x20AC,
    0x2030,
    0x0409,
    0x2039,
    0x040A,
    0x040C,
    0x040B,
    0x040F,
    0x0452,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x0098,
    0x2122,
    0x0459,
    0x203A,
    0x045A,
    0x045C,
    0x045B,
    0x045F,
    0x00A0,
    0x040E,
    0x045E,
    0x0408,
    0x00A4,
    0x0490,
    0x00A6,
    0x00A7,
    0x0401,
    0x00A9,
    0x0404,
    0x00AB,
    0x00AC,
    0x00AD,
    0x00AE,
    0x0407,
    0x00B0,
    0x00B1,
    0x0406,
    0x0456,
    0x0491,
    0x00B5,
    0x00B6,
    0x00B7,
    0x0451,
    0x2116,
    0x0454,
    0x00BB,
    0x0458,
    0x0405,
    0x0455,
    0x0457,
};

char32_t character_of(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    if (byte < 0xC0)
        return upper_half[byte - 0x80];
    return 0x0410 + (byte - 0xC0);
}

void append_utf8(std::string &text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string decoded(std::string_view bytes)
{
    std::string text;
    for (const char byte : bytes)
        append_utf8(text, character_of(static_cast<unsigned char>(byte)));
    return text;
}

// The raw lines of a file, by the format's rules.
std::vector<std::string_view> model_lines(std::string_view file)
{
    file = file.substr(0, file.find('\x1A'));
    std::vector<std::string_view> lines;
    while (!file.empty()) {
        const std::size_t end = file.find('\r');
        lines.push_back(file.substr(0, end));
        if (end == std::string_view::npos)
            break;
        file.remove_prefix(end + 1);
        if (!file.empty() && file.front() == '\n')
            file.remove_prefix(1);
    }
    return lines;
}

std::string read_file(const char *name)
{
    std::string bytes;
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t count; fd >= 0 && (count = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(count));
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

Lines read_all_lines(const char *name, std::size_t max_chars = files::TextLineReader::whole_line,
    Lines *read_before_refusal = nullptr)
{
    files::TextLineReader reader(name);
    Lines lines;
    while (!reader.at_end()) {
        if (read_before_refusal != nullptr)
            *read_before_refusal = lines;
        lines.push_back(reader.read_line(max_chars));
    }
    for (int past_end = 0; past_end < 2; ++past_end)
        if (!reader.read_line().empty())
            fuzz::fail("reading past the end gives empty lines", "");
    reader.close();
    return lines;
}

std::string first_chars(const std::string &utf8, std::size_t count)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && chars++ == count)
            return utf8.substr(0, i);
    }
    return utf8;
}

std::string first_difference(const Lines &read, const Lines &expected)
{
    std::size_t line = 0;
    while (line < read.size() && line < expected.size() && read[line] == expected[line])
        ++line;
    const auto shown = [line](const Lines &lines) {
        return line < lines.size() ? "\"" + fuzz::shown(lines[line], 60) + "\"" : std::string("none");
    };
    return std::to_string(read.size()) + " lines read, " + std::to_string(expected.size())
        + " expected; line " + std::to_string(line + 1) + " read " + shown(read) + ", expected "
        + shown(expected);
}

std::string refusal_of(const std::function<void()> &action)
{
    try {
        action();
    } catch (const files::IoError &error) {
        return error.what();
    }
    return "no refusal";
}

void check_special_files_once()
{
    static bool checked = false;
    if (checked)
        return;
    checked = true;
    ::mkfifo("fifo", 0600);
    ::mkdir("folder", 0700);
    ::symlink("/dev/zero", "zero");
    for (const char *name : {"fifo", "folder", "zero"}) {
        fuzz::check(refusal_of([name] { files::TextLineReader reader(name); }) == "File access denied",
            "a file that is no regular file is refused", name);
    }
}

constexpr std::size_t splash_line_length = 100;
constexpr const char *too_long = "I/O error 27";
constexpr const char *input_name = "input.txt";
constexpr const char *written_name = "written.txt";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::WorkFolder folder;
    const fuzz::WorkFolder::Inside inside(folder);
    const std::string_view file(reinterpret_cast<const char *>(data), size);
    fuzz::write_file(input_name, file);

    check_special_files_once();
    Lines expected;
    std::string expected_bytes;
    std::optional<std::size_t> first_too_long;
    for (const std::string_view line : model_lines(file)) {
        if (line.size() > files::TextLineReader::max_line_bytes && !first_too_long)
            first_too_long = expected.size();
        expected.push_back(decoded(line));
        expected_bytes.append(line).append("\r\n");
    }

    if (first_too_long) {
        const Lines before(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(*first_too_long));
        for (const std::size_t cut : {files::TextLineReader::whole_line, splash_line_length}) {
            Lines read;
            const std::string refusal = refusal_of([&] { read_all_lines(input_name, cut, &read); });
            fuzz::check(refusal == too_long, "a line beyond the bound is refused as too large", file);
            Lines expected_before = before;
            if (cut != files::TextLineReader::whole_line)
                for (std::string &line : expected_before)
                    line = first_chars(line, cut);
            if (read != expected_before)
                fuzz::fail("the lines before a refused one are the model's", file,
                    first_difference(read, expected_before));
        }
        fuzz::write_file(files::password_file_name, file);
        const std::string password = refusal_of([] { files::read_password(); });
        fuzz::check(password == (*first_too_long == 0 ? too_long : "no refusal"),
            "the password is refused only when line 1 is too long", file);
        return 0;
    }

    try {
        const Lines lines = read_all_lines(input_name);
        if (lines != expected)
            fuzz::fail("the lines read are the model's lines", file, first_difference(lines, expected));

        const Lines cut = read_all_lines(input_name, splash_line_length);
        fuzz::check(cut.size() == expected.size(), "cut lines are as many as whole lines", file);
        for (std::size_t i = 0; i < cut.size(); ++i)
            fuzz::check(cut[i] == first_chars(expected[i], splash_line_length),
                "a cut line is the first 100 characters of the line", file);

        fuzz::write_file(files::password_file_name, file);
        fuzz::check(files::read_password() == (expected.empty() ? std::string() : expected.front()),
            "the password is line 1, whole", file);

        {
            files::TextLineWriter writer(written_name);
            for (const std::string &line : lines)
                writer.write_line(line);
            writer.close();
        }
        fuzz::check(read_file(written_name) == expected_bytes,
            "the written file holds the lines, each ended by CR LF", file);
        fuzz::check(read_all_lines(written_name) == lines,
            "lines written back and read again are the same lines", file);
    } catch (const files::IoError &error) {
        fuzz::fail("reading and writing a readable file succeeds", file, error.what());
    }
    return 0;
}
