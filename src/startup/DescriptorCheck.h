#pragma once
// Whether the program has descriptors enough to run. Short of them, Qt and
// GLib fail one by one and unseen (GLib aborts when it cannot make a wake-up
// pipe), so the program does not start at all and says why.

namespace ps {

// Descriptors the program may need beyond those open at its start: its
// display and bus connections, event loop wake-ups, the single-instance
// socket, a run's ICMP helper and lookups, a save and its dialog, with room.
inline constexpr int kDescriptorsNeeded = 32;

// Raises a soft limit that is too low towards the hard one. True when
// kDescriptorsNeeded can then be opened; otherwise prints one line that names
// the limit and returns false.
bool descriptorsEnough();

}  // namespace ps
