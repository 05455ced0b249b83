#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// A temporary working directory for one test, made current while it lives.
// It starts with the shipped data files ("persent.txt", "topozn.txt",
// "textart.bmp") unless told otherwise.
class WorkingDirectory
{
public:
    static QStringList shipped_files()
    {
        return {QStringLiteral("persent.txt"), QStringLiteral("topozn.txt"),
                QStringLiteral("textart.bmp")};
    }

    explicit WorkingDirectory(const QStringList &files = shipped_files())
        : previous_(QDir::currentPath())
    {
        QVERIFY(dir_.isValid());
        for (const QString &name : files)
            QVERIFY(QFile::copy(QStringLiteral(KALVENTA_DATA_DIR "/") + name, dir_.filePath(name)));
        QDir::setCurrent(dir_.path());
    }
    ~WorkingDirectory() { QDir::setCurrent(previous_); }

    WorkingDirectory(const WorkingDirectory &) = delete;
    WorkingDirectory &operator=(const WorkingDirectory &) = delete;

    QString path(const QString &name) const { return dir_.filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    void remove(const QString &name) const { QFile::remove(path(name)); }

private:
    QString previous_;
    QTemporaryDir dir_;
};
