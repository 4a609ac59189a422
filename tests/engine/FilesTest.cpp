// What the engine makes of the files that it finds, and the administrative calls.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include <gmock/gmock.h>

#include "engine/EngineFixture.h"

namespace keldb::engine {
namespace {

namespace fs = std::filesystem;

class FilesTest : public EngineTest {
 protected:
  // Insert gets no size, so the text is first padded with zeros, or cut, to the full length of the
  // record's data. The commit must succeed even when the insert was refused: a duplicate does not
  // spoil the transaction.
  static Status InsertText(Task& task, std::string text, size_t size) {
    text.resize(size);
    EXPECT_OK(task.Begin());
    EXPECT_OK(task.Lock(0, kAccounts, LockMode::kWrite));
    const Status status = task.Insert(0, kAccounts, text.data());
    EXPECT_OK(task.Commit());
    return status;
  }
};

TEST_F(FilesTest, TheFirstDataFileAloneHoldsEverything) {
  CreateBank();
  Store(*Start({"BANK"}), 0, kLoans, {{1, 10}});
  // Two tables with a .dat and a .k01 file each make four.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "BANK"), {}), 4);
  const std::string content = test::ReadWholeFile(dir_ / "BANK/ACCOUNT.dat");

  fs::remove_all(dir_ / "BANK");
  // The tablespace opens without its files. The first read tells that the data file is missing,
  // and neither step creates the directory anew.
  EXPECT_EQ(Start({"BANK"})->FirstRecord(0, kLoans), Status::kNoDataFile);
  EXPECT_FALSE(fs::exists(dir_ / "BANK"));

  // Only the first table's file comes back, under a lower-case name although the dictionary has it
  // in capitals. The loan and its key must be found in it, so both were stored there and not in
  // the files named after LOAN.
  test::WriteWholeFile(dir_ / "bank/account.dat", content);
  const auto task = Start({"BANK"}, OpenMode::kExclusive);
  EXPECT_OK(task->FirstKey(0, kLoanId));
  ASSERT_OK(task->RebuildKeys(0));
  // The other files are made again, in the directory as it is spelled on disk.
  EXPECT_TRUE(fs::exists(dir_ / "bank/LOAN.k01"));
  EXPECT_EQ(All(*task, 0, kLoans), (Accounts{{1, 10}}));
}

TEST_F(FilesTest, TheEmptyDictionaryOpensAndInitialises) {
  // Without tables there is no data file to hold anything, yet creating, rebuilding and checking
  // must all succeed.
  Create("EMPTY", "");
  EXPECT_OK(Start({"EMPTY"}, OpenMode::kExclusive)->RebuildKeys(0));
  ExpectConsistent("EMPTY");
}

TEST_F(FilesTest, ADataFileThatIsDamagedOrForeignIsRefusedUntilInitialised) {
  Create("OTHER", "<table name='T'><field name='F' type='double'/></table>");
  CreateBank();
  // The first content is a sound file that belongs to another dictionary, the second is no data
  // file at all, and the two get different answers.
  const std::pair<std::string, Status> cases[] = {{test::ReadWholeFile(dir_ / "OTHER/T.dat"), Status::kWrongDictionary},
                                                  {std::string(20000, 'x'), Status::kCorrupt}};
  for (const auto& [content, expected] : cases) {
    test::WriteWholeFile(dir_ / "BANK/ACCOUNT.dat", content);
    std::string reported;
    Task task({.directory = dir_.path(), .onError = [&](Status, const std::string& message) { reported = message; }});
    EXPECT_EQ(task.Open("BANK", OpenMode::kShared), expected);
    EXPECT_NE(reported.find("ACCOUNT.dat"), reported.npos) << reported;
    // The refusal must leave the file byte for byte as it was found.
    EXPECT_EQ(test::ReadWholeFile(dir_ / "BANK/ACCOUNT.dat"), content);

    // Exclusive mode lets the same file through so that it can be initialised, but reading still
    // gives the reason for the refusal until then.
    ASSERT_OK(task.Open("BANK", OpenMode::kExclusive));
    EXPECT_EQ(task.FirstRecord(0, kAccounts), expected);
    ASSERT_OK(task.Initialize(0));
    Store(task, 0, kAccounts, {{1, 10}});
  }
}

// What a crash can leave of a dictionary: zeros at its own size, or zeros after its version and page size. Each is
// refused as a damaged file that names the dictionary, and the data file that it describes is left as it was.
TEST_F(FilesTest, AZeroedDictionaryIsRefusedAsDamagedAndLeavesItsDataAlone) {
  CreateBank();
  Store(*Start({"BANK"}), 0, kAccounts, {{1, 10}});
  const std::string sound = test::ReadWholeFile(dir_ / "BANK.dbd");
  const std::string data = test::ReadWholeFile(dir_ / "BANK/ACCOUNT.dat");
  for (const size_t kept : {size_t{0}, size_t{8}}) {
    // The file keeps its size in both rounds, so its length alone cannot give the damage away.
    test::WriteWholeFile(dir_ / "BANK.dbd", sound.substr(0, kept) + std::string(sound.size() - kept, '\0'));
    // Unlike a damaged data file, a damaged dictionary is refused in exclusive mode too.
    for (const OpenMode mode : {OpenMode::kShared, OpenMode::kExclusive}) {
      std::string reported;
      Task task({.directory = dir_.path(), .onError = [&](Status, const std::string& message) { reported = message; }});
      EXPECT_EQ(task.Open("BANK", mode), Status::kCorrupt) << kept;
      EXPECT_THAT(reported, testing::HasSubstr("BANK.dbd: the file is damaged")) << kept;
    }
    EXPECT_NE(CheckTablespace(dir_.path(), "BANK", [](const std::string&) {}), CheckResult::kConsistent);
  }
  EXPECT_EQ(test::ReadWholeFile(dir_ / "BANK/ACCOUNT.dat"), data);
  test::WriteWholeFile(dir_ / "BANK.dbd", sound);
  EXPECT_EQ(All(*Start({"BANK"})), (Accounts{{1, 10}}));
}

// The counter of addresses lies at byte 16 of the data file's header, whose key is "header". Lowered below an address
// in use, it would hand that address to the next insert, which would replace the record stored there.
TEST_F(FilesTest, AHeaderThatWouldGiveOutAnAddressInUseIsRefusedAndNoRecordIsReplaced) {
  CreateBank();
  Store(*Start({"BANK"}), 0, kAccounts, {{1, 10}, {2, 20}, {3, 30}});
  // The loan takes address 4 from the same counter as the three accounts. That is why 4 is still
  // refused below, although no account lies there.
  Store(*Start({"BANK"}), 0, kLoans, {{4, 40}});
  const std::string path = dir_ / "BANK/ACCOUNT.dat";
  const std::string sound = test::ReadWholeFile(path);
  // Each copy of the header that earlier commits left in free pages is lowered too.
  const auto lowered = [&](uint32_t next) {
    std::string file = sound;
    // The length is given because the literal contains zeros, at the first of which it would
    // otherwise end: 8 bytes and the 6 letters of the key make 14. The header follows the key, so
    // the counter lies 14 + 16 = 30 bytes after the match.
    constexpr std::string_view kNode("\x20\0\0\0\0\0\x06\0header", 14);
    for (size_t at = file.find(kNode); at != file.npos; at = file.find(kNode, at + 1)) {
      std::memcpy(file.data() + at + kNode.size() + 16, &next, sizeof next);
    }
    return file;
  };
  for (const uint32_t next : {1U, 2U, 4U}) {
    test::WriteWholeFile(path, lowered(next));
    std::string reported;
    Task task({.directory = dir_.path(), .onError = [&](Status, const std::string& message) { reported = message; }});
    EXPECT_EQ(task.Open("BANK", OpenMode::kShared), Status::kCorrupt) << next;
    EXPECT_THAT(reported, testing::HasSubstr("ACCOUNT.dat: the file is damaged: its header would give out the address"))
        << next;
    // The lambda always starts from `sound`, so calling it again gives the bytes that were written
    // and shows that the refusal changed none.
    EXPECT_EQ(test::ReadWholeFile(path), lowered(next));
  }
  // One past the last address in use gives out none of them again.
  test::WriteWholeFile(path, lowered(5));
  const auto task = Start({"BANK"});
  // The new account takes address 5. Had it been given 4, the loan checked last would be gone.
  Store(*task, 0, kAccounts, {{5, 50}});
  EXPECT_EQ(All(*task), (Accounts{{1, 10}, {2, 20}, {3, 30}, {5, 50}}));
  EXPECT_EQ(All(*task, 0, kLoans), (Accounts{{4, 40}}));
}

// Every page in turn zeroed, then a few hundred bytes garbled across the file, round after round. Each file is refused
// as damaged, naming itself, or holds only what a record's bytes may hold; nothing that reads it ends the process.
TEST_F(FilesTest, ADamagedPageIsRefusedAsADamagedFileAndNeverEndsTheProcess) {
  constexpr size_t kPageSize = 4096;
  CreateBank();
  Accounts accounts;
  // Enough records to spread over many pages. The balances repeat, so each of the seven values has
  // more than 400 duplicates in its key.
  for (int32_t id = 1; id <= 3000; ++id) accounts.push_back({id, id % 7});
  Store(*Start({"BANK"}), 0, kAccounts, accounts);
  Store(*Start({"BANK"}), 0, kLoans, {{1, 10}});
  const fs::path data = dir_ / "BANK/ACCOUNT.dat";
  const std::string sound = test::ReadWholeFile(data);

  std::vector<std::string> zeroed;
  for (size_t page = 0; page < sound.size() / kPageSize; ++page) {
    // Replaces a page by as many zeros in a copy, so the file keeps its length and each copy has
    // one damaged page.
    zeroed.push_back(std::string(sound).replace(page * kPageSize, kPageSize, kPageSize, '\0'));
  }
  std::vector<std::string> garbled;
  // A fixed seed gives the same positions and bytes in each run, so a failure can be repeated.
  std::mt19937 random(35);
  for (int round = 0; round < 20; ++round) {
    std::string content = sound;
    for (int byte = 0; byte < 300; ++byte) content[random() % content.size()] = static_cast<char>(random());
    garbled.push_back(std::move(content));
  }

  // Counts the contents that Open refuses as damaged and walks through the others. Without
  // `mayChangeRecords` an accepted file must still hold exactly the original accounts; with it,
  // their values may differ.
  const auto refused = [&](const std::vector<std::string>& contents, bool mayChangeRecords) -> size_t {
    size_t count = 0;
    for (const std::string& content : contents) {
      test::WriteWholeFile(data, content);
      std::string reported;
      // Declared within the loop, so the task is gone before the next content is written over its
      // file.
      Task task({.directory = dir_.path(), .onError = [&](Status, const std::string& message) { reported = message; }});
      const Status opened = task.Open("BANK", OpenMode::kShared);
      if (opened == Status::kCorrupt) {
        ++count;
        EXPECT_THAT(reported, testing::HasSubstr("ACCOUNT.dat: the file is damaged")) << reported;
        EXPECT_EQ(CheckTablespace(dir_.path(), "BANK", [](const std::string&) {}), CheckResult::kCannotOpen);
        continue;
      }
      // A page that was not in use; or bytes within records, which are the records' own business.
      EXPECT_OK(opened);
      if (!mayChangeRecords) {
        EXPECT_EQ(All(task), accounts);
      }
      Account account{};
      for (const int32_t type : {kAccounts, kLoans}) {
        Status step = task.FirstRecord(0, type);
        while (step == Status::kOk) {
          // Damage may come to light only after a successful open, so each step of the walk can
          // answer kCorrupt. A failed read stops the loop just as a failed move does.
          step = task.Read(0, type, &account);
          if (step == Status::kOk) step = task.NextRecord(0, type);
        }
        EXPECT_TRUE(step == Status::kNotFound || step == Status::kCorrupt) << StatusText(step);
      }
      // The keys are walked apart from the records, since damage may lie in pages that only a walk
      // by key reaches.
      for (const int32_t field : {kId, kBalance, kLoanId}) {
        Status step = task.FirstKey(0, field);
        while (step == Status::kOk) step = task.NextKey(0, field);
        EXPECT_TRUE(step == Status::kNotFound || step == Status::kCorrupt) << StatusText(step);
      }
    }
    return count;
  };
  // Without a lower bound the test would also pass if no damage were ever noticed. Of the 20
  // garbled files at least 11 must be refused.
  EXPECT_GT(refused(zeroed, false), zeroed.size() / 2);
  EXPECT_GT(refused(garbled, true), garbled.size() / 2);

  // With the sound bytes back all is well again, so the refusals came from the content and left
  // nothing behind.
  test::WriteWholeFile(data, sound);
  EXPECT_EQ(All(*Start({"BANK"})), accounts);
  ExpectConsistent("BANK");
}

// In a child, whose every descriptor but those it has is refused.
TEST_F(FilesTest, AProcessWithoutFileDescriptorsIsToldSoAndNotThatAFileIsDamaged) {
  CreateBank();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // open gives the lowest free descriptor, so all below `next` are in use. With the limit at
    // `next` no further one can be had: if 0 to 2 are open, `next` is 3 and a limit of 3 rules out
    // 3 itself.
    const int next = open("/dev/null", O_RDONLY);
    close(next);
    const rlimit none = {static_cast<rlim_t>(next), static_cast<rlim_t>(next)};
    Task task({.directory = dir_.path()});
    // The limit must be set before Open runs, which the order of && ensures. _exit runs no
    // destructors, so the child does not take apart the fixture that the parent still uses, and
    // its answer travels in the exit code.
    _exit(setrlimit(RLIMIT_NOFILE, &none) == 0 && task.Open("BANK", OpenMode::kShared) == Status::kNoDescriptors ? 0
                                                                                                                 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Nothing was harmed: the tablespace opens as it was.
  EXPECT_EQ(Start({"BANK"})->FirstRecord(0, kAccounts), Status::kNotFound);
}

TEST_F(FilesTest, EmptyingTouchesOnlyWhatWasNamedAndReusesNoAddress) {
  // A and B share the data file X\d, C has its own, and the keys of all three lie in X\k.
  const std::string fields = "<field name='ID' type='long' key='unique' keyFile='X\\k'/><field name='B' type='long'/>";
  Create("X", "<table name='A' file='X\\d'>" + fields + "</table><table name='B' file='X\\d'>" + fields +
                  "</table><table name='C'>" + fields + "</table>");
  const auto task = Start({"X"}, OpenMode::kExclusive);
  Address last = 0;
  // Starts afresh with one record in each table, runs the call and answers with the letters of the
  // tables that still have their record.
  const auto survivors = [&](const auto& call) {
    EXPECT_OK(task->Initialize(0));
    for (int32_t i = 0; i < 3; ++i) Store(*task, 0, kAccounts + i, {{1, 10}});
    const Address before = last;
    EXPECT_OK(task->GetAddress(0, &last));
    // Holds across the Initialize above as well: emptying a tablespace must not set its addresses
    // back.
    EXPECT_GT(last, before);
    EXPECT_OK(call());
    std::string names;
    for (int32_t i = 0; i < 3; ++i) {
      const Status byKey = task->FirstKey(0, i * 1000);
      // Records and keys must agree, or a call has emptied one and left the other.
      EXPECT_EQ(task->FirstRecord(0, kAccounts + i), byKey);
      if (byKey == Status::kOk) names += static_cast<char>('A' + i);
    }
    return names;
  };
  EXPECT_EQ(survivors([&] { return task->EmptyRecordType(0, kLoans); }), "AC");
  // File 0 is X\d, so A and B go together and C stays.
  EXPECT_EQ(survivors([&] { return task->InitializeFile(0, 0); }), "C");
  // File 1 is X\k, which holds keys and no records. Nothing is lost, and the keys must still find
  // all three.
  EXPECT_EQ(survivors([&] { return task->InitializeFile(0, 1); }), "ABC");
  EXPECT_EQ(survivors([&] { return task->Initialize(0); }), "");
  // The files are numbered 0 to 2, so 3 is the first number that names none.
  EXPECT_EQ(task->InitializeFile(0, 3), Status::kBadFile);
}

TEST_F(FilesTest, KeysFollowANewCharacterTableUnlessThatMakesDuplicates) {
  Create("X", "<table name='T'><field name='F' type='char' length='8' key='unique'/></table>");
  ASSERT_OK(InsertText(*Start({"X"}), "abc", 8));
  test::WriteWholeFile(dir_ / "rirer.ctb", "ignorecase\n");
  // abc was stored when case still counted. ABC meets it as a duplicate only if the stored key was
  // brought in line with the new table.
  EXPECT_EQ(InsertText(*Start({"X"}), "ABC", 8), Status::kDuplicate);

  fs::remove(dir_ / "rirer.ctb");
  ASSERT_OK(InsertText(*Start({"X"}), "ABC", 8));
  test::WriteWholeFile(dir_ / "rirer.ctb", "ignorecase\n");
  // Opened by hand, as Start expects each open to succeed. By now abc and ABC are both stored and
  // ignorecase makes them one key, which a unique key cannot hold.
  EXPECT_EQ(Start({})->Open("X", OpenMode::kShared), Status::kDuplicate);
  fs::remove(dir_ / "rirer.ctb");
  // With the table gone the keys must be as they were, so the refused open may not have left them
  // half changed.
  ExpectConsistent("X");
}

TEST_F(FilesTest, ScrambledUserNamesNeverCollide) {
  test::WriteWholeFile(dir_ / "rirer.ctb", "ignorecase\n");
  Create("SYSDB", "<table name='DBUSER'><field name='NAME' type='char' length='15' key='unique'/></table>");
  EXPECT_OK(InsertText(*Start({"sysdb"}), "p", 15));
  // In an ordinary tablespace ignorecase makes such a pair duplicates, as the test above shows
  // with abc and ABC. The names in DBUSER of SYSDB must stay distinct under the same table.
  EXPECT_OK(InsertText(*Start({"sysdb"}), "P", 15));
}

TEST_F(FilesTest, KeysOf120BytesFitUnderTheWorstTableAndLongerOnesAreRefused) {
  // So many sort values that each needs two bytes, and a character that sorts as two.
  test::WriteWholeFile(dir_ / "rirer.ctb", "x,x,0,yz\ny,y,1\nz,z,1\n");
  std::string fields;
  std::string names;
  // Sixty fields of two characters make the 120 bytes. If each character sorts as two and each of
  // those needs two bytes, the key takes at least 120 * 2 * 2 = 480 bytes.
  for (int i = 0; i < 60; ++i) {
    fields += "<field type='char' length='2' name='F" + std::to_string(i) + "'/>";
    names += " F" + std::to_string(i);
  }
  Create("X", "<table name='T'>" + fields + "<key name='K' kind='unique' fields='" + names + "'/></table>");
  for (const char c : {'x', 'y'}) {
    std::string text(120, 'x');
    // With y the text differs from the first one in each second character, so its insert succeeds
    // only if the long key still tells the two apart.
    for (size_t i = 1; i < text.size(); i += 2) text[i] = c;
    EXPECT_OK(InsertText(*Start({"X"}), text, 120));
    EXPECT_EQ(InsertText(*Start({"X"}), text, 120), Status::kDuplicate);
  }

  WriteSchema(
      CompileSchema("<tablespace name='Y'><table name='T'><field name='F' type='char' length='127' key='unique'/>"
                    "</table></tablespace>"),
      dir_.path());
  // The schema compiles and is written without complaint, and the length is refused only here.
  // Create would not do, as it expects Initialize to succeed.
  EXPECT_EQ(Start({"Y"}, OpenMode::kExclusive)->Initialize(0), Status::kKeyTooLong);
}

}  // namespace
}  // namespace keldb::engine
