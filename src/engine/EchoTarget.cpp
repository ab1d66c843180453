#include "engine/EchoTarget.h"

#include "engine/Target.h"

namespace ps {

bool EchoTarget::requireTarget(const RunRequest& request) {
    if (!request.noTarget()) return true;
    life_.showMessage(QStringLiteral("No Host Name or IP Address specified"));
    session_.vbWSACleanup();
    return false;
}

bool EchoTarget::resolveName(Run& run, const RunRequest& request, ResultLine::Kind kind) {
    const HostLookup found = names_.vbGetHostByName(request.host, [this] { return life_.alive(); });
    // A window closed during a lookup is written to no more.
    if (session_.endIfStopped()) return false;
    if (found.found()) {
        run.target = found.target;
        form_.setText(Field::IP, names_.AddressText(found.target));
        return true;
    }
    const QString notFound = QStringLiteral("?.?.?.?");
    form_.setText(Field::IP, notFound);
    // The lookup's wait let the user type: the host box is read again.
    const QString host = form_.text(Field::Host);
    ++run.RowCounter;
    results_.add(resultLine(kind, {QString::number(run.RowCounter), QStringLiteral("error"), notFound, host, {}},
                            host + QStringLiteral(" (") + notFound + QStringLiteral(") Host Not Found"), notFound,
                            host));
    session_.vbWSACleanup();
    return false;
}

void EchoTarget::takeTypedAddress(Run& run, const RunRequest& request) {
    run.target = target::typed(sockets_, request.address);
}

bool EchoTarget::openHandle(Run& run) {
    echo_.vbIcmpCreateFile(run);
    if (life_.alive()) return true;
    echo_.vbIcmpCloseHandle(run);
    session_.vbWSACleanup();
    return false;
}

}  // namespace ps
