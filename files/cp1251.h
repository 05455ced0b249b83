#pragma once

#include <string>
#include <string_view>

namespace files {

// Conversion between the Windows Cyrillic code page (Windows-1251) of the
// text files and the program's UTF-8 strings, through the C library's iconv.
//
// Every byte sequence decodes: 0x98, the one byte the code page leaves
// undefined, reads as U+0098 and is written back as 0x98, so decoded text
// always encodes back to the same bytes. Characters the code page cannot hold
// (and bytes that are not valid UTF-8) are written as "?".
//
// The conversion descriptors are opened on first use. One codec must not be
// used by two threads at once.
class Cp1251Codec {
public:
    Cp1251Codec() = default;
    ~Cp1251Codec();
    Cp1251Codec(Cp1251Codec &&other) noexcept;
    Cp1251Codec &operator=(Cp1251Codec &&other) noexcept;
    Cp1251Codec(const Cp1251Codec &) = delete;
    Cp1251Codec &operator=(const Cp1251Codec &) = delete;

    std::string to_utf8(std::string_view cp1251_bytes);
    std::string from_utf8(std::string_view utf8_text);

private:
    void release() noexcept;

    void *decoder_ = nullptr;
    void *encoder_ = nullptr;
};

} // namespace files
