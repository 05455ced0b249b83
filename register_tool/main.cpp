// kalventa-register: the register of cases from the command line.

#include "case_register/case_register.h"
#include "case_register/location.h"
#include "case_register/register_error.h"
#include "case_register/register_tables.h"
#include "cases/firm_details.h"
#include "cases/one_row_table.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/quoted.h"
#include "files/standard_streams.h"
#include "files/system_error_text.h"
#include "files/temporary_cleanup.h"
#include "tables/csv.h"
#include "tables/results_file.h"
#include "tables/table.h"
#include "tables/text_encoding.h"

#include <QCoreApplication>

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

using files::quoted;

constexpr std::string_view program_name = "kalventa-register";

enum ExitStatus { done = 0, partly_done = 1, usage_or_file_error = 2 };

const char help_text[] =
    R"(Использование: kalventa-register [ПАРАМЕТРЫ] КОМАНДА [АРГУМЕНТЫ]

Журнал расчетов Кальвенты: расчеты фирм по месяцам, каждое сохранение —
отдельная ревизия, и критерии налоговой службы за несколько периодов.

Команды:
  import ФАЙЛ         рассчитать каждую строку таблицы фирм (как
                      kalventa-batch; «-» — стандартный ввод) и записать ее
                      в журнал как расчет фирмы за период; вся таблица
                      записывается одной транзакцией — целиком или никак.
                      Строки без верного ИНН или периода не записываются,
                      причина выводится с номером строки
  history ИНН         история фирмы: по строке на каждый период (последняя
                      ревизия), от старых к новым — «Период», реквизиты,
                      входные данные, 27 результатов, прочие столбцы,
                      сопоставимая и фактическая налоговая нагрузка
                      и критерии 1, 3, 5, 7 и 11 этого периода (по строке
                      показателей отрасли, записанной в расчете), ревизия,
                      кто и когда сохранил, «Критерий 2» и «Критерий 4»
                      на этот период
  firms               фирмы журнала: «ИНН», «Наименование», «Периодов»,
                      «Последний период», «Критерий 2», «Критерий 4»,
                      «Критериев» (сколько выполнено из критериев 2 и 4
                      и критериев 1, 3, 5, 7, 11 последнего периода)
  criteria ИНН        критерии 2, 3 и 4 фирмы с показателями, на которых
                      они основаны
  search ТЕКСТ        фирмы, чей ИНН начинается с ТЕКСТА или чье
                      наименование его содержит

Критерии: 1 — налоговая нагрузка ниже среднеотраслевой; 2 — убытки
в течение двух и более календарных лет; 3 — вычеты по НДС составляют 89 %
и более начисленного НДС (за период, а в команде criteria — за 12 месяцев);
4 — расходы растут быстрее доходов (без НДС) за те же месяцы последнего года
и предыдущего; 5 — зарплата ниже среднеотраслевой в регионе; 7 — расходы
предпринимателя не менее 83 % доходов; 11 — рентабельность проданных товаров
ниже среднеотраслевой на 10 % и более. Ответ — «да», «нет» или «нет
данных».

Параметры:
      --register АДРЕС
                      журнал: файл SQLite или база PostgreSQL
                      (postgresql://[пользователь@][сервер][:порт]/база);
                      без параметра — переменная KALVENTA_REGISTER, без нее —
                      файл ~/.local/share/kalventa/register.sqlite. Пароль
                      в адресе не принимается: используйте ~/.pgpass или
                      сокет Unix
      --wait СЕКУНДЫ  сколько ждать журнал, занятый другой программой
                      (по умолчанию 5)
  -o, --output ФАЙЛ   записать таблицу в ФАЙЛ (через временный файл рядом
                      с ним), а не на стандартный вывод; ФАЙЛ с именем
                      на .xlsx — книга Excel (числа в ней — числа)
  Для import:
      --period ММ.ГГГГ
                      период всех строк; без него — столбец «Период» таблицы
      --encoding КОДИРОВКА
                      кодировка таблицы: utf-8 или cp1251
      --decimal-point, --decimal-comma
                      десятичный разделитель чисел таблицы
  -h, --help          показать эту справку и выйти
      --version       показать версию и выйти

Таблицы выводятся в UTF-8 с меткой порядка байтов, через «;», строки
заканчиваются CR LF — как файлы расчетов.

Код возврата: 0 — выполнено; 1 — import: не все строки записаны или расчет
какой-то строки остановлен (причина — в столбце «Ошибка»); history, criteria,
search: ничего не найдено; 2 — ошибка в параметрах, в файле или в журнале
(сообщение на стандартном выводе ошибок).
)";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Settings {
    std::string command;
    std::vector<std::string> arguments;
    std::optional<std::string> address;
    std::chrono::milliseconds wait = case_register::default_busy_wait;
    std::string output;
    std::optional<std::string> period;
    std::optional<tables::Encoding> encoding;
    std::optional<tables::DecimalSeparator> decimal;
};

