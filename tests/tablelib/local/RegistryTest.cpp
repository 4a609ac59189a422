#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Process.h"
#include "support/TempDir.h"
#include "tablelib/KeConn.h"
#include "tablelib/Shop.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

class RegistryTest : public testing::Test {
 protected:
  RegistryTest() { setenv("KELDB_HOME", home.path().c_str(), 1); }
  ~RegistryTest() override { unsetenv("KELDB_HOME"); }

  static bool Register(std::string_view connection, std::string_view service) {
    SrvInitBlock block{};
    WriteTextField(block.database, service);
    return KeConn().WriteRegistry(connection, block);
  }

  TempDir home;
  KeConn connection;
  SrvInitBlock block{};
};

TEST_F(RegistryTest, AnEntryReadsBackCompletedForThisProcess) {
  SrvInitBlock written{};
  WriteTextField(written.database, " <K\xF6nyv> & \"co\" ");
  WriteTextField(written.serverName, "host");
  WriteTextField(written.userName, "anna");
  WriteTextField(written.openMode, "s");
  WriteTextField(written.password, "secret");
  written.useBlob = written.enableEvents = 1;
  written.timeout = 4000000000;
  written.dbPages = 300;
  written.owlPages = 5;
  KeConn writer;
  writer.SetClientModuleName("other.dll");
  ASSERT_TRUE(writer.WriteRegistry("Main", written));
  EXPECT_EQ(ReadWholeFile(home / "registry.xml").find("secret"), std::string::npos);

  ASSERT_TRUE(connection.ReadRegistry("MAIN", block));
  WriteTextField(written.password, "");
  WriteTextField(written.computerName, platform::ComputerName());
  written.processId = platform::ProcessId();
  written.size = 251;
  written.version = 4;
  EXPECT_EQ(std::memcmp(&block, &written, sizeof block), 0);
  EXPECT_EQ(connection.GetServiceName(), written.database);
  EXPECT_EQ(connection.GetClientModuleName(), "other.dll");

  EXPECT_FALSE(connection.ReadRegistry("none", block));
  written = {};
  EXPECT_EQ(std::memcmp(&block, &written, sizeof block), 0);
}

TEST_F(RegistryTest, UnusableValuesAreIgnored) {
  ASSERT_TRUE(Register("main", "shop"));
  ASSERT_TRUE(connection.ReadRegistry("main", block));
  ASSERT_TRUE(platform::WriteRegistryKey(
      "software\\vovazezedov\\main", {{"Service", std::string(32, 'x')}, {"useblob", 256U}, {"clientmodulename", ""}}));
  ASSERT_TRUE(connection.ReadRegistry("main", block));
  EXPECT_STREQ(block.database, "");
  EXPECT_EQ(block.useBlob, 0);
  EXPECT_EQ(connection.GetServiceName(), "shop");
  EXPECT_EQ(connection.GetClientModuleName(), "keldbcli.dll");
}

TEST_F(RegistryTest, EntriesAreListedAndDeleted) {
  ASSERT_TRUE(Register("c", "SHOP") && Register("B", "mall") && Register("a", "shop") && Register("b\\sub", "shop"));
  EXPECT_EQ(KeConn::ListConnectionsByValue("service", "Shop"), (Texts{"a", "c"}));
  EXPECT_TRUE(KeConn::DeleteRegistryEntry("C"));
  EXPECT_FALSE(KeConn::DeleteRegistryEntry("c"));
  EXPECT_FALSE(KeConn::DeleteRegistryEntry("b"));
  EXPECT_EQ(KeConn::ListConnectionsByValue("service", ""), (Texts{"a", "B"}));
}

TEST_F(RegistryTest, WritersLoseNoneOfEachOthersEntries) {
  {
    std::vector<std::jthread> writers;
    writers.reserve(12);
    for (int i = 0; i < 12; ++i) writers.emplace_back([i] { EXPECT_TRUE(Register(std::to_string(i), "shop")); });
  }
  EXPECT_EQ(KeConn::ListConnections().size(), 12);
}

TEST_F(RegistryTest, AFailedWriteSaysSoAndKeepsTheFile) {
  const std::string damaged = "<registry><key name=\"software\">";
  WriteWholeFile(home / "registry.xml", damaged);
  EXPECT_FALSE(Register("main", "shop"));
  EXPECT_EQ(ReadWholeFile(home / "registry.xml"), damaged);
  setenv("KELDB_HOME", (home / "missing").c_str(), 1);
  EXPECT_FALSE(Register("main", "shop"));
}

}  // namespace
}  // namespace keldb::test
