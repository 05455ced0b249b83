// Printing while the print service fails: the scheduler stopped in the
// middle of a job, a queue that rejects jobs, a disabled queue (and the
// scheduler restarted while it holds a job), a service that never answers.
// The program reports what went wrong, the window is whole afterwards, and
// once the service is back the window prints again; a job the service took
// is not lost.
//
// The tests print through a private CUPS scheduler of their own, started and
// driven by tests/printing/private_cups.sh (not the one the printing tests
// share, since these stop it).

#include "controls.h"
#include "modal_catcher.h"
#include "printing_fixture.h"
#include "test_environment.h"

#include "calc_windows/Unit20.h"
#include "calc_windows/Unit3.h"
#include "calc_windows/Unit5.h"
#include "shell/window_set.h"
#include "window_kit/design_window.h"
#include "window_kit/window_operations.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFrame>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <memory>
#include <optional>

namespace {

const QString rejecting = QStringLiteral("Destination \"kalventa\" is not accepting jobs.");
const QString silent_service = QStringLiteral("The print service does not answer.");
const QString printing_in_progress = QStringLiteral("Printing in progress.");
const QString default_queue = QStringLiteral("kalventa");

// A data window and its print button, with its sizes while printing and
// after, and whether its fields are read-only after a print.
struct PrintedWindow {
    QWidget *window;
    QAbstractButton *print_button;
    QSize print_size;
    QSize afterwards_size;
    bool read_only_afterwards;
};

PrintedWindow printed_window(const QString &name)
{
    if (name == QLatin1String("Form20"))
        return {Form20, control<QPushButton>(Form20, "BitBtn3"), QSize(235, 325), QSize(255, 415), false};
    if (name == QLatin1String("Form3"))
        return {Form3, control<QPushButton>(Form3, "BitBtn2"), QSize(665, 315), QSize(665, 370), true};
    return {Form5, control<QPushButton>(Form5, "BitBtn3"), QSize(740, 465), QSize(745, 515), true};
}

QWidget *button_bar(QWidget *window)
{
    window->ensurePolished();
    return window->findChild<QWidget *>(QStringLiteral("Panel1"), Qt::FindDirectChildrenOnly);
}

// Whether the window is as a print leaves it: at its size after printing,
// with its button bar, its face colour and its fields' mode; shown and
// enabled.
QString wholeness_fault(const PrintedWindow &printed)
{
    QWidget *window = printed.window;
    if (!window->isVisible() || !window->isEnabled() || !printed.print_button->isEnabled())
        return QStringLiteral("hidden or disabled");
    if (design::outer_size(window) != printed.afterwards_size)
        return QStringLiteral("outer size %1x%2")
            .arg(design::outer_size(window).width())
            .arg(design::outer_size(window).height());
    if (!button_bar(window)->isVisible())
        return QStringLiteral("button bar hidden");
    if (window->palette().color(QPalette::Window) != design::button_face())
        return QStringLiteral("background %1").arg(window->palette().color(QPalette::Window).name());
    const auto fields = window->findChildren<QLineEdit *>();
    for (const QLineEdit *field : fields)
        if (field->isReadOnly() != printed.read_only_afterwards)
            return field->objectName() + QStringLiteral(" has the wrong mode");
    return QString();
}

bool run_cups_tool(const QString &tool, QString *why)
{
    QProcess process;
    process.start(tool, {default_queue});
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (!ok)
        *why = tool + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError());
    return ok;
}

enum class Fault { stopped_during_job, rejecting_queue, disabled_queue, disabled_queue_and_restart };

// A print service that takes connections and never answers them, like a
// hung scheduler or a dead print server: a Unix socket whose connections are
// accepted and read, never answered. The first `passed_on` connections are
// instead passed on to the real scheduler, so that the service falls silent
// only later (after it named the default printer, say).
class SilentPrintService : public QObject {
public:
    SilentPrintService(const QString &real_socket, int passed_on)
        : real_socket_(real_socket)
        , passed_on_(passed_on)
    {
        connect(&server_, &QLocalServer::newConnection, this, &SilentPrintService::take_connections);
    }

