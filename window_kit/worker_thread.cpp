#include "window_kit/worker_thread.h"

#include <QThread>

#include <atomic>

namespace kit {

namespace {

std::atomic<int> left_running{0};

} // namespace

WorkerThread::WorkerThread(QObject *context, std::function<void()> work, std::function<void()> finished)
    : thread_(QThread::create(std::move(work)))
{
    thread_->setObjectName(QStringLiteral("window work"));
    QObject::connect(thread_.get(), &QThread::finished, context, std::move(finished), Qt::QueuedConnection);
    thread_->start();
}

WorkerThread::~WorkerThread()
{
    finish_within(QDeadlineTimer(work_stop_wait_ms));
}

bool WorkerThread::running() const
{
    return thread_ != nullptr && !thread_->isFinished();
}

bool WorkerThread::finish_within(QDeadlineTimer deadline)
{
    if (thread_ == nullptr)
        return true;
    if (thread_->wait(deadline))
        return true;
    // Destroying a running thread would end the program: it is let go, and
    // the program knows not to wait for it.
    QObject::disconnect(thread_.get(), nullptr, nullptr, nullptr);
    static_cast<void>(thread_.release());
    ++left_running;
    return false;
}

int work_left_running()
{
    return left_running.load();
}

} // namespace kit
