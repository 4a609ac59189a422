#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fixture/TestServer.h"

namespace keldb::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr int32_t kFileId = 7;
constexpr uint32_t kRegistered = 2;
constexpr uint64_t kFourGiB = uint64_t{1} << 32;

// A user with the rights on blobs and no others, and one registered blob file.
class FileBlobTest : public testing::Test {
 protected:
  TestClient SetUpDatabase() {
    server_.CreateDatabase();
    server_.AddUser("ANNA", "SELECT, INSERT, DELETE ON BLOBDB");
    Require(server_.LoginSupervisor()
                .Table("SYSDB", "FILEBLOBS")
                .New({{"FB_ID", "7"}, {"FB_ALIAS", "Scans"}, {"FB_FILENAME", "%DBPATH%\\blobs\\scans.bin"}}),
            "Registering");
    return server_.Login("ANNA");
  }

  static int32_t WriteBlob(SrvSlot slot, const std::vector<std::string>& segments) {
    int32_t id = -1;
    Require(SrvCreateBlobStream(slot, kFileId, &id), "SrvCreateBlobStream");
    for (const std::string& segment : segments) {
      Require(SrvWriteBlobStream(slot, id, static_cast<uint32_t>(segment.size()), segment.data()), "A segment");
    }
    return id;
  }

  // The segments, then the code that ended them.
  static std::vector<std::string> ReadBlob(SrvSlot slot, int32_t id) {
    std::vector<std::string> segments;
    SrvResult result = SrvCreateBlobStream(slot, 0, &id);
    while (result == kOk) {
      void* data = nullptr;
      uint32_t size = 0;
      result = SrvReadBlobStream(slot, id, &size, &data);
      if (data != nullptr) segments.push_back(TakeBuffer(data, size));
    }
    segments.push_back(std::to_string(result));
    return segments;
  }

  SrvResult WriteData(std::string bytes, uint32_t kind, uint32_t mode, uint32_t& offset) const {
    void* data = bytes.data();
    return SrvWriteData(anna_, static_cast<uint32_t>(bytes.size()), &data, &offset, kind, mode);
  }

  std::string FindData(uint32_t offset, uint32_t size, uint32_t kind, uint32_t mode) const {
    void* data = nullptr;
    const SrvResult result = SrvFindData(anna_, &size, &data, size, offset, kind, mode);
    return data != nullptr ? TakeBuffer(data, size) : std::to_string(result);
  }

  TestServer server_;
  TestClient anna_ = SetUpDatabase();
  const std::string path_ = server_.DbPath() + "blobs/scans.bin";
};

TEST_F(FileBlobTest, ARegisteredFileIsCreatedAndOutlivesWhoRegisteredIt) {
  EXPECT_THAT(server_.UserLogText(), HasSubstr("scans.bin not found, created.\n"));
  anna_.Logoff();
  WriteWholeFile(path_, "12345");
  const TestClient internal = server_.LoginInternal();
  EXPECT_EQ(internal.Param("fileblob.SCANS"), "5");
  char* value = nullptr;
  EXPECT_EQ(SrvGetServerParam(internal, "fileblob.other", &value), kNotFound);
}

TEST_F(FileBlobTest, DataIsAppendedScrambledToTheFileThatKindAndModeName) {
  uint32_t offset = 9;
  ASSERT_EQ(SrvSetCode(anna_, 3, "123"), kOk);
  ASSERT_EQ(WriteData("hello", kFileId, kRegistered, offset), kOk);
  EXPECT_EQ(offset, 0);
  ASSERT_EQ(WriteData("you", kFileId, kRegistered, offset), kOk);
  EXPECT_EQ(offset, 5);
  EXPECT_NE(ReadWholeFile(path_), "helloyou");
  EXPECT_EQ(FindData(0, 5, kFileId, kRegistered), "hello");
  EXPECT_EQ(FindData(5, 3, kFileId, kRegistered), "you");
  EXPECT_EQ(FindData(5, 4, kFileId, kRegistered), "10011");
  EXPECT_EQ(FindData(0xFFFFFFFF, 0xFFFFFFFF, kFileId, kRegistered), "10011");

  // Only kinds 2 and 6 have one file for both modes.
  std::vector<uint32_t> offsets;
  for (const uint32_t kind : {0, 2, 3, 4, 5, 6}) {
    ASSERT_EQ(WriteData("a", kind, 1, offset), kOk);
    EXPECT_EQ(offset, 0);
    ASSERT_EQ(WriteData("b", kind, 0x100, offset), kOk);
    offsets.push_back(offset);
  }
  EXPECT_THAT(offsets, ElementsAre(0, 1, 0, 0, 0, 1));
  EXPECT_EQ(FindData(0, 1, 1, 0), "2001");
  EXPECT_EQ(FindData(0, 1, kFileId, 0), "2001");
  EXPECT_EQ(WriteData("a", 8, kRegistered, offset), kDataFileUnavailable);
}

