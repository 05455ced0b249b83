#pragma once

#include <QObject>
#include <QString>

class QMessageBox;

#include <exception>

// The program's title: the executable's file name up to its first ".", with
// the first letter capitalised and every later letter in lower case.
QString program_title();
QString program_title_for(const QString &executable_path);

// The message box text for an error message: the message with "." appended,
// unless it already ends with "." or a character that sorts before it.
QString error_box_text(const QString &message);

// What Ctrl+C copies from a message box, as the Windows message boxes give
// it, so that a user can paste the exact text of an error into a report.
QString copied_text(const QMessageBox &box);

// Shows a message box's texts (the text and the line under it) as the
// characters they hold, never as markup: call it once the texts are set.
void show_as_plain_text(QMessageBox &box);

// The standard error box: modal, error icon, OK button, the program's title.
// Its first line is the message as error_box_text gives it; a message of the
// program's own gains a second line in Russian (kit::error_explanation).
void show_error_box(const QString &message);
// The same for an error, whose second line names the field or result where
// the error tells one.
void show_error_box(const std::exception &error);

// The plain message box: modal, no icon, centred on the screen, OK button.
void show_plain_message(const QString &text);

// Runs one event handler. Errors never cross the event loop: an exception
// abandons the rest of the handler and is reported in the standard error box.
template <typename Handler> void guarded(Handler &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        show_error_box(error);
    }
}

// Connects a control's signal to a window's handler, which runs guarded.
template <typename Sender, typename Signal, typename Window>
void connect_handler(Sender *sender, Signal signal, Window *window, void (Window::*handler)())
{
    QObject::connect(
        sender, signal, window, [window, handler] { guarded([window, handler] { (window->*handler)(); }); });
}
