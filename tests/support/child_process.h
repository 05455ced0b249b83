#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>

// What an action did in a child process of its own, and what it cost there.
struct ChildRun {
    bool ended = false; // within the time allowed
    QString result; // what the action returned
    long max_rss_kb = 0; // the child's peak resident memory (it starts at this process's)
    double cpu_seconds = 0;
};

// Runs action in a forked child, which is killed if it takes longer than
// timeout_ms: an action that would block or run away cannot hold up the
// test or fill the memory of the machine.
inline ChildRun run_in_child(const std::function<QString()> &action, int timeout_ms)
{
    ChildRun run;
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        const QByteArray result = action().toUtf8();
        const bool written =
            ::write(pipe_ends[1], result.constData(), static_cast<std::size_t>(result.size()))
            == static_cast<ssize_t>(result.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    QByteArray result;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = timeout_ms - clock.elapsed();
        pollfd readable{pipe_ends[0], POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t count = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (count <= 0) {
            run.ended = true;
            break;
        }
        result.append(buffer, count);
    }
    ::close(pipe_ends[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.ended = run.ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.result = QString::fromUtf8(result);
    run.max_rss_kb = usage.ru_maxrss;
    run.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

inline long own_peak_rss_kb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
