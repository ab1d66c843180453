#include "mainwindow/MainWindow.h"
// Placeholder bodies; the real ones replace them.
namespace ps {
void MainWindow::Option1_Click(std::int16_t) {}
void MainWindow::SetOptions(std::int16_t) {}
void MainWindow::SetControlFocus() {}
}  // namespace ps
