#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

// The private CUPS scheduler the printing tests print through, run by
// private_cups.sh: CTest starts it before the tests (its folder is then named
// in the pointer file) and stops it afterwards. Run by hand, the test program
// starts and stops one of its own.
class PrivateCups {
public:
    // Finds or starts the scheduler and points this process's CUPS client at
    // it: its socket, its configuration, no default destination from the
    // environment. Call before anything in the process asks CUPS.
    bool attach(QString *why)
    {
        QString pointer = QStringLiteral(PRIVATE_CUPS_POINTER);
        if (!QFile::exists(pointer)) {
            own_pointer_ = std::make_unique<QTemporaryDir>();
            pointer = own_pointer_->filePath(QStringLiteral("folder.txt"));
            if (!script({QStringLiteral("setup"), pointer}, nullptr, why))
                return false;
            own_pointer_file_ = pointer;
        }
        QFile file(pointer);
        if (!file.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("cannot read %1").arg(pointer);
            return false;
        }
        folder_ = QString::fromLocal8Bit(file.readAll()).trimmed();
        qputenv("CUPS_SERVER", QFile::encodeName(socket()));
        qputenv("CUPS_SERVERROOT", QFile::encodeName(folder_ + QStringLiteral("/etc")));
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
        return QDir(folder_).exists();
    }

    // Stops a scheduler the test program started itself.
    void detach()
    {
        if (!own_pointer_file_.isEmpty())
            script({QStringLiteral("cleanup"), own_pointer_file_}, nullptr, nullptr);
    }

    // Every job of the default queue is written to this file.
    QString output_file() const { return folder_ + QStringLiteral("/kalventa.pdf"); }

    // One of the script's commands on the running scheduler ("stop", "start",
    // "no-default", "restore-default", "reject", "accept", "plain-paper").
    bool command(const QString &name, QString *why = nullptr) const
    {
        return script({name, folder_}, nullptr, why);
    }

    // Sets the default queue's default paper by an option of lpadmin
    // ("PageSize=A5", "media-default=iso_a4_210x297mm").
    bool set_default_paper(const QString &option, QString *why) const
    {
        return script({QStringLiteral("default-paper"), folder_, option}, nullptr, why);
    }

    // The socket the scheduler listens on.
    QString socket() const { return folder_ + QStringLiteral("/cups.sock"); }

    // The ids of the default queue's jobs, ended or not.
    QList<int> job_ids() const
    {
        QByteArray output;
        QList<int> ids;
        if (!script({QStringLiteral("jobs"), folder_}, &output, nullptr))
            return {-1};
        for (const QByteArray &line : output.split('\n'))
            if (!line.trimmed().isEmpty())
                ids << line.trimmed().toInt();
        return ids;
    }

    // The newest job's id, 0 if the queue has none.
    int newest_job() const
    {
        int newest = 0;
        for (int id : job_ids())
            newest = std::max(newest, id);
        return newest;
    }

    // Waits until the job has ended (asking for its state); true if it
    // completed. `job_name` receives the job's name as the scheduler has it.
    bool wait_for_job(int id, QString *job_name, QString *why) const
    {
        QByteArray report;
        if (!script({QStringLiteral("wait-job"), folder_, QString::number(id)}, nullptr, why))
            return false;
        QFile file(folder_ + QStringLiteral("/log/wait-job.out"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        report = file.readAll();
        static const QRegularExpression name_line(
            QStringLiteral("job-name \\(nameWithoutLanguage\\) = ?(.*)"));
        const QRegularExpressionMatch match = name_line.match(QString::fromUtf8(report));
        *job_name = match.hasMatch() ? match.captured(1).trimmed() : QStringLiteral("<none>");
        return true;
    }

private:
    static bool script(const QStringList &arguments, QByteArray *output, QString *why)
    {
        QProcess process;
        process.start(QStringLiteral(PRIVATE_CUPS_SCRIPT), arguments);
        const bool finished = process.waitForFinished(120000);
        if (output != nullptr)
            *output = process.readAllStandardOutput();
        const bool ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (!ok && why != nullptr)
            *why = QStringLiteral("private_cups.sh %1 failed: %2")
                       .arg(arguments.join(QLatin1Char(' ')),
                           QString::fromLocal8Bit(process.readAllStandardError()));
        return ok;
    }

    QString folder_;
    std::unique_ptr<QTemporaryDir> own_pointer_;
    QString own_pointer_file_;
};
