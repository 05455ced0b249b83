#pragma once

#include "files/byte_streams.h"

#include <QByteArray>

// Tables from and to memory for the QtTest programs: a source of the bytes
// handed out at most `chunk` at a time, as a pipe may, named "t.csv"; and
// what a sink took, as QtTest compares it.
inline files::MemorySource memory_source(const QByteArray &bytes, qsizetype chunk)
{
    return files::MemorySource("t.csv", bytes.toStdString(), static_cast<std::size_t>(chunk));
}

inline QByteArray bytes_of(const files::MemorySink &sink)
{
    return QByteArray::fromStdString(sink.bytes);
}
