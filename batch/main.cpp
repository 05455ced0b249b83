// kalventa-batch: the tax computation over the rows of a table.

#include "cases/rate_sets.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/quoted.h"
#include "files/standard_streams.h"
#include "files/system_error_text.h"
#include "files/temporary_cleanup.h"
#include "tables/csv.h"
#include "tables/number_fields.h"
#include "tables/results_file.h"
#include "tables/sector_references.h"
#include "tables/table.h"
#include "tables/table_reader.h"
#include "tables/table_run.h"
#include "tables/table_writers.h"
#include "tables/text_encoding.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using files::quoted;

constexpr std::string_view program_name = "kalventa-batch";

enum ExitStatus { every_row_computed = 0, some_row_failed = 1, usage_or_file_error = 2 };

const char help_text[] =
    R"(Использование: kalventa-batch [ПАРАМЕТРЫ] [ФАЙЛ]

Рассчитывает налоговые платежи и рентабельность для каждой строки таблицы CSV
так же, как окно выходных данных Кальвенты, и выводит таблицу с результатами.
ФАЙЛ — таблица CSV со строкой заголовка; без ФАЙЛА или при «-» таблица
читается со стандартного ввода. Разделитель («,», «;» или табуляция)
определяется по строке заголовка, кодировка (UTF-8 или Windows-1251) — по
первым буквам не из латиницы; вывод пишется в той же кодировке.

Столбцы: обязательны S, pz, n, w, K, y3, y4 (выручка, % прямых затрат,
численность сотрудников, средняя з/пл, среднегодовая стоимость имущества,
хозяйственные расходы, реклама); ставки ст.1 … ст.13 необязательны и действуют
для своей строки (пустая ячейка — ставка по умолчанию). Столбцы можно назвать
и подписями окон («Выручка», «Налог на прибыль (ст. 13)»); регистр, пробелы и
«ё» не различаются. Прочие столбцы переносятся без изменений. За ними следуют
27 результатов («1 S» … «27 r», с --captions — «Выручка» … «Рентабельность, %»)
и столбец «Ошибка».

Десятичный разделитель чисел — тот, что стоит в первом числе таблицы с точкой
или запятой, а если в строке есть столбец «Десятичный разделитель» с «,» или
«.» (его пишет файл расчета), то указанный в нём; пробелы между группами
разрядов («1 000 000,50») допускаются.

Параметры:
  -o, --output ФАЙЛ   записать результат в ФАЙЛ (через временный файл рядом
                      с ним; при ошибке прежний ФАЙЛ не меняется); ФАЙЛ
                      с окончанием .xlsx — книга Excel
      --rates ФАЙЛ    ставки по умолчанию из ФАЙЛА: заголовок из столбцов
                      ст.1 … ст.13 и одна строка ставок
      --rate-set ИМЯ  ставки по умолчанию — набор ставок ИМЯ: встроенный
                      («Исходные ставки», «2025») или сохраненный в окне
                      справочника ставок (файл rate-sets.csv в папке
                      настроек); с --rates не сочетается
      --encoding КОДИРОВКА
                      кодировка входных файлов и вывода: utf-8 или cp1251
      --decimal-point десятичный разделитель чисел — точка; запятая в числах —
                      ошибка
      --decimal-comma десятичный разделитель чисел — запятая; точка в числах —
                      ошибка; результаты пишутся с запятой
      --captions      озаглавить 27 результатов их названиями («Выручка»,
                      «НДС с выручки», … «Налог на прибыль», «Налоговое
                      бремя, %», «Рентабельность, %») вместо номеров и
                      обозначений; такая таблица на входе снова
                      рассчитывается в ту же таблицу
      --indicators    добавить после «Ошибки» сопоставимую налоговую нагрузку
                      и нагрузку по страховым взносам, %
      --sector-burden P
      --sector-wage W среднеотраслевые налоговая нагрузка P, % и средняя
                      з/пл W: добавить к показателям признаки «Нагрузка ниже
                      среднеотраслевой», «Зарплата ниже среднеотраслевой»
                      и «Убыток» (нужны оба параметра)
      --criteria      добавить критерии отбора для выездной проверки
                      («Критерий 1», 3, 5, 7, 11 — «да», «нет» или пусто,
                      если данных нет), их число («Критериев»), фактическую
                      налоговую нагрузку (если в таблице есть столбцы
                      «Уплачено …») и строку показателей отрасли
      --references ФАЙЛ
                      показатели отрасли для критериев (включает --criteria):
                      таблица CSV со столбцами «Год», «Код ОКВЭД»,
                      «Регион», «Налоговая нагрузка, %», «Рентабельность
                      проданных товаров, %» и, если есть, «Рентабельность
                      активов, %», «Средняя зарплата, руб.»; строка фирмы —
                      года её периода («Период»), с кодом — самым длинным
                      началом кода фирмы («Код ОКВЭД», иначе 46), сначала
                      её региона («Регион», иначе первые цифры ИНН), затем
                      всей страны
      --year ГГГГ     год показателей для строк без столбца «Период»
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
    std::optional<std::string> rate_set;
    std::optional<tables::Encoding> encoding;
    std::optional<tables::DecimalSeparator> decimal;
    bool captions = false;
    bool indicators = false;
    std::optional<double> sector_burden;
    std::optional<double> sector_wage;
    bool criteria = false;
    std::optional<std::string> references;
    std::optional<int> year;
};

