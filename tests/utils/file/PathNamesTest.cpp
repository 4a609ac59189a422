#include "utils/file/PathNames.h"

#include <gtest/gtest.h>

#include "support/Raised.h"
#include "support/TempDir.h"
#include "utils/file/FileOperations.h"

namespace keldb {
namespace {

using test::Raised;

TEST(PathNamesTest, TakesPathsApart) {
  const std::pair<std::string, std::string> cases[] = {
      {PathAddSlash(""), ""},
      {PathAddSlash("C:\\d"), "C:\\d\\"},
      {PathAddSlash("/d\\e"), "/d\\e/"},
      {PathRemoveSlash("d\\\\"), "d\\"},
      {PathFileName("C:f.txt"), "f.txt"},
      {PathFileName("/d.x/f.txt", false), "f"},
      {PathExtension("C:\\d.x\\file"), ""},
      {PathExtension("a.b.c", false), "c"},
      {PathChangeExtension("/d.x/file", "txt"), "/d.x/file.txt"},
      {PathChangeExtension("a.b.c", "."), "a.b"},
      {PathChangeExtension("a.txt", ".log"), "a.log"},
      {PathDirectory("C:\\d\\f.txt", false), "C:\\d"},
      {PathDirectory("f.txt", true, true), ".\\"},
      {PathDirectory("sub\\..\\f.txt"), GetCurrentDir() + "/"},
      {PathRebase("C:\\a\\", "D:\\b\\", "C:\\a\\x\\y\\"), "D:\\b\\x\\y\\"},
      {PathRebaseFolders("/a", "/b", "/a/file"), "/b/"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(PathNamesTest, YieldsThePrefixesBelowTheRoot) {
  const auto prefixes = [](std::string_view path) {
    std::string all;
    size_t position = 0;
    for (std::string next; !(next = PathNextPrefix(path, position)).empty();) all += next + ";";
    return all;
  };
  EXPECT_EQ(prefixes("C:\\a\\b\\c"), "C:\\a;C:\\a\\b;");
  EXPECT_EQ(prefixes("/a/b\\c"), "/a;/a/b;");
  EXPECT_EQ(prefixes("\\\\server\\share\\x"), "");
}

TEST(PathNamesTest, RelatesPaths) {
  EXPECT_TRUE(PathIsAbsolute("\\\\server\\share") && PathIsAbsolute("C:\\x") && PathIsAbsolute("/ab:c", true));
  EXPECT_FALSE(PathIsAbsolute("ab:c"));
  EXPECT_EQ(Raised([] { PathIsAbsolute("ab:c", true); }), kNotADirectoryName);
  EXPECT_TRUE(PathIsUnder("C:\\a", "C:\\a\\b"));
  EXPECT_FALSE(PathIsUnder("C:\\a", "C:\\ab") || PathIsUnder("/a", "/a/"));
  for (const char* outside : {"C:\\", "C:\\other\\x\\"}) {
    EXPECT_EQ(Raised([&] { PathRebase("C:\\a\\", "D:\\b\\", outside); }), kNotADirectoryName);
  }
}

TEST(PathNamesTest, AsksTheDiskWhatAPathStandsFor) {
  const test::TempDir dir;
  test::WriteWholeFile(dir / "sub/f.txt", "");
  EXPECT_EQ(PathResolve(dir / "sub", "x"), dir / "sub/x");
  EXPECT_EQ(PathResolve(dir / "sub/f.txt", "x"), dir / "sub/x");
  EXPECT_EQ(PathResolve(dir / "sub", "/x"), "/x");
  EXPECT_EQ(PathDirectoryOf(dir / "sub/f.txt"), dir / "sub/");
  EXPECT_EQ(PathDirectoryOf(dir / "none/f.txt"), "");
  EXPECT_EQ(PathFileNameOnly(dir / "sub"), "");
}

}  // namespace
}  // namespace keldb
