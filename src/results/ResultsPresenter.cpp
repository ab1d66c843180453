#include "results/ResultsPresenter.h"
// Placeholder bodies; the real ones replace them.
namespace ps {
void ResultsPresenter::SetupListView() {}
void ResultsPresenter::AddPingMsg(const QString&) {}
void ResultsPresenter::AddTraceMsg(const QString&) {}
void ResultsPresenter::AddDNSMsg(const QString&) {}
}  // namespace ps