// The arguments each command takes.
struct Command {
    std::string_view name;
    std::size_t arguments;
    std::string_view argument_name;
};
constexpr Command commands[] = {
    {"import", 1, "имя файла таблицы"},
    {"history", 1, "ИНН фирмы"},
    {"firms", 0, ""},
    {"criteria", 1, "ИНН фирмы"},
    {"search", 1, "текст поиска"},
};

std::chrono::milliseconds wait_of(const std::string &text)
{
    // Whole seconds, read without the locale.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError("параметру «--wait» нужно целое число секунд от 0 до 600, а не " + quoted(text));
    const int seconds = std::stoi(text);
    if (seconds > 600)
        throw UsageError("параметру «--wait» нужно целое число секунд от 0 до 600, а не " + quoted(text));
    return std::chrono::seconds(seconds);
}

// Parses the command line; nothing when --help or --version was answered.
std::optional<Settings> settings_from(const std::vector<std::string> &arguments)
{
    Settings settings;
    bool options_ended = false;
    const auto value_of = [&arguments](std::size_t &i, const std::string &option, const char *what) {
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
    const auto address = [&settings](const std::string &text) {
        if (text.empty())
            throw UsageError("параметру «--register» нужен адрес журнала");
        settings.address = text;
    };
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
        } else if (argument == "-h" || argument == "--help") {
            std::fputs(help_text, stdout);
            return std::nullopt;
        } else if (argument == "--version") {
            std::fputs((std::string(program_name) + " " + KALVENTA_VERSION + "\n").c_str(), stdout);
            return std::nullopt;
        } else if (argument == "--register") {
            address(value_of(i, argument, "адрес журнала"));
        } else if (argument.starts_with("--register=")) {
            address(argument.substr(11));
        } else if (argument == "--wait") {
            settings.wait = wait_of(value_of(i, argument, "число секунд"));
        } else if (argument.starts_with("--wait=")) {
            settings.wait = wait_of(argument.substr(7));
        } else if (argument == "-o" || argument == "--output") {
            settings.output = value_of(i, argument, "имя файла");
        } else if (argument.starts_with("--output=")) {
            settings.output = argument.substr(9);
            if (settings.output.empty())
                throw UsageError("параметру «--output» нужно имя файла");
        } else if (argument == "--period") {
            settings.period = value_of(i, argument, "период ММ.ГГГГ");
        } else if (argument.starts_with("--period=")) {
            settings.period = argument.substr(9);
        } else if (argument == "--encoding") {
            encoding(value_of(i, argument, "имя кодировки: utf-8 или cp1251"));
        } else if (argument.starts_with("--encoding=")) {
            encoding(argument.substr(11));
        } else if (argument == "--decimal-comma") {
            decimal(tables::DecimalSeparator::Comma);
        } else if (argument == "--decimal-point") {
            decimal(tables::DecimalSeparator::Point);
        } else {
            throw UsageError("неизвестный параметр " + quoted(argument));
        }
    }
    if (positional.empty())
        throw UsageError("не указана команда: import, history, firms, criteria или search");
    settings.command = positional.front();
    settings.arguments.assign(positional.begin() + 1, positional.end());
    const Command *command = nullptr;
    for (const Command &known : commands)
        if (known.name == settings.command)
            command = &known;
    if (!command)
        throw UsageError("неизвестная команда " + quoted(settings.command)
            + ": бывают import, history, firms, criteria и search");
    if (settings.arguments.size() < command->arguments)
        throw UsageError("команде " + quoted(settings.command)
            + " нужен аргумент: " + std::string(command->argument_name));
    if (settings.arguments.size() > command->arguments)
        throw UsageError("лишний аргумент " + quoted(settings.arguments[command->arguments]) + " команды "
            + quoted(settings.command));
    const bool import = settings.command == "import";
    if (!import && (settings.period || settings.encoding || settings.decimal))
        throw UsageError("параметры «--period», «--encoding», «--decimal-point» и «--decimal-comma» — только "
                         "для команды «import»");
    if (import && !settings.output.empty())
        throw UsageError("команда «import» ничего не выводит: параметр «--output» ей не нужен");
    if (import && settings.arguments.front().empty())
        throw UsageError("пустое имя файла таблицы");
    if (settings.period && !case_register::Period::of(*settings.period))
        throw UsageError("параметру «--period» нужен месяц в виде ММ.ГГГГ, а не " + quoted(*settings.period));
    // A taxpayer number the register cannot hold is refused before the
    // register is opened.
    if (settings.command == "history" || settings.command == "criteria")
        if (const auto fault = cases::inn_fault(settings.arguments.front()))
            throw UsageError(*fault);
    return settings;
}

