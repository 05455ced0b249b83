#pragma once

#include <QList>
#include <QSize>

#include <memory>

class QLineEdit;
class QWidget;

namespace kit {

// One window's print geometry: its outer sizes while printing and
// afterwards, the fields made editable while the window prints and
// read-only afterwards, and controls beside the button bar that the picture
// leaves out (hidden while the window prints, shown again afterwards).
struct PrintGeometry {
    QSize print_size;
    QSize afterwards_size;
    QList<QLineEdit *> fields;
    QList<QWidget *> left_out = {};
};

// The window as it prints, while this lives: the geometry's fields editable,
// no button bar, the print size and a white background; panels that show
// the window's face keep the face colour, and no caret or focus frame shows.
// Afterwards, also when the print fails, the window gets its face colour, its
// button bar, the afterwards size and read-only fields.
class WindowPrintState {
public:
    WindowPrintState(QWidget *window, QWidget *button_bar, const PrintGeometry &geometry);
    ~WindowPrintState();
    WindowPrintState(const WindowPrintState &) = delete;
    WindowPrintState &operator=(const WindowPrintState &) = delete;

private:
    class FocusAside;
    class PanelFaces;

    QWidget *window_;
    QWidget *button_bar_;
    const PrintGeometry &geometry_;
    std::unique_ptr<FocusAside> focus_aside_;
    std::unique_ptr<PanelFaces> panel_faces_;
    QList<QWidget *> hidden_;
};

} // namespace kit
