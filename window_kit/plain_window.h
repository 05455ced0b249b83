#pragma once

#include <QString>

#include <initializer_list>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSize;
class QWidget;

// The windows built in code rather than from a window design share the
// designed secondary windows' look and manners.
namespace kit {

// The font of these windows: the designs' "MS Sans Serif" (substituted like
// theirs) at 11 pixels, the size of the designed help and password windows.
inline constexpr int plain_window_font_pixels = 11;

// Gives a window its title, the button face background and the window font,
// and makes Esc close it as the frame's close box does.
void finish_plain_window(QWidget *window, const QString &title);

// A push button with one of the program's glyphs (":/images/glyph_<glyph>.png"
// compiled into the program), pressed by Enter when it has the focus, as
// every button of the designed windows is.
QPushButton *glyph_button(const QString &caption, const QString &glyph, QWidget *parent);

// A label for text that comes from outside the program (a file's name, a
// table's headers, a message quoting them): shown as the characters it
// holds, never read as markup (Qt::PlainText), so that no tag formats it and
// no picture or file it names is loaded; selectable with the mouse.
QLabel *text_label(QWidget *parent, const QString &object_name);

// A tooltip that shows outside text as it stands: tooltips read text that
// looks like markup as markup, so it is given to them escaped.
QString plain_tooltip(const QString &text);

// A one-line field with its caption: the caption's "&" letter focuses the
// field, and the field's accessible name is the caption without the "&".
QLineEdit *captioned_field(QLabel *caption, const QString &object_name);

// Makes a field as wide as `characters` digits of its font and no wider:
// a field for a short text (a code, a year, a number) looks its length.
void set_field_width(QLineEdit *field, int characters);

// Sets the keyboard focus order of a window's controls, first to last.
void set_tab_order(std::initializer_list<QWidget *> controls);

// The row of "ОК" (the default button, Enter) and "Отмена" at the right of a
// dialog's foot, with their glyphs; the caller connects their handlers.
struct OkCancelRow {
    QHBoxLayout *layout = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};
OkCancelRow ok_cancel_row(QWidget *window);

// A view that shows a document or a table as on paper: black on white,
// whatever the desktop's colours.
void set_paper(QWidget *view);

// Gives a window the size it wants, but never more than nine tenths of the
// screen it is on, whatever the screen's size and scale.
void resize_within_screen(QWidget *window, const QSize &wanted);

} // namespace kit
