/*
 * Gives the task tests a small shop database, structs that match its records byte for byte, and a
 * fixture with one user logged on. The structs, the numeric constants and the schema describe the
 * same layout three times, so a change to one has to be made in the others. Tests write by passing
 * the image of a struct, and read back lists of ids through the helpers of the fixture.
 */
#pragma once

#include <gmock/gmock.h>

#include <cstring>
#include <vector>

#include "dictionary/SchemaCompiler.h"
#include "server/TaskDirectory.h"
#include "utils/container/Bytes.h"
#include "utils/text/TextField.h"

namespace keldb::test {

// The order of the tables and fields matters, since the constants below are counted from it.
inline constexpr char kShopSchema[] = R"(
  <tablespace name="SHOP">
    <table name="ITEM" stamped="true">
      <field name="ID" type="long" key="unique"/>
      <field name="NAME" type="char" length="8" key="duplicates"/>
      <field name="SHELF" type="long" key="duplicates"/>
      <field name="LABEL" type="char" length="8"/>
      <field name="STOCK" type="long"/>
      <key name="SHELF_NAME" fields="SHELF NAME" kind="duplicates"/>
      <key name="NAME_SHELF" fields="NAME SHELF" kind="duplicates"/>
    </table>
    <table name="NOTE">
      <field name="ID" type="long" key="unique" counter="COUNTERS.NEXT"/>
      <field name="ITEM" type="long" key="duplicates"/>
      <field name="HITS" type="short"/>
      <field name="GRADE" type="short" key="unique"/>
    </table>
    <table name="COUNTERS" kind="single"><field name="NEXT" type="long"/></table>
    <table name="HIDDEN" kind="system"><field name="VALUE" type="long"/></table>
  </tablespace>)";

// This handle is chosen by the caller of OpenDb and does not come from the schema; the setup task
// uses 0 for the same database.
inline constexpr int32_t kShop = 7;
inline constexpr int32_t kItem = 10000, kNote = 10001, kCounters = 10002, kHidden = 10003;
// Fields count from 0 in the first table and from a further 1000 in each later one, so HITS, the
// third field of the second table, is 1000 + 2 = 1002. Compound keys go on after the fields: ITEM
// has fields 0 to 4, then keys 5 and 6.
inline constexpr int32_t kId = 0, kName = 1, kShelf = 2, kLabel = 3, kStock = 4, kShelfName = 5, kNameShelf = 6;
inline constexpr int32_t kNoteId = 1000, kNoteItem = 1001, kNoteHits = 1002, kNext = 2000;
inline constexpr int32_t kNoKey = -1;

// The label repeats the name and the stock the shelf, so that a scan and a key walk can be asked the same question.
struct Item {
  explicit Item(int32_t itemId = 0, std::string_view text = "", int32_t number = 0)
      : id(itemId), shelf(number), stock(number) {
    // At most eight bytes are copied and the rest stay zero. A text of eight or more characters
    // fills the field without a terminator, so tests that compare it as a C string need a shorter
    // one.
    text.copy(name, sizeof name);
    text.copy(label, sizeof label);
  }

  // Same order and sizes as the fields of ITEM: 4 + 8 + 4 + 8 + 4 = 28 bytes without padding.
  int32_t id;
  char name[8] = {};
  int32_t shelf;
  char label[8] = {};
  int32_t stock;
};

// Has no constructor, so that tests can name just the fields they set. An id of 0 is replaced by
// the counter's number when the note is stored.
struct Note {
  int32_t id = 0;
  int32_t item = 0;
  int16_t hits = 0;
  int16_t grade = 0;
};

using Ids = std::vector<int32_t>;

// Takes the first four bytes of each record, so the id must be the first member of Record. Three
// items make 84 bytes, read at offsets 0, 28 and 56; an empty span gives an empty list.
template <typename Record = Item>
Ids IdsOf(std::span<const uint8_t> records) {
  Ids ids;
  for (size_t offset = 0; offset < records.size(); offset += sizeof(Record)) {
    ids.push_back(LoadUnaligned<int32_t>(records.data() + offset));
  }
  return ids;
}

// Puts errors, warnings and engine errors into one list in the order they arrive, without their
// codes. Performance warnings are declined until a test sets warn.
struct RecordedLog : TaskLog {
  void Error(std::string_view text) override { lines.emplace_back(text); }
  bool PerformanceWarningsWanted() const override { return warn; }
  void Warning(std::string_view text) override { lines.emplace_back(text); }
  void EngineError(int32_t, std::string_view text) override { lines.emplace_back(text); }

  bool warn = false;
  std::vector<std::string> lines;
};

// One user with the shop open, in a directory whose character table ignores case. Notes are numbered from 100.
class ShopTask : public ::testing::Test {
 protected:
  using MoveCall = ResultCode (DavTask::*)(int32_t, int32_t, uint32_t, MallocBuffer&);

  ShopTask() {
    WriteWholeFile(directory.path() + "rirer.ctb", "ignorecase\n");
    const CompiledSchema schema = CompileSchema(kShopSchema);
    directory.Create("SHOP", schema.dictionary, schema.options);
    const auto setup = directory.NewTask();
    EXPECT_EQ(setup->OpenDb(0, "SHOP", DavTask::Dbo::kIgnore), kOk);
    // The counter record has to exist before the first note is stored, as NewRec draws the note's
    // number from it.
    EXPECT_EQ(setup->NewRec(0, kCounters, ImageOf(int32_t{100})), kOk);
    task = NewUser();
  }

  std::unique_ptr<DavTask> NewUser() {
    auto user = directory.NewTask(&log);
    // EXPECT and not ASSERT, because ASSERT returns without a value and works in void functions
    // alone.
    EXPECT_EQ(user->OpenDb(kShop, "Shop", DavTask::Dbo::kUse), kOk);
    return user;
  }

  void Add(std::initializer_list<Item> items) {
    ASSERT_EQ(task->BeginTransaction("fill", {}), kOk);
    // The elements of an initializer list are const, so each is copied to give NewRec an image of
    // its own. A failed ASSERT leaves Add but not the test that called it.
    for (Item item : items) ASSERT_EQ(task->NewRec(kShop, kItem, ImageOf(item)), kOk);
    ASSERT_EQ(task->EndTransaction(DavTask::TxEnd::kCommit), kOk);
  }

  void UseKey(int32_t field) { ASSERT_EQ(task->DefineKey(kShop, kItem, field), kOk); }

  // The id of the item reached, or the code of the failure, which hands out nothing.
  int64_t Move(MoveCall move) {
    MallocBuffer record;
    const ResultCode result = (*task.*move)(kShop, kItem, sizeof(Item), record);
    if (result == kOk) return IdsOf(record.bytes()).front();
    EXPECT_EQ(record.data(), nullptr);
    return result;
  }

  Ids AllItems() {
    MallocBuffer records;
    // An empty table answers kNotFound, which counts as an empty list here.
    EXPECT_THAT(task->GetAllRec(kShop, kItem, records), ::testing::AnyOf(kOk, kNotFound));
    return IdsOf(records.bytes());
  }

  // Members are destroyed in reverse order, so the task goes first, while its log and its
  // directory still exist.
  TaskDirectory directory;
  RecordedLog log;
  std::unique_ptr<DavTask> task;
};

}  // namespace keldb::test
