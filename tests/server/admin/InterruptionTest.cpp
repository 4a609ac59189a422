// What other users, failing disks and killed processes do to an operation in mid-course.

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <future>

#include "server/admin/AdminTest.h"

namespace keldb::test {
namespace {

// Meets an operation in two ways. KilledAt lets it die in a forked process, and the later tests
// install FileFaults in this process, where the callback can refuse a change or, by running other
// calls before it returns true, serve as a hook into the middle of a swap.
class InterruptionTest : public AdminTest {
 protected:
  // Runs the operation in a server process of its own, which is killed at its n-th change of a file name, and then
  // starts this one's server. False when the operation ended before that.
  bool KilledAt(int n, const std::function<void()>& operation) {
    // fork copies only the calling thread, so the server is ended first; a child of a running one
    // would inherit its locks and open files without the threads that serve them.
    SrvTerminate();
    const pid_t child = fork();
    if (child == 0) {
      server.Restart();
      // True lets a change go ahead. With n = 3 the first two calls count down to 2 and 1 and
      // pass, and the third reaches 0 and raises SIGKILL, which cannot be caught, so nothing is
      // flushed or tidied up. The countdown runs in the child's memory and leaves the caller's n
      // alone.
      const FileFaults faults([&n](std::string_view) { return --n > 0 || raise(SIGKILL); });
      operation();
      // Skips the exit handlers and destructors copied from the parent, and reports by status 0
      // that the operation ended before its n-th change.
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(status == 0 || WTERMSIG(status) == SIGKILL) << status;
    server.Restart();
    return status != 0;
  }

  // The journal marks a swap that has begun and is not settled. It outlives the restart in
  // KilledAt because recovery waits for a login, so this must be asked before the next one.
  bool IsSwapping() const { return Exists(server.DbPath() + "swap.tmp/journal"); }
};

TEST_F(InterruptionTest, KilledRestoreLeavesTheOldOrTheNewDatabase) {
  const std::string marker = server.DbPath() + "kedata0.dat";
  WriteWholeFile(marker, "archived");
  const std::string archive = Archive(server.LoginSupervisor());
  int undone = 0;
  int completed = 0;
  bool restored = true;
  // The steps grow, 1, 2, 3, 5, 7, 10, 14, 19, so that early changes are tried closely and a long
  // restore still takes few rounds.
  for (int n = 1;; n += 1 + n / 3) {
    SCOPED_TRACE(n);
    // Only a restored database has to be made different from the archive again; after an undone
    // restore ANNA, the deletion and the changed file are still in place.
    if (restored) {
      server.AddUser("ANNA");
      server.LoginSupervisor().Sql("DELETE FROM item WHERE id = 2;");
      WriteWholeFile(marker, "changed");
    }
    const bool killed = KilledAt(n, [&] { SrvRestoreArchive(server.LoginSupervisor(), archive.c_str()); });
    if (IsSwapping()) {
      ++undone;
      KilledAt(n / 2 + 1, [&] { server.LoginSupervisor(); });  // The recovery is killed too.
    }

    const Texts names = ItemNames(server.LoginSupervisor());
    restored = names == kItemNames;
    // Rows, users and a loose file must all come from the same side. The old state is the one
    // without item 2, hence two nuts, and with ANNA, whom the archive does not know.
    ASSERT_EQ(names, restored ? kItemNames : Texts({"nut", "nut"}));
    ASSERT_EQ(TryLogin(ConnectBlock("ANNA")), restored ? kNoSuchUser : kOk);
    ASSERT_EQ(ReadWholeFile(marker), restored ? "archived" : "changed");
    // Counts kills that came late enough for the new database to stand. With the check on undone
    // below, this proves that the loop met both outcomes and not just one.
    completed += killed && restored;
    if (!killed) break;
  }
  EXPECT_TRUE(restored);
  EXPECT_GT(undone, 0);
  EXPECT_GT(completed, 0);
}

TEST_F(InterruptionTest, KilledRestructureLeavesTheOldOrTheNewDatabase) {
  int undone = 0;
  bool killed = true;
  for (int n = 1; killed; ++n) {
    SCOPED_TRACE(n);
    killed = KilledAt(n, [&] { Restructure(server.LoginSupervisor(), kWiderShop); });
    // Read before the login on the next line, which recovers the database and so settles the swap.
    undone += IsSwapping();
    const TestClient admin = server.LoginSupervisor();
    ASSERT_EQ(ItemNames(admin), kItemNames);
    // Puts the narrower layout back, whichever one the kill left, so that the next round has
    // something to convert.
    ASSERT_EQ(Restructure(admin, kShop), kOk);
  }
  EXPECT_GT(undone, 0);
}

TEST_F(InterruptionTest, KilledCreationIsClosedToAllAndMadeAnewByTheNext) {
  const auto create = [] { return SrvCreateDatabase(kNoSuchUser, "SECOND", "", ""); };
  int kills = 0;
  // Each round drops the database it made, so every child starts without SECOND. The loop ends
  // with a child that was not killed, whose finished database makes the last create a duplicate.
  for (int n = 1; KilledAt(n, create); ++n, ++kills) {
    SCOPED_TRACE(n);
    ASSERT_NE(TryLogin(ConnectBlock("SUPERVISOR", kAdminPassword, "SECOND")), kOk);
    ASSERT_EQ(create(), kOk) << server.ServerLogText();
    ASSERT_EQ(SrvDropDatabase(server.LoginSupervisor("SECOND"), "SECOND"), kOk);
  }
  EXPECT_GT(kills, 1);
  EXPECT_EQ(create(), kDuplicateKey);
}

TEST_F(InterruptionTest, ToolThatCannotBeStartedChangesNothing) {
  const TestClient admin = server.LoginSupervisor();
  const TestTable items = admin.Table("SHOP", "ITEM");
  // Refuses the two tools by path and lets all other files through, so the table opened above can
  // still be read while the faults are in force.
  const FileFaults faults(
      [](std::string_view path) { return !path.ends_with("/dbrev") && !path.ends_with("/dbcheck"); });
  char* report = nullptr;
  EXPECT_EQ(Restructure(admin, kWiderShop), kServerError);
  EXPECT_EQ(SrvGetServerParam(admin, "checktsp", &report), kServerError);
  EXPECT_THAT(server.UserLogText(), HasSubstr("system error CreateProcess returned: 2 on revise TESTDB.SYSDB"));
  EXPECT_THAT(items.All("NOTE"), ElementsAre("steel", "steel", "brass"));
}

TEST_F(InterruptionTest, FailedSwapPutsTheOldFilesBack) {
  const TestClient admin = server.LoginSupervisor();
  const TestTable items = admin.Table("SHOP", "ITEM");
  const std::string archive = Archive(admin);
  admin.Sql("DELETE FROM item WHERE id = 2;");
  const std::function<SrvResult()> operations[] = {[&] { return SrvRestoreArchive(admin, archive.c_str()); },
                                                   [&] { return Restructure(admin, kWiderShop); }};
  for (const auto& operation : operations) {
    for (const std::string& victim : {server.DbPath() + "SHOP.dbd", server.DbPath() + "swap.tmp/journal"}) {
      bool failed = false;
      // Refuses the victim once: exchange gives false the first time and true from then on. The
      // server needs the later calls to go through, as putting the old files back may touch the
      // same name.
      const FileFaults faults([&](std::string_view path) { return path != victim || std::exchange(failed, true); });
      EXPECT_EQ(operation(), kFileWriteError) << victim;
      ASSERT_THAT(items.All("NOTE"), ElementsAre("steel", "brass")) << victim;
    }
  }
}

TEST_F(InterruptionTest, ConcurrentCallsAreRefusedUntilTheDatabaseIsBack) {
  server.AddUser("ANNA", "DBA");
  const TestClient admin = server.LoginSupervisor();
  const TestClient staying = server.LoginInternal();
  TestClient leaving = server.Login("ANNA");
  const TestTable items = staying.Table("SHOP", "ITEM");
  // Made after ANNA was added, so she is in the restored database and can log in at the end.
  const std::string archive = Archive(admin);

  std::vector<SrvResult> meanwhile;
  const auto intrude = [&] {
    Image image;
    meanwhile = {items.Move(SrvFirstRec, image), SrvOpenDbEx(staying, 5, "SHOP"), SrvArchiveDb(staying)};
    leaving.Logoff();
    meanwhile.push_back(TryLogin(ConnectBlock("ANNA")));
  };
  {
    const FileFaults faults([&](std::string_view path) {
      // The restoring thread stands still until the other thread has its answers. A call that
      // waited for the restore instead of being refused would therefore hang the test.
      if (path.ends_with("/swap.tmp/0")) std::async(std::launch::async, intrude).get();
      return true;
    });
    ASSERT_EQ(SrvRestoreArchive(admin, archive.c_str()), kOk);
  }
  EXPECT_EQ(meanwhile, std::vector<SrvResult>(4, kDatabaseClosed));
  EXPECT_EQ(items.All("ID").size(), 3U);
  EXPECT_EQ(ItemNames(server.Login("ANNA")), kItemNames);
}

TEST_F(InterruptionTest, ConcurrentCallDoesNotCostAUserHisRights) {
  server.AddUser("ANNA", "SELECT ON SHOP");
  const TestClient anna = server.Login("ANNA");
  // Opened before the change of rights, so that the first call to load them anew is the Move in
  // mid-swap. That refusal must not stick: the same session reads the items again afterwards.
  const TestTable items = anna.Table("SHOP", "ITEM");
  server.AddUser("BELA", "DBA");  // A change of rights has them loaded anew at the next call.

  // A restructure holds the global server mutex, for which the login must not wait.
  std::vector<SrvResult> meanwhile;
  const auto intrude = [&] {
    Image image;
    meanwhile = {items.Move(SrvFirstRec, image), TryLogin(ConnectBlock("BELA"))};
  };
  const FileFaults faults([&](std::string_view path) {
    if (path.ends_with("/swap.tmp/0")) std::async(std::launch::async, intrude).get();
    return true;
  });
  ASSERT_EQ(Restructure(server.LoginInternal(), kWiderShop), kOk);
  EXPECT_THAT(meanwhile, ElementsAre(kDatabaseClosed, kDatabaseClosed));
  EXPECT_EQ(ItemNames(anna), kItemNames);
}

TEST_F(InterruptionTest, OpenTransactionRefusesEveryOperation) {
  const TestClient admin = server.LoginSupervisor();
  const TestClient other = server.LoginInternal();
  const int32_t db = admin.Open("SHOP");
  const std::string archive = Archive(admin);
  // A transaction of the caller himself blocks the operations just as another user's does. The
  // slot in the ID keeps the two new rows apart.
  for (const TestClient* writer : {&admin, &other}) {
    const TestTable items = writer->Table("SHOP", "ITEM");
    ASSERT_EQ(SrvBeginTransaction(*writer, "T", 0, nullptr), kOk);
    ASSERT_EQ(items.New({{"ID", std::to_string(10 + writer->slot())}}), kOk);
    char* report = nullptr;
    const std::vector<SrvResult> results = {SrvArchiveDb(admin),
                                            SrvRestoreArchive(admin, archive.c_str()),
                                            Restructure(admin, kWiderShop),
                                            SrvReindex(admin, -1),
                                            SrvTruncateFile(admin, db, -1),
                                            SrvGetServerParam(admin, "checktsp", &report)};
    EXPECT_EQ(results, std::vector<SrvResult>(6, kTransactionActive));
    EXPECT_EQ(SrvEndTransaction(*writer, 1), kOk);
  }
  // Three rows and one committed by each writer; the refused calls have cost neither transaction
  // its row.
  EXPECT_EQ(ItemNames(admin).size(), 5U);
  EXPECT_THAT(Names(ArchivePath()), ElementsAre(archive));
}

TEST_F(InterruptionTest, ConcurrentWriterLosesNothingToArchivesAndReindexes) {
  const TestClient admin = server.LoginSupervisor();
  const TestClient writer = server.LoginInternal();
  const TestTable items = writer.Table("SHOP", "ITEM");
  std::atomic<bool> done = false;
  auto stored = std::async(std::launch::async, [&] {
    size_t count = kItemNames.size();
    while (!done) {
      const SrvResult result = items.New({{"ID", std::to_string(count + 1)}});
      // A refusal while the database is closed is allowed, but only a kOk raises the count, so the
      // same ID is tried again and the count is that of the rows promised to be stored.
      EXPECT_TRUE(result == kOk || result == kDatabaseClosed) << result;
      count += result == kOk;
    }
    return count;
  });
  for (int round = 0; round < 5; ++round) {
    // EXPECT and not ASSERT: leaving the test here would skip setting done, and the destructor of
    // the future from std::async would wait for the writer forever.
    EXPECT_EQ(SrvArchiveDb(admin), kOk);
    EXPECT_EQ(SrvReindex(admin, -1), kOk);
  }
  done = true;
  const size_t count = stored.get();
  EXPECT_EQ(ItemNames(admin).size(), count);
}

}  // namespace
}  // namespace keldb::test
