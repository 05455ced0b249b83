#pragma once

#include "window_kit/print_error.h"
#include "window_kit/print_spooling.h"

#include <string>

namespace kit {

// One print at a time: the print service is asked while the windows go on
// handling events, so a print may be asked for while another is under way.
// Holding this marks a print under way; making one while another is held
// throws PrintError "Printing in progress", before anything has changed.
class PrintUnderWay {
public:
    PrintUnderWay();
    ~PrintUnderWay();
    PrintUnderWay(const PrintUnderWay &) = delete;
    PrintUnderWay &operator=(const PrintUnderWay &) = delete;
};

// Prints a document on the default printer, on its default paper, as a
// job without a document name: the default printer and its paper are asked
// for on a worker, the document is drawn here as PDF (its text stays text),
// and the job is handed over on a worker. Meanwhile the program's windows
// keep handling events. The print service is given about ten seconds in
// all. Throws PrintError. The caller holds the print under way.
void print_document(const PrintUnderWay &under_way, const PdfDrawing &draw);

// What a print dialog chose: the printer's queue (the default printer when
// empty), the paper by the print service's name ("iso_a4_210x297mm"; the
// printer's default when empty) and the number of copies.
struct PrintChoice {
    std::string printer;
    std::string paper;
    int copies = 1;
};

// Prints a document as print_document() does, on the printer and paper
// chosen, in that many copies, within the same bounds and with the same
// messages; a printer or paper the service does not know is "Printer
// selected is not valid".
void print_document(const PrintUnderWay &under_way, const PdfDrawing &draw, const PrintChoice &choice);

} // namespace kit