// Parses the command line; nothing when --help or --version was answered.
std::optional<Settings> settings_from(const std::vector<std::string> &arguments)
{
    Settings settings;
    bool input_given = false;
    bool options_ended = false;
    const auto file_name = [](const std::string &option, const std::string &value) {
        if (value.empty())
            throw UsageError("параметру " + quoted(option) + " нужно имя файла");
        return value;
    };
    const auto value_of = [&arguments, &file_name](std::size_t &i, const std::string &option) {
        return file_name(option, i + 1 < arguments.size() ? arguments[++i] : std::string());
    };
    const auto next_value = [&arguments](std::size_t &i, const std::string &option, const char *what) {
        if (i + 1 >= arguments.size() || arguments[i + 1].empty())
            throw UsageError("параметру " + quoted(option) + " нужно " + what);
        return arguments[++i];
    };
    const auto decimal = [&settings](tables::DecimalSeparator separator) {
        if (settings.decimal && *settings.decimal != separator)
            throw UsageError("параметры «--decimal-point» и «--decimal-comma» исключают друг друга");
        settings.decimal = separator;
    };
    const auto encoding = [&settings](const std::string &name) {
        settings.encoding = tables::encoding_named(name);
        if (!settings.encoding)
            throw UsageError(
                "параметр «--encoding»: кодировки " + quoted(name) + " нет, бывают utf-8 и cp1251");
    };
    const auto average = [](const std::string &option, const std::string &text) {
        const auto value = tables::number_field_value(text,
            text.find(',') != std::string::npos ? tables::DecimalSeparator::Comma
                                                : tables::DecimalSeparator::Point);
        if (!value)
            throw UsageError("параметру " + quoted(option) + " нужно число, а не " + quoted(text));
        return *value;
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
                decimal(tables::DecimalSeparator::Comma);
            } else if (argument == "--decimal-point") {
                decimal(tables::DecimalSeparator::Point);
            } else if (argument == "--encoding") {
                encoding(next_value(i, argument, "имя кодировки: utf-8 или cp1251"));
            } else if (argument.starts_with("--encoding=")) {
                encoding(argument.substr(11));
            } else if (argument == "--indicators") {
                settings.indicators = true;
            } else if (argument == "--captions") {
                settings.captions = true;
            } else if (argument == "--sector-burden" || argument == "--sector-wage") {
                const double value = average(argument, next_value(i, argument, "число"));
                (argument == "--sector-burden" ? settings.sector_burden : settings.sector_wage) = value;
            } else if (argument.starts_with("--sector-burden=")) {
                settings.sector_burden = average("--sector-burden", argument.substr(16));
            } else if (argument.starts_with("--sector-wage=")) {
                settings.sector_wage = average("--sector-wage", argument.substr(14));
            } else if (argument == "-o" || argument == "--output") {
                settings.output = value_of(i, argument);
            } else if (argument.starts_with("--output=")) {
                settings.output = file_name("--output", argument.substr(9));
            } else if (argument == "--rate-set") {
                settings.rate_set = next_value(i, argument, "имя набора ставок");
            } else if (argument.starts_with("--rate-set=")) {
                settings.rate_set = argument.substr(11);
                if (settings.rate_set->empty())
                    throw UsageError("параметру «--rate-set» нужно имя набора ставок");
            } else if (argument == "--criteria") {
                settings.criteria = true;
            } else if (argument == "--references") {
                settings.references = value_of(i, argument);
            } else if (argument.starts_with("--references=")) {
                settings.references = file_name("--references", argument.substr(13));
            } else if (argument == "--year" || argument.starts_with("--year=")) {
                const std::string text = argument == "--year" ? next_value(i, argument, "год из четырёх цифр")
                                                              : argument.substr(7);
                if (text.size() != 4 || text.find_first_not_of("0123456789") != std::string::npos
                    || text[0] == '0')
                    throw UsageError("параметру «--year» нужен год из четырёх цифр, а не " + quoted(text));
                settings.year = std::stoi(text);
            } else if (argument == "--rates") {
                settings.rates = value_of(i, argument);
            } else if (argument.starts_with("--rates=")) {
                settings.rates = file_name("--rates", argument.substr(8));
            } else {
                throw UsageError("неизвестный параметр " + quoted(argument));
            }
            continue;
        }
        if (input_given)
            throw UsageError("лишний аргумент " + quoted(argument) + ": входной файл только один");
        if (argument.empty())
            throw UsageError("пустое имя входного файла");
        settings.input = argument;
        input_given = true;
    }
    if (settings.rates && settings.rate_set)
        throw UsageError("параметры «--rates» и «--rate-set» исключают друг друга");
    if (settings.sector_burden.has_value() != settings.sector_wage.has_value())
        throw UsageError(settings.sector_burden ? "параметру «--sector-burden» нужен и «--sector-wage»"
                                                : "параметру «--sector-wage» нужен и «--sector-burden»");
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

