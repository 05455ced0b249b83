#include "window_kit/error_box.h"

#include "calc/message_text.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QShortcut>
#include <QSpacerItem>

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

QString copied_text(const QMessageBox &box)
{
    const QString rule = QStringLiteral("---------------------------\n");
    return rule + box.windowTitle() + QLatin1Char('\n') + rule + box.text() + QLatin1Char('\n') + rule
        + QStringLiteral("OK\n") + rule;
}

namespace {

// Room for the title on the frame besides its text: the frame's buttons
// (close, at most minimise and maximise) and the title's margins.
constexpr int title_bar_room = 120;

// A message box is at least as wide as its title needs, so that the window
// frame shows the whole program title rather than cutting it.
void make_room_for_title(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (grid == nullptr)
        return;
    const int width = QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) + title_bar_room;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
        1, grid->columnCount());
}

void show_message_box(QMessageBox::Icon icon, const QString &text)
{
    QMessageBox box(icon, program_title(), text, QMessageBox::Ok);
    make_room_for_title(box);
    // Messages quote what the user typed: show them as typed, never as markup.
    box.setTextFormat(Qt::PlainText);
    QShortcut copy(QKeySequence::Copy, &box);
    QObject::connect(
        &copy, &QShortcut::activated, &box, [&box] { QApplication::clipboard()->setText(copied_text(box)); });
    box.exec();
}

} // namespace

void show_error_box(const QString &message)
{
    show_message_box(QMessageBox::Critical, error_box_text(message));
}

void show_plain_message(const QString &text)
{
    show_message_box(QMessageBox::NoIcon, text);
}
