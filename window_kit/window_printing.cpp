#include "window_kit/window_printing.h"

#include "window_kit/print_job.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>

namespace kit {

namespace {

// The window designs are drawn at 96 pixels per inch; the paper copy keeps
// their size in inches.
constexpr double design_pixels_per_inch = 96.0;

// The window's client area as it looks on screen: its background colour,
// then its visible controls.
QImage picture_of_client_area(QWidget *window)
{
    QImage picture(window->size(), QImage::Format_RGB32);
    picture.fill(window->palette().color(window->backgroundRole()));
    window->render(&picture);
    return picture;
}

// One page: the picture at the origin of the printable area, at its
// on-screen size in inches, stored without lossy compression (a JPEG would
// blur the letters).
void draw_picture_page(QPdfWriter &pdf, const QImage &picture)
{
    QPainter painter;
    if (!painter.begin(&pdf))
        throw PrintError(print_messages::printer_not_valid);
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const double scale_x = painter.device()->logicalDpiX() / design_pixels_per_inch;
    const double scale_y = painter.device()->logicalDpiY() / design_pixels_per_inch;
    painter.drawImage(QRectF(0, 0, picture.width() * scale_x, picture.height() * scale_y), picture);
    if (!painter.end())
        throw PrintError(print_messages::printer_not_valid);
}

} // namespace

void print_window_routine(QWidget *window, QWidget *button_bar, const PrintGeometry &geometry)
{
    const PrintUnderWay under_way;
    const WindowPrintState print_state(window, button_bar, geometry);
    print_document(
        under_way, [window](QPdfWriter &pdf) { draw_picture_page(pdf, picture_of_client_area(window)); });
}

} // namespace kit
