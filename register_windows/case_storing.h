#pragma once

#include <QLabel>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class CurrentCase;

namespace case_register {
class ProgramRegister;
}

// A short notice that goes by itself: a line at the foot of the active
// window saying what was just done, shown for a few seconds without taking
// the focus or waiting for an answer.
class PassingNotice : public QLabel {
    Q_OBJECT

public:
    PassingNotice();

    // Shows the text for `shown_ms`, then hides.
    void tell(const QString &text, int shown_ms = 6000);

private:
    QTimer timer_;
};

// The register's part of "Сохранить расчет…" (Ctrl+S): each time the
// current case is saved to its file, the case is stored in the register of
// cases too, and a passing notice says so. When the register cannot take it
// (not reachable, busy, a wrong ИНН or period) the file stays saved and the
// error box says that the register's part failed, and why.
class CaseStoring : public QObject {
    Q_OBJECT

public:
    CaseStoring(CurrentCase *current_case, case_register::ProgramRegister *register_of_cases,
        QObject *parent = nullptr);
    ~CaseStoring() override;

    // Stores the case the windows hold, just saved to `path`.
    void store(const QString &path);

    // The notice, made at the first save; null before.
    PassingNotice *notice() { return notice_.get(); }

private:
    CurrentCase *current_case_;
    case_register::ProgramRegister *register_;
    std::unique_ptr<PassingNotice> notice_;
};
