#pragma once

#include "checked.h"
#include "private_cups.h"
#include "window_set_fixture.h"

#include "shell/window_set.h"

#include <QPrinterInfo>
#include <QTest>

// The program's window set (WindowSetFixture) printing through the private
// CUPS scheduler. A printing test program's initTestCase() calls attach()
// through CHECKED, its cleanupTestCase() detach(), its init() set_up()
// through CHECKED and its cleanup() tear_down().
class PrintingFixture : public WindowSetFixture {
public:
    // Points the process at the scheduler, which must have a default queue,
    // before anything in the process asks CUPS.
    void attach()
    {
        QString why;
        QVERIFY2(cups_.attach(&why), qPrintable(why));
        QVERIFY2(!QPrinterInfo::defaultPrinter().isNull(), "the private scheduler has no default queue");
        shell::prepare_application();
    }

    void detach() { cups_.detach(); }

    PrivateCups &cups() { return cups_; }

    // The catcher of the message boxes, having forgotten the boxes caught so
    // far: what it holds afterwards is what the test's step showed.
    ModalCatcher &fresh_catcher()
    {
        catcher().clear();
        catcher().on_box({});
        return catcher();
    }

private:
    PrivateCups cups_;
};
