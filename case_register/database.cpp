#include "case_register/database.h"

#include "case_register/register_error.h"
#include "files/file_failure.h"
#include "files/folders.h"
#include "files/quoted.h"
#include "files/system_error_text.h"

#include <QCoreApplication>
#include <QSqlError>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace case_register {

namespace {

const QString sqlite_driver = QStringLiteral("QSQLITE");
const QString postgresql_driver = QStringLiteral("QPSQL");

// The lock that a change of the schema takes on PostgreSQL (any number the
// register's programs agree on).
constexpr int schema_lock = 0x4B414C56;

QString connection_name()
{
    static std::atomic<unsigned> made{0};
    return QStringLiteral("kalventa-register-%1").arg(made.fetch_add(1) + 1);
}

[[noreturn]] void cannot_open(const Location &location, const std::string &reason)
{
    throw RegisterError(RegisterFault::connection,
        "журнал расчетов " + files::quoted(location.address) + " не открывается: " + reason);
}

// Makes the folders on the way to the file that are missing, each for its
// owner alone.
void make_folders_of(const Location &location)
{
    try {
        files::make_folders(files::folder_of(location.path), 0700);
    } catch (const files::FileFailure &failure) {
        cannot_open(location,
            "не удается создать папку " + files::quoted(failure.path()) + ": "
                + (failure.error() == ENOTDIR ? std::string("это не папка")
                                              : files::system_error_text(failure.error())));
    }
}

// Makes the file, readable and writable by its owner alone, unless it is
// there; whether it was made.
bool make_file(const Location &location)
{
    const int descriptor = ::open(location.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (errno == EEXIST)
            return false;
        cannot_open(location, "не удается создать файл: " + files::system_error_text(errno));
    }
    ::fchmod(descriptor, 0600);
    ::close(descriptor);
    return true;
}

// A libpq parameter's value in a connection string: in quotes, its quotes
// and backslashes escaped.
std::string conninfo_value(const std::string &value)
{
    std::string quoted_value = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\')
            quoted_value += '\\';
        quoted_value += c;
    }
    return quoted_value + "'";
}

QString postgresql_options(const Location &location)
{
    std::string options;
    bool named = false;
    bool timeout = false;
    for (const auto &[key, value] : location.parameters) {
        if (value.find(';') != std::string::npos)
            cannot_open(location, "значение параметра " + files::quoted(key) + " не может содержать «;»");
        options += key + "=" + conninfo_value(value) + ";";
        named = named || key == "application_name";
        timeout = timeout || key == "connect_timeout";
    }
    if (!named)
        options += "application_name=kalventa;";
    if (!timeout)
        options += "connect_timeout=10;";
    return QString::fromStdString(options);
}

std::string seconds_text(std::chrono::milliseconds wait)
{
    const auto count = wait.count();
    if (count % 1000 == 0)
        return std::to_string(count / 1000) + " с";
    return std::to_string(count) + " мс";
}

bool is_busy(const QSqlError &error, Location::Kind kind)
{
    const QString code = error.nativeErrorCode();
    if (kind == Location::Kind::sqlite)
        return code == QLatin1String("5") || code == QLatin1String("6");
    return code == QLatin1String("55P03") || code == QLatin1String("40P01") || code == QLatin1String("40001");
}

std::string reason_of(const QSqlError &error, Location::Kind kind)
{
    if (kind == Location::Kind::sqlite) {
        const QString code = error.nativeErrorCode();
        if (code == QLatin1String("8"))
            return "нет права записи в файл журнала";
        if (code == QLatin1String("11"))
            return "файл журнала поврежден";
        if (code == QLatin1String("13"))
            return "на диске нет места";
        if (code == QLatin1String("14"))
            return "файл журнала не открывается";
        if (code == QLatin1String("26"))
            return "это не база данных SQLite";
    }
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text.toStdString();
}

} // namespace

QString qt_text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8_of(const QVariant &value)
{
    return value.toString().toUtf8().toStdString();
}

