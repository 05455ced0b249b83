#pragma once

#include "case_fixtures.h"

#include "case_register/case_register.h"
#include "case_register/location.h"

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The register of cases as the windows of a test find it: the default file
// in the test's data folder (WorkingDirectory sets XDG_DATA_HOME), here
// opened by the test itself, beside the windows' own connection.
inline std::unique_ptr<case_register::Register> test_register()
{
    return std::make_unique<case_register::Register>(
        case_register::Location::of(case_register::default_register_file()));
}

// A month of a firm: the firm of firm_case() (its sector references
// recorded) under another name, taxpayer number and period, with its
// revenue (S) and overhead (y3).
inline cases::Case month_of_firm(const std::string &name, const std::string &inn, const std::string &period,
    const std::string &revenue = "1000000", const std::string &overhead = "10000")
{
    cases::Case kept = firm_case();
    kept.details = {name, inn, "773601001", period, "Петрова А. В.", "", ""};
    kept.inputs[0] = revenue;
    kept.inputs[5] = overhead;
    return kept;
}

// A firm at a loss in 2022 and in 2023 (three months each, incomplete
// years), its overhead grown in 2023 while its revenue stayed: criteria 2
// and 4 are met over its periods.
inline constexpr const char *loss_making_inn = "7736050003";
inline std::vector<cases::Case> loss_making_firm()
{
    std::vector<cases::Case> months;
    for (const char *year : {"2022", "2023"})
        for (const char *month : {"01", "02", "03"})
            months.push_back(month_of_firm("АО «Убыток»", loss_making_inn, std::string(month) + "." + year,
                "1000000", std::string(year) == "2022" ? "900000" : "950000"));
    return months;
}

// Answers the modal dialogs of one kind that the program opens, from the
// dialog's own event loop: `answer` is called with the dialog until it has
// closed. The first dialog's title is kept.
template <typename Dialog> class ModalDialogAnswer : public QObject {
public:
    explicit ModalDialogAnswer(std::function<void(Dialog *)> answer)
        : answer_(std::move(answer))
        , loop_level_(QThread::currentThread()->loopLevel())
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()
                || QThread::currentThread()->loopLevel() <= loop_level_)
                return;
            if (seen_.isEmpty())
                seen_ = dialog->windowTitle();
            answer_(dialog);
        });
        timer_.start(20);
    }

    const QString &seen() const { return seen_; }

private:
    std::function<void(Dialog *)> answer_;
    int loop_level_;
    QTimer timer_;
    QString seen_;
};
