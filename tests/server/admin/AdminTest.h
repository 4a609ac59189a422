#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fixture/TestServer.h"

namespace keldb::test {

using Texts = std::vector<std::string>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

inline constexpr std::string_view kShop = R"(
  <tablespace name="SHOP">
    <table name="ITEM">
      <field name="ID" type="short" key="unique"/>
      <field name="NAME" type="char" length="11" key="duplicates"/>
      <field name="NOTE" type="char" length="11"/>
    </table>
  </tablespace>)";

// ID and NAME are wider, PRICE is new, NOTE is gone, and the files have moved.
inline constexpr std::string_view kWiderShop = R"(
  <tablespace name="SHOP">
    <file name="STORE\Items.dat" kind="data"/>
    <table name="ITEM" file="STORE\Items.dat">
      <field name="PRICE" type="double"/>
      <field name="NAME" type="char" length="41" key="duplicates"/>
      <field name="ID" type="long" key="unique"/>
    </table>
  </tablespace>)";

// A database with the tablespace SHOP and three items, two of them of one name.
class AdminTest : public ::testing::Test {
 protected:
  AdminTest();

  // Writes an archive and answers its name.
  std::string Archive(SrvSlot slot, uint64_t volumeLimit = 0);
  std::string ArchivePath(const std::string& name = "") const { return server.home() / ("archive/TESTDB/" + name); }

  TestServer server;
};

// The names of the items, in the order of their key.
Texts ItemNames(const TestClient& client);
inline const Texts kItemNames = {"bolt", "nut", "nut"};

SrvResult Restructure(SrvSlot slot, std::string_view schemaXml);

// The names in a folder, sorted.
Texts Names(const std::string& folder);

bool Exists(const std::string& path);

// The four bytes of a number.
std::string Word(size_t value);

// Bytes that do not compress.
std::string Noise(size_t size);

// While it lives, `hook` runs before each renaming or removal of a file in this process, and before each look for a
// program, and fails it by answering false.
// What the hook itself does is not intercepted.
class FileFaults {
 public:
  explicit FileFaults(std::function<bool(std::string_view path)> hook);
  ~FileFaults();
};

}  // namespace keldb::test