Database::Database(const Location &location, std::chrono::milliseconds busy_wait)
    : location_(location)
    , busy_wait_(busy_wait)
    , name_(connection_name())
{
    if (!QCoreApplication::instance())
        throw RegisterError(
            RegisterFault::address, "журналу расчетов нужен объект QCoreApplication программы");
    const bool sqlite = location.kind == Location::Kind::sqlite;
    const QString driver = sqlite ? sqlite_driver : postgresql_driver;
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw RegisterError(RegisterFault::address,
            sqlite ? std::string("нет драйвера SQLite для Qt (пакет libqt6sql6-sqlite)")
                   : std::string("нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql)"));

    bool made = false;
    if (sqlite) {
        make_folders_of(location);
        made = make_file(location);
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(driver, name_);
    if (sqlite) {
        database.setDatabaseName(QString::fromStdString(location.path));
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busy_wait.count()));
    } else {
        database.setHostName(QString::fromStdString(location.host));
        if (!location.port.empty())
            database.setPort(std::stoi(location.port));
        database.setDatabaseName(QString::fromStdString(location.database));
        database.setUserName(QString::fromStdString(location.user));
        database.setConnectOptions(postgresql_options(location));
    }
    if (!database.open()) {
        const std::string reason = reason_of(database.lastError(), location.kind);
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        cannot_open(location, reason);
    }
    try {
        if (sqlite) {
            // SQLite answers "busy" at once, without its wait, where waiting
            // could deadlock (another program opening the file at the same
            // moment, or making it): tried again until the busy wait is over.
            const auto deadline = std::chrono::steady_clock::now() + busy_wait;
            const auto while_busy = [this, deadline](const char *sql) {
                for (;;) {
                    try {
                        execute(sql, "открытие");
                        return;
                    } catch (const RegisterError &error) {
                        if (error.fault() != RegisterFault::busy
                            || std::chrono::steady_clock::now() >= deadline)
                            throw;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            };
            while_busy("PRAGMA synchronous = FULL");
            // Readers go on while a program writes; set when the file is
            // made, it stays with the file.
            if (made)
                while_busy("PRAGMA journal_mode = WAL");
        } else {
            execute("SET lock_timeout = " + std::to_string(busy_wait.count()), "открытие");
            execute("SET client_min_messages = warning", "открытие");
        }
    } catch (...) {
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw;
    }
}

Database::~Database()
{
    {
        QSqlDatabase database = QSqlDatabase::database(name_, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlQuery Database::prepare(std::string_view sql, std::string_view doing)
{
    QSqlQuery query(QSqlDatabase::database(name_, false));
    query.setForwardOnly(true);
    if (!query.prepare(qt_text(sql)))
        fail(query.lastError(), doing);
    return query;
}

void Database::run(QSqlQuery &query, std::initializer_list<QVariant> values, std::string_view doing)
{
    int place = 0;
    for (const QVariant &value : values)
        query.bindValue(place++, value);
    if (!query.exec())
        fail(query.lastError(), doing);
}

void Database::execute(std::string_view sql, std::string_view doing)
{
    QSqlQuery query(QSqlDatabase::database(name_, false));
    if (!query.exec(qt_text(sql)))
        fail(query.lastError(), doing);
}

void Database::begin_writing(std::string_view doing)
{
    execute(kind() == Location::Kind::sqlite ? "BEGIN IMMEDIATE" : "BEGIN", doing);
}

void Database::begin_reading(std::string_view doing)
{
    execute(kind() == Location::Kind::sqlite ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY",
        doing);
}

void Database::begin_schema_change()
{
    begin_writing("обновление схемы");
    if (kind() == Location::Kind::postgresql) {
        try {
            execute("SELECT pg_advisory_xact_lock(" + std::to_string(schema_lock) + ")", "обновление схемы");
        } catch (...) {
            rollback();
            throw;
        }
    }
}

void Database::commit(std::string_view doing)
{
    execute("COMMIT", doing);
}

void Database::rollback() noexcept
{
    QSqlQuery query(QSqlDatabase::database(name_, false));
    query.exec(QStringLiteral("ROLLBACK"));
}

void Database::fail(const QSqlError &error, std::string_view doing) const
{
    if (is_busy(error, location_.kind))
        throw RegisterError(RegisterFault::busy,
            "журнал расчетов " + files::quoted(location_.address) + " занят другой программой дольше "
                + seconds_text(busy_wait_) + " (" + std::string(doing) + "); повторите позже");
    throw RegisterError(RegisterFault::failure,
        "журнал расчетов " + files::quoted(location_.address) + ": " + std::string(doing) + ": "
            + reason_of(error, location_.kind));
}

Transaction::Transaction(Database &database, Kind kind, std::string_view doing)
    : database_(database)
    , doing_(doing)
{
    if (kind == Kind::schema_change)
        database.begin_schema_change();
    else if (kind == Kind::reading)
        database.begin_reading(doing);
    else
        database.begin_writing(doing);
}

Transaction::~Transaction()
{
    if (open_)
        database_.rollback();
}

void Transaction::commit()
{
    database_.commit(doing_);
    open_ = false;
}

} // namespace case_register
