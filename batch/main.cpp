// kalventa-batch: the tax computation over the rows of a table.

#include "files/standard_streams.h"
#include "files/system_error_text.h"
#include "files/temporary_cleanup.h"
#include "tables/csv.h"
#include "tables/quoted.h"
#include "tables/table.h"
#include "tables/table_files.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view program_name = "kalventa-batch";

enum ExitStatus { every_row_computed = 0, some_row_failed = 1, usage_or_file_error = 2 };

const char help_text[] =
    R"(Использование: kalventa-batch [ПАРАМЕТРЫ] [ФАЙЛ]

Рассчитывает налоговые платежи и рентабельность для каждой строки таблицы CSV
так же, как окно выходных данных Кальвенты, и выводит таблицу с результатами.
ФАЙЛ — таблица CSV в UTF-8 со строкой заголовка; без ФАЙЛА или при «-»
таблица читается со стандартного ввода. Разделитель («,», «;» или табуляция)
определяется по строке заголовка.

Столбцы: обязательны S, pz, n, w, K, y3, y4 (выручка, % прямых затрат,
численность сотрудников, средняя з/пл, среднегодовая стоимость имущества,
хозяйственные расходы, реклама); ставки ст.1 … ст.13 необязательны и действуют
для своей строки (пустая ячейка — ставка по умолчанию). Прочие столбцы
переносятся без изменений. За ними следуют 27 результатов и столбец «Ошибка».

Параметры:
  -o, --output ФАЙЛ   записать результат в ФАЙЛ (через временный файл рядом
                      с ним; при ошибке прежний ФАЙЛ не меняется)
      --rates ФАЙЛ    ставки по умолчанию из ФАЙЛА: заголовок из столбцов
                      ст.1 … ст.13 и одна строка ставок
      --decimal-comma десятичный разделитель чисел — запятая: «,» во входных
                      числах читается как точка, точка в них — ошибка;
                      результаты пишутся с запятой
  -h, --help          показать эту справку и выйти
      --version       показать версию и выйти

Код возврата: 0 — все строки рассчитаны; 1 — расчёт хотя бы одной строки
остановлен или отклонён (причина — в столбце «Ошибка»); 2 — ошибка в параметрах
или в файле (сообщение на стандартном выводе ошибок).
)";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Settings {
    std::string input = "-";
    std::string output;
    std::optional<std::string> rates;
    tables::DecimalSeparator separator = tables::DecimalSeparator::Point;
};

// Parses the command line; nothing when --help or --version was answered.
std::optional<Settings> settings_from(const std::vector<std::string> &arguments)
{
    Settings settings;
    bool input_given = false;
    bool options_ended = false;
    const auto file_name = [](const std::string &option, const std::string &value) {
        if (value.empty())
            throw UsageError("параметру " + tables::quoted(option) + " нужно имя файла");
        return value;
    };
    const auto value_of = [&arguments, &file_name](std::size_t &i, const std::string &option) {
        return file_name(option, i + 1 < arguments.size() ? arguments[++i] : std::string());
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (!options_ended && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--") {
                options_ended = true;
            } else if (argument == "-h" || argument == "--help") {
                std::fputs(help_text, stdout);
                return std::nullopt;
            } else if (argument == "--version") {
                std::printf("%s %s\n", program_name.data(), KALVENTA_VERSION);
                return std::nullopt;
            } else if (argument == "--decimal-comma") {
                settings.separator = tables::DecimalSeparator::Comma;
            } else if (argument == "-o" || argument == "--output") {
                settings.output = value_of(i, argument);
            } else if (argument.starts_with("--output=")) {
                settings.output = file_name("--output", argument.substr(9));
            } else if (argument == "--rates") {
                settings.rates = value_of(i, argument);
            } else if (argument.starts_with("--rates=")) {
                settings.rates = file_name("--rates", argument.substr(8));
            } else {
                throw UsageError("неизвестный параметр " + tables::quoted(argument));
            }
            continue;
        }
        if (input_given)
            throw UsageError("лишний аргумент " + tables::quoted(argument) + ": входной файл только один");
        if (argument.empty())
            throw UsageError("пустое имя входного файла");
        settings.input = argument;
        input_given = true;
    }
    return settings;
}

