#pragma once
#include <QString>

namespace ps {

// Modal box with the message alone, OK only, no icon, caption "Packetscopia".
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void show(const QString& text) = 0;
};

}  // namespace ps
