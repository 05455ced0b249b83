#include "cases/program_settings.h"

#include "cases/one_row_table.h"
#include "cases/settings_folder.h"

#include <exception>
#include <vector>

namespace cases {

std::string default_settings_file()
{
    return settings_folder() + "/settings.csv";
}

ProgramSettings read_settings(const std::string &path)
{
    std::optional<files::InputFile> file = open_settings_file(path);
    if (!file)
        return {};
    // Every column is a setting.
    const OneRowTable table = read_one_row_table(
        *file, [](const tables::Record &header) { return header.fields.size(); }, "строки настроек");
    ProgramSettings settings;
    for (std::size_t k = 0; k < table.header.size(); ++k)
        settings[table.header[k]] = table.text(table.header[k]);
    return settings;
}

void write_setting(const std::string &path, std::string_view name, const std::string &value)
{
    ProgramSettings settings;
    try {
        settings = read_settings(path);
    } catch (const std::exception &) {
        // A damaged file is replaced by one that holds what is known now.
    }
    settings[std::string(name)] = value;
    std::vector<std::string> header;
    std::vector<std::string> row;
    for (const auto &[setting, text] : settings) {
        header.push_back(setting);
        row.push_back(text);
    }
    write_small_table(path, header, {row});
}

} // namespace cases
