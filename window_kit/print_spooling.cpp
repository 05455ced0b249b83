#include "window_kit/print_spooling.h"

#include "window_kit/print_error.h"

#include <QPageLayout>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <unistd.h>

namespace kit {

namespace {

// The page is drawn in the printer's units: dots of 1/1200 inch.
constexpr int printer_dots_per_inch = 1200;

QString spool_folder()
{
    const QString folder = qEnvironmentVariable("TMPDIR");
    return folder.isEmpty() ? QStringLiteral("/tmp") : folder;
}

} // namespace

files::Descriptor spool_pdf(const QPageLayout &page, const PdfDrawing &draw)
{
    using print_messages::printer_not_valid;
    QTemporaryFile file(spool_folder() + QStringLiteral("/kalventa-XXXXXX.pdf"));
    if (!file.open())
        throw PrintError(printer_not_valid);
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(printer_dots_per_inch);
        if (!pdf.setPageLayout(page))
            throw PrintError(printer_not_valid);
        draw(pdf);
    }
    if (!file.flush())
        throw PrintError(printer_not_valid);
    files::Descriptor job(::dup(file.handle()));
    if (!job.is_open() || ::lseek(job.get(), 0, SEEK_SET) != 0)
        throw PrintError(printer_not_valid);
    return job;
}

} // namespace kit
