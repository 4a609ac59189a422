#include "dictionary/DbStruct.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#include "dictionary/SchemaCompiler.h"
#include "support/TempDir.h"
#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

std::string ShopImage() {
  return CompileSchema(R"(
    <tablespace name="SHOP">
      <table name="ITEM">
        <field name="NAME" type="char" length="33" key="duplicates"/>
        <field name="FLAG" type="char"/>
        <group name="PAIR" dimensions="2"><field name="RAW" type="char" length="4" unsigned="true"/></group>
        <key name="FLAG_NAME" fields="FLAG NAME" kind="unique"/>
      </table>
      <table name="NOTE"><field name="ID" type="long"/></table>
    </tablespace>)")
      .dictionary;
}

// The code and the message of what the call throws.
std::string Failure(const std::function<void()>& call) {
  try {
    call();
  } catch (const DbDescError& error) {
    return std::to_string(error.GetCode()) + " " + error.what();
  }
  return "nothing";
}

class DbStructTest : public testing::Test {
 protected:
  void SetUp() override { shop_.LoadImage(ShopImage(), "shop", 20); }

  DbStruct shop_;
};

TEST_F(DbStructTest, TurnsNamesIntoNumbersAndBack) {
  EXPECT_EQ(shop_.CodesOrThrow("note", "id", {}), std::pair(10001, 1000));
  EXPECT_EQ(shop_.FindFieldCode("Item", "flag_name"), 4);
  EXPECT_EQ(shop_.FindFieldCode("ITEM", "ID"), -1);
  EXPECT_EQ(shop_.FindRecordCode("NONE"), -1);

  std::string table = "untouched";
  EXPECT_EQ(shop_.GetFieldName(2000, &table), "");
  EXPECT_EQ(table, "untouched");
  // Only the whole table bounds a field number.
  EXPECT_EQ(shop_.GetFieldName(5), "ID");
  EXPECT_EQ(shop_.GetFieldEntry(5).record, 1);
  EXPECT_FALSE(shop_.HasField(10000, 5));

  EXPECT_THAT(shop_.GetRecordFieldNames(10000, false), ElementsAre("NAME", "FLAG", "RAW"));
  EXPECT_EQ(shop_.GetRecordFieldsByName("item", true).size(), 5u);
  EXPECT_TRUE(shop_.GetRecordFields(10002, true).empty());
  EXPECT_EQ(shop_.GetRecordSize("ITEM"), 42u);
  EXPECT_EQ(shop_.GetFieldSize("ITEM", "NAME", true), 32u);
  EXPECT_EQ(shop_.GetFieldSize("ITEM", "FLAG", true), 1u);
  EXPECT_EQ(shop_.GetFieldSize("ITEM", "RAW", true), 4u);
}

TEST_F(DbStructTest, DescribesKeys) {
  EXPECT_EQ(shop_.GetUniqueKeyFieldByName("ITEM"), 4);
  EXPECT_EQ(shop_.GetUniqueKeyField(10001), -1);
  EXPECT_THAT(shop_.GetKeyFieldNames("item", "flag_name"), ElementsAre("FLAG", "NAME"));
  EXPECT_THAT(shop_.GetKeyFieldNames("item", "name"), ElementsAre("NAME"));
  EXPECT_EQ(shop_.GetCompoundKeyFields(4)[1].offset, 1);
  EXPECT_EQ(shop_.FindCompoundKey("item", {"name", "flag"}), "FLAG_NAME");
  EXPECT_EQ(shop_.FindCompoundKey("item", {"name", "flag", "raw"}), "");
  EXPECT_FALSE(shop_.CompoundKeyContains(4, "name"));
  EXPECT_TRUE(shop_.CompoundKeyContainsByName("item", "flag_name", "name"));
}

TEST_F(DbStructTest, FailedLookupsSayWhatWasAsked) {
  const auto expect = [](const char* code, const char* argument, const std::function<void()>& call) {
    EXPECT_THAT(Failure(call), testing::AllOf(testing::StartsWith(code), HasSubstr(argument)));
  };
  expect("2001", "SHOP ID: 9", [&] { shop_.GetFileEntry(9); });
  expect("2002", "SHOP offset: -10001", [&] { shop_.GetRecordSize("NONE"); });
  expect("2003", "SHOP.fld: -1", [&] { shop_.GetUniqueKeyFieldEntry("NOTE"); });
  expect("2003", "SHOP.fldoffset: 6", [&] { shop_.GetFieldEntryByIndex(6); });
  expect("2003", "SYS.FILEBLOBS.FB_ALIAS: docs", [&] { shop_.FindFileBlobAlias("docs", true); });
  expect("10050", "", [&] { shop_.GetCountryTable(); });
}