    bool listen(const QString &path, QString *why)
    {
        QLocalServer::removeServer(path);
        if (server_.listen(path))
            return true;
        *why = server_.errorString();
        return false;
    }

    // The IPP operation of the first request left unanswered.
    std::optional<quint16> first_unanswered_operation() const
    {
        if (unanswered_.isEmpty())
            return std::nullopt;
        const QByteArray &request = unanswered_.first()->property("received").toByteArray();
        const qsizetype header_end = request.indexOf("\r\n\r\n");
        if (header_end < 0)
            return std::nullopt;
        QByteArray body = request.mid(header_end + 4);
        if (request.left(header_end).toLower().contains("transfer-encoding: chunked"))
            body = body.mid(body.indexOf("\r\n") + 2); // past the first chunk's size
        if (body.size() < 4)
            return std::nullopt;
        return qFromBigEndian<quint16>(body.constData() + 2); // after the version
    }

private:
    void take_connections()
    {
        while (QLocalSocket *client = server_.nextPendingConnection()) {
            client->setParent(this);
            if (passed_on_ > 0) {
                --passed_on_;
                pass_on(client);
            } else {
                unanswered_ << client;
                connect(client, &QLocalSocket::readyRead, this, [client] {
                    client->setProperty(
                        "received", client->property("received").toByteArray() + client->readAll());
                });
            }
        }
    }

    void pass_on(QLocalSocket *client)
    {
        auto *scheduler = new QLocalSocket(this);
        scheduler->connectToServer(real_socket_);
        if (!scheduler->waitForConnected(5000)) {
            client->abort();
            return;
        }
        connect(client, &QLocalSocket::readyRead, scheduler,
            [client, scheduler] { scheduler->write(client->readAll()); });
        connect(scheduler, &QLocalSocket::readyRead, client,
            [client, scheduler] { client->write(scheduler->readAll()); });
        connect(client, &QLocalSocket::disconnected, scheduler, &QLocalSocket::disconnectFromServer);
        connect(scheduler, &QLocalSocket::disconnected, client, &QLocalSocket::disconnectFromServer);
        scheduler->write(client->readAll());
    }

    QLocalServer server_;
    QString real_socket_;
    int passed_on_;
    QList<QLocalSocket *> unanswered_;
};

// Counts the paint and move events a window gets.
class WindowEvents : public QObject {
public:
    explicit WindowEvents(QWidget *window) { window->installEventFilter(this); }

    int paints = 0;
    int moves = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        moves += event->type() == QEvent::Move ? 1 : 0;
        return false;
    }
};

// IPP operations as a request names them.
constexpr quint16 create_job_operation = 0x0005;

} // namespace

Q_DECLARE_METATYPE(Fault)

class PrintingFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void print_service_fault_data();
    void print_service_fault();
    void silent_print_service_data();
    void silent_print_service();

private:
    // Puts the print service back as the tests found it.
    void repair();

    PrintingFixture printing_;
};

void PrintingFaultsTest::initTestCase()
{
    CHECKED(printing_.attach());
}

void PrintingFaultsTest::cleanupTestCase()
{
    printing_.detach();
}

void PrintingFaultsTest::init()
{
    CHECKED(printing_.set_up());
}

void PrintingFaultsTest::cleanup()
{
    printing_.tear_down();
    repair();
}

void PrintingFaultsTest::repair()
{
    QString why;
    printing_.cups().command(QStringLiteral("start"), &why); // fails harmlessly when it runs
    printing_.cups().command(QStringLiteral("accept"), &why);
    run_cups_tool(QStringLiteral("cupsenable"), &why);
}

void PrintingFaultsTest::print_service_fault_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message"); // empty: the service takes the job

    QTest::newRow("scheduler stopped during the job, output window")
        << "Form5" << Fault::stopped_during_job << "*";
    QTest::newRow("scheduler stopped during the job, input window")
        << "Form20" << Fault::stopped_during_job << "*";
    QTest::newRow("queue rejects jobs, input window") << "Form20" << Fault::rejecting_queue << rejecting;
    QTest::newRow("queue rejects jobs, rate table window") << "Form3" << Fault::rejecting_queue << rejecting;
    QTest::newRow("queue disabled, output window") << "Form5" << Fault::disabled_queue << QString();
    QTest::newRow("queue disabled, scheduler restarted, rate table window")
        << "Form3" << Fault::disabled_queue_and_restart << QString();
}

