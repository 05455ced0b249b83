#pragma once

class QWidget;

namespace kit {

// Makes a window visible, in front and active. A minimised window is
// restored to its normal state first.
void show(QWidget *window);

} // namespace kit
