#pragma once
// What the window shows during a long run, watched from outside: when the
// result list paints its newest row, and how soon a key typed in a text
// field and a context menu's popup reach the screen.
#include "mainwindow/MainWindow.h"
#include "mainwindow/QtResultList.h"
#include "mainwindow/ResultViews.h"

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ps::bench {

struct Spread {
    double median = 0, max = 0;
    std::size_t count = 0;
};

inline Spread spread(std::vector<double> v) {
    Spread s;
    s.count = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.max = v.back();
    return s;
}

// The result list's paints that show the store's newest row, with the time
// and the row count of each.
class NewestRowPaints final : public QObject {
public:
    explicit NewestRowPaints(MainWindow& w) : w_(w) {
        clock_.start();
        w_.ListView1->viewport()->installEventFilter(this);
    }
    struct Paint {
        double ms;
        int rows;
    };
    std::vector<Paint> paints;

    // The intervals that end with a paint of the newest row among rows
    // (from, to]: each from the paint before it, which may lie before `from`.
    Spread intervals(int from, int to) const {
        std::vector<double> v;
        for (std::size_t i = 1; i < paints.size(); ++i)
            if (paints[i].rows > from && paints[i].rows <= to) v.push_back(paints[i].ms - paints[i - 1].ms);
        return spread(v);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        // The list follows its newest row: a paint shows it when the view
        // knows of every stored row, and there are new ones since the last.
        const int rows = w_.resultList()->rowCount();
        if (rows > lastRows_ && w_.ListView1->model()->rowCount() == rows) {
            paints.push_back({clock_.nsecsElapsed() / 1e6, rows});
            lastRows_ = rows;
        }
        return false;
    }

private:
    MainWindow& w_;
    QElapsedTimer clock_;
    int lastRows_ = 0;
};

// Every `everyMs` during a run (when the last has painted): a key press posted to txtTimeout (which a
// ping does not read), then a context menu asked of the history tree; each
// delay runs to the paint of the field, or of the menu.
class InputDelays final : public QObject {
public:
    explicit InputDelays(MainWindow& w, int everyMs = 10) : w_(w) {
        field_ = w_.txtTimeout;
        menu_ = w_.treeMenu()->menu();
        field_->installEventFilter(this);
        menu_->installEventFilter(this);
        clock_.start();
        timer_.setInterval(everyMs);
        connect(&timer_, &QTimer::timeout, this, [this] { next(); });
        timer_.start();
    }
    ~InputDelays() override {
        timer_.stop();
        menu_->hide();
        field_->setText(QStringLiteral("5"));
    }
    std::vector<double> keys, popups;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || postedAt_ < 0) return false;
        const double ms = clock_.nsecsElapsed() / 1e6 - postedAt_;
        if (watched == field_ && waiting_ == Key) keys.push_back(ms);
        else if (watched == menu_ && waiting_ == Popup) popups.push_back(ms);
        else return false;
        postedAt_ = -1;
        return false;
    }

private:
    enum Waiting { Key, Popup };
    void next() {
        if (postedAt_ >= 0) return;  // the last one has not painted yet
        menu_->hide();
        waiting_ = waiting_ == Key ? Popup : Key;
        postedAt_ = clock_.nsecsElapsed() / 1e6;
        if (waiting_ == Key) {
            // A digit, then its removal at the next key: the text stays short.
            const bool grow = field_->text().size() < 2;
            const Qt::Key key = grow ? Qt::Key_5 : Qt::Key_Backspace;
            QCoreApplication::postEvent(field_, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier,
                                                              grow ? QStringLiteral("5") : QString()));
        } else {
            QWidget* port = w_.TreeView1->viewport();
            const QPoint at(5, 5);
            QCoreApplication::postEvent(port, new QContextMenuEvent(QContextMenuEvent::Mouse, at, port->mapToGlobal(at)));
        }
    }

    MainWindow& w_;
    QLineEdit* field_;
    QMenu* menu_;
    QElapsedTimer clock_;
    QTimer timer_;
    double postedAt_ = -1;
    Waiting waiting_ = Popup;
};

inline void printSpread(const char* what, const Spread& s) {
    std::printf("%s: median %6.2f ms, longest %6.2f ms (%zu)\n", what, s.median, s.max, s.count);
}

}  // namespace ps::bench
