#pragma once

#include <QString>

#include <initializer_list>

class QWidget;

namespace kit {

// Makes a window visible, in front and active. A minimised window is
// restored to its normal state first.
void show(QWidget *window);

// Esc anywhere in a secondary window closes it, as its frame's close box
// does.
void close_on_escape(QWidget *window);

// The folder a file dialog starts in: that of the first of the files the
// window last opened or saved that is known (not empty), else the user's
// documents folder, else the home folder.
QString dialog_folder(std::initializer_list<QString> recent_files);

} // namespace kit
