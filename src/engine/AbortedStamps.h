#pragma once

#include <map>

#include "engine/Types.h"

namespace keldb::engine {

// The stamps that one task gave to records of one tablespace and then rolled back. The task's caller still remembers
// them, and must not take the return of the older stamp for somebody else's change.
class AbortedStamps {
 public:
  void NoteRewrite(Stamp before, Stamp after) {
    const auto earlier = pending_.find(before);
    pending_.emplace(after, earlier == pending_.end() ? before : earlier->second);
  }
  void NoteCommit() { pending_.clear(); }
  void NoteAbort() { aborted_.merge(pending_); }

  // The stamp that the record got back, if `stamp` was rolled back; else `stamp` itself.
  Stamp Resolve(Stamp stamp) const {
    const auto found = aborted_.find(stamp);
    return found == aborted_.end() ? stamp : found->second;
  }

 private:
  // Both lead from a stamp to the committed one before it.
  std::map<Stamp, Stamp> pending_;
  std::map<Stamp, Stamp> aborted_;
};

}  // namespace keldb::engine
