#pragma once
// What the run logic reads and writes of the main window, apart from the
// result list and the history tree.
#include <QString>

namespace ps {

enum class Field { Host, IP, Packets, PacketSize, Timeout, TTL };

class FormFields {
public:
    virtual ~FormFields() = default;
    virtual QString text(Field field) const = 0;
    virtual void setText(Field field, const QString& text) = 0;
    // Option1(0) selected: the target is typed as a host name.
    virtual bool nameMode() const = 0;
    // chkResolveDNS checked.
    virtual bool resolveDns() const = 0;
};

class RunWindow {
public:
    virtual ~RunWindow() = default;
    // Selected tab of TabStrip1, numbered from 1.
    virtual int selectedTab() const = 0;
    // Replaces the status bar's single text.
    virtual void setStatusText(const QString& text) = 0;
    // Redraws the window and its controls before returning.
    virtual void repaintNow() = 0;
    // Once at the start and once at the end of every run, however it ends,
    // so the window can show that a run is going.
    virtual void runStarted() = 0;
    virtual void runEnded() = 0;
};

}  // namespace ps
