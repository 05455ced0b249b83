#include "case_fixtures.h"
#include "modal_catcher.h"
#include "private_cups.h"
#include "test_environment.h"

#include "cases/case_file.h"
#include "report/report_window.h"
#include "shell/window_set.h"
#include "window_kit/print_job.h"
#include "window_kit/window_operations.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

// The report printed on the default printer, through a private CUPS
// scheduler: the document as vector text, one job.

namespace {

QPushButton *print_button()
{
    report_window->ensurePolished();
    return report_window->findChild<QPushButton *>(QStringLiteral("PrintButton"));
}

// What the print dialog offered when it came: its title, the printer
// chosen, the copies and the paper.
struct Offered {
    QString title;
    QString printer;
    int copies = 0;
    QPageSize::PageSizeId paper = QPageSize::Custom;
};

// Answers the print dialog "Печать" opens, from the dialog's own event loop:
// `answer` is called with it (to set the copies and accept, or to reject).
class PrintDialogAnswer : public QObject {
public:
    explicit PrintDialogAnswer(std::function<void(QPrintDialog *)> answer)
        : answer_(std::move(answer))
        , loop_level_(QThread::currentThread()->loopLevel())
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()
                || QThread::currentThread()->loopLevel() <= loop_level_ || answered_)
                return;
            answered_ = true;
            auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
            offered_ = {dialog->windowTitle(), printers != nullptr ? printers->currentText() : QString(),
                dialog->printer()->copyCount(), dialog->printer()->pageLayout().pageSize().id()};
            answer_(dialog);
        });
        timer_.start(20);
    }

    bool seen() const { return answered_; }
    const Offered &offered() const { return offered_; }

private:
    std::function<void(QPrintDialog *)> answer_;
    int loop_level_;
    QTimer timer_;
    bool answered_ = false;
    Offered offered_;
};

// Accepts the dialog with this many copies.
std::function<void(QPrintDialog *)> accept_with_copies(int copies)
{
    return [copies](QPrintDialog *dialog) {
        if (auto *spin = dialog->findChild<QSpinBox *>(QStringLiteral("copies")))
            spin->setValue(copies);
        dialog->accept();
    };
}

// The pages of a PDF file, as pdfinfo counts them.
int pages_of(const QString &path)
{
    const QString info = QString::fromUtf8(output_of(QStringLiteral("pdfinfo"), {path}));
    for (const QString &line : info.split(u'\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return 0;
}

} // namespace

class ReportPrintingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { cups_.detach(); }
    void init();
    void cleanup();

    void printed_report_reaches_the_printing_service_as_one_vector_job();
    void print_dialog_offers_the_default_printer_one_copy_of_a4();
    void copies_chosen_in_the_dialog_are_printed();
    void print_cancelled_in_the_dialog_prints_nothing();
    void report_print_refused_while_another_print_is_under_way();
    void report_print_without_a_default_printer_goes_to_the_printer_chosen();
    void report_print_without_a_print_service_says_so();
    void printer_or_paper_the_service_does_not_know_is_not_valid();

private:
    PrivateCups cups_;
    std::unique_ptr<WorkingDirectory> working_directory_;
};

void ReportPrintingTest::initTestCase()
{
    QString why;
    QVERIFY2(cups_.attach(&why), qPrintable(why));
    QVERIFY2(!QPrinterInfo::defaultPrinter().isNull(), "the private scheduler has no default queue");
    shell::prepare_application();
}

void ReportPrintingTest::init()
{
    working_directory_ = std::make_unique<WorkingDirectory>();
    shell::create_window_set();
    report_window->show_report(firm_case());
    QVERIFY(QTest::qWaitForWindowExposed(report_window));
}

void ReportPrintingTest::cleanup()
{
    shell::destroy_window_set();
    working_directory_.reset();
}