void PrintingFaultsTest::print_service_fault()
{
    QFETCH(QString, window);
    QFETCH(Fault, fault);
    QFETCH(QString, message);

    const PrintedWindow printed = printed_window(window);
    kit::show(printed.window);
    QVERIFY(QTest::qWaitForWindowExposed(printed.window));
    const int previous_job = printing_.cups().newest_job();
    QString why;

    // The scheduler is stopped at the first turn the event loop gets while
    // the window prints: the job is begun and drawn, not yet handed over.
    bool stopped_while_printing = false;
    switch (fault) {
    case Fault::stopped_during_job:
        QTimer::singleShot(0, printed.window, [&] {
            stopped_while_printing = design::outer_size(printed.window) == printed.print_size
                && !button_bar(printed.window)->isVisible();
            printing_.cups().command(QStringLiteral("stop"));
        });
        break;
    case Fault::rejecting_queue:
        QVERIFY2(printing_.cups().command(QStringLiteral("reject"), &why), qPrintable(why));
        break;
    case Fault::disabled_queue:
    case Fault::disabled_queue_and_restart:
        QVERIFY2(run_cups_tool(QStringLiteral("cupsdisable"), &why), qPrintable(why));
        break;
    }

    {
        ModalCatcher &catcher = printing_.fresh_catcher();
        printed.print_button->click();
        if (fault == Fault::stopped_during_job) {
            QVERIFY2(stopped_while_printing, "the print gave the event loop no turn");
            QCOMPARE(catcher.boxes().size(), 1);
            QVERIFY(!catcher.texts().first().isEmpty());
            qInfo("the print service stopped during the job is reported as \"%s\"",
                qPrintable(catcher.texts().first()));
        } else {
            QCOMPARE(catcher.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        }
        for (const ModalCatcher::Box &box : catcher.boxes())
            QCOMPARE(box.icon, QMessageBox::Critical);
    }
    QCOMPARE(wholeness_fault(printed), QString());

    // A job the service took waits in the queue and is printed once the
    // queue runs again, a restart of the scheduler notwithstanding; a job it
    // did not take is not there.
    const int job = printing_.cups().newest_job();
    if (message.isEmpty()) {
        QVERIFY(job > previous_job);
        if (fault == Fault::disabled_queue_and_restart) {
            QVERIFY2(printing_.cups().command(QStringLiteral("stop"), &why), qPrintable(why));
            QVERIFY2(printing_.cups().command(QStringLiteral("start"), &why), qPrintable(why));
        }
        QVERIFY2(run_cups_tool(QStringLiteral("cupsenable"), &why), qPrintable(why));
        QString job_name;
        QVERIFY2(printing_.cups().wait_for_job(job, &job_name, &why), qPrintable(why));
    } else {
        repair();
        QCOMPARE(printing_.cups().newest_job(), previous_job);
    }

    // With the service back, the window prints again.
    ModalCatcher &catcher = printing_.fresh_catcher();
    printed.print_button->click();
    QCOMPARE(catcher.texts(), QStringList());
    QCOMPARE(wholeness_fault(printed), QString());
    const int next_job = printing_.cups().newest_job();
    QVERIFY(next_job > std::max(job, previous_job));
    QString job_name;
    QVERIFY2(printing_.cups().wait_for_job(next_job, &job_name, &why), qPrintable(why));
}

void PrintingFaultsTest::silent_print_service_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("passed_on"); // connections the real scheduler answers
    QTest::addColumn<bool>("at_hand_over"); // whether the service falls silent at the job's hand-over

    QTest::newRow("never answers, output window") << "Form5" << 0 << false;
    QTest::newRow("falls silent once it named the default printer, input window") << "Form20" << 1 << true;
}