TEST_F(FileBlobTest, ABlobIsStoredBySavingAndGoneAfterDestroy) {
  const TestClient other = server_.LoginSupervisor();
  const int32_t id = WriteBlob(anna_, {"first", "", "third"});
  EXPECT_EQ(SrvWriteBlobStream(other, id, 1, "x"), kNotFound);
  EXPECT_THAT(ReadBlob(other, id), ElementsAre("10002"));
  ASSERT_EQ(SrvCloseBlobStream(anna_, id, 0x100), kOk);
  EXPECT_EQ(SrvCloseBlobStream(anna_, id, 1), kDuplicateKey);
  EXPECT_THAT(ReadBlob(other, id), ElementsAre("first", "", "third", "10073"));

  std::filesystem::resize_file(path_, 9);
  EXPECT_THAT(ReadBlob(other, id), ElementsAre("first", "", "10011"));
  EXPECT_THAT(server_.UserLogText(), HasSubstr("Custom file blob read error."));

  ASSERT_EQ(SrvDestroyBlobStream(anna_, id), kOk);
  EXPECT_THAT(ReadBlob(anna_, id), ElementsAre("10002"));
  EXPECT_THAT(server_.LoginInternal().Table("SYSDB", "FILEBLOBSEGMENT").All("FS_ID"), ElementsAre());
  EXPECT_EQ(SrvDestroyBlobStream(anna_, id), kNotFound);
}

// A slot keeps at most 10,000 streams. A stored blob that is not there is told as such, and a stream opened again
// takes no second place.
TEST_F(FileBlobTest, TheStreamBoundComesAfterTheBlobsOwnAnswersAndCountsAStreamOnce) {
  const int32_t stored = WriteBlob(anna_, {"kept"});
  ASSERT_EQ(SrvCloseBlobStream(anna_, stored, 1), kOk);
  for (int streams = 1; streams < 10'000; ++streams) {
    int32_t id = -1;
    ASSERT_EQ(SrvCreateBlobStream(anna_, kFileId, &id), kOk);
  }
  int32_t id = -1;
  EXPECT_EQ(SrvCreateBlobStream(anna_, kFileId, &id), kOutOfMemory);
  int32_t missing = stored + 100'000;
  EXPECT_EQ(SrvCreateBlobStream(anna_, 0, &missing), kNotFound);
  EXPECT_THAT(ReadBlob(anna_, stored), ElementsAre("kept", "10073"));
}

TEST_F(FileBlobTest, SavingJoinsTheTransactionAndALogoffDropsTheStreams) {
  const int32_t id = WriteBlob(anna_, {"lost"});
  ASSERT_EQ(SrvBeginTransaction(anna_, "outer", 0, nullptr), kOk);
  ASSERT_EQ(SrvCloseBlobStream(anna_, id, 1), kOk);
  const SrvSlot slot = anna_;
  anna_.Logoff();

  const TestClient next = server_.LoginSupervisor();
  const TestClient afterNext = server_.Login("ANNA");
  ASSERT_THAT(slot, testing::AnyOf(next.slot(), afterNext.slot()));
  EXPECT_EQ(SrvCloseBlobStream(slot, id, 1), kNotFound);
  EXPECT_THAT(ReadBlob(next, id), ElementsAre("10002"));
}

// A link in the directory is an administrator's way to another disk, but not back to the server's own files.
TEST_F(FileBlobTest, ANameIsJudgedByWhereItLeads) {
  const TempDir disk;
  std::filesystem::create_directory_symlink(disk.path(), server_.DbPath() + "disk");
  std::filesystem::create_directory_symlink(server_.home().path(), server_.DbPath() + "home");
  std::filesystem::create_directory_symlink(server_.DbPath() + "SYSDB", server_.DbPath() + "system");
  server_.AddTablespace(R"(<tablespace name="LOOSE"><table name="T" file="loose.dat"><field name="ID" type="long"/>
                           </table></tablespace>)");
  const TestClient internal = server_.LoginInternal();
  ASSERT_EQ(SrvSetServerParam(internal, "regcompdatafname", "firm.dat"), kOk);
  const TestTable files = internal.Table("SYSDB", "FILEBLOBS");
  int id = 10;
  for (const auto& [name, expected] : std::initializer_list<std::pair<std::string, SrvResult>>{
           {"disk/films.bin", kOk},
           {"%DBPATH%/a.bin", kOk},
           {"home/diruzi.xml", kFileWriteError},
           {"system/DbSys01.dat", kFileWriteError},
           {"LOOSE.DAT", kFileWriteError},
           {"FIRM.DAT", kFileWriteError},
           {"%ARCHIVEPATH%/b.bin", kFileWriteError},
           {"./kedblog/../x.bin", kFileWriteError},
           {"a/./TRLOG/x.bin", kOk},
           {"TRLOG/x.bin", kFileWriteError},
           {"\\server\\share.bin", kFileWriteError},
           {"C:\\x.bin", kFileWriteError},
           {"rirer.ctb", kFileWriteError},
           {"kedata3.dat", kFileWriteError},
           {"%DBPATH%", kFileWriteError},
       }) {
    ++id;
    EXPECT_EQ(files.New({{"FB_ID", std::to_string(id)}, {"FB_ALIAS", "f" + std::to_string(id)}, {"FB_FILENAME", name}}),
              expected)
        << name;
  }
  EXPECT_TRUE(std::filesystem::exists(disk / "films.bin"));
  EXPECT_FALSE(std::filesystem::exists(server_.DbPath() + "TRLOG/x.bin"));
}

