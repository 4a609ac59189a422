/*
 * Checks listing, copying, moving and removing files and folder trees, together with the 64-bit
 * size type and file times. Each fixture test starts with a fresh folder holding a small src tree
 * and an empty dst, and Tree reads back what an operation left. The functions match names without
 * regard to case and take either slash, on a file system that may tell such names apart, so
 * several tests pin down which file is meant. Failures are reported as false or as a raised code.
 */
#include "utils/file/FileOperations.h"

#include <gmock/gmock.h>
#include <utime.h>

#include <filesystem>

#include "platform/Clock.h"
#include "support/Raised.h"
#include "support/TempDir.h"
#include "utils/file/FileTransfer.h"

namespace keldb {
namespace {

namespace fs = std::filesystem;
using enum OverwriteMode;
using test::Raised;
using test::ReadWholeFile;
using test::WriteWholeFile;
using ::testing::ElementsAre;

class FileOperationsTest : public ::testing::Test {
 protected:
  FileOperationsTest() {
    // Writing the files also creates src and src/sub, which do not exist yet.
    WriteWholeFile(dir / "src/a.txt", "a");
    WriteWholeFile(dir / "src/sub/b.log", "bb");
    fs::create_directory(dir / "src/empty");
    fs::create_directory(dir / "dst");
  }

  // Every file below the folder, by its path from there.
  std::vector<std::string> Tree(std::string_view folder) const {
    std::deque<std::string> paths;
    DirListPaths(dir / folder, "*.*", paths, true);
    std::vector<std::string> relative;
    relative.reserve(paths.size());
    // The extra 1 cuts off the slash after the folder.
    for (const std::string& path : paths) relative.push_back(path.substr((dir / folder).size() + 1));
    return relative;
  }

