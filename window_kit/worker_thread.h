#pragma once

#include <QDeadlineTimer>
#include <QObject>

#include <functional>
#include <memory>

class QThread;

namespace kit {

// A window's long work on a thread of its own, so that the window answers
// meanwhile. The work must touch no window and nothing the window may free:
// it gets what it needs by value or through shared ownership.
//
// `finished` runs on the context's thread once the work has ended, unless
// the context went first. The thread is owned here: the owner's going stops
// nothing by itself, so the owner first tells the work to stop (its own
// cancel flag), then lets the thread go with finish_within(). A thread that
// does not end by then is left running (with what it holds) and counted in
// work_left_running(): the program then ends without waiting for it.
class WorkerThread {
public:
    WorkerThread(QObject *context, std::function<void()> work, std::function<void()> finished);
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    bool running() const;
    // Waits for the work to end until the deadline: true when it has ended.
    // Without an end by then, the thread is left running (see above).
    bool finish_within(QDeadlineTimer deadline);

private:
    std::unique_ptr<QThread> thread_;
};

// The threads left running by owners that could not wait for them. A
// program that ends with any ends at once (without destroying what those
// threads may still use).
int work_left_running();

// How long a window that goes waits, in all, for its work to stop: far
// within the two seconds in which "Выход" ends the program.
inline constexpr int work_stop_wait_ms = 1500;

} // namespace kit
