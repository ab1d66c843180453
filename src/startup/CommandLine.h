#pragma once
// The program's own options (--help, --version); Qt's options (-platform,
// -style, -session, ...) are taken by the application object before this.
#include <QCoreApplication>

namespace ps {

// Prints help or the version and ends the process with status 0 when asked
// for; returns 2 after one line on standard error for an option or argument
// the program does not take, and 0 when the program should go on.
// With unknownIsFatal false (no GUI application, so Qt's own options were not
// taken out), unknown options are left for the caller to judge.
int handleCommandLine(const QCoreApplication& app, bool unknownIsFatal = true);

}  // namespace ps
