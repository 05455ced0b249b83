#include "files/password_file.h"

#include "files/atomic_file.h"
#include "files/file_failure.h"
#include "files/io_error.h"
#include "files/text_line_file.h"
#include "files/write_place.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace files {

namespace {

constexpr std::string_view hash_prefix = "$argon2id$";
constexpr unsigned long long hash_opslimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t hash_memlimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// The cost settings of the program's own hash lines: memory in KiB, passes
// and lanes, as a hash line writes them ("m=65536,t=2,p=1").
constexpr std::uint64_t own_memory_kib = hash_memlimit / 1024;
constexpr std::uint64_t own_passes = hash_opslimit;
constexpr std::uint64_t own_lanes = 1;

// The saved password file may be read by its owner only.
constexpr mode_t saved_file_mode = 0600;

void ensure_sodium_ready()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("Cannot initialise the password hashing library");
}

bool is_hash_line(const std::string &line)
{
    return line.starts_with(hash_prefix);
}

// Reads "<name>=<digits>" followed by `end` off the front of text. The value
// saturates far above any cost setting the program takes.
bool take_setting(std::string_view &text, std::string_view name, char end, std::uint64_t &value)
{
    if (!text.starts_with(name) || text.size() <= name.size() || text[name.size()] != '=')
        return false;
    text.remove_prefix(name.size() + 1);
    constexpr std::uint64_t saturated = std::uint64_t{1} << 40;
    std::size_t digits = 0;
    value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        value = std::min(value * 10 + static_cast<std::uint64_t>(text[digits] - '0'), saturated);
        ++digits;
    }
    if (digits == 0 || digits == text.size() || text[digits] != end)
        return false;
    text.remove_prefix(digits + 1);
    return true;
}

// Whether checking a password against the hash line costs no more than
// against the program's own: its memory, passes and lanes are within the
// program's settings. A line whose settings cannot be read is not.
bool costs_within_own(const std::string &line)
{
    std::string_view rest(line);
    rest.remove_prefix(hash_prefix.size());
    std::uint64_t version = 0;
    if (rest.starts_with("v="))
        if (!take_setting(rest, "v", '$', version))
            return false;
    std::uint64_t memory = 0;
    std::uint64_t passes = 0;
    std::uint64_t lanes = 0;
    return take_setting(rest, "m", ',', memory) && take_setting(rest, "t", ',', passes)
        && take_setting(rest, "p", '$', lanes) && memory <= own_memory_kib && passes <= own_passes
        && lanes <= own_lanes;
}

// A password file the user may not write stays unwritten, as it would if it
// were rewritten in place.
void check_old_file_writable(const WritePlace &place)
{
    if (place.status() && ::faccessat(place.folder(), place.file_name().c_str(), W_OK, AT_EACCESS) < 0)
        throw_io_error(errno, IoCall::on_name);
}

} // namespace

std::string read_password()
{
    TextLineReader file(password_file_name);
    std::string line = file.read_line();
    file.close();
    return line;
}

bool password_matches(const std::string &stored_line, const std::string &typed)
{
    if (!is_hash_line(stored_line))
        return stored_line == typed;
    if (!costs_within_own(stored_line))
        return false;
    ensure_sodium_ready();
    return crypto_pwhash_str_verify(stored_line.c_str(), typed.data(), typed.size()) == 0;
}

bool password_needs_upgrade(const std::string &stored_line)
{
    if (!is_hash_line(stored_line))
        return true;
    ensure_sodium_ready();
    return crypto_pwhash_str_needs_rehash(stored_line.c_str(), hash_opslimit, hash_memlimit) != 0;
}

std::string hash_password(const std::string &typed)
{
    ensure_sodium_ready();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, typed.data(), typed.size(), hash_opslimit, hash_memlimit) != 0)
        throw std::runtime_error("Out of memory");
    return hash;
}

void save_password(const std::string &typed, const FileOps &ops)
{
    const std::string line = hash_password(typed) + "\r\n";
    try {
        const WritePlace place = WritePlace::of(password_file_name);
        check_old_file_writable(place);
        write_whole_file(place, line, {.mode = saved_file_mode, .in_place_where_folder_refuses = true}, ops);
    } catch (const FileFailure &failure) {
        throw io_error_of(failure);
    }
}

} // namespace files
