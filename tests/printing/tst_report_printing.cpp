#include "case_fixtures.h"
#include "modal_catcher.h"
#include "private_cups.h"
#include "test_environment.h"

#include "cases/case_file.h"
#include "report/report_window.h"
#include "shell/window_set.h"
#include "window_kit/print_job.h"
#include "window_kit/window_operations.h"

#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <memory>

// The report printed on the default printer, through a private CUPS
// scheduler: the document as vector text, one job.

namespace {

QPushButton *print_button()
{
    report_window->ensurePolished();
    return report_window->findChild<QPushButton *>(QStringLiteral("PrintButton"));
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
    void report_print_refused_while_another_print_is_under_way();
    void report_print_without_a_default_printer_says_so();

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
    QTest::mouseClick(print_button(), Qt::LeftButton);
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

void ReportPrintingTest::report_print_without_a_default_printer_says_so()
{
    ModalCatcher catcher;
    QString why;
    QVERIFY2(cups_.command(QStringLiteral("no-default"), &why), qPrintable(why));
    auto restored = qScopeGuard([this] { cups_.command(QStringLiteral("restore-default")); });
    QTest::mouseClick(print_button(), Qt::LeftButton);
    QCOMPARE(catcher.texts(), QStringList{QStringLiteral("There is no default printer currently selected.")});
}

QTEST_MAIN(ReportPrintingTest)
#include "tst_report_printing.moc"
