#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Task.h"
#include "server/task/DavTask.h"
#include "support/TempDir.h"

namespace keldb::test {

template <typename Record>
DavTask::Image ImageOf(Record&& record) {
  return {static_cast<uint8_t*>(static_cast<void*>(&record)), sizeof record};
}

// A database directory for engine contexts, without a server around it.
class TaskDirectory {
 public:
  std::string path() const { return folder_.path() + "/"; }

  // Writes the dictionary and its ".dbo" file, and creates the empty data files.
  void Create(const std::string& name, std::string_view dictionary, std::string_view dbo) const {
    WriteWholeFile(folder_ / (name + ".dbd"), dictionary);
    WriteWholeFile(folder_ / (name + ".dbo"), dbo);
    engine::Task task({.directory = path()});
    ASSERT_EQ(task.Open(name, engine::OpenMode::kExclusive), engine::Status::kOk);
    ASSERT_EQ(task.Initialize(0), engine::Status::kOk);
  }

  // A user who waits one second for a lock.
  std::unique_ptr<DavTask> NewTask(TaskLog* log = nullptr) const {
    auto task = std::make_unique<DavTask>();
    EXPECT_EQ(task->Open({.dbPath = path(), .lockManager = "locks", .log = log}), kOk);
    task->SetWaitCount(1);
    return task;
  }

 private:
  TempDir folder_;
};

}  // namespace keldb::test
