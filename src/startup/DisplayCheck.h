#pragma once
// Whether the GUI can start at all: without a display Qt aborts with a
// message about reinstalling, so the program says what is missing instead.

namespace ps {

// True when a platform is named (QT_QPA_PLATFORM or -platform): then Qt goes
// on as asked. Otherwise true when an X server or a Wayland compositor answers.
bool displayReachable(int argc, char** argv);

}  // namespace ps
