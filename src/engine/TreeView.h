#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Changes.h"
#include "engine/ReadAhead.h"
#include "engine/SortedMap.h"

namespace keldb::engine {

// One tree as one task sees it: what is stored, without what the task's transaction has erased, with what it has put.
// The task holds the write lock while anything is pending, so the stored part then stands still.
//
// What a search answers is valid until the next call. A stored entry comes with its stored record, and a pending
// one with its value.
class TreeView {
 public:
  TreeView(Store::Reader& reader, TreeId tree, const RecordLayout& record)
      : tree_(tree), stored_(reader, tree, record) {}

  // `likelyPrefix` only keeps the reading ahead from going far beyond the entries that start with it.
  Hit AtOrAfter(std::string_view bound, std::string_view likelyPrefix = {}) { return Search(bound, {likelyPrefix}); }
  Hit Before(std::string_view bound);
  // The first entry that starts with `prefix`.
  Hit FindPrefix(std::string_view prefix);
  Hit FindPending(std::string_view key) const { return pending_ ? pending_->put.Find(key) : Hit(); }

  void Put(std::string_view key, std::string_view value = {});
  void Erase(std::string_view key);
  void WriteTo(ChangeSink& sink) const;
  void DropPending() { pending_.reset(); }

 private:
  struct Pending {
    SortedMap put;
    SortedMap erased;  // A key that is in both has been put again.
    // Disjoint ranges [first, second) in which every stored key is erased. Without them, deleting the first record
    // over and over would step across all the earlier ones each time.
    std::map<std::string, std::string, std::less<>> gaps;
  };

  Pending& pending();
  Hit Search(std::string_view bound, const ReadAhead::Interest& interest);
  Hit SurvivorAtOrAfter(std::string_view bound, const ReadAhead::Interest& interest);
  Hit SurvivorBefore(std::string_view bound);
  void AddGap(std::string low, std::string high);

  const TreeId tree_;
  std::unique_ptr<Pending> pending_;
  ReadAhead stored_;
};

}  // namespace keldb::engine
