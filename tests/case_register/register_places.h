#pragma once

#include "case_register/location.h"

#include <QByteArray>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>

// The two databases the register's tests run against: an SQLite file in a
// scratch folder, and a database of its own on the private PostgreSQL server
// that the CTest fixture starts (private_postgres.sh; PRIVATE_POSTGRES_POINTER
// names the file that holds its folder).

inline const QStringList &register_backends()
{
    static const QStringList backends{QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    return backends;
}

// The private server's folder (its socket is there); empty when the fixture
// has not started one.
inline QString private_postgres_folder()
{
    QFile pointer(QStringLiteral(PRIVATE_POSTGRES_POINTER));
    if (!pointer.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(pointer.readAll()).trimmed();
}

inline std::string postgres_address(const QString &database)
{
    return ("postgresql://kalventa@/" + database + "?host=" + private_postgres_folder()).toStdString();
}

// A connection of the test's own, beside the register's: to set up a
// register as an older program left it, and to look into it.
class RawConnection {
public:
    explicit RawConnection(const case_register::Location &location)
        : name_(QStringLiteral("raw-%1").arg(made().fetch_add(1)))
    {
        const bool sqlite = location.kind == case_register::Location::Kind::sqlite;
        QSqlDatabase database = QSqlDatabase::addDatabase(sqlite ? "QSQLITE" : "QPSQL", name_);
        if (sqlite) {
            database.setDatabaseName(QString::fromStdString(location.path));
        } else {
            database.setHostName(QString::fromStdString(location.host));
            database.setDatabaseName(QString::fromStdString(location.database));
            database.setUserName(QString::fromStdString(location.user));
        }
        if (!database.open())
            qFatal("cannot open %s: %s", location.address.c_str(), qPrintable(database.lastError().text()));
    }
    ~RawConnection()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    // Runs a statement; the failure's text, empty when it ran.
    QString run(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        // PostgreSQL prepares no CREATE DATABASE.
        if (values.isEmpty())
            return query.exec(sql) ? QString() : query.lastError().text();
        query.prepare(sql);
        for (qsizetype k = 0; k < values.size(); ++k)
            query.bindValue(static_cast<int>(k), values[k]);
        return query.exec() ? QString() : query.lastError().text();
    }

    // The first column of a statement's rows.
    QVariantList column(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        query.prepare(sql);
        for (qsizetype k = 0; k < values.size(); ++k)
            query.bindValue(static_cast<int>(k), values[k]);
        QVariantList found;
        if (!query.exec())
            qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        while (query.next())
            found.append(query.value(0));
        return found;
    }

private:
    static std::atomic<int> &made()
    {
        static std::atomic<int> count{0};
        return count;
    }

    QString name_;
};

// Where one test's register lives, made empty for it and removed after it.
class RegisterPlace {
public:
    explicit RegisterPlace(const QString &backend)
    {
        if (backend == QLatin1String("sqlite")) {
            location_ = case_register::Location::of(
                folder_.filePath(QStringLiteral("register.sqlite")).toStdString());
            return;
        }
        database_ = QStringLiteral("register_%1_%2").arg(::getpid()).arg(counter()++);
        const RawConnection server(case_register::Location::of(postgres_address(QStringLiteral("postgres"))));
        const QString fault = server.run("CREATE DATABASE " + *database_);
        if (!fault.isEmpty())
            qFatal("cannot make the database %s: %s", qPrintable(*database_), qPrintable(fault));
        location_ = case_register::Location::of(postgres_address(*database_));
    }
    ~RegisterPlace()
    {
        if (database_) {
            const RawConnection server(
                case_register::Location::of(postgres_address(QStringLiteral("postgres"))));
            server.run("DROP DATABASE " + *database_ + " WITH (FORCE)");
        }
    }
    RegisterPlace(const RegisterPlace &) = delete;
    RegisterPlace &operator=(const RegisterPlace &) = delete;

    const case_register::Location &location() const { return location_; }
    const std::string &address() const { return location_.address; }
    QString folder() const { return folder_.path(); }
    bool sqlite() const { return !database_.has_value(); }

private:
    static int &counter()
    {
        static int count = 0;
        return count;
    }

    QTemporaryDir folder_;
    std::optional<QString> database_;
    case_register::Location location_;
};
