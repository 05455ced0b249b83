#pragma once

#include "calc/tax_computation.h"
#include "cases/case_file.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

// The cases the case, report and case window tests work with.

// The case the windows start with: no details, the input window's and the
// rate table's first texts (the set "Исходные ставки"), the sector's
// averages empty.
inline cases::Case design_case()
{
    cases::Case kept;
    kept.inputs = {"1000000", "80", "8", "3000", "200000", "10000", "8000"};
    for (std::size_t r = 0; r < calc::rate_count; ++r)
        kept.rates[r] = std::string(calc::rate_design_texts[r]);
    kept.rate_set = "Исходные ставки";
    kept.sector.reset();
    return kept;
}

// A firm with all its details, the design figures and the row of sector
// references its case file records (the sector's tax burden given, and the
// monthly wage).
inline cases::Case firm_case(const std::string &sector_burden = "12.5")
{
    cases::Case kept = design_case();
    kept.details = {"ООО «Ромашка»", "7707083893", "773601001", "03.2024", "Петрова А. В.", "", ""};
    kept.sector = tables::SectorReferenceRow{"2023", "46", "", sector_burden, "", "", "65000"};
    return kept;
}

// What a tool (pdftotext, pdffonts...) writes on its standard output; a
// tool that fails ends the test program with its message.
inline QByteArray output_of(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}