void ReportPrintingTest::printed_report_reaches_the_printing_service_as_one_vector_job()
{
    ModalCatcher catcher;
    const int previous_job = cups_.newest_job();
    {
        PrintDialogAnswer answer(accept_with_copies(1));
        QTest::mouseClick(print_button(), Qt::LeftButton);
        QVERIFY(answer.seen());
    }
    QCOMPARE(catcher.texts(), QStringList());

    QList<int> new_jobs;
    for (const int id : cups_.job_ids())
        if (id > previous_job)
            new_jobs << id;
    QCOMPARE(new_jobs.size(), 1);
    QString job_name;
    QString why;
    QVERIFY2(cups_.wait_for_job(new_jobs.first(), &job_name, &why), qPrintable(why));

    const QString printed = cups_.output_file();
    QString text = QString::fromUtf8(output_of(QStringLiteral("pdftotext"), {printed, QStringLiteral("-")}));
    text.replace(QChar(0x00A0), u' ');
    text = text.simplified();
    for (const QString &words : {QStringLiteral("ООО «Ромашка»"), QStringLiteral("ИНН 7707083893"),
             QStringLiteral("374 448,13"), QStringLiteral("11,79"), QStringLiteral("стр. 1 из")})
        QVERIFY2(text.contains(words), qPrintable(words));
    // Text and drawing, no picture.
    QCOMPARE(QString::fromUtf8(output_of(QStringLiteral("pdfimages"), {QStringLiteral("-list"), printed}))
                 .split(u'\n', Qt::SkipEmptyParts)
                 .size(),
        2);
}

// The dialog comes with the default printer, one copy and A4, whatever the
// printer's own default paper.
void ReportPrintingTest::print_dialog_offers_the_default_printer_one_copy_of_a4()
{
    QString why;
    QVERIFY2(cups_.set_default_paper(QStringLiteral("PageSize=A5"), &why), qPrintable(why));
    auto restored = qScopeGuard([this] { cups_.command(QStringLiteral("plain-paper")); });
    ModalCatcher catcher;
    const int previous_job = cups_.newest_job();
    PrintDialogAnswer answer(accept_with_copies(1));
    QTest::mouseClick(print_button(), Qt::LeftButton);
    QVERIFY(answer.seen());
    QCOMPARE(answer.offered().title, QStringLiteral("Печать отчета"));
    QCOMPARE(answer.offered().printer, QStringLiteral("kalventa"));
    QCOMPARE(answer.offered().copies, 1);
    QCOMPARE(answer.offered().paper, QPageSize::A4);
    QCOMPARE(catcher.texts(), QStringList());
    const int job = cups_.newest_job();
    QVERIFY(job > previous_job);
    QString name;
    QVERIFY2(cups_.wait_for_job(job, &name, &why), qPrintable(why));
    // A4: 595 × 842 points.
    const QString info = QString::fromUtf8(output_of(QStringLiteral("pdfinfo"), {cups_.output_file()}));
    QVERIFY2(info.contains(QStringLiteral("(A4)")), qPrintable(info));
}

// Two copies chosen: the printer receives the report twice over.
void ReportPrintingTest::copies_chosen_in_the_dialog_are_printed()
{
    ModalCatcher catcher;
    QString name;
    QString why;
    {
        PrintDialogAnswer answer(accept_with_copies(1));
        QTest::mouseClick(print_button(), Qt::LeftButton);
    }
    int job = cups_.newest_job();
    QVERIFY2(cups_.wait_for_job(job, &name, &why), qPrintable(why));
    const int one_copy = pages_of(cups_.output_file());
    QVERIFY(one_copy >= 2);
    {
        PrintDialogAnswer answer(accept_with_copies(2));
        QTest::mouseClick(print_button(), Qt::LeftButton);
        QVERIFY(answer.seen());
    }
    QCOMPARE(catcher.texts(), QStringList());
    QVERIFY(cups_.newest_job() > job);
    job = cups_.newest_job();
    QVERIFY2(cups_.wait_for_job(job, &name, &why), qPrintable(why));
    QCOMPARE(pages_of(cups_.output_file()), 2 * one_copy);
}

