// How many objects of each kind one slot may keep between its calls. Each costs some tens of bytes, so that every
// slot's keep of every kind together stays some tens of megabytes; one more than the bound is refused with
// kOutOfMemory and changes nothing. What can grow large, such as a stored SQL text, is bounded by KeptMemory instead.
#pragma once

#include <cstddef>

namespace keldb {

// Cursors, bookmarks, record locks and blob streams of a slot, each kind on its own, and the references that the
// relation groups of one record type name together. A record type's groups stop just short of 10,000 too, for their
// numbers must not meet the result codes.
inline constexpr size_t kMaxKeptObjects = 10'000;

// The segments of a slot's open blob streams, together: 4 GiB written in pieces of 64 KiB.
inline constexpr size_t kMaxKeptSegments = 65'536;

}  // namespace keldb
