#pragma once
// What a run reads of the form once its sockets session is open: the
// target as typed and how it is typed. Later reads go to the form at their
// own moments, after events that may have changed it.
#include "engine/FormPorts.h"

#include <QString>

namespace ps {

struct RunRequest {
    bool nameMode = true;
    QString host;
    QString address;
    bool resolveDns = false;

    static RunRequest read(const FormFields& form) {
        return RunRequest{form.nameMode(), form.text(Field::Host), form.text(Field::IP), form.resolveDns()};
    }
    // Neither a host name nor an address was typed.
    bool noTarget() const { return host.isEmpty() && address.isEmpty(); }
};

}  // namespace ps
