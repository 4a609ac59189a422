#include "engine/SpanningCommit.h"

#include <algorithm>
#include <exception>
#include <mutex>

namespace keldb::engine {
namespace {

// Turns changes that are still to be stored into those that will take them back.
class Inverter final : public ChangeSink {
 public:
  Inverter(const Store& store, WriteBatch& undo) : reader_(store), snapshot_(reader_), undo_(undo) {}

  void Put(TreeId tree, std::string_view key, std::string_view) override { Erase(tree, key); }

  void Erase(TreeId tree, std::string_view key) override {
    if (Store::Cursor before = snapshot_.Open(tree); before.Find(key)) {
      undo_.Put(tree, key, before.value());
    } else {
      undo_.Erase(tree, key);
    }
  }

 private:
  Store::Reader reader_;
  Store::Snapshot snapshot_;
  WriteBatch& undo_;
};

class SpanningCommit {
 public:
  // The members are in the order of their names, which is the order in which every commit takes their turns.
  explicit SpanningCommit(const std::vector<TablespaceChanges>& members)
      : members_(members),
        intent_(members.front().tablespace->directory(), members.front().tablespace->name()),
        redo_(members.size()),
        undo_(members.size() - 1) {}

  void Run() {
    Prepare();
    try {
      intent_.Write(redo_);
      for (; stored_ < members_.size(); ++stored_) Store(stored_, redo_);
    } catch (const std::exception& cause) {
      TakeBack(cause);
      throw;
    }
    intent_.Remove();
  }

 private:
  void Prepare() {
    for (size_t i = 0; i < members_.size(); ++i) {
      Tablespace& tablespace = *members_[i].tablespace;
      turns_.push_back(tablespace.TakeTurn());
      tablespace.RequireHealth();
      redo_[i].tablespace = tablespace.name();
      redo_[i].header = tablespace.Header();
      members_[i].changes->WriteTo(redo_[i].changes);
      // Once the last has stored its part, nothing can fail.
      if (i < undo_.size()) {
        undo_[i].header = redo_[i].header;
        Inverter inverter(tablespace.store(), undo_[i].changes);
        members_[i].changes->WriteTo(inverter);
      }
      ++redo_[i].header.spanSequence;
    }
  }

  void Store(size_t member, const std::vector<IntentPart>& parts) {
    members_[member].tablespace->Apply(parts[member].changes, parts[member].header);
  }

  // The intent goes last: up to then, a crash or a further failure still leads to the whole commit.
  void TakeBack(const std::exception& cause) {
    try {
      for (const TablespaceChanges& member : members_) member.tablespace->RequireHealth();
      for (size_t i = 0; i < stored_; ++i) Store(i, undo_);
      intent_.Withdraw();
    } catch (const std::exception&) {
      for (const TablespaceChanges& member : members_) member.tablespace->Fence();
      throw Failure(Status::kInDoubt, cause.what());
    }
  }

  const std::vector<TablespaceChanges>& members_;
  const IntentFile intent_;
  std::vector<std::unique_lock<std::mutex>> turns_;
  std::vector<IntentPart> redo_;
  std::vector<IntentPart> undo_;
  size_t stored_ = 0;
};

}  // namespace

void CommitSpanning(std::vector<TablespaceChanges> members) {
  std::ranges::sort(members, {}, [](const TablespaceChanges& member) { return member.tablespace->name(); });
  SpanningCommit(members).Run();
}

void FinishPart(Tablespace& tablespace, const IntentPart& part) {
  const auto turn = tablespace.TakeTurn();
  // A data file that was deleted or replaced since has no use for the part.
  if (tablespace.health() == Status::kNoDataFile || tablespace.layout().records().empty()) return;
  tablespace.RequireHealth();
  if (tablespace.Header().spanSequence + 1 == part.header.spanSequence) tablespace.Apply(part.changes, part.header);
}

}  // namespace keldb::engine
