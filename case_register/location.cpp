#include "case_register/location.h"

#include "case_register/register_error.h"
#include "files/quoted.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace case_register {

namespace {

[[noreturn]] void refuse(const std::string &reason)
{
    throw RegisterError(RegisterFault::address, "адрес журнала расчетов: " + reason);
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A part of a URL with its %XX escapes undone.
std::string decoded(std::string_view part)
{
    std::string text;
    for (std::size_t k = 0; k < part.size(); ++k) {
        if (part[k] != '%') {
            text += part[k];
            continue;
        }
        const int high = k + 2 < part.size() ? hex_value(part[k + 1]) : -1;
        const int low = high >= 0 ? hex_value(part[k + 2]) : -1;
        if (low < 0)
            refuse("после «%» в адресе нужны две шестнадцатеричные цифры");
        text += static_cast<char>(high * 16 + low);
        k += 2;
    }
    return text;
}

const std::string password_refused =
    "пароль в адресе не принимается: программа не хранит паролей; сервер PostgreSQL узнает пользователя "
    "сам — через сокет Unix, файл ~/.pgpass или сертификат";

Location postgresql_location(std::string_view address, std::string_view rest)
{
    Location location;
    location.kind = Location::Kind::postgresql;
    location.address = std::string(address);

    std::string_view query;
    if (const std::size_t mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
    }
    std::string_view authority = rest;
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
        authority = rest.substr(0, slash);
        location.database = decoded(rest.substr(slash + 1));
    }
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        if (user.find(':') != std::string_view::npos)
            refuse(password_refused);
        location.user = decoded(user);
        authority = authority.substr(at + 1);
    }
    // A host, an IPv6 address in brackets, then a port.
    std::string_view host = authority;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            refuse("нет закрывающей скобки «]» после адреса IPv6");
        host = authority.substr(1, close - 1);
        authority = authority.substr(close + 1);
        if (!authority.empty() && !authority.starts_with(':'))
            refuse("после адреса IPv6 в скобках может стоять только «:порт»");
        if (!authority.empty())
            location.port = decoded(authority.substr(1));
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        location.port = decoded(authority.substr(colon + 1));
    }
    location.host = decoded(host);
    if (location.host.find(',') != std::string::npos)
        refuse("журнал расчетов подключается к одному серверу, а в адресе их несколько");

    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            refuse("параметр " + files::quoted(decoded(pair)) + " без значения");
        const std::string key = decoded(pair.substr(0, equals));
        std::string value = decoded(pair.substr(equals + 1));
        if (key == "password")
            refuse(password_refused);
        if (key == "host")
            location.host = value;
        else if (key == "port")
            location.port = value;
        else if (key == "dbname")
            location.database = value;
        else if (key == "user")
            location.user = value;
        else if (key.empty() || key.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string::npos)
            refuse("неизвестный параметр " + files::quoted(key));
        else
            location.parameters.emplace_back(key, std::move(value));
    }
    if (!location.port.empty()
        && (location.port.find_first_not_of("0123456789") != std::string::npos || location.port.size() > 5
            || std::stoi(location.port) > 65535))
        refuse("порт " + files::quoted(location.port) + " — не число от 0 до 65535");
    return location;
}

std::string home_folder()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

} // namespace

Location Location::of(std::string_view address)
{
    if (address.empty())
        refuse("пустой адрес");
    for (const std::string_view scheme : {"postgresql://", "postgres://"})
        if (address.starts_with(scheme))
            return postgresql_location(address, address.substr(scheme.size()));
    if (const std::size_t scheme_end = address.find("://"); scheme_end != std::string_view::npos) {
        const std::string_view scheme = address.substr(0, scheme_end);
        if (!scheme.empty()
            && scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-")
                == std::string_view::npos)
            refuse("адрес вида " + files::quoted(std::string(scheme) + "://")
                + " не поддерживается: журнал хранится в файле SQLite или в базе PostgreSQL "
                  "(postgresql://…)");
    }
    Location location;
    location.kind = Kind::sqlite;
    location.path = std::string(address);
    location.address = location.path;
    return location;
}

Location Location::chosen(const std::optional<std::string> &given)
{
    if (given && !given->empty())
        return of(*given);
    if (const char *variable = std::getenv(std::string(register_variable).c_str()); variable && *variable)
        return of(variable);
    return of(default_register_file());
}

std::string default_register_file()
{
    std::string data;
    if (const char *variable = std::getenv("XDG_DATA_HOME"); variable && variable[0] == '/')
        data = variable;
    else
        data = home_folder() + "/.local/share";
    return data + "/kalventa/register.sqlite";
}

} // namespace case_register
