#pragma once

#include "checked.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// A temporary working directory for one test, made current while it lives.
// It starts with the shipped data files ("persent.txt", "topozn.txt",
// "textart.bmp") unless told otherwise, and holds the user's settings and
// data folders (XDG_CONFIG_HOME, XDG_DATA_HOME) while it lives, so that no
// test reads or writes the settings of the account it runs under. Its checks are QVERIFYs, which only
// leave the function they are written in: check QTest::currentTestFailed()
// right after constructing one (WindowSetFixture does), and call the
// functions that check through CHECKED.
class WorkingDirectory {
public:
    static QStringList shipped_files()
    {
        return {QStringLiteral("persent.txt"), QStringLiteral("topozn.txt"), QStringLiteral("textart.bmp")};
    }

    explicit WorkingDirectory(const QStringList &files = shipped_files())
        : previous_(QDir::currentPath())
        , previous_config_(qgetenv("XDG_CONFIG_HOME"))
        , previous_data_(qgetenv("XDG_DATA_HOME"))
    {
        fill(files);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data"))));
    }
    ~WorkingDirectory()
    {
        QDir::setCurrent(previous_);
        restore("XDG_CONFIG_HOME", previous_config_);
        restore("XDG_DATA_HOME", previous_data_);
    }

    WorkingDirectory(const WorkingDirectory &) = delete;
    WorkingDirectory &operator=(const WorkingDirectory &) = delete;

    QString path(const QString &name) const { return dir_.filePath(name); }

    // Removes the shipped data files not named in `files`.
    void keep_only(const QStringList &files) const
    {
        for (const QString &name : shipped_files())
            if (!files.contains(name) && QFile::exists(path(name)))
                QVERIFY2(QFile::remove(path(name)), qPrintable(QStringLiteral("cannot remove ") + name));
    }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    void remove(const QString &name) const
    {
        QVERIFY2(QFile::remove(path(name)), qPrintable(QStringLiteral("cannot remove ") + name));
    }

    // The file's bytes; none when it cannot be read.
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

private:
    static void restore(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    // Copies the shipped data files named in `files` into the folder and
    // makes it current.
    void fill(const QStringList &files)
    {
        QVERIFY2(dir_.isValid(), qPrintable(dir_.errorString()));
        for (const QString &name : files)
            QVERIFY2(QFile::copy(QStringLiteral(KALVENTA_DATA_DIR "/") + name, dir_.filePath(name)),
                qPrintable(QStringLiteral("cannot copy the data file ") + name));
        QVERIFY(QDir::setCurrent(dir_.path()));
    }

    QString previous_;
    QByteArray previous_config_;
    QByteArray previous_data_;
    QTemporaryDir dir_;
};
