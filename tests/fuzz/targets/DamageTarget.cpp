// The input changes the pages of a small, sound data file: it is a list of edits, each of a kind, a page, an offset in
// it and a size, and the bytes that it writes. The engine then opens the file, walks its records and keys, finds,
// writes and checks it. A damaged page must be refused as damage, and nothing else may happen to the process.

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "dictionary/SchemaCompiler.h"
#include "engine/TablespaceCheck.h"
#include "engine/Task.h"
#include "fuzz/targets/FuzzTarget.h"
#include "support/TempDir.h"
#include "utils/container/Bytes.h"

namespace keldb::test {
namespace {

using engine::OpenMode;
using engine::Status;

constexpr char kName[] = "DAMAGE";
constexpr char kDataFile[] = "DAMAGE/ITEM.dat";
constexpr size_t kPageSize = 4096;

// Items fill a few leaves under a branch, notes are each too long for a page, and the deleted ones leave free pages.
constexpr std::string_view kSchema = R"(
<tablespace name="DAMAGE">
  <table name="ITEM">
    <field name="ID" type="long" key="unique"/>
    <field name="NAME" type="char" length="24" key="duplicates"/>
  </table>
  <table name="NOTE">
    <field name="ID" type="long" key="unique"/>
    <field name="TEXT" type="char" length="3000"/>
  </table>
</tablespace>)";
constexpr int32_t kItem = 10000;
constexpr int32_t kNote = 10001;
constexpr int32_t kItemId = 0;
constexpr int32_t kItemName = 1;
constexpr int32_t kNoteId = 1000;
constexpr int32_t kItems = 400;
constexpr int32_t kNotes = 6;

struct Item {
  int32_t id;
  char name[24];
};
struct Note {
  int32_t id;
  char text[3000];
};

Item MakeItem(int32_t id) {
  Item item{id, {}};
  std::snprintf(item.name, sizeof item.name, "item %d", id % 37);
  return item;
}

enum class Edit : uint8_t { kZeroes, kBytes, kLength, kPageNumber, kCount };

// What the engine may answer to a file that is sound or damaged. A failed write leaves its transaction aborted, and a
// header garbled into another dictionary's fingerprint is refused as that. Bytes changed within sound pages can leave
// keys that disagree with their records, which dbcheck reports: two entries may lead to one record, so that the second
// finds it deleted or rewritten. A header whose counter of addresses says that they are spent refuses a new record as
// a tablespace that has used them all does.
bool IsAllowed(Status status, bool inserts) {
  switch (status) {
    case Status::kOk:
    case Status::kNotFound:
    case Status::kDuplicate:
    case Status::kCorrupt:
    case Status::kWrongDictionary:
    case Status::kAborted:
    case Status::kDeleted:
    case Status::kChanged:
      return true;
    case Status::kNoSpace:
      return inserts;
    default:
      return false;
  }
}

class DamageTarget : public FuzzTarget {
 public:
  DamageTarget() {
    WriteSchema(CompileSchema(kSchema), folder_.path());
    engine::Task task({.directory = folder_.path()});
    Require(task.Open(kName, OpenMode::kExclusive), "open");
    Require(task.Initialize(0), "initialise");
    Require(task.Begin(), "begin");
    Require(task.Lock(0, kItem, engine::LockMode::kWrite), "lock");
    Require(task.Lock(0, kNote, engine::LockMode::kWrite), "lock");
    for (int32_t id = 1; id <= kItems; ++id) {
      const Item item = MakeItem(id);
      Require(task.Insert(0, kItem, &item), "insert");
    }
    for (int32_t id = 1; id <= kNotes; ++id) {
      Note note{id, {}};
      std::memset(note.text, 'a' + id, sizeof note.text - 1);
      Require(task.Insert(0, kNote, &note), "insert");
    }
    Require(task.Commit(), "commit");
    Require(task.Begin(), "begin");
    Require(task.Lock(0, kItem, engine::LockMode::kWrite), "lock");
    for (int32_t id = 100; id < 200; ++id) {
      Require(task.FindKey(0, kItemId, &id), "find");
      Require(task.Delete(0, kItem), "delete");
    }
    Require(task.Commit(), "commit");
    Require(task.Close(0), "close");
    sound_ = ReadWholeFile(folder_ / kDataFile);
  }

  // Each kind of edit once, where it leaves the file sound: in the room that the meta pages leave unused.
  std::vector<std::string> Seeds() const override {
    const auto edit = [](Edit kind, uint16_t page, uint16_t offset, uint8_t size, std::string_view bytes = {}) {
      std::string text = {static_cast<char>(kind),   static_cast<char>(page),        static_cast<char>(page >> 8),
                          static_cast<char>(offset), static_cast<char>(offset >> 8), static_cast<char>(size)};
      return text.append(bytes);
    };
    return {"", edit(Edit::kZeroes, 0, 3000, 3), edit(Edit::kBytes, 1, 2000, 4, "\x5a\xa5\x17\xe3"),
            edit(Edit::kLength, 0, 1000, 0, std::string("\x20\x00", 2)) + edit(Edit::kPageNumber, 1, 1000, 0, "\x09")};
  }

