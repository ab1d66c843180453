#pragma once
#include <QByteArray>

namespace ps {

// Address text in, the registered host name out (empty when there is none).
class ReverseLookup {
public:
    virtual ~ReverseLookup() = default;
    // `addressText` is passed by reference and may be changed by the service.
    virtual QByteArray getHost(QByteArray& addressText) = 0;
};

}  // namespace ps
