/*
 * Finds out whether a display can be had by opening a real connection and closing it at once. A
 * named platform skips the probes; otherwise X is tried first, with the -display value or DISPLAY,
 * and Wayland only when X does not answer.
 */
#include "startup/DisplayCheck.h"

#include <QByteArray>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace ps {
namespace {

// Qt takes its options with one dash or two.
const char* optionValue(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        // Skipping one dash turns "--display" into "-display", so one comparison covers both
        // spellings.
        if (std::strncmp(arg, "--", 2) == 0) ++arg;
        if (std::strcmp(arg, name) == 0) return argv[i + 1];
    }
    return nullptr;
}

bool xServerAnswers(const char* displayName) {
    if (!displayName && qgetenv("DISPLAY").isEmpty()) return false;
    xcb_connection_t* c = xcb_connect(displayName, nullptr);
    // xcb_connect returns an object even on failure, so the error is asked for separately and the
    // object is released either way.
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok;
}

// The socket that libwayland's client would connect to.
bool waylandAnswers() {
    if (!qgetenv("WAYLAND_SOCKET").isEmpty()) return true;
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) name = "wayland-0";
    std::string path;
    if (name.startsWith('/')) {
        path = name.toStdString();
    } else {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) return false;
        path = runtime.toStdString() + '/' + name.toStdString();
    }
    sockaddr_un addr{};
    // The path needs room for its terminating zero: where sun_path holds 108 bytes, 107 is the
    // longest that passes.
    if (path.size() >= sizeof(addr.sun_path)) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool displayReachable(int argc, char** argv) {
    if (!qgetenv("QT_QPA_PLATFORM").isEmpty() || optionValue(argc, argv, "-platform")) return true;
    return xServerAnswers(optionValue(argc, argv, "-display")) || waylandAnswers();
}

}  // namespace ps