void report(const std::string &message)
{
    files::tell(program_name, message);
}

int import_table(const Settings &settings, case_register::Register &register_of_cases)
{
    case_register::ImportOptions options;
    options.table.encoding = settings.encoding;
    options.table.decimal = settings.decimal;
    options.period = settings.period;
    files::InputFile input(settings.arguments.front());
    const case_register::ImportSummary summary = register_of_cases.import_table(input, options);
    for (const std::string &warning : summary.warnings)
        report("предупреждение: " + warning);
    for (const case_register::RefusedRow &row : summary.refused)
        report(input.name() + ", строка " + std::to_string(row.line) + ": " + row.reason
            + "; строка в журнал не записана");
    std::string told = "в журнал " + quoted(register_of_cases.location().address)
        + " записано расчетов: " + std::to_string(summary.stored);
    if (settings.period)
        told += " за период " + case_register::Period::of(*settings.period)->text();
    if (summary.failed > 0)
        told += ", из них с остановленным расчетом: " + std::to_string(summary.failed);
    if (!summary.refused.empty())
        told += "; не записано строк: " + std::to_string(summary.refused.size());
    report(told);
    return summary.refused.empty() && summary.failed == 0 ? done : partly_done;
}

int not_found(const std::string &inn)
{
    report("в журнале нет расчетов фирмы с ИНН " + quoted(inn));
    return partly_done;
}

int history(const Settings &settings, case_register::Register &register_of_cases)
{
    const std::string &inn = settings.arguments.front();
    const std::vector<case_register::StoredCase> history = register_of_cases.history(inn);
    if (history.empty())
        return not_found(inn);
    case_register::write_table(settings.output, case_register::history_table(history));
    return done;
}

int criteria(const Settings &settings, case_register::Register &register_of_cases)
{
    const std::string &inn = settings.arguments.front();
    const std::vector<case_register::StoredCase> history = register_of_cases.history(inn);
    if (history.empty())
        return not_found(inn);
    case_register::write_table(
        settings.output, case_register::criteria_table(case_register::criteria_of(history)));
    return done;
}

int firms(const Settings &settings, case_register::Register &register_of_cases)
{
    // A workbook is written whole; a CSV table firm by firm, so that a large
    // register is not held in memory.
    if (tables::is_workbook_name(settings.output)) {
        case_register::TextTable table{case_register::firms_header(), {}};
        register_of_cases.for_each_firm([&table](const case_register::FirmSummary &firm) {
            table.rows.push_back(case_register::firm_row(firm));
        });
        case_register::write_table(settings.output, table);
        return done;
    }
    case_register::TableFile output(settings.output);
    output.record(case_register::firms_header());
    register_of_cases.for_each_firm(
        [&output](const case_register::FirmSummary &firm) { output.record(case_register::firm_row(firm)); });
    output.finish();
    return done;
}

int search(const Settings &settings, case_register::Register &register_of_cases)
{
    const std::vector<case_register::FirmEntry> found =
        register_of_cases.search(settings.arguments.front(), std::size_t(1) << 20);
    if (found.empty()) {
        report("в журнале нет фирм, найденных по " + quoted(settings.arguments.front()));
        return partly_done;
    }
    case_register::TextTable table{{std::string(cases::inn_column), std::string(cases::kpp_column),
                                       std::string(cases::name_column), "Последний период"},
        {}};
    for (const case_register::FirmEntry &firm : found)
        table.rows.push_back({firm.inn, firm.kpp, firm.name, firm.last_period.text()});
    case_register::write_table(settings.output, table);
    return done;
}

int run(const Settings &settings)
{
    case_register::Register register_of_cases(
        case_register::Location::chosen(settings.address), settings.wait);
    if (settings.command == "import")
        return import_table(settings, register_of_cases);
    if (settings.command == "history")
        return history(settings, register_of_cases);
    if (settings.command == "criteria")
        return criteria(settings, register_of_cases);
    if (settings.command == "search")
        return search(settings, register_of_cases);
    return firms(settings, register_of_cases);
}

// The help or the version written, and standard output flushed.
int answered()
{
    return files::answer_written(program_name) ? done : usage_or_file_error;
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
        // Qt SQL loads its database drivers through the application object.
        int qt_argc = 1;
        QCoreApplication application(qt_argc, argv);
        return run(*settings);
    } catch (const UsageError &error) {
        report(std::string(error.what()) + " (справка: " + std::string(program_name) + " --help)");
    } catch (const case_register::RegisterError &error) {
        report(error.what());
    } catch (const files::FileError &error) {
        report(error.what());
    } catch (const std::bad_alloc &) {
        report("не хватает памяти");
    } catch (const std::exception &error) {
        report(std::string("сбой: ") + error.what());
    }
    return usage_or_file_error;
}
