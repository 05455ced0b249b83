#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// A text as a Russian spreadsheet program saves it in Windows-1251, for the
// tests' tables: ASCII, А-я, Ё, ё, the no-break space, «, » and №. Written
// out here, not through the program's own conversion, so that the tests
// check that one.
inline QByteArray cp1251(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            bytes += static_cast<char>(u);
        else if (u >= 0x0410 && u <= 0x044F)
            bytes += static_cast<char>(0xC0 + (u - 0x0410));
        else if (u == 0x0401)
            bytes += '\xA8';
        else if (u == 0x0451)
            bytes += '\xB8';
        else if (u == 0x00A0)
            bytes += '\xA0';
        else if (u == 0x00AB)
            bytes += '\xAB';
        else if (u == 0x00BB)
            bytes += '\xBB';
        else if (u == 0x2116)
            bytes += '\xB9';
        else
            throw std::logic_error("not in the tests' letters");
    }
    return bytes;
}
