#include "files/cp1251.h"

#include "calc/utf8.h"
#include "files/io_error.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace files {

namespace {

constexpr unsigned char undefined_byte = 0x98;
constexpr std::string_view undefined_byte_utf8 = "\xC2\x98"; // U+0098
constexpr char replacement = '?';

void *open_iconv(const char *to, const char *from)
{
    iconv_t descriptor = iconv_open(to, from);
    if (descriptor == reinterpret_cast<iconv_t>(-1))
        throw_io_error(errno);
    return descriptor;
}

iconv_t as_iconv(void *descriptor)
{
    return static_cast<iconv_t>(descriptor);
}

// How many bytes of text make up the one character that could not be
// converted: a well-formed UTF-8 sequence, or what is left of one cut short
// by the end of the text; else one stray byte.
std::size_t sequence_length(std::string_view text)
{
    const calc::utf8::Sequence sequence = calc::utf8::decode(text);
    return sequence.status == calc::utf8::Status::invalid ? 1 : sequence.length;
}

// Runs iconv over the whole input; on a sequence it cannot convert, calls
// on_unconvertible(rest_of_input, output) which appends a replacement and
// returns how many input bytes it consumed.
template <typename OnUnconvertible>
std::string convert(
    iconv_t descriptor, std::string_view input, std::size_t max_growth, OnUnconvertible on_unconvertible)
{
    std::string output;
    output.reserve(input.size() * max_growth);
    char buffer[1024];
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    while (!input.empty()) {
        char *in = const_cast<char *>(input.data());
        std::size_t in_left = input.size();
        char *out = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t result = iconv(descriptor, &in, &in_left, &out, &out_left);
        const int error = errno;
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        input.remove_prefix(input.size() - in_left);
        if (result != static_cast<std::size_t>(-1))
            continue;
        if (error == E2BIG)
            continue;
        if (error != EILSEQ && error != EINVAL)
            throw_io_error(error);
        input.remove_prefix(on_unconvertible(input, output));
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    }
    return output;
}

} // namespace

Cp1251Codec::~Cp1251Codec()
{
    release();
}

Cp1251Codec::Cp1251Codec(Cp1251Codec &&other) noexcept
    : decoder_(std::exchange(other.decoder_, nullptr))
    , encoder_(std::exchange(other.encoder_, nullptr))
{
}

Cp1251Codec &Cp1251Codec::operator=(Cp1251Codec &&other) noexcept
{
    if (this != &other) {
        release();
        decoder_ = std::exchange(other.decoder_, nullptr);
        encoder_ = std::exchange(other.encoder_, nullptr);
    }
    return *this;
}

void Cp1251Codec::release() noexcept
{
    if (decoder_)
        iconv_close(as_iconv(decoder_));
    if (encoder_)
        iconv_close(as_iconv(encoder_));
    decoder_ = nullptr;
    encoder_ = nullptr;
}

std::string Cp1251Codec::to_utf8(std::string_view cp1251_bytes)
{
    // The code page is single-byte: a byte iconv refuses is an undefined one,
    // read as the C1 control of the same value (0x98 -> U+0098).
    constexpr std::size_t max_utf8_per_byte = 3;
    if (!decoder_)
        decoder_ = open_iconv("UTF-8", "CP1251");
    return convert(as_iconv(decoder_), cp1251_bytes, max_utf8_per_byte,
        [](std::string_view rest, std::string &output) -> std::size_t {
            const auto byte = static_cast<unsigned char>(rest[0]);
            output += static_cast<char>(0xC0 | (byte >> 6));
            output += static_cast<char>(0x80 | (byte & 0x3F));
            return 1;
        });
}

std::string Cp1251Codec::from_utf8(std::string_view utf8_text)
{
    if (!encoder_)
        encoder_ = open_iconv("CP1251", "UTF-8");
    return convert(
        as_iconv(encoder_), utf8_text, 1, [](std::string_view rest, std::string &output) -> std::size_t {
            if (rest.starts_with(undefined_byte_utf8)) {
                output += static_cast<char>(undefined_byte);
                return undefined_byte_utf8.size();
            }
            output += replacement;
            return sequence_length(rest);
        });
}

} // namespace files
