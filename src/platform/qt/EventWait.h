#pragma once
// Waiting for the network while the window keeps answering.
//
// getaddrinfo and getnameinfo can be neither polled nor cancelled, so such a
// call runs on a thread of its own while this thread handles its events. A
// socket is waited for with a notifier and a timer instead. Either wait ends
// at once when the run it serves may not go on: the caller then gets no
// answer, and a call still running on its thread finishes there unseen.
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace ps {

class EventWait {
public:
    // `stop` is asked before a wait and after every batch of events handled
    // meanwhile; true abandons the wait. None: a wait is never abandoned.
    explicit EventWait(std::function<bool()> stop = {}) : stop_(std::move(stop)) {}
    void setStop(std::function<bool()> stop) { stop_ = std::move(stop); }

    // Runs `work` on a thread of its own and returns its result, handling
    // this thread's events meanwhile; no value when the wait was abandoned.
    // `work` must own everything it reads: after an abandoned wait it may
    // still run long after the caller's data is gone. Outside a thread with
    // an event loop it simply runs here.
    template <class R>
    std::optional<R> call(std::function<R()> work) {
        if (!handlesEvents()) return work();
        auto result = std::make_shared<std::optional<R>>();
        const bool done = runElsewhere([work = std::move(work), result] { *result = work(); });
        if (!done) return std::nullopt;
        return std::move(*result);
    }

    enum class Outcome { Readable, TimedOut, Abandoned };
    // Waits until `fd` has something to read (or an error to report) or
    // `timeoutMs` passed, handling this thread's events meanwhile. Outside a
    // thread with an event loop it blocks in poll.
    Outcome waitReadable(int fd, qint64 timeoutMs);

    // True when waits here can handle events: on the application's thread,
    // with an event dispatcher.
    static bool handlesEvents();

private:
    struct Job;
    // True when `work` finished, false when the wait for it was abandoned.
    bool runElsewhere(std::function<void()> work);
    bool stopped() const { return stop_ && stop_(); }

    std::function<bool()> stop_;
};

}  // namespace ps