// A macro is expanded at every open, and its folder may have moved out of the directory since the name was judged.
TEST_F(FileBlobTest, ANameThatHasComeToLeadOutIsRefusedWhenOpenedAndWhenLoaded) {
  const TestClient internal = server_.LoginInternal();
  Require(internal.Table("SYSDB", "FILEBLOBS")
              .New({{"FB_ID", "8"}, {"FB_ALIAS", "Moved"}, {"FB_FILENAME", "%DBHOME%/TESTDB/moved.bin"}}),
          "Registering");
  uint32_t offset = 0;
  ASSERT_EQ(WriteData("kept", 8, kRegistered, offset), kOk);

  const std::string elsewhere = server_.home() / "elsewhere";
  ASSERT_EQ(SrvSetServerParam(internal, "dbhome", elsewhere.c_str()), kOk);
  int32_t head = -1;
  EXPECT_EQ(SrvCreateBlobStream(anna_, 8, &head), kOk);
  for (const SrvResult result : {WriteData("lost", 8, kRegistered, offset), SrvWriteBlobStream(anna_, head, 4, "lost"),
                                 SrvCloseBlobStream(anna_, head, 1)}) {
    EXPECT_EQ(result, kFileWriteError);
  }
  EXPECT_EQ(FindData(0, 4, 8, kRegistered), std::to_string(kFileWriteError));
  EXPECT_THAT(server_.UserLogText(), HasSubstr("Blob file %DBHOME%/TESTDB/moved.bin refused"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  EXPECT_EQ(WriteData("fine", kFileId, kRegistered, offset), kOk);

  // The registry leaves it out, so that not even an archive reaches it.
  Require(internal.Table("SYSDB", "FILEBLOBS").New({{"FB_ID", "9"}, {"FB_ALIAS", "Next"}, {"FB_FILENAME", "n.bin"}}),
          "Registering");
  EXPECT_EQ(FindData(0, 4, 8, kRegistered), std::to_string(kDataFileUnavailable));
  EXPECT_EQ(ReadWholeFile(server_.DbPath() + "moved.bin").size(), 4U);
}

TEST_F(FileBlobTest, StreamsReachPastFourGibibytesAndDataFilesStopShortOfThem) {
  std::filesystem::resize_file(path_, kFourGiB - 2);
  uint32_t offset = 0;
  EXPECT_EQ(WriteData("abc", kFileId, kRegistered, offset), kFileWriteError);
  const int32_t id = WriteBlob(anna_, {"across", "beyond"});
  ASSERT_EQ(SrvCloseBlobStream(anna_, id, 1), kOk);
  EXPECT_THAT(ReadBlob(anna_, id), ElementsAre("across", "beyond", "10073"));
  EXPECT_THAT(server_.LoginInternal().Table("SYSDB", "FILEBLOBSEGMENT").All("FS_OFFSET_LO"),
              ElementsAre("4294967294", "4"));
}

TEST_F(FileBlobTest, ConcurrentUsersWriteToOneFile) {
  std::vector<std::jthread> writers;
  for (const char letter : {'a', 'b', 'c', 'd'}) {
    writers.emplace_back([letter, user = server_.LoginInternal()] {
      std::vector<std::string> segments(50, std::string(1000, letter));
      const int32_t id = WriteBlob(user, segments);
      EXPECT_EQ(SrvCloseBlobStream(user, id, 1), kOk);
      segments.emplace_back("10073");
      EXPECT_EQ(ReadBlob(user, id), segments);
    });
  }
}

}  // namespace
}  // namespace keldb::test
