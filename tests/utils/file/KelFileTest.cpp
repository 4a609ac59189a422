#include "utils/file/KelFile.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <future>

#include "support/FileSizeLimit.h"
#include "support/Raised.h"
#include "support/TempDir.h"
#include "utils/file/FileOperations.h"
#include "utils/file/SrvFile.h"
#include "utils/file/WholeFile.h"

namespace keldb {
namespace {

using test::Raised;
using test::ReadWholeFile;
using test::WriteWholeFile;

class KelFileTest : public ::testing::Test {
 protected:
  const test::TempDir dir;
  const std::string path = dir / "file";
  char buffer[8] = {};
};

TEST_F(KelFileTest, ModeTextDecidesAccessAndDisposition) {
  const struct {
    const char* mode;
    bool opensMissing;
    const char* afterAppend;  // Of an existing file; null when it does not open.
    bool reads;
  } cases[] = {
      {"rs", false, "old", true},   {"r+", false, "old+", true}, {"R", true, "old", true}, {"rw", true, nullptr, false},
      {"wr", true, nullptr, false}, {"Wr+", true, "+", false},   {"W+", true, "+", true},  {"s", false, nullptr, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.mode);
    std::filesystem::remove(path);
    EXPECT_EQ(KelFile(path, test.mode).IsOpen(), test.opensMissing);
    WriteWholeFile(path, "old");
    KelFile file(path, test.mode);
    file.Append("+", 1);
    EXPECT_EQ(file.GetPath(), test.afterAppend != nullptr ? path : "");
    EXPECT_EQ(file.ReadAt(buffer, 1, 0), test.reads ? 1U : 0U);
    EXPECT_EQ(ReadWholeFile(path), test.afterAppend != nullptr ? test.afterAppend : "old");
  }
}

TEST_F(KelFileTest, OpensThatClashAreRefusedAndDestroyNothing) {
  WriteWholeFile(path, "old");
  KelFile reader(path, 'r');
  EXPECT_TRUE(KelFile(path, "rs").IsOpen());
  EXPECT_EQ(Raised<KelExceptSys>([&] { KelFile(path, "Ws", false, true); }), platform::kSharingViolation);
  KelFile writer(path, 'w');
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(ReadWholeFile(path), "old");

  reader.Close();
  EXPECT_TRUE(writer.Recreate());
  EXPECT_EQ(ReadWholeFile(path), "");
}

TEST_F(KelFileTest, LockedRangeFailsAtOnce) {
  WriteWholeFile(path, "0123456789");
  KelFile file(path, 'w');
  SrvFile serverFile(path, 'w');
  platform::File holder;
  ASSERT_TRUE(holder.Open(path, platform::Access::kReadWrite) && holder.LockRange(9, 2, platform::Access::kWrite));

  EXPECT_EQ(file.ReadAt(buffer, 2, 7), 2U);
  EXPECT_EQ(file.ReadAtChecked(buffer, 2, 8), platform::kLockViolation);
  EXPECT_EQ(Raised<KelExceptSys>([&] { file.WriteAt("x", 9, 1, nullptr, true); }), platform::kLockViolation);
  EXPECT_EQ(file.AppendLocked("x", 1), -1);
  EXPECT_EQ(file.Rewind(), -1);
  EXPECT_EQ(serverFile.ReadAt(buffer, 2, 8), kLockError);
  EXPECT_EQ(serverFile.WriteAt("x", 1, 9), kFileWriteError);

  holder.Close();
  EXPECT_EQ(file.AppendLocked("x", 1), 10);
  EXPECT_EQ(file.ReadAt(buffer, 8, 9), 2U);
  EXPECT_EQ(serverFile.ReadAt(buffer, 8, 9), kFileReadError);
}

TEST_F(KelFileTest, ConcurrentAppendsNeverShareAnOffset) {
  constexpr int kEach = 3000;
  const auto append = [&](char letter) {
    SrvFile file(path, 'w');
    for (int done = 0; done < kEach;) done += file.Append(&letter, 1) != SrvFile::kAppendFailed;
  };
  auto other = std::async(std::launch::async, append, 'a');
  append('b');
  other.get();
  EXPECT_EQ(ReadWholeFile(path).size(), 2U * kEach);
}

TEST_F(KelFileTest, ShortAppendFailsAndIsTakenBack) {
  KelFile file(path, 'w');
  ASSERT_EQ(file.AppendLocked("1234", 4), 0);
  EXPECT_EQ(test::WithFileSizeLimit(6, [&] { return file.AppendLocked("5678", 4); }), -1);
  EXPECT_EQ(ReadWholeFile(path), "1234");
}

TEST_F(KelFileTest, WhatDoesNotFitThirtyTwoBitsIsAnError) {
  KelFile file(path, 'w');
  EXPECT_EQ(file.WriteAt("ab", 0xFFFFFFFF, 2), platform::kFileTooLarge);
  std::filesystem::resize_file(path, (uint64_t{1} << 32) + 5);
  EXPECT_EQ(file.GetSize(), KelFile::kInvalidSize);
  EXPECT_EQ(file.Append("x", 1), platform::kFileTooLarge);
  EXPECT_EQ(SrvFile(path, 'w').Append("x", 1), SrvFile::kAppendFailed);
  file.Close();
  std::string text;
  EXPECT_FALSE(ReadTextFile(path, text));
}

TEST_F(KelFileTest, WholeFilesRoundTrip) {
  const std::string deep = dir / "a\\b\\file";
  const std::string bytes("a\0b", 3);
  EXPECT_FALSE(WriteTextFile(bytes, deep));
  ASSERT_TRUE(WriteTextFile("a longer text", deep, false, false, true));
  FileSetAttributes(deep, kAttributeReadOnly, true);
  EXPECT_EQ(Raised<KelExceptSys>([&] { WriteTextFile(bytes, deep, true); }), platform::kAccessDenied);
  ASSERT_TRUE(WriteTextFile(bytes, deep, true, true));
  std::string text;
  EXPECT_TRUE(ReadTextFile(deep, text));
  EXPECT_EQ(text, bytes);
}

TEST_F(KelFileTest, ServerFileCreatesListsAndDeletes) {
  SrvFile file;
  EXPECT_EQ(file.Reopen(dir / "a\\b\\one.dat", 'r'), kFileReadError);
  ASSERT_EQ(file.Reopen(dir / "a\\b\\one.dat", 'w'), kOk);
  EXPECT_EQ(file.Append("12", 2), 0U);
  EXPECT_EQ(SrvFile(dir / "A/B/ONE.DAT", 'w').Append("34", 2), 2U);
  EXPECT_EQ(SrvFile::Copy(file.name(), dir / "a/b/two.DAT"), kOk);
  EXPECT_EQ(SrvFile::Copy(file.name(), dir / "a/b/two.dat"), kFileWriteError);
  EXPECT_EQ(SrvFile::CreatePath(file.name() + "\\below\\"), kBadDirectory);

  std::vector<std::string> names;
  SrvFile::ListDirectory(dir / "a\\b\\*.dat", names);
  EXPECT_THAT(names, ::testing::ElementsAre("one", "two"));
  EXPECT_EQ(SrvFile::Exists(dir / "a/b/t*"), kOk);
  SrvFile::DeleteTree(dir / "a\\");
  EXPECT_EQ(SrvFile::Exists(dir / "a"), kNotFound);
}

}  // namespace
}  // namespace keldb
