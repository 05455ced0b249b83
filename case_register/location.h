#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace case_register {

// The environment variable that names the register when no address is given.
inline constexpr std::string_view register_variable = "KALVENTA_REGISTER";

// How long a register that another program holds is waited for before the
// fault is reported.
inline constexpr std::chrono::milliseconds default_busy_wait{5000};

// Where the register of cases lives: an SQLite file (the default, in the
// user's data folder) or a PostgreSQL database that a department shares.
//
// A PostgreSQL address is a libpq connection URL:
//   postgresql://[user@][host][:port]/database[?parameter=value&...]
// ("postgres://" alike; "postgresql:///kalventa" is the database
// "kalventa" through the local server's Unix socket, and the parameter
// "host=/path/to/folder" a socket in another folder). Any other text is the
// path of an SQLite file.
//
// The program never holds a password: an address with one (user:password@,
// or the parameter "password") is refused, so that none is stored with the
// address or shown in a list of processes. The server's own means sign the
// user in: a Unix socket (peer authentication), ~/.pgpass, a client
// certificate, Kerberos.
struct Location {
    enum class Kind { sqlite, postgresql };

    Kind kind = Kind::sqlite;
    // The SQLite file.
    std::string path;
    // The PostgreSQL connection: each empty when the URL leaves it out
    // (libpq's defaults apply), and the other parameters of the URL.
    std::string host;
    std::string port;
    std::string database;
    std::string user;
    std::vector<std::pair<std::string, std::string>> parameters;
    // The address as given (or the default file), for messages.
    std::string address;

    // The location an address gives. Throws RegisterError (address) for a
    // password in it, an address of another kind ("mysql://..."), an empty
    // text and a URL that cannot be read.
    static Location of(std::string_view address);

    // The register to use: the given address (a command-line option, a
    // settings field) when it is not empty, else KALVENTA_REGISTER when it
    // is set and not empty, else the default file. Throws as of() does.
    static Location chosen(const std::optional<std::string> &given);
};

// The default register: "kalventa/register.sqlite" in the user's data folder
// ($XDG_DATA_HOME when it is an absolute path, else ~/.local/share).
std::string default_register_file();

} // namespace case_register
