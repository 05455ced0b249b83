#pragma once

#include "case_register/location.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

namespace case_register {

// One connection to the register's database, through Qt SQL: the SQLite
// file (made on first use, with its folder) or the PostgreSQL server. Its
// statements run on the thread that made it. Every fault is thrown as a
// RegisterError with the message in Russian.
class Database {
public:
    // Throws RegisterError: address for a missing driver, connection for a
    // database that cannot be opened or reached.
    Database(const Location &location, std::chrono::milliseconds busy_wait);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    Location::Kind kind() const { return location_.kind; }
    const Location &location() const { return location_; }

    // A statement prepared with "?" placeholders. A statement that reads
    // rows must be read to its end before another runs: PostgreSQL hands the
    // rows over as they come, and another statement would lose them.
    QSqlQuery prepare(std::string_view sql, std::string_view doing);
    // Runs a prepared statement with these values bound; `doing` names the
    // work in the message of a fault ("запись расчета").
    void run(QSqlQuery &query, std::initializer_list<QVariant> values, std::string_view doing);
    // Runs a statement without values.
    void execute(std::string_view sql, std::string_view doing);

    // A transaction that writes: SQLite's write lock is taken at its start
    // (waited for within the bound), so that writers queue there rather
    // than fail midway.
    void begin_writing(std::string_view doing);
    // A transaction that only reads: one snapshot of the register for all
    // its statements.
    void begin_reading(std::string_view doing);
    // A transaction that changes the schema: on PostgreSQL, the schema's
    // lock is taken too, so that two programs do not migrate at once.
    void begin_schema_change();
    void commit(std::string_view doing);
    // Undoes the open transaction; a fault here is left unreported (the
    // database undoes it when the connection ends).
    void rollback() noexcept;

    // The message of a fault of the database while doing something.
    [[noreturn]] void fail(const QSqlError &error, std::string_view doing) const;

private:
    Location location_;
    std::chrono::milliseconds busy_wait_;
    QString name_;
};

// An open transaction, undone unless committed (also when an exception
// leaves the scope).
class Transaction {
public:
    enum class Kind { reading, writing, schema_change };

    Transaction(Database &database, Kind kind, std::string_view doing);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Database &database_;
    std::string doing_;
    bool open_ = true;
};

QString qt_text(std::string_view text);
std::string utf8_of(const QVariant &value);

} // namespace case_register