// The progress line on standard error, only when that is a terminal and the
// run has taken more than a moment.
class Progress {
public:
    Progress()
        : enabled_(::isatty(STDERR_FILENO) == 1)
        , start_(Clock::now())
        , last_(start_)
    {
    }

    void rows_done(std::size_t rows)
    {
        if (enabled_ && rows % 256 == 0)
            show(rows, false);
    }

    void finish(std::size_t rows) { show(rows, true); }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds moment{1000};
    static constexpr std::chrono::milliseconds interval{500};

    void show(std::size_t rows, bool last)
    {
        if (!enabled_)
            return;
        const Clock::time_point now = Clock::now();
        if (now - start_ < moment || (!last && now - last_ < interval)) {
            if (last && shown_)
                std::fputc('\n', stderr);
            return;
        }
        last_ = now;
        const std::chrono::duration<double> elapsed = now - start_;
        std::fprintf(stderr, "\r%s: обработано строк: %zu, строк в секунду: %.0f%s", program_name.data(),
            rows, static_cast<double>(rows) / elapsed.count(), last ? "\n" : "");
        std::fflush(stderr);
        shown_ = true;
    }

    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
};

int run(const Settings &settings)
{
    tables::BaseRates base = tables::BaseRates::design_defaults();
    if (settings.rates) {
        tables::InputFile rates(*settings.rates);
        base = tables::BaseRates::read(rates, settings.separator);
    }

    tables::InputFile input(settings.input);
    tables::CsvReader reader(input);
    tables::Record header;
    if (!reader.read_header(header, tables::TableColumns::known_names))
        throw tables::FileError(input.name(), "файл пуст: нет строки заголовка");
    const tables::TableColumns columns = tables::TableColumns::of(header, input.name());

    tables::OutputFile output(settings.output);
    tables::CsvWriter writer(output, reader.separator(), reader.line_end());
    if (reader.had_byte_order_mark())
        writer.byte_order_mark();
    tables::RowComputer computer(columns, base, settings.separator, writer);
    computer.write_header(header);

    Progress progress;
    std::size_t rows = 0;
    bool any_failed = false;
    tables::Record row;
    while (reader.next(row)) {
        const tables::RowOutcome outcome = computer.write_row(row);
        if (outcome == tables::RowOutcome::Blank)
            continue;
        any_failed = any_failed || outcome != tables::RowOutcome::Computed;
        progress.rows_done(++rows);
    }
    writer.flush();
    output.commit();
    progress.finish(rows);
    return any_failed ? some_row_failed : every_row_computed;
}

void report(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", program_name.data(), message.c_str());
}

// The help or the version written, and standard output flushed.
int answered()
{
    if (files::standard_stream_was_closed(STDOUT_FILENO)) {
        report("стандартный вывод: закрыт: ответ писать некуда");
        return usage_or_file_error;
    }
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return every_row_computed;
    report("стандартный вывод: ошибка записи: " + files::system_error_text(errno));
    return usage_or_file_error;
}

} // namespace

int main(int argc, char **argv)
{
    files::hold_closed_standard_streams();
    // A run that ends on a signal leaves no temporary output file behind.
    const files::TemporaryCleanup cleanup;
    try {
        const std::optional<Settings> settings =
            settings_from(std::vector<std::string>(argv + 1, argv + argc));
        if (!settings)
            return answered();
        return run(*settings);
    } catch (const UsageError &error) {
        report(std::string(error.what()) + " (справка: " + std::string(program_name) + " --help)");
    } catch (const tables::FileError &error) {
        report(error.what());
    } catch (const std::bad_alloc &) {
        report("не хватает памяти");
    } catch (const std::exception &error) {
        report(std::string("сбой: ") + error.what());
    }
    return usage_or_file_error;
}
