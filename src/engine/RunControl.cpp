#include "engine/RunControl.h"
// Placeholder bodies; the real ones replace them.
namespace ps {
void RunControl::btnExecute_Click() {}
void RunControl::Command_Click() {}
void RunControl::UpdateStatusBar(const QString&) {}
void RunControl::registerEntry(DispatchEntry entry) { table_.push_back(std::move(entry)); }
}  // namespace ps
