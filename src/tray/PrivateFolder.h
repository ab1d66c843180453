#pragma once
// Folders that only this user can enter, for files that another user must not
// plant or replace (the single-instance socket and its lock).
#include <QString>

namespace ps {

// Where such a folder is looked for, in this order.
enum class Place {
    Runtime,  // $XDG_RUNTIME_DIR itself
    Temp,     // packetscopia-<uid> in the temporary folder, made when missing
    Cache,    // packetscopia below $XDG_CACHE_HOME (else ~/.cache), made when missing
};
inline constexpr Place kPlaces[] = {Place::Runtime, Place::Temp, Place::Cache};

// The folder at `place`, or empty when it is not a directory (a link is
// not followed) owned by this user with no access for group or others.
// The temporary folder is shared, so another user may have made a folder of
// that name first; the cache folder lies in the user's own home.
QString privateFolder(Place place);

}  // namespace ps
