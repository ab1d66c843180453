#pragma once
// Everything the run logic shares: the run variables, the platform services,
// the main window's ports and the components that call each other.
#include "engine/FormPorts.h"
#include "engine/RunState.h"
#include "platform/IcmpEcho.h"
#include "platform/MessageBoxes.h"
#include "platform/ProcessEnd.h"
#include "platform/ReverseLookup.h"
#include "platform/SocketsLibrary.h"
#include "platform/TickCounter.h"
#include "platform/Yield.h"
#include "results/HistoryTree.h"
#include "results/ResultList.h"

namespace ps {

struct PlatformServices {
    IcmpEcho* icmp = nullptr;
    SocketsLibrary* sockets = nullptr;
    ReverseLookup* reverse = nullptr;
    TickCounter* ticks = nullptr;
    MessageBoxes* boxes = nullptr;
    Yield* yield = nullptr;
    ProcessEnd* end = nullptr;
};

// The main window as the runs see it; all null while it is not loaded.
struct WindowPorts {
    FormFields* fields = nullptr;
    RunWindow* window = nullptr;
    ResultList* list = nullptr;
    HistoryTree* tree = nullptr;
};

class ResultsPresenter;
class SocketsSession;
class HostResolution;
class EchoEngine;
class ReplyInterpreter;
class PingOperation;
class TraceOperation;
class DnsOperation;
class RunControl;

struct RunContext {
    RunState state;
    PlatformServices platform;
    WindowPorts ui;

    ResultsPresenter* results = nullptr;
    SocketsSession* sockets = nullptr;
    HostResolution* names = nullptr;
    EchoEngine* echo = nullptr;
    ReplyInterpreter* replies = nullptr;
    PingOperation* ping = nullptr;
    TraceOperation* trace = nullptr;
    DnsOperation* dns = nullptr;
    RunControl* run = nullptr;

    // Set when the main window is closing or the program quits during a run:
    // the run leaves at its next yield and touches the window no more.
    bool stopRequested = false;
    // Set once the program was ended (only a fake end returns to us).
    bool programEnded = false;

    // A run goes on only while this holds.
    bool alive() const { return !stopRequested && !programEnded; }

    // The yield of a run; false when the run must stop now.
    bool yieldToWindow() {
        if (!alive()) return false;
        platform.yield->processEvents();
        return alive();
    }

    // Ends the program at once (fatal sockets failures).
    void endProgram(int status) {
        programEnded = true;
        platform.end->endNow(status);
    }

    void showMessage(const QString& text) { platform.boxes->show(text); }
};

}  // namespace ps