  bool Run(std::string_view input) override {
    WriteWholeFile(folder_ / kDataFile, Damage(input));
    std::filesystem::remove(folder_ / (std::string(kDataFile) + "-lock"));
    const bool opened = Use();
    engine::CheckTablespace(folder_.path(), kName, [](const std::string&) {});
    return opened;
  }

 private:
  static void Require(Status status, std::string_view what) {
    Expect(status == Status::kOk, std::string("The sound file cannot be made: ") + std::string(what));
  }

  std::string Damage(std::string_view input) const {
    std::string file = sound_;
    while (input.size() >= 6) {
      const auto kind = static_cast<Edit>(static_cast<uint8_t>(input[0]) % static_cast<uint8_t>(Edit::kCount));
      const size_t page = LoadUnaligned<uint16_t>(input.data() + 1) % (file.size() / kPageSize);
      const size_t at = page * kPageSize + LoadUnaligned<uint16_t>(input.data() + 3) % kPageSize;
      const auto size = static_cast<uint8_t>(input[5]);
      input.remove_prefix(6);
      std::string bytes;
      switch (kind) {
        case Edit::kZeroes:
          bytes.assign(size_t{size} * 16 + 1, '\0');
          break;
        case Edit::kBytes:
          bytes = input.substr(0, size);
          break;
        case Edit::kLength:
          bytes = input.substr(0, sizeof(uint16_t));
          break;
        case Edit::kPageNumber: {
          const uint32_t number = input.empty() ? 0 : static_cast<uint8_t>(input[0]) % (file.size() / kPageSize + 2);
          input.remove_prefix(std::min<size_t>(1, input.size()));
          bytes = AsText(&number, sizeof number);
          break;
        }
        case Edit::kCount:
          break;
      }
      if (kind == Edit::kBytes || kind == Edit::kLength) input.remove_prefix(bytes.size());
      file.replace(at, std::min(bytes.size(), file.size() - at), bytes.substr(0, file.size() - at));
    }
    return file;
  }

  // Every step that a user could take answers, and answers only what a file may make it answer.
  bool Use() const {
    std::string reported;
    engine::Task task(
        {.directory = folder_.path(), .onError = [&](Status, const std::string& message) { reported = message; }});
    const auto expect = [&](Status status, bool inserts = false) {
      Expect(IsAllowed(status, inserts),
             "The engine answered " + std::string(engine::StatusText(status)) + ": " + reported);
      return status == Status::kOk;
    };
    if (!expect(task.Open(kName, OpenMode::kShared))) return false;
    const TimeBudget budget;
    Note note{};
    for (const int32_t type : {kItem, kNote}) {
      uint32_t count = 0;
      expect(task.CountRecords(0, type, &count));
      for (bool more = expect(task.FirstRecord(0, type)); more && !budget.isSpent();
           more = expect(task.NextRecord(0, type))) {
        expect(task.Read(0, type, &note));
      }
      for (bool more = expect(task.LastRecord(0, type)); more && !budget.isSpent();
           more = expect(task.PrevRecord(0, type))) {
      }
    }
    for (const int32_t field : {kItemId, kItemName, kNoteId}) {
      for (bool more = expect(task.FirstKey(0, field)); more && !budget.isSpent();
           more = expect(task.NextKey(0, field))) {
        expect(task.ReadField(0, field, &note));
      }
    }
    for (const int32_t id : {1, 150, 250, kItems, kItems + 1}) {
      if (expect(task.FindKey(0, kItemId, &id))) expect(task.Read(0, kItem, &note));
    }

    expect(task.Begin());
    if (expect(task.Lock(0, kItem, engine::LockMode::kWrite))) {
      const Item added = MakeItem(kItems + 1);
      expect(task.Insert(0, kItem, &added), true);
      for (const int32_t id : {2, 250}) {
        if (expect(task.FindKey(0, kItemId, &id))) expect(task.Delete(0, kItem));
      }
      const int32_t id = 300;
      if (expect(task.FindKey(0, kItemId, &id))) {
        const Item renamed = MakeItem(id + 1);
        expect(task.Rewrite(0, kItem, &renamed));
      }
    }
    if (expect(task.Lock(0, kNote, engine::LockMode::kWrite))) {
      const int32_t id = 3;
      if (expect(task.FindKey(0, kNoteId, &id))) expect(task.Delete(0, kNote));
    }
    expect(task.Commit());
    return true;
  }

  TempDir folder_;
  std::string sound_;
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeDamageTarget() { return std::make_unique<DamageTarget>(); }

}  // namespace keldb::test
