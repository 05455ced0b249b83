#pragma once

#include "checked.h"
#include "modal_catcher.h"
#include "test_environment.h"

#include "shell/window_set.h"

#include <QTest>

#include <memory>

// The program's window set for one test function: created in a working
// directory of its own holding the shipped data files, with a catcher that
// answers and records the message boxes. A test program's init() calls
// set_up() through CHECKED and its cleanup() calls tear_down(), which
// destroys the windows whatever the test did. A test that needs the windows
// created under other conditions (a data file missing or rewritten) changes
// the working directory and calls recreate().
class WindowSetFixture {
public:
    WindowSetFixture() = default;
    ~WindowSetFixture() { tear_down(); }

    WindowSetFixture(const WindowSetFixture &) = delete;
    WindowSetFixture &operator=(const WindowSetFixture &) = delete;

    // Checks with QVERIFY: call through CHECKED. A failed set-up leaves
    // nothing behind (QtTest runs no cleanup() after a failed init()).
    void set_up()
    {
        tear_down();
        dir_ = std::make_unique<WorkingDirectory>();
        if (QTest::currentTestFailed()) {
            tear_down();
            return;
        }
        catcher_ = std::make_unique<ModalCatcher>();
        shell::create_window_set();
    }

    // Destroys the window set and creates it again in the working directory
    // as it now stands, as the next start of the program would; the boxes
    // caught so far are forgotten.
    void recreate()
    {
        shell::destroy_window_set();
        catcher_->clear();
        shell::create_window_set();
    }

    // The windows first, then the catcher; then the former working directory
    // is made current again and the test's one removed.
    void tear_down()
    {
        shell::destroy_window_set();
        catcher_.reset();
        dir_.reset();
    }

    WorkingDirectory &dir() { return *dir_; }
    ModalCatcher &catcher() { return *catcher_; }

private:
    std::unique_ptr<WorkingDirectory> dir_;
    std::unique_ptr<ModalCatcher> catcher_;
};
