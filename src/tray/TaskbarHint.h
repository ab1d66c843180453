#pragma once
// Keeps a window out of X11 task bars. Qt's utility window type alone does
// not: some task lists (the XFCE panel's) still show utility windows, and
// only _NET_WM_STATE_SKIP_TASKBAR is read by all of them.
class QWidget;

namespace ps {

// Call before each show of a hidden window: a window manager drops the
// state when the window is withdrawn, and Qt keeps what it finds there
// when it maps the window. Does nothing but under X11.
void keepOutOfTaskbar(QWidget& window);

}  // namespace ps
