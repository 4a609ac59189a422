/*
 * Merges a task's pending puts and erasures with the stored tree, so that a search sees both as
 * one ordered sequence. A search asks the pending puts and the stored entries that survive erasure
 * separately, then returns the nearer key. The stored side steps over erased keys and remembers
 * long runs of them as gaps. WriteTo() passes the pending changes on but does not drop them.
 */
#include "engine/TreeView.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace keldb::engine {
namespace {

// Fewer erased keys in a row are cheaper to step across again than to remember.
constexpr size_t kMinGap = 8;

}  // namespace

Hit TreeView::Search(std::string_view bound, const ReadAhead::Interest& interest) {
  if (!pending_) return stored_.AtOrAfter(bound, interest);
  const Hit put = pending_->put.AtOrAfter(bound);
  if (put && put.key == bound) return put;
  const Hit stored = SurvivorAtOrAfter(bound, interest);
  // On equal keys the pending entry wins: Put() does not list the key in `erased`, so the stored
  // entry it replaces still turns up.
  return put && (!stored || put.key <= stored.key) ? put : stored;
}

Hit TreeView::Before(std::string_view bound) {
  if (!pending_) return stored_.Before(bound);
  const Hit put = pending_->put.Before(bound);
  const Hit stored = SurvivorBefore(bound);
  return put && (!stored || put.key >= stored.key) ? put : stored;
}

Hit TreeView::FindPrefix(std::string_view prefix) {
  const Hit hit = Search(prefix, {.prefix = prefix, .onlyPrefix = true});
  return hit.key.starts_with(prefix) ? hit : Hit();
}

Hit TreeView::SurvivorAtOrAfter(std::string_view bound, const ReadAhead::Interest& interest) {
  if (pending_->erased.empty()) return stored_.AtOrAfter(bound, interest);
  const auto& gaps = pending_->gaps;
  TreeKey from(bound);
  for (size_t skipped = 0;; ++skipped) {
    // Gaps are disjoint, so only the last one that starts at or before `from` can contain it.
    if (auto gap = gaps.upper_bound(from.view()); gap != gaps.begin() && from.view() < (--gap)->second) {
      from.Assign(gap->second);
    }
    const Hit hit = stored_.AtOrAfter(from.view(), interest);
    if (!hit || !pending_->erased.Find(hit.key)) {
      if (skipped >= kMinGap) AddGap(std::string(bound), std::string(from.view()));
      return hit;
    }
    from.AssignSuccessorOf(hit.key);
  }
}

Hit TreeView::SurvivorBefore(std::string_view bound) {
  if (pending_->erased.empty()) return stored_.Before(bound);
  const auto& gaps = pending_->gaps;
  TreeKey from(bound);
  for (size_t skipped = 0;; ++skipped) {
    // Before() excludes its bound, so a `from` equal to a gap's end may jump too: with the gap [c,
    // m), a search before m goes on before c.
    if (auto gap = gaps.lower_bound(from.view()); gap != gaps.begin() && from.view() <= (--gap)->second) {
      from.Assign(gap->first);
    }
    const Hit hit = stored_.Before(from.view());
    if (!hit || !pending_->erased.Find(hit.key)) {
      if (skipped >= kMinGap) AddGap(std::string(from.view()), std::string(bound));
      return hit;
    }
    from.Assign(hit.key);
  }
}

// The gaps that the new one touches become part of it.
void TreeView::AddGap(std::string low, std::string high) {
  auto& gaps = pending_->gaps;
  auto gap = gaps.upper_bound(low);
  if (gap != gaps.begin() && low <= std::prev(gap)->second) low = (--gap)->first;
  // Adding [c, g) to [b, d) and [f, h) has lowered `low` to b; `high` then grows to h, and [b, h)
  // replaces both.
  for (; gap != gaps.end() && gap->first <= high; gap = gaps.erase(gap)) high = std::max(high, gap->second);
  gaps.emplace(std::move(low), std::move(high));
}

TreeView::Pending& TreeView::pending() {
  if (!pending_) pending_ = std::make_unique<Pending>();
  return *pending_;
}

void TreeView::Put(std::string_view key, std::string_view value) { pending().put.Put(key, value); }

void TreeView::Erase(std::string_view key) {
  pending().put.Erase(key);
  pending().erased.Put(key);
}

void TreeView::WriteTo(ChangeSink& sink) const {
  if (!pending_) return;
  // Erasures go first, so that a key erased and then put again ends up put.
  pending_->erased.ForEach([&](const Hit& entry) { sink.Erase(tree_, entry.key); });
  pending_->put.ForEach([&](const Hit& entry) { sink.Put(tree_, entry.key, entry.record); });
}

}  // namespace keldb::engine
