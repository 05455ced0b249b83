#pragma once

#include "files/descriptor.h"

#include <functional>

class QPageLayout;
class QPdfWriter;

namespace kit {

// Draws a document for the printer: the pages are painted on `pdf` (a new
// page with pdf.newPage()), whose page layout is already the printer's paper
// with its printable area as margins. Throws PrintError when it cannot draw.
using PdfDrawing = std::function<void(QPdfWriter &pdf)>;

// Spools the document as a PDF file in the folder print clients spool their
// jobs in (TMPDIR as it is set, else /tmp). The file's name is gone once the
// document is written; the returned descriptor keeps the file for the
// hand-over, positioned at its start. Throws PrintError.
files::Descriptor spool_pdf(const QPageLayout &page, const PdfDrawing &draw);

} // namespace kit
