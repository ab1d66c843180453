#include "engine/PingOperation.h"

#include "engine/Clamps.h"
#include "engine/RunRequest.h"

namespace ps {

void PingOperation::PingFrame(Run& run) {
    results_.list.clearRows();
    if (!session_.vbWSAStartup()) return;
    results_.beginRun();
    // A box of the session start lets the window close underneath us.
    if (session_.endIfStopped()) return;

    const RunRequest request = RunRequest::read(form_);
    if (!target_.requireTarget(request)) return;

    if (request.nameMode) {
        if (!target_.resolveName(run, request, ResultLine::Kind::Ping)) return;
    } else {
        target_.takeTypedAddress(run, request);
        if (request.resolveDns) {
            const QString name = names_.DNSLookup(request.address).name;
            if (session_.endIfStopped()) return;
            form_.setText(Field::Host, name);
        }
    }

    if (!target_.openHandle(run)) return;

    const clamps::Clamped<std::uint8_t> ttl = clamps::ttl(form_.text(Field::TTL));
    if (ttl.writeBack) form_.setText(Field::TTL, *ttl.writeBack);

    // The handle and the session are closed also when a yield said stop.
    echo_.vbIcmpSendEcho(run, {ttl.value, false});
    echo_.vbIcmpCloseHandle(run);
    session_.vbWSACleanup();
}

}  // namespace ps
