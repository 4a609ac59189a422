#include "platform/File.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "support/TempDir.h"

namespace keldb::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::WriteWholeFile;

TEST(PathTest, NamesMatchWithoutCaseAndTheExactOneWins) {
  const test::TempDir dir;
  WriteWholeFile(dir / "SYSDB/Data.dat", "mixed");
  WriteWholeFile(dir / "SYSDB/data.dat", "lower");
  EXPECT_EQ(ReadFile(dir / "SysDb\\data.dat"), "lower");
  EXPECT_EQ(ReadFile(dir / "sysdb\\Data.dat"), "mixed");
  EXPECT_EQ(ResolvePath(dir / "sysdb\\New\\x\\"), dir / "SYSDB/New/x");

  const std::pair<std::string, SystemError> failures[] = {{dir / "sysdb/none", kFileNotFound},
                                                          {dir / "none/none", kPathNotFound},
                                                          {"C:\\x", kPathNotFound},
                                                          {dir / std::string("SYSDB/data.dat\0x", 16), kPathNotFound},
                                                          {dir / "sysdb", kAccessDenied}};
  for (const auto& [path, error] : failures) {
    EXPECT_FALSE(ReadFile(path));
    EXPECT_EQ(LastError(), error) << path;
  }
}

TEST(PathTest, ContainmentSeesThroughSpellingAndLinks) {
  const test::TempDir dir;
  fs::create_directories(dir / "db/inner");
  fs::create_directory_symlink(dir.path(), dir / "db/out");
  EXPECT_TRUE(IsWithin(dir / "db/", dir / "DB\\inner\\..\\new"));
  EXPECT_TRUE(IsWithin(dir / "later", dir / "LATER/x"));
  EXPECT_FALSE(IsWithin(dir / "db", dir / "db2"));
  EXPECT_FALSE(IsWithin(dir / "db", dir / "db/none/../out/x"));
  EXPECT_FALSE(IsWithin("", dir / "db"));
}

TEST(PathTest, MasksBacktrack) {
  EXPECT_TRUE(MatchesMask("*.*", "plain"));
  EXPECT_TRUE(MatchesMask("*.d?t", "a.dat.DAT"));
  EXPECT_FALSE(MatchesMask("*.dat", "a.dat-lock"));
}

TEST(FileTest, WorksBeyondFourGigabytesAndIsPrivate) {
  const test::TempDir dir;
  constexpr uint64_t kFar = uint64_t{5} << 30;
  File file;
  ASSERT_TRUE(file.Open(dir / "big", Access::kReadWrite, Disposition::kCreateNew));
  ASSERT_TRUE(file.WriteLocked(kFar, "ab", 2));
  EXPECT_EQ(file.AppendLocked("c", 1, kFar + 3), kFar + 2);
  EXPECT_FALSE(file.AppendLocked("d", 1, kFar + 3));
  char text[8] = {};
  EXPECT_EQ(file.Read(kFar, text, sizeof text), 3U);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(fs::status(dir / "big").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(FileTest, RefusesWhatIsNoRegularFileWithoutWaiting) {
  const test::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(File().Open(dir / "pipe", Access::kRead));
}

TEST(FileTest, ExclusiveClaimLastsUntilTheClose) {
  const test::TempDir dir;
  File first;
  File second;
  ASSERT_TRUE(first.OpenFolder(dir.path()) && second.OpenFolder(dir.path()));
  EXPECT_TRUE(first.TryLockExclusive());
  EXPECT_FALSE(second.TryLockExclusive());
  first.Close();
  EXPECT_TRUE(second.TryLockExclusive());
}

TEST(FileSystemTest, OnlyTheAtomicWriteReplacesAFile) {
  const test::TempDir dir;
  WriteWholeFile(dir / "Old", "old");
  WriteWholeFile(dir / "other", "other");
  EXPECT_FALSE(Move(dir / "other", dir / "OLD"));
  ASSERT_TRUE(WriteFileAtomically(dir / "OLD", "new"));
  ASSERT_TRUE(SetReadOnly(dir / "old", true));
  EXPECT_FALSE(WriteFileAtomically(dir / "old", "newer"));
  EXPECT_EQ(ReadWholeFile(dir / "Old"), "new");
  EXPECT_EQ(ListFolder(dir.path())->size(), 2U);
}

TEST(FileSystemTest, AFileMovesBetweenVolumes) {
  const test::TempDir dir;
  const std::string source = CreateUniqueFile("/dev/shm", "keldb").value_or("");
  const bool elsewhere = !source.empty() && GetVolumeSerial(source) != GetVolumeSerial(dir.path());
  const std::string content(600'000, 'x');
  const bool moved = elsewhere && WriteFileAtomically(source, content) && Move(source, dir / "moved");
  const bool leftBehind = RemoveFile(source);
  if (!elsewhere) GTEST_SKIP() << "There is no second volume.";
  ASSERT_TRUE(moved);
  EXPECT_FALSE(leftBehind);
  EXPECT_TRUE(ReadWholeFile(dir / "moved") == content);
}

TEST(FileSystemTest, RemovalNeverFollowsALink) {
  const test::TempDir dir;
  WriteWholeFile(dir / "kept/file", "kept");
  WriteWholeFile(dir / "tree/sub/file", "");
  fs::create_directory_symlink(dir / "kept", dir / "tree/link");
  fs::create_directory_symlink(dir / "kept", dir / "link");
  EXPECT_TRUE(RemoveTree(dir / "tree\\") && RemoveTree(dir / "link/"));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_EQ(ReadWholeFile(dir / "kept/file"), "kept");
}

}  // namespace
}  // namespace keldb::platform
