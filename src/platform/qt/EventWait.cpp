#include "platform/qt/EventWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <poll.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

namespace ps {

// Shared by the waiting thread and the worker; whichever lets go last frees it.
struct EventWait::Job {
    std::mutex lock;
    bool done = false;
    // The waiting thread's dispatcher, woken when the work is done; null
    // once nobody waits any more, so a late worker touches nothing else.
    QAbstractEventDispatcher* waiter = nullptr;
    std::function<void()> work;
};

bool EventWait::handlesEvents() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() && QAbstractEventDispatcher::instance() != nullptr;
}

bool EventWait::runElsewhere(std::function<void()> work) {
    if (stopped()) return false;
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->waiter = QAbstractEventDispatcher::instance();
    try {
        // Detached: nothing at the program's end may wait for a resolver
        // that does not answer; the process ends with the thread in it.
        std::thread([job] {
            job->work();
            job->work = nullptr;  // its copies go here, not in whoever drops the job last
            const std::lock_guard<std::mutex> g(job->lock);
            job->done = true;
            if (job->waiter) job->waiter->wakeUp();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: wait the old way rather than not at all.
        job->work();
        return true;
    }
    for (;;) {
        {
            const std::lock_guard<std::mutex> g(job->lock);
            if (job->done) {
                job->waiter = nullptr;
                return true;
            }
        }
        if (stopped()) break;
        // Returns after each batch of events, and after the worker's wake-up.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const std::lock_guard<std::mutex> g(job->lock);
    job->waiter = nullptr;
    return false;
}

EventWait::Outcome EventWait::waitReadable(int fd, qint64 timeoutMs) {
    if (timeoutMs < 0) timeoutMs = 0;
    if (!handlesEvents()) {
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, int(std::min<qint64>(timeoutMs, 1 << 30)));
        return rc > 0 || (rc < 0 && errno != EINTR) ? Outcome::Readable : Outcome::TimedOut;
    }
    if (stopped()) return Outcome::Abandoned;
    bool readable = false;
    bool late = false;
    // A read notifier also fires for a pending socket error.
    QSocketNotifier notifier(qintptr(fd), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&] {
        readable = true;
        notifier.setEnabled(false);
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &deadline, [&] { late = true; });
    deadline.start(std::chrono::milliseconds(timeoutMs));
    while (!readable && !late) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (stopped()) return Outcome::Abandoned;
    }
    return readable ? Outcome::Readable : Outcome::TimedOut;
}

}  // namespace ps
