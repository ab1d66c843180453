#pragma once
// The round trips of the branches in the history tree, and the windows that
// draw them: one more sink of result lines. A branch's series starts with
// its run's first line and leaves the tree with it (a new run on the same
// target, or a tab switch); a window over a series that left stays open
// with what it had, marked as no longer live.
#include "mainwindow/ResultViews.h"
#include "results/ResultSinks.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace ps {

class RoundTripSeries;
class RoundTripWindow;

class RoundTripWindows final : public QObject, public ResultSink {
public:
    // The windows are transient for `owner`; `dialog` and `showBox` serve
    // their Save Picture As.
    RoundTripWindows(QWidget* owner, const SaveDialog& dialog, std::function<void(const QString&)> showBox);
    ~RoundTripWindows() override;

    void add(const ResultLine& line) override;
    void beginRun() override { newRun_ = true; }
    // The tree was emptied: every branch left it.
    void clear();

    // Whether the branch of `targetKey` has round trips to draw (a ping or a trace).
    bool has(const QString& targetKey) const { return branches_.contains(targetKey); }
    // The branch's window, made or raised; null when the branch has none to draw.
    RoundTripWindow* show(const QString& targetKey, const QString& branchText);
    void closeAll();
    std::vector<RoundTripWindow*> windows() const;
    bool saving() const;

    // Called with each new window before its first show (the owner keeps it
    // out of the task bar as it does the main window).
    std::function<void(QWidget&)> prepareWindow;

private:
    void onFrame();

    QWidget* owner_;
    const SaveDialog& dialog_;
    std::function<void(const QString&)> showBox_;
    QHash<QString, std::shared_ptr<RoundTripSeries>> branches_;
    std::vector<QPointer<RoundTripWindow>> windows_;
    bool newRun_ = false;
    // The branch of the last line, held besides the table and the windows.
    std::shared_ptr<RoundTripSeries> last_;
    QString lastAddress_, lastHost_;
};

}  // namespace ps
