#pragma once
// The services that the window system provides.
#include "platform/MessageBoxes.h"
#include "platform/ProcessEnd.h"
#include "platform/Yield.h"

namespace ps {

class QtMessageBoxes final : public MessageBoxes {
public:
    void show(const QString& text) override;
};

class QtYield final : public Yield {
public:
    void processEvents() override;
};

// Ends the process at once, without running any window's unload handler.
class ImmediateProcessEnd final : public ProcessEnd {
public:
    void endNow(int status) override;
};

}  // namespace ps
