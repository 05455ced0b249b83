#pragma once

#include <string>

namespace tables {

// libxlsxwriter, which writes workbooks, is loaded the first time a workbook
// is written rather than linked: a program that writes none (the windows
// program at its start, kalventa-batch writing CSV) never loads it, nor the
// libraries it brings (libcrypto, zlib, minizip). The library's functions
// that the workbook writer calls are defined here, each calling the loaded
// library's own (xlsx_library.cpp); a function the writer comes to call
// needs its line there.

// The name the library is loaded by.
std::string xlsx_library_name();

// Loads the library, once; later calls return at once. Throws
// files::FileError naming `file` (the workbook) when it cannot be loaded,
// saying which library and package it takes.
void load_xlsx_library(const std::string &file);

} // namespace tables
