#pragma once

#include "report/report_document.h"
#include "window_kit/design_on_demand.h"
#include "window_kit/print_job.h"
#include "window_kit/window_on_demand.h"

#include <QWidget>

#include <memory>
#include <optional>

class CurrentCase;
class QTextBrowser;
namespace case_register {
class ProgramRegister;
}
class QTextDocument;

// "Отчет": the report of the current case as a readable document, with
// "Сохранить PDF…" (A4, text a reader can select and search; offered as the
// firm's name and period) and "Печать" (the print dialog asks for the
// printer, the copies and the paper, A4 unless changed; the same document
// then goes there through the print path of the data windows).
class ReportWindow : public QWidget {
    Q_OBJECT

public:
    explicit ReportWindow(QWidget *parent = nullptr);
    ~ReportWindow() override;

    // The case the main menu's "Отчет…" reports on.
    void set_current_case(CurrentCase *current_case);
    // The register of cases that gives a firm's criteria 2 and 4.
    void set_register(case_register::ProgramRegister *register_of_cases);

    // The main menu's "Отчет…": the report of the current case, made today,
    // comes to the front.
    void open_step();
    // The report of this case, made today and compared with the references
    // in force, with criteria 2 and 4 when the register holds the firm,
    // comes to the front.
    void show_report(const cases::Case &kept);
    void show_report(const report::ReportInput &input);

    // The report shown, and its document.
    const report::ReportInput &input() const { return input_; }
    const QTextDocument *document() const { return document_.get(); }

    // Saves the report shown as a PDF file, without asking.
    void save_pdf(const QString &path);
    // The name a PDF of the report is offered under.
    QString suggested_pdf_name() const;

    void SavePdfClick(); // "&Сохранить PDF…"
    void PrintClick(); // "&Печать"
    void CloseClick(); // "&Закрыть"

private:
    void build();
    void add_periods_of_firm(report::ReportInput &input) const;
    // The print dialog's choice; nothing when it is cancelled.
    std::optional<kit::PrintChoice> ask_print_choice();

    CurrentCase *current_case_ = nullptr;
    case_register::ProgramRegister *register_ = nullptr;
    report::ReportInput input_;
    std::unique_ptr<QTextDocument> document_;
    QTextBrowser *view_ = nullptr;
    QString last_pdf_;
    kit::FirstPolishWatcher watcher_;
};

// Made the first time it is used (window_kit/window_on_demand.h).
extern kit::WindowOnDemand<ReportWindow> report_window;
