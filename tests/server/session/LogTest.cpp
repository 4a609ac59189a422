/*
 * Checks where log lines go, what form they have and what becomes of a log that has grown too
 * large. Lines come in by three ways: a client's SrvWriteDbLog, the server's own ServerLog,
 * UserLog and DebugLog, and the handlers for engine faults and exceptions. The tests read the
 * files back as text and match them, mostly up to the end, so that an extra line fails too. Text
 * from outside must not be able to start a line that looks like an entry.
 */
#include "server/session/Log.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixture/TestServer.h"
#include "server/session/ServerState.h"
#include "server/session/SrvSession.h"
#include "server/session/UserTable.h"
#include "utils/container/ByteSizes.h"

namespace keldb::test {
namespace {

using testing::ContainsRegex;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

TEST(LogTest, EachTargetHasItsFileAndEachLineItsForm) {
  TestServer server;
  server.CreateDatabase();
  const TestClient user = server.LoginSupervisor();

  EXPECT_EQ(SrvWriteDbLog(user, 0, 0, "app", "to the server\n"), kOk);
  // The user's log needs a user, so this line goes to the server's log. Level 7 is marked [U], and
  // the %s must come out as written, not be taken for a format.
  EXPECT_EQ(SrvWriteDbLog(kNoSuchUser, 1, 7, "app", "100%s without a user"), kOk);
  EXPECT_EQ(SrvWriteDbLog(user, 1, 1, "app", "to the user"), kOk);
  EXPECT_EQ(SrvWriteDbLog(user, 2, 2, "app", "to debug"), kOk);
  EXPECT_EQ(SrvWriteDbLog(user, 3, 0, "app", "nowhere"), 12);
  // A client's line never has the server's source, which would make its words the server's.
  EXPECT_EQ(SrvWriteDbLog(user, 1, 2, "KELDB", "passes for the server"), kOk);

  const std::string stamp = " [0-9]{4}\\.[0-9]{2}\\.[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} SRC:app - ";
  EXPECT_THAT(server.ServerLogText(),
              ContainsRegex("\\[M\\]" + stamp + "to the server\n\\[U\\]" + stamp + "100%s without a user\n$"));
  // The source KELDB becomes "client KELDB".
  EXPECT_THAT(server.UserLogText(),
              ContainsRegex("\\[W\\]" + stamp + "to the user\n\\[E\\].* SRC:client KELDB - passes for the server\n$"));
  EXPECT_THAT(server.DebugLogText(), ContainsRegex("^\\[E\\]" + stamp + "to debug\n$"));
}

// An engine's fault is an entry of its own form: the call's columns, then the engine's words on lines of their own,
// each line break inside them followed by a tab. What a client gave, his computer's name here, stays on its line.
TEST(LogTest, AnEngineFaultHasItsColumnsOnOneLineAndItsWordsOnTheNext) {
  TestServer server;
  server.CreateDatabase();
  const TestClient user = server.LoginSupervisor();
  UserIdentity identity = DescribeUser(user).value();
  // Unescaped, the line break would put a second entry, beginning with [E], into the log.
  identity.computerName = "PC\n[E] forged";
  DavKernelErrorHandler(4, "first\nsecond\tthird\x01\n", &identity, Call(Op::kFindRec));
  // Without an identity there is no database whose log could take the fault, so it goes to the
  // server's log with UNKNOWN in the columns for the names.
  DavKernelErrorHandler(5, "no user", nullptr);

  EXPECT_THAT(server.UserLogText(),
              ContainsRegex("\\[E\\] [0-9. :]+ SRC:dav-kernel - PC\\\\n\\[E\\] forged +SUPERVISOR +4 +-1 +-1 +4 *\r\n"
                            "first\n\tsecond\\\\tthird\\\\x01\n\t\r\n$"));
  EXPECT_THAT(server.ServerLogText(),
              ContainsRegex("SRC:dav-kernel - UNKNOWN +UNKNOWN +5 +-1 +-1 +-1 *\r\nno user\r\n$"));
}

TEST(LogTest, ALogPastOneMebibyteIsMovedAsideAndNeverOverwritten) {
  const TestServer server;
  const std::string path = server.home() / "kedblog/kedbsrv.dav";
  // Exactly one mebibyte is not yet too large: the next line is still added. One byte more, as in
  // the loop below, and the log is moved before the line is written.
  WriteWholeFile(path, std::string(kMebibyte, 'a'));
  ServerLog(LogLevel::kMessage, "fits");
  EXPECT_GT(ReadWholeFile(path).size(), kMebibyte);

  for (const char filler : {'b', 'c', 'd'}) {
    ServerLog(LogLevel::kMessage, "moves");
    // The new log holds just the line that caused the move.
    EXPECT_EQ(std::ranges::count(ReadWholeFile(path), '\n'), 1);
    WriteWholeFile(path, std::string(kMebibyte + 1, filler));
  }
  std::string fillers;
  for (const auto& file : std::filesystem::directory_iterator(server.home() / "kedblog")) {
    // The names are stamped to the second, while the three moves may fall within one second. None
    // may replace another: a, b and c must be found moved aside, and d in the current log.
    EXPECT_THAT(file.path().string(), ContainsRegex("/kedbsrv(_[0-9]{8}_[0-9]{6})?\\.dav$"));
    fillers += ReadWholeFile(file.path())[0];
  }
  EXPECT_THAT(fillers, testing::UnorderedElementsAre('a', 'b', 'c', 'd'));
}

// The server's log, a database's and its debug log are moved aside by one rule: every log moved aside is kept, however
// old and however many, as the server's history; only the administrator removes them.
TEST(LogTest, OfEachLogEveryOneMovedAsideIsKept) {
  TestServer server;
  server.CreateDatabase();
  const TestClient user = server.LoginSupervisor();
  struct Log {
    std::string folder;
    std::string name;
    std::function<void()> write;
  };
  const Log logs[] = {
      {server.home() / "kedblog", "kedbsrv", [] { ServerLog(LogLevel::kMessage, "moves"); }},
      {server.DbPath() + "kedblog", "kedbsrv", [&] { UserLog(user, LogLevel::kMessage, "moves"); }},
      {server.DbPath() + "kedblog", "debug", [&] { DebugLog(user, LogLevel::kMessage, "moves"); }},
  };
  for (const auto& [folder, name, write] : logs) {
    const std::string path = folder + "/" + name + ".dav";
    const std::string own = folder + "/" + name + "_old.dav";
    WriteWholeFile(own, "the administrator's");
    const auto movedAside = [&, &name = name] {
      std::vector<std::filesystem::path> paths;
      for (const auto& file : std::filesystem::directory_iterator(folder)) {
        // A stamp begins with the year, so "_2" matches the logs moved aside but not the
        // administrator's "_old". The name keeps the database's two logs apart, which share a
        // folder.
        if (file.path().stem().string().starts_with(name + "_2") && file.path() != own) paths.push_back(file.path());
      }
      return paths;
    };
    const auto move = [&, &write = write](char filler) {
      WriteWholeFile(path, std::string(kMebibyte + 1, filler));
      write();
    };
    // Each file consists of one repeated letter, so its first byte tells which log it was. The
    // directory has no fixed order, hence the sorting.
    const auto kept = [&] {
      std::string fillers;
      for (const auto& log : movedAside()) fillers += ReadWholeFile(log)[0];
      std::ranges::sort(fillers);
      return fillers;
    };
    // Each moved aside two days ago.
    const std::string old = "abcdefghijklmn";
    for (const char filler : old) {
      move(filler);
      for (const auto& log : movedAside()) {
        // Set back after each move, so that the following moves already meet old logs and would
        // show a removal by age.
        std::filesystem::last_write_time(log, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
      }
    }
    EXPECT_EQ(kept(), old) << path;
    const std::string young = "ABCDEFGHIJKL";
    for (const char filler : young) move(filler);
    // Capitals sort before small letters, so the 12 young logs come first and the 14 old ones
    // after them.
    EXPECT_EQ(kept(), young + old) << path;
    EXPECT_EQ(ReadWholeFile(own), "the administrator's") << path;
  }
}

TEST(LogTest, ConcurrentWritersLoseNoLineAndDoNotWaitForTheGlobalMutex) {
  const TestServer server;
  const auto before = std::ranges::count(server.ServerLogText(), '\n');
  {
    // Held until the writers are joined, since they are declared after it. If writing a log line
    // needed this lock, the test would hang here.
    const ServerLock lock;
    constexpr int kWriters = 4;
    std::vector<std::jthread> writers;
    writers.reserve(kWriters);
    for (int i = 0; i < kWriters; ++i) {
      writers.emplace_back([] {
        for (int line = 0; line < 100; ++line) EXPECT_EQ(SrvWriteDbLog(kNoSuchUser, 0, 0, "app", "line"), kOk);
      });
    }
  }
  // Four writers with 100 lines each.
  EXPECT_EQ(std::ranges::count(server.ServerLogText(), '\n'), before + 400);
}

TEST(LogTest, TheDebugLogTracesTheChosenCategories) {
  TestServer server;
  server.CreateDatabase();
  const TestClient user = server.LoginSupervisor();
  const TestTable users = user.Table("SYSDB", "DBUSER");
  Image image;

  ASSERT_EQ(SrvSetServerParam(user, "debuglog", "512"), kOk);
  users.Move(SrvFirstRec, image);
  // The category chosen by 512 does not include reading records, so the call must leave no trace.
  EXPECT_THAT(server.DebugLogText(), Not(HasSubstr("SrvFirstRec")));

  ASSERT_EQ(SrvSetServerParam(user, "debuglog", "20"), kOk);  // Queries and transactions.
  users.Move(SrvFirstRec, image);
  users.DefineKey("USERID");
  uint32_t count = 0;
  // There is no database 77. The call is traced all the same, with underscores in place of the
  // names and with the code that it returned.
  SrvGetCount(user, 77, 10000, &count);
  SrvEndTransaction(user, 1);
  const std::string log = server.DebugLogText();
  EXPECT_THAT(log,
              ContainsRegex("SUPERVISOR {7}:SrvFirstRec {15}\\[SYSDB.DBUSER._{9} +\\]\\[19.100[0-9]{2}.-1\\]\r\n"));
  EXPECT_THAT(log, ContainsRegex(":SrvFirstRec +returned with 0 in [0-9]+\\.[0-9]{4} sec\r\n"));
  EXPECT_THAT(log, ContainsRegex("\\[_{9}\\._{9}\\._{9} +\\]\\[77.10000.-1\\].*returned with 10004"));
  EXPECT_THAT(log, ContainsRegex(":SrvEndTransaction +\\[true +\\]"));
  // Defining a key belongs to neither of the chosen categories, although it was called between two
  // calls that are traced.
  EXPECT_THAT(log, Not(HasSubstr("SrvDefineKey")));
}

TEST(LogTest, AnExceptionInACallIsReportedAndAnswered) {
  TestServer server;
  server.CreateDatabase();
  const TestClient user = server.LoginInternal();
  const TestTable users = user.Table("SYSDB", "DBUSER");
  Image image = users.Make();
  void* record = image.data();
  // No field has this number, so the call throws inside the server. The client must get a code
  // instead of the exception.
  EXPECT_EQ(SrvIncFld(user, users.db, users.recType, 999999, users.size, &record), kUnhandledException);
  // The report is one line: its line breaks and tabs are written as escapes.
  EXPECT_THAT(server.ServerLogText(), ContainsRegex("\\[E\\].*\\\\n-{49}\\\\n\\\\n.*\\\\t2003\\\\n"));
  EXPECT_THAT(server.ServerLogText(), EndsWith("\n"));
  // The session survives the exception and answers the next call.
  EXPECT_EQ(SrvisFalse(user), kOk);
}

}  // namespace
}  // namespace keldb::test
