#pragma once
#include "engine/RunContext.h"
#include <QString>
#include <optional>

namespace ps {

// The status message of the latest reply, "Success (0)" or the like. Only a
// ping's error line shows it, so it is made into text when it is read, not at
// every reply. Empty before the first reply.
class ReplyStatusMessage {
public:
    void set(int status) { status_ = status; }
    QString text() const;
    friend bool operator==(const ReplyStatusMessage& m, const QString& text) { return m.text() == text; }

private:
    std::optional<int> status_;
};

// Turns one echo reply into one result row and one tree line.
class ReplyInterpreter {
public:
    explicit ReplyInterpreter(RunContext& ctx) : ctx_(ctx) {}

    // False when the run must stop (window closing, program ended).
    bool GetRCode();

    // Text of an IP status code, when the status table holds it.
    static std::optional<QString> statusText(int status);

    ReplyStatusMessage ReplyMessage;

private:
    RunContext& ctx_;
};

}  // namespace ps