void PrintingFaultsTest::silent_print_service()
{
    QFETCH(QString, window);
    QFETCH(int, passed_on);
    QFETCH(bool, at_hand_over);

    const PrintedWindow printed = printed_window(window);
    const PrintedWindow other = printed_window(QStringLiteral("Form3"));
    kit::show(other.window);
    kit::show(printed.window);
    QVERIFY(QTest::qWaitForWindowExposed(printed.window));
    const QSize other_before = design::outer_size(other.window);
    const int previous_job = printing_.cups().newest_job();
    QString why;

    SilentPrintService silent(printing_.cups().socket(), passed_on);
    QVERIFY2(silent.listen(printing_.dir().path(QStringLiteral("silent.sock")), &why), qPrintable(why));
    qputenv("CUPS_SERVER", QFile::encodeName(printing_.dir().path(QStringLiteral("silent.sock"))));
    auto real_service =
        qScopeGuard([this] { qputenv("CUPS_SERVER", QFile::encodeName(printing_.cups().socket())); });

    // While the program waits for the service, a timer ticks; at its fifth
    // tick the window is asked to repaint and is moved, and the rate table
    // window's "Печать" is pressed.
    WindowEvents events(printed.window);
    int ticks = 0;
    int paints_asked_for = -1;
    QPoint moved_to;
    QTimer ticker;
    ticker.setInterval(100);
    connect(&ticker, &QTimer::timeout, printed.window, [&] {
        if (++ticks != 5)
            return;
        paints_asked_for = events.paints;
        printed.window->update();
        moved_to = printed.window->pos() + QPoint(40, 30);
        printed.window->move(moved_to);
        other.print_button->click();
    });

    struct AtTheBox {
        qint64 milliseconds = -1;
        int ticks = 0;
        int paints = 0;
        int moves = 0;
        QPoint position;
    } at_the_box;
    QElapsedTimer clock;
    ModalCatcher &catcher = printing_.fresh_catcher();
    catcher.on_box([&](QMessageBox *box) {
        if (box->text() == silent_service)
            at_the_box = {clock.elapsed(), ticks, events.paints, events.moves, printed.window->pos()};
    });
    clock.start();
    ticker.start();
    printed.print_button->click();
    ticker.stop();

    // The box tells what happened within about ten seconds; meanwhile the
    // window repainted and moved, and the second print was refused without
    // touching its window.
    QCOMPARE(catcher.texts(), (QStringList{printing_in_progress, silent_service}));
    for (const ModalCatcher::Box &box : catcher.boxes())
        QCOMPARE(box.icon, QMessageBox::Critical);
    qInfo("the silent service is reported after %lld ms", static_cast<long long>(at_the_box.milliseconds));
    QVERIFY2(at_the_box.milliseconds <= 13000, "the wait for the print service is not bounded");
    QVERIFY2(at_the_box.ticks >= 10,
        qPrintable(QStringLiteral("the timer ticked %1 times").arg(at_the_box.ticks)));
    QVERIFY(paints_asked_for >= 0);
    QVERIFY2(at_the_box.paints > paints_asked_for, "the window did not repaint while waiting");
    QVERIFY(at_the_box.moves > 0);
    QCOMPARE(at_the_box.position, moved_to);
    QCOMPARE(design::outer_size(other.window), other_before);
    QCOMPARE(silent.first_unanswered_operation() == create_job_operation, at_hand_over);

    // The window is whole, no job reached the queue, and with the service
    // back the window prints.
    QCOMPARE(wholeness_fault(printed), QString());
    QCOMPARE(printing_.cups().newest_job(), previous_job);
    real_service.dismiss();
    qputenv("CUPS_SERVER", QFile::encodeName(printing_.cups().socket()));
    catcher.clear();
    printed.print_button->click();
    QCOMPARE(catcher.texts(), QStringList());
    QCOMPARE(wholeness_fault(printed), QString());
    const int job = printing_.cups().newest_job();
    QVERIFY(job > previous_job);
    QString job_name;
    QVERIFY2(printing_.cups().wait_for_job(job, &job_name, &why), qPrintable(why));
}

QTEST_MAIN(PrintingFaultsTest)
#include "tst_printing_faults.moc"