void report(const std::string &message);

int run(const Settings &settings)
{
    tables::TableOptions options;
    options.encoding = settings.encoding;
    options.decimal = settings.decimal;
    options.indicators = settings.indicators;
    if (settings.sector_burden)
        options.sector = calc::SectorReference{*settings.sector_burden, {}, {}, *settings.sector_wage};
    if (settings.rates) {
        files::InputFile rates(*settings.rates);
        tables::DecodingSource decoded(rates, settings.encoding);
        options.rates = tables::BaseRates::read(decoded, settings.decimal);
    }
    if (settings.references) {
        files::InputFile references(*settings.references);
        options.references = std::make_shared<const tables::SectorReferenceTable>(
            tables::read_reference_table(references, settings.encoding));
    }
    options.criteria = settings.criteria || settings.references.has_value();
    options.year = settings.year;
    if (settings.rate_set) {
        const cases::RateSets sets(cases::default_rate_sets_file());
        const cases::RateSet *set = sets.find(*settings.rate_set);
        if (set == nullptr)
            throw UsageError(
                "набора ставок " + quoted(*settings.rate_set) + " нет; есть наборы: " + sets.names());
        options.rates.texts = set->rates;
    }

    files::InputFile input(settings.input);
    tables::TableReader reader(input, options);
    for (const std::string &warning : reader.warnings())
        report("предупреждение: " + warning);

    // The program's one thread: the workbook library's own lines on standard
    // error (its error is told in the program's words) may go nowhere.
    tables::ResultsFile output(settings.output, tables::LibraryMessages::silenced);
    const auto make_writer = [&output, &settings](
                                 const tables::OutputLayout &layout, const tables::OutputForm &form) {
        tables::OutputLayout headed = layout;
        headed.captions = settings.captions;
        return output.writer(headed, form);
    };

    Progress progress;
    const tables::RunSummary summary = tables::compute_table(
        reader, options, make_writer, [&progress](std::size_t rows) { progress.rows_done(rows); });
    output.commit();
    progress.finish(summary.rows);
    return summary.any_failed ? some_row_failed : every_row_computed;
}

void report(const std::string &message)
{
    files::tell(program_name, message);
}

// The help or the version written, and standard output flushed.
int answered()
{
    return files::answer_written(program_name) ? every_row_computed : usage_or_file_error;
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
    } catch (const files::FileError &error) {
        report(error.what());
    } catch (const std::bad_alloc &) {
        report("не хватает памяти");
    } catch (const std::exception &error) {
        report(std::string("сбой: ") + error.what());
    }
    return usage_or_file_error;
}
