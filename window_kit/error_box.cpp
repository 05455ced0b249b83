#include "window_kit/error_box.h"

#include "calc/message_text.h"
#include "window_kit/error_explanation.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QSpacerItem>

#include <algorithm>

QString program_title_for(const QString &executable_path)
{
    const QString file_name = QFileInfo(executable_path).fileName();
    const QString stem = file_name.section(QLatin1Char('.'), 0, 0);
    if (stem.isEmpty())
        return stem;
    return stem.left(1).toUpper() + stem.mid(1).toLower();
}

QString program_title()
{
    return program_title_for(QCoreApplication::applicationFilePath());
}

QString error_box_text(const QString &message)
{
    return QString::fromStdString(calc::error_box_text(message.toStdString()));
}

// Ctrl+C copies a message box as the Windows message boxes do, so that a
// user can paste the exact text of an error into a report: the title, the
// text, the second line if there is one and the button, each between rules.
QString copied_text(const QMessageBox &box)
{
    const QString rule = QStringLiteral("---------------------------\n");
    QString copied =
        rule + box.windowTitle() + QLatin1Char('\n') + rule + box.text() + QLatin1Char('\n') + rule;
    if (!box.informativeText().isEmpty())
        copied += box.informativeText() + QLatin1Char('\n') + rule;
    return copied + QStringLiteral("OK\n") + rule;
}

namespace {

// Room for the title on the frame besides its text: the frame's buttons
// (close, at most minimise and maximise) and the title's margins.
constexpr int title_bar_room = 120;
// Room for the icon beside the text, and the widest a box grows for its
// second line, which wraps beyond it.
constexpr int icon_room = 60;
constexpr int second_line_room = 460;

// A message box is at least as wide as its title needs, so that the window
// frame shows the whole program title rather than cutting it; and wide
// enough that a second line wraps into a few lines rather than a column.
void make_room(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (grid == nullptr)
        return;
    const QFontMetrics metrics(box.font());
    int width = metrics.horizontalAdvance(box.windowTitle()) + title_bar_room;
    if (!box.informativeText().isEmpty())
        width = std::max(
            width, std::min(metrics.horizontalAdvance(box.informativeText()) + icon_room, second_line_room));
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
        1, grid->columnCount());
}

} // namespace

void show_as_plain_text(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    for (QLabel *label : box.findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

namespace {

void show_message_box(QMessageBox::Icon icon, const QString &text, const QString &second_line = {})
{
    QMessageBox box(icon, program_title(), text, QMessageBox::Ok);
    box.setInformativeText(second_line);
    make_room(box);
    // Messages quote what the user typed and what files hold: show them as
    // typed, never as markup, in both lines.
    show_as_plain_text(box);
    QShortcut copy(QKeySequence::Copy, &box);
    QObject::connect(
        &copy, &QShortcut::activated, &box, [&box] { QApplication::clipboard()->setText(copied_text(box)); });
    box.exec();
}

// The error box: the message, and under it the line that explains it.
void show_error_box_at(const QString &message, const kit::ErrorPlace &place)
{
    const std::string explanation = kit::error_explanation(message.toStdString(), place);
    show_message_box(QMessageBox::Critical, error_box_text(message), QString::fromStdString(explanation));
}

} // namespace

void show_error_box(const QString &message)
{
    show_error_box_at(message, {});
}

void show_error_box(const std::exception &error)
{
    show_error_box_at(QString::fromUtf8(error.what()), kit::error_place(error));
}

void show_plain_message(const QString &text)
{
    show_message_box(QMessageBox::NoIcon, text);
}
