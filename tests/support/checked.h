#pragma once

#include <QTest>

// Runs one step of a test that checks inside with QVERIFY or QCOMPARE (a
// fixture's set-up, a helper that walks through a window) and ends the
// calling test function when one of those checks failed. A failed check only
// leaves the function it is written in; without this the test would go on
// from a state it never reached.
//   CHECKED(program_.dir().write(QStringLiteral("persent.txt"), "k\r\n"));
#define CHECKED(step)                                                                                        \
    do {                                                                                                     \
        step;                                                                                                \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)
