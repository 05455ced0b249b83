#include "register_windows/case_storing.h"

#include "case_register/program_register.h"
#include "case_register/register_error.h"
#include "case_windows/current_case.h"
#include "files/quoted.h"
#include "window_kit/error_box.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <exception>
#include <string>

namespace {

// The register says, after a refusal, that the case was not stored: the
// box says so first.
std::string without_refusal_end(std::string reason)
{
    constexpr std::string_view end = "; расчет в журнал не записан";
    if (reason.ends_with(end))
        reason.erase(reason.size() - end.size());
    return reason;
}

} // namespace

PassingNotice::PassingNotice()
    : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("PassingNotice"));
    setAccessibleName(QStringLiteral("Сообщение"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMargin(8);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    setPalette(colours);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
}

void PassingNotice::tell(const QString &text, int shown_ms)
{
    setText(text);
    // At the foot of the window the user works in, else of the screen.
    const QWidget *active = QApplication::activeWindow();
    const QRect area = active != nullptr              ? active->frameGeometry()
        : QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->availableGeometry()
                                                      : QRect(0, 0, 640, 480);
    setFixedWidth(std::clamp(area.width() - 40, 240, 560));
    adjustSize();
    move(area.center().x() - width() / 2, area.bottom() - height() - 24);
    show();
    raise();
    timer_.start(shown_ms);
}

CaseStoring::CaseStoring(
    CurrentCase *current_case, case_register::ProgramRegister *register_of_cases, QObject *parent)
    : QObject(parent)
    , current_case_(current_case)
    , register_(register_of_cases)
{
    connect(current_case_, &CurrentCase::saved, this, &CaseStoring::store);
}

CaseStoring::~CaseStoring() = default;

void CaseStoring::store(const QString &path)
{
    const std::string file = files::quoted(QFileInfo(path).fileName().toStdString());
    try {
        const case_register::SaveReceipt receipt = register_->get().save(current_case_->value());
        register_->changed();
        if (!notice_)
            notice_ = std::make_unique<PassingNotice>();
        notice_->tell(QString::fromStdString("Расчет сохранен в файл " + file
            + " и записан в журнал расчетов: ИНН " + receipt.inn + ", период " + receipt.period.text()
            + ", ревизия " + std::to_string(receipt.revision)));
    } catch (const std::exception &error) {
        show_error_box(QString::fromStdString("Расчет сохранен в файл " + file
            + ", но не записан в журнал расчетов: " + without_refusal_end(error.what())));
    }
}
