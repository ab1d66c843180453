/*
 * Ties a tab number to the operation and status texts of its run.
 */
#pragma once
#include <QString>
#include <functional>

namespace ps {

struct DispatchEntry {
    int tab = 0;
    QString startMessage;
    bool repaint = false;
    std::function<void()> operation;
    QString name;
};

}  // namespace ps
