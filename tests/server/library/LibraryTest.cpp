#include <dlfcn.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>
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
  ASSERT_EQ(declared.size(), 133 + 1);

  const TempDir dir;
  ASSERT_EQ(std::system((KELDB_NM " -D --defined-only -j " KELDB_LIBRARY " >" + dir / "symbols").c_str()), 0);
  std::set<std::string> exported;
  std::istringstream symbols(ReadWholeFile(dir / "symbols"));
  for (std::string name; symbols >> name;) exported.insert(name);
  EXPECT_EQ(exported, declared);
}

// libkeldb.so on a scratch home directory.
class LoadedLibraryTest : public testing::Test {
 protected:
  LoadedLibraryTest() {
    setenv("KELDB_HOME", home_.path().c_str(), 1);
    setenv("KELDB_ADMIN_PASSWORD", "secret", 1);
    WriteWholeFile(home_ / "diruzi.xml", "<serverparams><diruzi/><databases/></serverparams>");
  }

  template <class Symbol>
  Symbol* Find(const char* name) const {
    return reinterpret_cast<Symbol*>(dlsym(library_, name));
  }

  // Creating a database goes through the function table, the built-in dictionaries and SQL, all inside the library.
  SrvResult LoadAndCreateDatabase() {
    library_ = dlopen(KELDB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) throw std::runtime_error(dlerror());
    Find<decltype(SrvInitSessions)>("SrvInitSessions")();
    const auto create = Find<decltype(SrvCreateDatabase)>("SrvCreateDatabase");
    return create(0, "SHOP", (home_ / "shop").c_str(), (home_ / "archive").c_str());
  }

  std::string ServerLogText() const { return ReadWholeFile(home_ / "kedblog/kedbsrv.dav"); }

  const TempDir home_;
  void* library_ = nullptr;
};

TEST_F(LoadedLibraryTest, ServesFromLoadToUnload) {
  const auto serve = [this] {
    ASSERT_EQ(LoadAndCreateDatabase(), 0);
    const auto getVersion = Find<decltype(SrvGetKelVersion)>("SrvGetKelVersion");
    uint32_t kind = 0;
    uint32_t version[4] = {};
    EXPECT_EQ(getVersion(&kind, 15, version), 10036);
    EXPECT_EQ(getVersion(&kind, 16, version), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_THAT(version, testing::ElementsAreArray(Find<uint32_t>("KelFileVersion"), 4));
    EXPECT_EQ(Find<decltype(SrvTerminate)>("SrvTerminate")(), 0);
    ASSERT_EQ(dlclose(library_), 0);
  };
  // Unloading loses the few tables that are built to outlive all static objects, so it happens in a process of its own,
  // which ends without a leak check. That also shows that the last lines come from the unload and not from the exit.
  EXPECT_EXIT((serve(), std::_Exit(HasFailure() ? 1 : 0)), testing::ExitedWithCode(0), "^$");

  EXPECT_THAT(ServerLogText(),
              ContainsRegex("-{67}\n.*Server started.\n.*No database found!\n.*Server stopped.\n.*-{67}\n$"));
}

TEST_F(LoadedLibraryTest, AHostMayExitWithoutShuttingDown) {
  EXPECT_EXIT(std::exit(static_cast<int>(LoadAndCreateDatabase())), testing::ExitedWithCode(0), "^$");
  EXPECT_THAT(ServerLogText(), ContainsRegex("Server stopped.\n"));
}

}  // namespace
}  // namespace keldb::test
