// The first open of a tablespace, which walks every page of its data file before LMDB maps it, against LMDB's own open
// of the same file and a read of every record; and how long another tablespace's open waits meanwhile.

#include <lmdb.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "Workloads.h"
#include "dictionary/Entries.h"
#include "engine/Task.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "utils/text/Format.h"

namespace keldb::bench {
namespace {

// The main tree's, and one for each record type and key: more than the table has.
constexpr MDB_dbi kTrees = 16;

void Copy(const std::string& from, const std::string& to) {
  const std::optional<std::string> content = platform::ReadFile(from);
  Expect(content && platform::WriteFileAtomically(to, *content), "copying a file of the tablespace");
}

void OpenTablespace(const std::string& directory, const std::string& name) {
  engine::Task task({.directory = directory});
  Expect(task.Open(name, engine::OpenMode::kShared) == engine::Status::kOk, "the open of a tablespace");
}

// LMDB's own open of the data file, and a read of every record of the table, which touches the pages that LMDB trusts.
// Answers the number of records.
size_t OpenAndReadWithLmdb(const std::string& path, const KeldbTable& table) {
  MDB_env* env = nullptr;
  MDB_txn* txn = nullptr;
  MDB_dbi records = 0;
  MDB_cursor* cursor = nullptr;
  const std::string tree = std::to_string(table.type - kFirstRecordType);
  const bool opened = mdb_env_create(&env) == MDB_SUCCESS && mdb_env_set_maxdbs(env, kTrees) == MDB_SUCCESS &&
                      mdb_env_set_mapsize(env, size_t{128} << 30) == MDB_SUCCESS &&
                      mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_RDONLY | MDB_NOLOCK, 0600) == MDB_SUCCESS &&
                      mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn) == MDB_SUCCESS &&
                      mdb_dbi_open(txn, tree.c_str(), 0, &records) == MDB_SUCCESS &&
                      mdb_cursor_open(txn, records, &cursor) == MDB_SUCCESS;
  size_t count = 0;
  MDB_val key;
  MDB_val value;
  for (int step = MDB_FIRST; opened && mdb_cursor_get(cursor, &key, &value, static_cast<MDB_cursor_op>(step)) == 0;
       step = MDB_NEXT) {
    ++count;
  }
  mdb_cursor_close(cursor);
  mdb_txn_abort(txn);
  mdb_env_close(env);
  Expect(opened, "LMDB's open of the data file");
  return count;
}

}  // namespace

Times Workloads::FirstOpen() {
  const KeldbTable table = MainTable().table;
  // A copy that nobody has open, so that each open is the first; and another tablespace, empty, in a folder of its own.
  const std::string copy = platform::JoinPath(folder_, "first-open/");
  const std::string other = platform::JoinPath(folder_, "other-open/");
  const std::string data = copy + table.tablespace + "/" + table.name + ".dat";
  Expect(platform::CreateFolders(copy + table.tablespace) && platform::CreateFolders(other), "making the folders");
  Copy(server_.DatabaseFolder() + table.tablespace + ".dbd", copy + table.tablespace + ".dbd");
  Copy(server_.DatabaseFolder() + table.tablespace + "/" + table.name + ".dat", data);
  Copy(server_.DatabaseFolder() + table.tablespace + ".dbd", other + "OTHER.dbd");
  OpenTablespace(other, "OTHER");

  // The longest that the other open took while the first one ran.
  double stalled = 0;
  const auto ours = [&] {
    std::atomic<bool> done = false;
    double seconds = 0;
    std::thread first([&] {
      seconds = Seconds([&] { OpenTablespace(copy, table.tablespace); });
      done = true;
    });
    while (!done) stalled = std::max(stalled, Seconds([&] { OpenTablespace(other, "OTHER"); }));
    first.join();
    return seconds;
  };
  const auto reference = [&] {
    return Seconds([&] { Expect(OpenAndReadWithLmdb(data, table) == static_cast<size_t>(records_), "the records"); });
  };
  Times times = Alternate(rounds_, ours, reference);
  times.note = FormatStr("%.0f MB; another tablespace's open took up to %.1f ms meanwhile",
                         static_cast<double>(platform::GetStatus(data)->size) / (1 << 20), stalled * 1000);
  platform::RemoveTree(copy);
  platform::RemoveTree(other);
  return times;
}

}  // namespace keldb::bench
