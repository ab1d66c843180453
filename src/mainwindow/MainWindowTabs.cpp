#include "mainwindow/MainWindow.h"
// Placeholder bodies; the real ones replace them.
namespace ps {
void MainWindow::Form_Load() {}
void MainWindow::Form_Unload(std::int16_t&) {}
void MainWindow::TabStrip1_Click() {}
void MainWindow::SaveUserSettings(std::int16_t) {}
void MainWindow::SetupSettings() {}
void MainWindow::SetControls(bool, bool, std::int16_t) {}
void MainWindow::VScroll1_Change(std::int16_t) {}
void MainWindow::CenterForm() {}
}  // namespace ps