  // dir has to be declared before src and dst, which are initialized from it.
  const test::TempDir dir;
  const std::string src = dir / "src";
  const std::string dst = dir / "dst";
};

TEST(keLongLongTest, CarriesAndRefusesToWrap) {
  constexpr uint32_t kMax = 0xFFFFFFFF;
  // The first argument is the low half and the second the high half, so adding 1 to a full low
  // half carries into the high one.
  EXPECT_EQ(keLongLong(kMax, 0) + 1U, keLongLong(0, 1));
  // 4294967296 + 3 - 5 is 4294967294, which borrows from the high half and leaves it at 0.
  EXPECT_EQ(keLongLong(3, 1) + -5, keLongLong(kMax - 1, 0));
  EXPECT_TRUE(7U < keLongLong(5, 1));
  EXPECT_EQ(Raised([] { keLongLong(kMax, kMax) + 1; }), kValueNotAllowed);
  EXPECT_EQ(Raised([] { keLongLong() - keLongLong(1); }), kValueNotAllowed);
  EXPECT_EQ(Raised([] { keLongLong(7, 1).ToULong(); }), kValueNotAllowed);
  // 0x80000000 is one more than the largest signed 32-bit number.
  EXPECT_EQ(Raised([] { keLongLong(0x80000000U).ToLong(); }), kValueNotAllowed);
  EXPECT_EQ(Raised([] { keLongLong{-1}; }), kValueNotAllowed);
  EXPECT_EQ(FormatSize(1023), "0 Kb");
  // The high half is worth 4 Gb and 1 << 30 adds one more; the remaining 5120 bytes are 5 Kb.
  EXPECT_EQ(FormatSize(keLongLong((1 << 30) + 5120, 1)), "5 Gb + 5 Kb");
}

TEST_F(FileOperationsTest, ListsFilesAndFolders) {
  std::deque<KelFileInfo> entries;
  // The log file is in a subfolder, so it is found only when the last argument asks for those as
  // well.
  EXPECT_FALSE(DirList(src, "*.log", entries));
  EXPECT_TRUE(DirList(src, "*.LOG", entries, true));
  // The entries are added behind those already there. *.* also matches names without a dot, such
  // as the folders empty and sub.
  EXPECT_TRUE(DirListWalk(src, "*.*", entries, false, true));
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const KelFileInfo& entry : entries) names.push_back(entry.name);
  EXPECT_THAT(names, ElementsAre("b.log", "a.txt", "empty", "sub"));
  EXPECT_EQ(DirSize(src, true), 3U);
  EXPECT_TRUE(FileExists(src + "/*.txt") && DirExists(src + "\\SUB\\") && !DirExists(src + "/a.txt"));
  EXPECT_EQ(Raised([&] { FileExists(src + "/none", true); }), kPathMissing);
}

TEST_F(FileOperationsTest, FileTimesAreUniversalInEverySeason) {
  platform::ReplaceTimeZone({{-60, -60, "CET", "CEST", {3, 0, 5, 2}, {10, 0, 5, 3}}});
  // The moments are noon in January and noon in July. If the zone's summer hour crept in, just one
  // of them would come out right.
  for (const auto& [seconds, number] : {std::pair{1705320000, 20240115120000.0}, {1719835200, 20240701120000.0}}) {
    const utimbuf times{seconds, seconds};
    ASSERT_EQ(utime((src + "/a.txt").c_str(), &times), 0);
    KelFileInfo info;
    ASSERT_TRUE(FileGetInfo(src + "/A.TXT", info));
    EXPECT_EQ(info.written.ToNumber(), number);
    // A Windows file time counts steps of 100 nanoseconds from 1601, ten million to the second, so
    // the constant moves the start from 1970.
    const uint64_t fileTime = seconds * 10'000'000ULL + 116444736000000000;
    EXPECT_EQ(KelDateTimeToFileTime(info.written), fileTime);
    EXPECT_EQ(KelDateTimeFromFileTime(fileTime).ToNumber(), number);
  }
  platform::ReplaceTimeZone(std::nullopt);
}

TEST_F(FileOperationsTest, CreatesFoldersAndTemporaryNames) {
  EXPECT_TRUE(DirCreatePath(dst + "/x\\y/z/") && fs::is_directory(dst + "/x/y/z"));
  // A file already has this name, so no folder can take it.
  EXPECT_FALSE(DirCreatePath(src + "/a.txt"));
  EXPECT_EQ(Raised([&] { DirCreatePath(src + "/a.txt/x", true); }), kDirNotCreated);

  setenv("TMPDIR", (src + "/empty").c_str(), 1);
  EXPECT_THAT(TempFileName("pre", "dat", true, true), ::testing::MatchesRegex(".*/empty/pre.*\\.dat"));
  // fs::remove deletes a folder only when it is empty, so success also shows that TempFileName
  // left no file behind.
  EXPECT_TRUE(fs::remove(src + "/empty"));
  // With the temporary folder gone there is no place for a name, and the result is empty.
  EXPECT_EQ(TempFileName("pre", "dat", true, true), "");
  unsetenv("TMPDIR");
}

TEST_F(FileOperationsTest, OverwriteModeDecidesAboutAnExistingTarget) {
  const std::string target = dst + "/a.bak";
  WriteWholeFile(target, "old");
  // The attribute separates the two strongest modes: kReplace fails on a read-only target, while
  // kForce overcomes it.
  FileSetAttributes(target, kAttributeReadOnly, true);
  // The given extension replaces that of the source, so a.txt meets the existing a.bak.
  EXPECT_FALSE(FileCopy(src + "/a.txt", dst, "bak", kRefuse) || FileMove(src + "/a.txt", dst, "bak", kSkip));
  EXPECT_EQ(Raised([&] { FileCopy(src + "/a.txt", dst, "bak", kReplace); }), kFileNotDeleted);
  EXPECT_EQ(Raised([&] { DirCopyFiles(src, dst, "*.txt", "bak", kRefuse, false); }), kPathExists);
  EXPECT_EQ(ReadWholeFile(target), "old");
  EXPECT_TRUE(FileMove(src + "/a.txt", dst, "bak", kForce));
  EXPECT_EQ(ReadWholeFile(target), "a");

  // The successful move above took a.txt away, so the source is now missing.
  EXPECT_EQ(Raised([&] { FileCopy(src + "/a.txt", dst, "", kForce); }), kPathMissing);
  EXPECT_EQ(Raised([&] { FileCopy(target, dir / "none", "", kForce); }), kPathNotWritable);
  EXPECT_EQ(Raised([&] { FileMove(src, dst, "", kForce); }), kNotAFile);
  EXPECT_EQ(Raised([&] { DirCopy(target, src, true, kForce); }), kNotADirectory);
  // FileMoveAs takes the full new name, not a target folder, and moves whole folders too.
  EXPECT_TRUE(FileMoveAs(src, dst + "/moved", kRefuse));
}

TEST_F(FileOperationsTest, NothingIsTransferredOntoOrIntoItself) {
  // The link and the differently cased SRC both lead back to src, so source and target are one
  // file although their paths differ.
  fs::create_directory_symlink(src, dir / "link");
  EXPECT_FALSE(FileCopy(src + "/a.txt", dir / "SRC", "", kForce));
  EXPECT_FALSE(FileMove(src + "/a.txt", dir / "link", "", kForce));
  EXPECT_FALSE(FileMoveAs(src, src + "/sub/b.log", kForce));
  // Moving src into its own parent would put it exactly where it is.
  EXPECT_FALSE(DirMove(src, dir.path(), true, kForce));
  // A tree copied into its own subfolder would keep finding its own copies.
  EXPECT_FALSE(DirCopy(src, src + "/sub", true, kForce));
  EXPECT_FALSE(DirMoveFiles(src, src, "*.*", "", kForce, false));
  EXPECT_FALSE(DirCopyFiles(src, src + "/sub", "*.*", "", kForce, true));
  EXPECT_THAT(Tree("src"), ElementsAre("a.txt", "sub/b.log"));
  // The new extension makes the target a different file, so the same folder is allowed here.
  EXPECT_TRUE(DirCopyFiles(src, src, "*.txt", "bak", kForce, false));
}

TEST_F(FileOperationsTest, TreeCopyReportsAnEarlyFailureAndGoesOn) {
  // This file stands in the way of a.txt under another spelling. Being read-only, it defeats
  // kReplace but not kForce.
  WriteWholeFile(dst + "/src/A.TXT", "old");
  FileSetAttributes(dst + "/src/a.txt", kAttributeReadOnly, true);
  EXPECT_FALSE(DirCopy(src, dst, true, kReplace));
  // The copy failed at a.txt and still went on to sub/b.log.
  EXPECT_THAT(Tree("dst"), ElementsAre("src/A.TXT", "src/sub/b.log"));
  EXPECT_TRUE(DirCopy(src, dst, true, kForce));
  // The existing file takes the new content and keeps its own spelling.
  EXPECT_EQ(ReadWholeFile(dst + "/src/A.TXT"), "a");
  EXPECT_FALSE(fs::exists(dst + "/src/empty"));
}

TEST_F(FileOperationsTest, TreeMoveKeepsASourceThatStillHoldsFiles) {
  // With false the subfolder is left out, so src still holds a file and the move counts as
  // incomplete.
  EXPECT_FALSE(DirMove(src, dst, false, kForce));
  WriteWholeFile(dst + "/src/sub/b.log", "old");
  // kSkip leaves the existing target alone, so b.log must stay in the source or its content would
  // be lost.
  EXPECT_FALSE(DirMove(src, dst, true, kSkip));
  EXPECT_THAT(Tree("src"), ElementsAre("sub/b.log"));
  EXPECT_TRUE(DirMove(src, dst, true, kForce));
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(ReadWholeFile(dst + "/src/sub/b.log"), "bb");
}

TEST_F(FileOperationsTest, TreeMoveKeepsFilesWhoseNamesDifferOnlyInCase) {
  // Both names lead to the same target, so the second file to arrive would overwrite the first.
  // Even kForce must leave a.txt in the source.
  WriteWholeFile(src + "/A.TXT", "capital");
  EXPECT_FALSE(DirMove(src, dst, true, kForce));
  EXPECT_EQ(ReadWholeFile(dst + "/src/A.TXT"), "capital");
  EXPECT_EQ(ReadWholeFile(src + "/a.txt"), "a");
}

TEST_F(FileOperationsTest, ANameThatNoPathCanReachFailsATreeOperationAndHarmsNothingElse) {
  // Linux allows a backslash within a name, but these functions read it as a separator, so no path
  // they accept leads to this folder.
  WriteWholeFile(src + "/sub/x\\y/hidden", "");
  EXPECT_FALSE(DirCopy(src, dst, true, kForce));

  WriteWholeFile(dir / "outside", "");
  // This is a single file inside src, yet its name read as a path points to the file outside.
  // Removing src must not delete that one in its place.
  WriteWholeFile(src + "/..\\outside", "");
  EXPECT_EQ(Raised([&] { DirRemove(src, true, true, true); }), kDirNotDeleted);
  EXPECT_TRUE(fs::exists(dir / "outside"));
}

TEST_F(FileOperationsTest, ATransferThatCannotFitLeavesTheTargetAlone) {
  WriteWholeFile(dst + "/a.txt", "old");
  std::error_code refused;
  // Twice the capacity of the file system can never fit, however much of it is free.
  fs::resize_file(src + "/a.txt", 2 * fs::space(dst).capacity, refused);  // A hole takes no room.
  if (refused) GTEST_SKIP() << "This file system holds no file larger than itself.";
  EXPECT_EQ(Raised([&] { FileCopy(src + "/a.txt", dst, "", kForce); }), kPathNoSpace);
  EXPECT_EQ(Raised([&] { DirCopyFiles(src, dst, "*.*", "", kForce, true); }), kPathNoSpace);
  // The room has to be checked before the target is touched, since kForce would otherwise have
  // cost the old file.
  EXPECT_EQ(ReadWholeFile(dst + "/a.txt"), "old");
}

TEST_F(FileOperationsTest, RemovesTrees) {
  WriteWholeFile(dst + "/kept", "");
  fs::create_directory_symlink(dst, src + "/link");
  FileSetAttributes(src + "/a.txt", kAttributeReadOnly, true);
  // The pattern matches the folder sub, which goes together with its b.log.
  EXPECT_TRUE(DirDeleteFiles(src, "s*", false, true));
  EXPECT_THAT(Tree("src"), ElementsAre("a.txt", "link"));
  EXPECT_FALSE(DirRemove(src + "/link", true, true));
  // Without its contents being removed as well, a folder that is not empty cannot go.
  EXPECT_EQ(Raised([&] { DirRemove(src, false, true, true); }), kDirNotDeleted);
  // The read-only a.txt stops the removal when the third argument does not allow force.
  EXPECT_EQ(Raised([&] { DirRemove(src, true, false); }), kFileNotDeleted);
  EXPECT_TRUE(DirRemove(src, true, true));
  EXPECT_EQ(Raised([&] { DirRemove(src, true, true); }), kPathMissing);
  // The link in src was removed as a link and not followed, so the file in its target folder is
  // still there.
  EXPECT_THAT(Tree("dst"), ElementsAre("kept"));
}

}  // namespace
}  // namespace keldb
