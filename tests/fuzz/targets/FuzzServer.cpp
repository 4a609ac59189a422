#include "fuzz/targets/FuzzServer.h"

#include "tablelib/KeConn.h"

namespace keldb::test {

namespace fs = std::filesystem;

FuzzServer::FuzzServer() {
  CreateDatabase();
  AddTablespace(kFuzzSchema);
  Require(KeConn().WriteRegistry("MAIN", ConnectBlock("")) ? kOk : kFileWriteError, "Saving the connection");
  AddUser("ANNA", "SELECT ON SHOP");
  LoginSupervisor().Sql(R"(
      CREATE SEQUENCE ticket MAXVALUE 3;
      ALTER DATABASE ADD BLOBFILE '%DBPATH%/photos.bin' AS photos;
      INSERT INTO customer VALUES (1, 'Anna', 'A', 20240115);
      INSERT INTO customer VALUES (2, 'Bela', 'B', 20231231);
      INSERT INTO customer VALUES (7, 'anna', '', 0);
      INSERT INTO tally VALUES (1);
      FOR @i IN 1..3 LOOP
        INSERT INTO orders VALUES (@i, 1 + @i % 2, @i * 10.5, 20240115103000);
        INSERT INTO line VALUES (1 + @i % 2, @i, 5);
        INSERT INTO notes VALUES (@i, 'note ' || @i);
        INSERT INTO mixed (serial, weight, tag) VALUES (100 + @i, @i / 2, 'tag');
      END LOOP;)");
  Restart([&] { fs::copy(home().path(), pristine_.path(), fs::copy_options::recursive); });
  Keep();
}

void FuzzServer::Watch(FunctionRef<void()> work) {
  const WriteTimes before = ReadWriteTimes();
  work();
  changed_ |= ReadWriteTimes() != before;
}

void FuzzServer::Reset() {
  constexpr int kMaxUses = 100;  // Keeps the history of logins short.
  if (!changed_ && ++uses_ < kMaxUses) return;
  keeper_.reset();
  Restart([&] {
    fs::remove_all(home().path());
    fs::copy(pristine_.path(), home().path(), fs::copy_options::recursive);
  });
  Keep();
}

void FuzzServer::Keep() {
  keeper_.emplace(LoginInternal()).Open("SHOP");
  changed_ = false;
  uses_ = 0;
}

FuzzServer::WriteTimes FuzzServer::ReadWriteTimes() const {
  WriteTimes times;
  for (fs::recursive_directory_iterator entry(home().path()), end; entry != end; ++entry) {
    const std::string& path = entry->path().native();
    if (path.ends_with("/kedblog")) {
      entry.disable_recursion_pending();
    } else {
      times[path] = entry->is_regular_file() ? entry->last_write_time() : fs::file_time_type();
    }
  }
  return times;
}

}  // namespace keldb::test
