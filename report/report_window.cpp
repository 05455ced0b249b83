#include "report/report_window.h"

#include "case_register/program_register.h"
#include "case_windows/current_case.h"
#include "cases/firm_details.h"
#include "report/report_pages.h"
#include "window_kit/error_box.h"
#include "window_kit/file_dialogs.h"
#include "window_kit/plain_window.h"
#include "window_kit/print_job.h"
#include "window_kit/window_operations.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

kit::WindowOnDemand<ReportWindow> report_window;

ReportWindow::ReportWindow(QWidget *parent)
    : QWidget(parent)
    , watcher_(this, [this] { build(); })
{
    setObjectName(QStringLiteral("report_window"));
    kit::finish_plain_window(this, QStringLiteral("Отчет"));
}

ReportWindow::~ReportWindow()
{
    // The view lets go of the document before the document goes.
    if (view_ != nullptr)
        view_->setDocument(nullptr);
}

// The controls, built when the window is first polished.
void ReportWindow::build()
{
    if (view_ != nullptr)
        return;
    view_ = new QTextBrowser(this);
    view_->setObjectName(QStringLiteral("ReportView"));
    view_->setAccessibleName(QStringLiteral("Отчет"));
    view_->setOpenLinks(false);
    // The document wraps to the window's width.
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::set_paper(view_);
    if (document_)
        view_->setDocument(document_.get());

    QPushButton *save = kit::glyph_button(QStringLiteral("&Сохранить PDF…"), QStringLiteral("save"), this);
    save->setObjectName(QStringLiteral("SavePdfButton"));
    QPushButton *print = kit::glyph_button(QStringLiteral("&Печать"), QStringLiteral("print"), this);
    print->setObjectName(QStringLiteral("PrintButton"));
    QPushButton *close_button = kit::glyph_button(QStringLiteral("&Закрыть"), QStringLiteral("close"), this);
    close_button->setObjectName(QStringLiteral("CloseButton"));
    connect_handler(save, &QPushButton::clicked, this, &ReportWindow::SavePdfClick);
    connect_handler(print, &QPushButton::clicked, this, &ReportWindow::PrintClick);
    connect_handler(close_button, &QPushButton::clicked, this, &ReportWindow::CloseClick);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(print);
    buttons->addStretch();
    buttons->addWidget(close_button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
    kit::set_tab_order({view_, save, print, close_button});
    // Room for a page's width.
    kit::resize_within_screen(this, QSize(760, 640));
}

void ReportWindow::set_current_case(CurrentCase *current_case)
{
    current_case_ = current_case;
}

void ReportWindow::set_register(case_register::ProgramRegister *register_of_cases)
{
    register_ = register_of_cases;
}

// Criteria 2 and 4 over the firm's periods in the register and the case
// itself, when the register holds the firm. A register that is not there
// is not made for it; one that cannot be read is named in the report.
void ReportWindow::add_periods_of_firm(report::ReportInput &input) const
{
    const std::string &inn = input.kept.details.inn;
    if (register_ == nullptr || cases::inn_fault(inn))
        return;
    try {
        if (!register_->exists())
            return;
        const std::vector<case_register::StoredCase> history = register_->get().history(inn);
        if (history.empty())
            return;
        report::PeriodsOfFirm periods;
        periods.criteria = case_register::criteria_with(history, input.kept);
        periods.stored_periods = case_register::summary_of(history).periods;
        input.periods = periods;
    } catch (const std::exception &error) {
        input.register_fault = error.what();
    }
}

void ReportWindow::open_step()
{
    show_report(current_case_->value());
}

void ReportWindow::show_report(const cases::Case &kept)
{
    const tables::SectorReferenceTable none;
    report::ReportInput input = report::report_of(
        kept, current_case_ != nullptr ? current_case_->references() : none, QDate::currentDate());
    add_periods_of_firm(input);
    show_report(input);
}

void ReportWindow::show_report(const report::ReportInput &input)
{
    input_ = input;
    std::unique_ptr<QTextDocument> document = report::report_document(input_);
    if (view_ != nullptr)
        view_->setDocument(document.get());
    document_ = std::move(document);
    ensurePolished();
    kit::show(this);
    view_->setFocus(Qt::OtherFocusReason);
}

void ReportWindow::save_pdf(const QString &path)
{
    report::save_report_pdf(path, input_);
    last_pdf_ = QFileInfo(path).absoluteFilePath();
}

QString ReportWindow::suggested_pdf_name() const
{
    return report::suggested_report_file_name(input_.kept.details);
}

void ReportWindow::SavePdfClick()
{
    const QString path = kit::save_file_name(this, QStringLiteral("Сохранить отчет в PDF"),
        QDir(kit::dialog_folder({last_pdf_})).filePath(suggested_pdf_name()),
        {{QStringLiteral("Документы PDF (*.pdf)"), QStringLiteral("pdf")}});
    if (!path.isEmpty())
        save_pdf(path);
}

namespace {

// The print service's name of a paper Qt's dialog offers; the paper's own
// key (which the service also knows) for the less common ones.
std::string service_paper_name(const QPageSize &paper)
{
    switch (paper.id()) {
    case QPageSize::A4:
        return "iso_a4_210x297mm";
    case QPageSize::A3:
        return "iso_a3_297x420mm";
    case QPageSize::A5:
        return "iso_a5_148x210mm";
    case QPageSize::Letter:
        return "na_letter_8.5x11in";
    case QPageSize::Legal:
        return "na_legal_8.5x14in";
    default:
        return paper.key().toStdString();
    }
}

} // namespace

std::optional<kit::PrintChoice> ReportWindow::ask_print_choice()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать отчета"));
    // The whole report, on a printer: neither a file, nor pages, nor a
    // selection.
    dialog.setOptions(QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    // Accepted, Qt's dialog gives the printer its own default paper, whether
    // or not the user looked at the printer's properties, where the paper is
    // chosen: the report's A4 stays unless they were opened.
    bool properties_opened = false;
    if (auto *properties = dialog.findChild<QPushButton *>(QStringLiteral("properties")))
        connect(
            properties, &QPushButton::clicked, &dialog, [&properties_opened] { properties_opened = true; });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QPageSize paper = properties_opened ? printer.pageLayout().pageSize() : QPageSize(QPageSize::A4);
    return kit::PrintChoice{
        printer.printerName().toStdString(), service_paper_name(paper), std::max(printer.copyCount(), 1)};
}

// The printer, the copies and the paper (A4 unless changed) are asked for
// in the print dialog; the same document as the PDF then goes to that
// printer through the print path of the data windows: its bounded waits,
// its messages, and a second print refused, before the dialog, while one is
// under way.
void ReportWindow::PrintClick()
{
    const kit::PrintUnderWay under_way;
    const std::optional<kit::PrintChoice> choice = ask_print_choice();
    if (!choice)
        return;
    const report::ReportInput printed = input_;
    kit::print_document(
        under_way,
        [&printed](QPdfWriter &pdf) {
            if (!report::draw_report(pdf, printed))
                throw kit::PrintError(kit::print_messages::printer_not_valid);
        },
        *choice);
}

void ReportWindow::CloseClick()
{
    close();
}
