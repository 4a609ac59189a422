#include <dlfcn.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "keldb/keldb.h"
#include "support/TempDir.h"

namespace keldb::test {
namespace {

using testing::ContainsRegex;

TEST(LibraryTest, ExportsWhatTheHeaderDeclaresAndNothingElse) {
  std::set<std::string> declared = {"KelFileVersion"};
  std::istringstream header(ReadWholeFile(KELDB_HEADER));
  for (std::string line; std::getline(header, line);) {
    if (!line.starts_with("SrvResult Srv") && !line.starts_with("uint32_t Srv")) continue;
    const size_t start = line.find(' ') + 1;
    declared.insert(line.substr(start, line.find('(') - start));
  }
  ASSERT_EQ(declared.size(), 132 + 1);

  const TempDir dir;
  ASSERT_EQ(std::system((KELDB_NM " -D --defined-only -j " KELDB_LIBRARY " >" + dir / "symbols").c_str()), 0);
  std::set<std::string> exported;
  std::istringstream symbols(ReadWholeFile(dir / "symbols"));
  for (std::string name; symbols >> name;) exported.insert(name);
  EXPECT_EQ(exported, declared);
}

// Creating a database goes through the function table, the built-in dictionaries and SQL, all inside the library.
TEST(LibraryTest, ServesFromLoadToUnload) {
  const TempDir home;
  setenv("KELDB_HOME", home.path().c_str(), 1);
  setenv("KELDB_ADMIN_PASSWORD", "secret", 1);
  WriteWholeFile(home / "diruzi.xml", "<serverparams><diruzi/><databases/></serverparams>");

  void* library = dlopen(KELDB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto find = [library]<class Function>(const char* name, Function*& function) {
    function = reinterpret_cast<Function*>(dlsym(library, name));
  };
  decltype(SrvInitSessions)*initSessions, *terminate;
  decltype(SrvCreateDatabase)* createDatabase;
  decltype(SrvGetKelVersion)* getVersion;
  find("SrvInitSessions", initSessions);
  find("SrvTerminate", terminate);
  find("SrvCreateDatabase", createDatabase);
  find("SrvGetKelVersion", getVersion);

  EXPECT_EQ(initSessions(), 0);
  EXPECT_EQ(createDatabase(0, "SHOP", (home / "shop").c_str(), (home / "archive").c_str()), 0);
  uint32_t kind = 0;
  uint32_t version[4] = {};
  EXPECT_EQ(getVersion(&kind, 15, version), 10036);
  EXPECT_EQ(getVersion(&kind, 16, version), 0);
  EXPECT_EQ(kind, 1);
  EXPECT_THAT(version, testing::ElementsAreArray(static_cast<uint32_t*>(dlsym(library, "KelFileVersion")), 4));
  EXPECT_EQ(terminate(), 0);
  ASSERT_EQ(dlclose(library), 0);

  EXPECT_THAT(ReadWholeFile(home / "kedblog/kedbsrv.dav"),
              ContainsRegex("-{67}\n.*Server started.\n.*No database found!\n.*Server stopped.\n.*-{67}\n$"));
}

}  // namespace
}  // namespace keldb::test