void ReportPrintingTest::print_cancelled_in_the_dialog_prints_nothing()
{
    ModalCatcher catcher;
    const int previous_job = cups_.newest_job();
    PrintDialogAnswer answer([](QPrintDialog *dialog) { dialog->reject(); });
    QTest::mouseClick(print_button(), Qt::LeftButton);
    QVERIFY(answer.seen());
    QCOMPARE(catcher.texts(), QStringList());
    QCOMPARE(cups_.newest_job(), previous_job);
    // A print may be asked for again at once.
    PrintDialogAnswer again([](QPrintDialog *dialog) { dialog->reject(); });
    QTest::mouseClick(print_button(), Qt::LeftButton);
    QVERIFY(again.seen());
    QCOMPARE(catcher.texts(), QStringList());
}

void ReportPrintingTest::report_print_refused_while_another_print_is_under_way()
{
    ModalCatcher catcher;
    const int previous_job = cups_.newest_job();
    {
        const kit::PrintUnderWay another;
        QTest::mouseClick(print_button(), Qt::LeftButton);
    }
    QCOMPARE(catcher.texts(), QStringList{QStringLiteral("Printing in progress.")});
    QCOMPARE(cups_.newest_job(), previous_job);
    QVERIFY(report_window->isVisible());
}

// Without a default printer the dialog offers the other queue, and the
// report goes there: the user has chosen a printer.
void ReportPrintingTest::report_print_without_a_default_printer_goes_to_the_printer_chosen()
{
    ModalCatcher catcher;
    QString why;
    QVERIFY2(cups_.command(QStringLiteral("no-default"), &why), qPrintable(why));
    auto restored = qScopeGuard([this] { cups_.command(QStringLiteral("restore-default")); });
    const QString spare_output =
        QFileInfo(cups_.output_file()).dir().filePath(QStringLiteral("kalventa-spare.pdf"));
    QFile::remove(spare_output);
    PrintDialogAnswer answer(accept_with_copies(1));
    QTest::mouseClick(print_button(), Qt::LeftButton);
    QVERIFY(answer.seen());
    QCOMPARE(answer.offered().printer, QStringLiteral("kalventa-spare"));
    QCOMPARE(catcher.texts(), QStringList());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(spare_output).size() > 0, 60000);
}

// With no print service at all the dialog offers no printer; accepted, the
// print path says what it always said.
void ReportPrintingTest::report_print_without_a_print_service_says_so()
{
    ModalCatcher catcher;
    QString why;
    QVERIFY2(cups_.command(QStringLiteral("stop"), &why), qPrintable(why));
    auto restarted = qScopeGuard([this] { cups_.command(QStringLiteral("start")); });
    PrintDialogAnswer answer(accept_with_copies(1));
    QTest::mouseClick(print_button(), Qt::LeftButton);
    QVERIFY(answer.seen());
    QCOMPARE(catcher.texts(), QStringList{QStringLiteral("There is no default printer currently selected.")});
}

// The print path with a choice the service does not know: the printer gone
// since the dialog, or a paper it has not.
void ReportPrintingTest::printer_or_paper_the_service_does_not_know_is_not_valid()
{
    const auto print = [](const kit::PrintChoice &choice) {
        try {
            const kit::PrintUnderWay under_way;
            kit::print_document(
                under_way, [](QPdfWriter &) {}, choice);
        } catch (const kit::PrintError &error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    const int previous_job = cups_.newest_job();
    QCOMPARE(
        print({"no-such-queue", "iso_a4_210x297mm", 1}), QStringLiteral("Printer selected is not valid"));
    QCOMPARE(print({"kalventa", "no_such_paper_1x1mm", 1}), QStringLiteral("Printer selected is not valid"));
    QCOMPARE(cups_.newest_job(), previous_job);
}

QTEST_MAIN(ReportPrintingTest)
#include "tst_report_printing.moc"
