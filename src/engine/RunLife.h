#pragma once
// Whether a run may go on: the stop of a closing window, the program's end
// and the Cancel button; and the yield through which a run lets events in.
#include "platform/MessageBoxes.h"
#include "platform/ProcessEnd.h"
#include "platform/Yield.h"

#include <QString>

namespace ps {

class RunLife {
public:
    RunLife(Yield& yield, ProcessEnd& end, MessageBoxes& boxes) : yield_(yield), end_(end), boxes_(boxes) {}

    // A run goes on only while this holds.
    bool alive() const { return !stopRequested_ && !programEnded_; }
    // The yield of a run; false when the run must stop now.
    bool yieldToWindow() {
        if (!alive()) return false;
        yield_.processEvents();
        return alive();
    }
    // Ends the program at once (fatal sockets failures).
    void endProgram(int status) {
        programEnded_ = true;
        end_.endNow(status);
    }
    bool programEnded() const { return programEnded_; }
    void showMessage(const QString& text) { boxes_.show(text); }

    // The main window is closing or the program quits during a run: the run
    // leaves at its next yield and touches the window no more.
    void stop() { stopRequested_ = true; }
    bool stopRequested() const { return stopRequested_; }
    // A newly loaded window may run again.
    void windowAttached() { stopRequested_ = false; }

    void cancel() { cancelRequested_ = true; }
    bool cancelRequested() const { return cancelRequested_; }
    void runStarts() { cancelRequested_ = false; }

private:
    Yield& yield_;
    ProcessEnd& end_;
    MessageBoxes& boxes_;
    bool stopRequested_ = false;
    // Set once the program was ended (only a fake end returns to us).
    bool programEnded_ = false;
    bool cancelRequested_ = false;
};

}  // namespace ps
