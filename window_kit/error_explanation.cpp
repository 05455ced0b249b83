#include "window_kit/error_explanation.h"

#include "calc/calc_errors.h"
#include "calc/tax_computation.h"

#include <algorithm>
#include <array>

namespace kit {

namespace {

using Explain = std::string (*)(const ErrorPlace &place);

// A message of the program and its second line. In the message "%d" stands
// for the number and "%s" for the file name it carries; in the line "%s"
// stands for that file name. A line that depends on where the error arose
// is made by `explain` instead.
struct Entry {
    std::string_view message;
    std::string line;
    Explain explain = nullptr;
};

constexpr std::string_view input_window = "\"Входные данные\"";
constexpr std::string_view rate_window = "\"Справочник ставок\"";

// The tax burden and the profitability, the last two positions, are shares
// of the revenue: the only quotients of the computation.
bool is_share_of_revenue(std::size_t position)
{
    return position == calc::result_count - 1 || position == calc::result_count;
}

std::string zero_revenue()
{
    return "Выручка равна нулю, а налоговое бремя и рентабельность — доли выручки, поэтому их не вычислить. "
           "Введите в поле \"Выручка\" окна "
        + std::string(input_window) + " сумму больше нуля.";
}

std::string division_by_zero(const ErrorPlace &place)
{
    if (place.position && is_share_of_revenue(*place.position))
        return zero_revenue();
    return "Расчет остановлен: деление на ноль. Проверьте входные данные и ставки.";
}

std::string invalid_operation(const ErrorPlace &place)
{
    if (place.position && is_share_of_revenue(*place.position))
        return zero_revenue();
    return "Расчет остановлен: ноль делится на ноль. Проверьте входные данные и ставки.";
}

std::string overflow(const ErrorPlace &place)
{
    if (place.field_index && *place.field_index < calc::input_count)
        return "Число в поле \"" + std::string(calc::input_captions.at(*place.field_index)) + "\" окна "
            + std::string(input_window) + " слишком велико для расчета. Введите число поменьше.";
    if (place.field_index && *place.field_index < calc::input_count + calc::rate_count)
        return "Ставка \"" + std::string(calc::rate_table_captions.at(*place.field_index - calc::input_count))
            + "\" в окне " + std::string(rate_window)
            + " слишком велика для расчета. Нажмите там \"Редактировать\" и введите ставку поменьше.";
    if (place.position && *place.position >= 1 && *place.position <= calc::result_count)
        return "Результат " + std::string(calc::result_symbols.at(*place.position - 1))
            + " слишком велик для расчета, и расчет остановлен на нем. "
              "Проверьте, нет ли слишком больших чисел во входных данных и ставках.";
    return "Число слишком велико для расчета. Проверьте входные данные и ставки.";
}

// What a missing or broken splash picture means for the user.
constexpr std::string_view splash_left_out = "Заставка не показана, но работать с программой можно; чтобы "
                                             "вернуть ее, замените файл копией из поставки программы.";

std::string about_splash(std::string_view what_happened)
{
    return std::string(what_happened) + " " + std::string(splash_left_out);
}

// Every message the error box shows in English, with its second line.
const std::array<Entry, 19> &catalogue()
{
    static const std::array<Entry, 19> entries{{
        // The computation.
        {"Floating point division by zero", {}, division_by_zero},
        {"Invalid floating point operation", {}, invalid_operation},
        {"Floating point overflow", {}, overflow},
        // The data files.
        {"File not found",
            "Нет файла данных программы в ее рабочей папке. Верните его туда из поставки программы и "
            "запустите программу снова."},
        {"Invalid filename",
            "Путь к файлу данных программы недопустим. Запустите программу из обычной папки, в которой лежат "
            "ее файлы данных."},
        {"Too many open files",
            "Система не дает открыть еще один файл. Закройте ненужные программы и повторите действие."},
        {"File access denied",
            "Нет прав на файл данных программы или ее папку, или это не обычный файл. Попросите "
            "администратора дать вам права на рабочую папку программы и повторите действие."},
        {"Read beyond end of file",
            "Файл данных программы оборван. Замените его копией из поставки программы."},
        {"Disk full",
            "На диске нет места, и пароль не сохранен: действует прежний. Освободите место на диске и "
            "сохраните пароль снова."},
        {"Invalid numeric input",
            "Файл данных программы содержит неверное число. Замените его копией из поставки программы."},
        {"I/O error %d",
            "Файл данных программы не удалось прочитать или записать. Проверьте диск и рабочую папку "
            "программы и повторите действие."},
        // The splash picture.
        {"Cannot open file %s",
            "Нет файла рисунка заставки %s в рабочей папке программы, или его не открыть. Заставка не "
            "показана, но работать с программой можно; чтобы вернуть ее, скопируйте файл из поставки "
            "программы."},
        {"Bitmap image is not valid", about_splash("Файл рисунка заставки — не рисунок BMP.")},
        {"Stream read error", about_splash("Файл рисунка заставки оборван.")},
        {"Out of system resources", about_splash("Рисунок заставки слишком велик для памяти компьютера.")},
        // Printing.
        {"There is no default printer currently selected",
            "В системе не выбран принтер по умолчанию. Выберите его в настройках печати и нажмите "
            "\"Печать\" снова."},
        {"Printer selected is not valid",
            "Принтер по умолчанию не найден или не принимает задания. Проверьте его в настройках печати и "
            "нажмите \"Печать\" снова."},
        {"Printing in progress",
            "Предыдущее задание еще передается на печать. Дождитесь его окончания и нажмите \"Печать\" "
            "снова."},
        {"The print service does not answer",
            "Служба печати не отвечает. Проверьте, что она запущена, и нажмите \"Печать\" снова."},
    }};
    return entries;
}

bool is_number(std::string_view text)
{
    if (text.starts_with('-'))
        text.remove_prefix(1);
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a message carries in place of the pattern's "%d" or "%s" (empty for
// a pattern without one), or nothing when the message is not of the pattern.
std::optional<std::string_view> carried_by(std::string_view pattern, std::string_view message)
{
    const std::size_t mark = pattern.find('%');
    if (mark == std::string_view::npos)
        return pattern == message ? std::optional<std::string_view>(std::string_view()) : std::nullopt;
    const std::string_view before = pattern.substr(0, mark);
    const std::string_view after = pattern.substr(mark + 2);
    if (message.size() <= before.size() + after.size() || !message.starts_with(before)
        || !message.ends_with(after))
        return std::nullopt;
    const std::string_view carried =
        message.substr(before.size(), message.size() - before.size() - after.size());
    if (pattern[mark + 1] == 'd' && !is_number(carried))
        return std::nullopt;
    return carried;
}

std::string with_file_name(std::string line, std::string_view file_name)
{
    const std::size_t mark = line.find("%s");
    if (mark != std::string::npos)
        line.replace(mark, 2, file_name);
    return line;
}

} // namespace

std::string error_explanation(std::string_view message, const ErrorPlace &place)
{
    for (const Entry &entry : catalogue()) {
        const std::optional<std::string_view> carried = carried_by(entry.message, message);
        if (!carried)
            continue;
        if (entry.explain != nullptr)
            return entry.explain(place);
        return with_file_name(entry.line, *carried);
    }
    return {};
}

ErrorPlace error_place(const std::exception &error)
{
    ErrorPlace place;
    if (const auto *arithmetic = dynamic_cast<const calc::ArithmeticError *>(&error)) {
        if (arithmetic->field_index() != calc::no_field)
            place.field_index = arithmetic->field_index();
        if (arithmetic->position() != calc::no_position)
            place.position = arithmetic->position();
    }
    return place;
}

} // namespace kit
