#include "engine/ReplyInterpreter.h"
// Placeholder bodies; the real ones replace them.
namespace ps {
bool ReplyInterpreter::GetRCode() { return ctx_.alive(); }
std::optional<QString> ReplyInterpreter::statusText(int) { return std::nullopt; }
}  // namespace ps
