#pragma once

class QWidget;

namespace kit {

// Makes a window visible, in front and active. A minimised window is
// restored to its normal state first.
void show(QWidget *window);

// Esc anywhere in a secondary window closes it, as its frame's close box
// does.
void close_on_escape(QWidget *window);

} // namespace kit
