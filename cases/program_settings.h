#pragma once

#include <map>
#include <string>
#include <string_view>

namespace cases {

// The program's settings that outlive a run, by name: a table of one row
// that a spreadsheet opens, "settings.csv" in the settings folder, each
// setting a column. A setting the file does not have is empty.
using ProgramSettings = std::map<std::string, std::string, std::less<>>;

// The rate set in force: the one last chosen in the rate table window.
inline constexpr std::string_view rate_set_setting = "Набор ставок";
// The address of the register of cases the program stores its cases in
// (an SQLite file or a PostgreSQL URL, never with a password); empty: the
// default file.
inline constexpr std::string_view register_setting = "Журнал расчетов";

std::string default_settings_file();

// The settings in the file; none when it is missing. Throws files::FileError
// naming the file when it cannot be read or is no such table.
ProgramSettings read_settings(const std::string &path);

// Sets one setting in the file, keeping the others as they are: the file
// is written beside itself and renamed into place. A file that cannot be
// read is written anew with this setting alone. Throws files::FileError.
void write_setting(const std::string &path, std::string_view name, const std::string &value);

} // namespace cases
