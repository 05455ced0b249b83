#pragma once

#include <QColor>
#include <QPoint>
#include <QSize>

class QStyle;
class QWidget;

// The window designs give outer sizes of a Windows frame with a 19-pixel
// caption bar and 4-pixel borders; Qt sizes a window by its client area.
// This is the one place where the two are converted.
namespace design {

inline constexpr int frame_border = 4;
inline constexpr int caption_height = 19;

QSize client_size_for_outer(QSize outer);
QSize outer_size_for_client(QSize client);

// Sizes the window so that a Windows frame around it would measure `outer`.
void set_outer_size(QWidget *window, QSize outer);
QSize outer_size(const QWidget *window);

// The system colours of the designs.
QColor button_face();
QColor desktop_colour();
QColor menu_colour();
QColor maroon();
// The frame of the focused button: the selection's blue, dark enough to
// stand out from the face colour and light enough to stand out from the
// black of the login window's splash (at least 3:1 against either).
QColor focus_colour();

// Sets a widget's background colour (filled behind its children).
void set_background(QWidget *widget, const QColor &colour);

// The program's widget style: Qt's Fusion, masking password fields with "*",
// filling read-only fields with the face colour and framing the button that
// has the keyboard focus in the focus colour.
QStyle *create_style();

// Maps the design fonts ("System", "MS Sans Serif") to installed fonts with
// Cyrillic glyphs. Called once before any window is created.
void install_font_substitutes();

// Finishes a window built from its .ui design: fonts at their pixel sizes
// (dynamic property "fontPixelSize" on any widget), the background named by
// the window's "designBackground" ("face", "desktop", "menu", "maroon"), and
// the outer size and position ("designOuterSize", "designPosition"). Every
// push button answers Enter when it has the focus, as Space.
void apply(QWidget *window);

} // namespace design
