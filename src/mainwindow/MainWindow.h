#pragma once
// frmMain: the program's working window. It owns the controls, adapts them to
// the run logic's ports, and holds the window's own procedures (layout, input
// mode, tabs and per-tab settings), each group in a file of its own.
#include "engine/FormPorts.h"
#include "engine/RunControl.h"
#include "mainwindow/ResultViews.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QStatusBar;
class QTabBar;
class QTreeView;
class QShowEvent;

namespace ps {

class QtHistoryTree;
class QtResultList;
class RoundTripWindows;

class MainWindow : public QWidget, public FormFields, public RunWindow {
    Q_OBJECT
public:
    // Builds every control with its initial settings and attaches the window
    // to the run logic. The load sequence is Form_Load, called by the owner.
    explicit MainWindow(RunControl& control, QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- FormFields / RunWindow (the run logic's view of this window)
    QString text(Field field) const override;
    void setText(Field field, const QString& text) override;
    bool nameMode() const override;
    bool resolveDns() const override;
    int selectedTab() const override;
    void setStatusText(const QString& text) override;
    void repaintNow() override;
    void runStarted() override;
    void runEnded() override;

    // --- Load, unload, tabs and per-tab settings
    void Form_Load();
    void Form_Unload(std::int16_t& Cancel);
    void TabStrip1_Click();
    void SaveUserSettings(std::int16_t setidx);
    void SetupSettings();
    void SetControls(bool setting, bool setting2, std::int16_t setidx);
    void VScroll1_Change(std::int16_t Index);
    void CenterForm();

    // --- Target input mode
    void Option1_Click(std::int16_t Index);
    void SetOptions(std::int16_t idx);
    void SetControlFocus();

    // Asks for the file of Save As (the file dialog; tests put their own here).
    SaveDialog saveDialog = askSaveFileName;
    // The context menus of ListView1 and TreeView1.
    ResultsMenu* listMenu() const { return listMenu_.get(); }
    ResultsMenu* treeMenu() const { return treeMenu_.get(); }
    // A modal loop that this window opened outside a run (Save As) is on the
    // stack; a run's own loops are told by the run being in progress.
    bool inModalLoop() const;

    // Enables or disables the tray menu's "Open Packetscopia" (set by the owner).
    std::function<void(bool)> setOpenEntryEnabled;

    RunControl& control() { return control_; }
    // The result lines' way to this window's list and tree.
    ResultSinks& results() { return *sinks_; }
    // The branches' round trips and their windows, closed with this window.
    RoundTripWindows& roundTrips() { return *roundTrips_; }

    // --- Controls (objectName = the name; arrays as "Option1(0)")
    QTabBar* TabStrip1 = nullptr;
    QFrame* Frame1 = nullptr;
    std::array<QRadioButton*, 2> Option1{};
    QPushButton* Command = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* lblHost = nullptr;
    QLineEdit* txtHost = nullptr;
    QLabel* lblIP = nullptr;
    QLineEdit* txtIP = nullptr;
    QPushButton* btnExecute = nullptr;
    QCheckBox* chkResolveDNS = nullptr;
    QLabel* lblPackets = nullptr;
    QLineEdit* txtPackets = nullptr;
    std::array<QScrollBar*, 4> VScroll1{};
    QLabel* lblPacketSize = nullptr;
    QLineEdit* txtPacketSize = nullptr;
    QLabel* lblTimeout = nullptr;
    QLineEdit* txtTimeout = nullptr;
    QLabel* lblTTL = nullptr;
    QLineEdit* txtTTL = nullptr;
    QTreeView* TreeView1 = nullptr;
    QTreeView* ListView1 = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblBy = nullptr;
    QLabel* lblWeb = nullptr;
    QLabel* lblEMail = nullptr;
    QLabel* lblFreeware = nullptr;

    // --- Per-tab settings, slot 1 Ping, slot 2 Trace (slot 0 unused)
    std::int16_t CurrentTab = 1;
    std::array<std::int16_t, 3> TabPackets{};
    std::array<std::int16_t, 3> TabPacketSize{};
    std::array<std::int16_t, 3> TabTimeout{};
    std::array<std::int16_t, 3> TabTTL{};

    QtHistoryTree* historyTree() { return tree_.get(); }
    QtResultList* resultList() { return list_.get(); }

protected:
    void showEvent(QShowEvent* event) override;  // MainWindowKeys.cpp

private:
    void buildLayout();   // MainWindowLayout.cpp
    void wireEvents();    // MainWindowLayout.cpp
    void setupKeys();     // MainWindowKeys.cpp
    void setupAccessibility();  // MainWindowAccessible.cpp
    static void installAccessibleRadios();

    RunControl& control_;
    std::unique_ptr<QtHistoryTree> tree_;
    std::unique_ptr<QtResultList> list_;
    std::unique_ptr<RoundTripWindows> roundTrips_;
    std::unique_ptr<ResultSinks> sinks_;
    // Gone before the views: a view that is being destroyed still signals.
    std::unique_ptr<ResultsMenu> listMenu_;
    std::unique_ptr<ResultsMenu> treeMenu_;
};

// Twips to logical pixels (15 twips per pixel).
constexpr int twips(int t) { return t / 15; }
// The same, to the nearest pixel (for sizes that 15 does not divide).
constexpr int twipsRounded(int t) { return (2 * t + 15) / 30; }

}  // namespace ps