TEST_F(DbStructTest, WritesWhatItRead) {
  const test::TempDir dir;
  test::WriteWholeFile(dir / "SHOP.dbd", std::string(9999, 'x'));
  ASSERT_EQ(shop_.WriteDbd(dir / ""), kOk);
  EXPECT_EQ(test::ReadWholeFile(dir / "SHOP.dbd"), ShopImage());
  EXPECT_EQ(shop_.WriteDbd(dir / "missing/"), kFileWriteError);

  DbStruct loaded;
  EXPECT_EQ(loaded.ToImage(), std::string(22, '\0'));
  EXPECT_EQ(loaded.LoadFile(dir / "none.dbd", "none", 1), kFileReadError);
  const std::string image = ShopImage();
  test::WriteWholeFile(dir / "cut.dbd", image.substr(0, image.size() - 3) + "id");
  ASSERT_EQ(loaded.LoadFile(dir / "cut.dbd", "cut", 1), kOk);
  EXPECT_EQ(loaded.GetName(), "cut");
  EXPECT_EQ(loaded.ToImage(), image);
}

TEST_F(DbStructTest, RefusesBadImagesAndStaysAsItWas) {
  constexpr size_t kFiles = sizeof(DictionaryHeader);
  constexpr size_t kRecords = kFiles + 3 * sizeof(FileEntry);
  constexpr size_t kFields = kRecords + 2 * sizeof(RecordEntry);
  constexpr size_t kCompound = kFields + 4 * sizeof(FieldEntry);
  constexpr size_t kKeys = kFields + 6 * sizeof(FieldEntry);
  const auto word = [](int16_t value) { return std::string(AsText(&value, sizeof value)); };
  const std::pair<size_t, std::string> damage[] = {
      {offsetof(DictionaryHeader, fileCount), word(-1)},
      {offsetof(DictionaryHeader, keyCount), word(9999)},
      {kFiles, std::string(48, 'a')},
      {kRecords + offsetof(RecordEntry, file), word(1)},
      {kRecords + offsetof(RecordEntry, length), word(47)},
      {kRecords + offsetof(RecordEntry, dataOffset), word(-1)},
      {kRecords + offsetof(RecordEntry, firstField), word(5)},
      {kRecords + offsetof(RecordEntry, fieldCount), word(5)},
      {kFields + offsetof(FieldEntry, type), "x"},
      {kFields + offsetof(FieldEntry, keyFile), word(3)},
      {kFields + offsetof(FieldEntry, position), word(5)},
      {kFields + sizeof(FieldEntry) + offsetof(FieldEntry, type), "F"},
      {kCompound + offsetof(FieldEntry, record), word(1)},
      {kCompound + offsetof(FieldEntry, position), word(2)},
      {kCompound + offsetof(FieldEntry, length), word(33)},
      {kKeys + offsetof(KeyEntry, field), word(4)},
      {kKeys + offsetof(KeyEntry, offset), word(-1)},
  };
  const std::string good = ShopImage();
  for (const auto& [offset, bytes] : damage) {
    const std::string bad = std::string(good).replace(offset, bytes.size(), bytes);
    EXPECT_THAT(Failure([&] { shop_.FromImage(bad); }), testing::StartsWith("10065")) << offset;
  }
  // A sound image that names a place where no file of a tablespace may lie: the file cannot be written there.
  for (const std::string place : {"/", "a\\..\\..\\", "C:", "SHOP\\"}) {
    const std::string bad = std::string(good).replace(kFiles, place.size() + 1, place + '\0');
    EXPECT_THAT(Failure([&] { shop_.FromImage(bad); }), testing::StartsWith("10006")) << place;
  }
  // What a crash can leave, and what disagrees with itself although every entry holds.
  const std::string names = good.substr(good.find("ITEM\n"));
  const std::string header = good.substr(0, sizeof(DictionaryHeader));
  const std::string shapes[] = {
      std::string(good.size(), '\0'),
      good.substr(0, offsetof(DictionaryHeader, fileCount)) + std::string(good.size() - 8, '\0'),
      std::string(good).replace(offsetof(DictionaryHeader, pageSize), 2, word(512)),
      std::string(good).replace(good.size() - names.size(), names.size(), names.size(), '\0'),
      std::string(good).replace(good.size() - names.size(), 5, "\nTEM\n"),
      std::string(good).replace(kRecords + offsetof(RecordEntry, fieldCount), 2, word(0)),
      std::string(kDictionaryVersion) + std::string(16, '\0') + std::string(good.size() - 22, '\0'),
      std::string(header).replace(offsetof(DictionaryHeader, recordCount), 2, word(0)),
  };
  for (const std::string& bad : shapes) {
    EXPECT_THAT(Failure([&] { shop_.FromImage(bad); }), testing::StartsWith("10065")) << testing::PrintToString(bad);
  }
  for (const size_t size : {size_t{0}, kFiles - 1, kKeys + 1}) {
    EXPECT_THAT(Failure([&] { shop_.FromImage(good.substr(0, size)); }), testing::StartsWith("10065")) << size;
  }
  EXPECT_EQ(shop_.ToImage(), good);

  // A tablespace may have no table yet; its dictionary is then the header alone, and describes nothing.
  std::string empty(kDictionaryVersion);
  empty.resize(sizeof(DictionaryHeader));
  shop_.FromImage(empty);
  EXPECT_TRUE(shop_.GetRecordTable().empty());
  EXPECT_EQ(shop_.ToImage(), empty);
}

}  // namespace
}  // namespace keldb
