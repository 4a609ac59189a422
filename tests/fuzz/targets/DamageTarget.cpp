// The input damages one file of a small, sound tablespace: its first byte says which, the data file's pages, its
// dictionary or the header that the data file keeps of itself, and the rest is a list of edits. The engine then opens
// the tablespace, walks its records and keys, finds, writes and checks it. Whatever was damaged, the open is refused,
// or every record read is one that was stored, and a write changes no other record; nothing else may happen to the
// process. Bytes changed inside a page can change a record without changing its page's shape, so there a record read
// need only be the one that the same place gave before the writes.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <utility>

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

using engine::Address;

constexpr char kName[] = "DAMAGE";
constexpr char kDictionaryFile[] = "DAMAGE.dbd";
constexpr char kDataFile[] = "DAMAGE/ITEM.dat";
constexpr size_t kPageSize = 4096;
// The data file's header lies in the main tree, under its key, in a node of eight bytes before the key: the value's
// size, the flags and the key's size. Commits copy it, so earlier copies lie in free pages.
constexpr std::string_view kHeaderNode("\x20\0\0\0\0\0\x06\0header", 14);
constexpr size_t kHeaderSize = 32;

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

enum class Part : uint8_t { kPages, kDictionary, kHeader, kCount };
enum class Edit : uint8_t { kZeroes, kBytes, kLength, kPageNumber, kCount };
enum class DictionaryEdit : uint8_t { kZeroes, kBytes, kCut, kCount };

// A record as the engine gives it: its type and address, and its image.
using Place = std::pair<int32_t, Address>;
using Records = std::map<Place, std::string>;

size_t ImageSize(int32_t type) { return type == kItem ? sizeof(Item) : sizeof(Note); }
std::string ImageOf(const void* image, int32_t type) { return {static_cast<const char*>(image), ImageSize(type)}; }

// What the engine may answer to a file that is sound or damaged. A failed write leaves its transaction aborted, and a
// header garbled into another dictionary's fingerprint is refused as that. Bytes changed within sound pages can leave
// keys that disagree with their records, which dbcheck reports: two entries may lead to one record, so that the second
// finds it deleted or rewritten. A header whose counter of addresses says that they are spent refuses a new record as
// a tablespace that has used them all does. A dictionary changed into another sound one may name another data file, or
// a key too long for the engine.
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
    case Status::kNoDataFile:
    case Status::kKeyTooLong:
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
    dictionary_ = ReadWholeFile(folder_ / kDictionaryFile);
    Expect(Walk(stored_), "The sound file cannot be walked");
  }

  // Each kind of edit once, where it leaves the file sound: in the room that the meta pages leave unused.
  std::vector<std::string> Seeds() const override {
    const auto edit = [](Edit kind, uint16_t page, uint16_t offset, uint8_t size, std::string_view bytes = {}) {
      std::string text = {static_cast<char>(kind),   static_cast<char>(page),        static_cast<char>(page >> 8),
                          static_cast<char>(offset), static_cast<char>(offset >> 8), static_cast<char>(size)};
      return text.append(bytes);
    };
    const auto pages = [](const std::string& edits) { return static_cast<char>(Part::kPages) + edits; };
    // The dictionary's page size lies in its bytes 6 and 7, beyond its version; its names are at its end.
    const std::string sameDictionary = {static_cast<char>(Part::kDictionary), static_cast<char>(DictionaryEdit::kBytes),
                                        6, 0, 2};
    const std::string raisedCounter = {static_cast<char>(Part::kHeader), 18, 1, '\x01'};
    return {"",
            pages(edit(Edit::kZeroes, 0, 3000, 3)),
            pages(edit(Edit::kBytes, 1, 2000, 4, "\x5a\xa5\x17\xe3")),
            pages(edit(Edit::kLength, 0, 1000, 0, std::string("\x20\x00", 2)) +
                  edit(Edit::kPageNumber, 1, 1000, 0, "\x09")),
            sameDictionary + dictionary_.substr(6, 2),
            raisedCounter};
  }

  bool Run(std::string_view input) override {
    const auto part = input.empty()
                          ? Part::kPages
                          : static_cast<Part>(static_cast<uint8_t>(input[0]) % static_cast<uint8_t>(Part::kCount));
    input.remove_prefix(std::min<size_t>(1, input.size()));
    WriteWholeFile(folder_ / kDataFile, part == Part::kPages    ? Damage(input)
                                        : part == Part::kHeader ? DamageHeader(input)
                                                                : sound_);
    WriteWholeFile(folder_ / kDictionaryFile, part == Part::kDictionary ? DamageDictionary(input) : dictionary_);
    std::filesystem::remove(folder_ / (std::string(kDataFile) + "-lock"));
    const bool opened = Use(part != Part::kPages);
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

  // Edits of four bytes, a kind, an offset and a size, each followed by the bytes that it writes: zeros where writes
  // never reached the disk, bytes changed, or the file cut short.
  std::string DamageDictionary(std::string_view input) const {
    std::string file = dictionary_;
    while (input.size() >= 4 && !file.empty()) {
      const auto kind =
          static_cast<DictionaryEdit>(static_cast<uint8_t>(input[0]) % static_cast<uint8_t>(DictionaryEdit::kCount));
      const size_t at = LoadUnaligned<uint16_t>(input.data() + 1) % file.size();
      const auto size = static_cast<uint8_t>(input[3]);
      input.remove_prefix(4);
      switch (kind) {
        case DictionaryEdit::kZeroes:
          file.replace(at, file.size() - at, file.size() - at, '\0');
          break;
        case DictionaryEdit::kBytes: {
          const std::string_view bytes = input.substr(0, size);
          input.remove_prefix(bytes.size());
          file.replace(at, std::min(bytes.size(), file.size() - at), bytes.substr(0, file.size() - at));
          break;
        }
        case DictionaryEdit::kCut:
          file.resize(at);
          break;
        case DictionaryEdit::kCount:
          break;
      }
    }
    return file;
  }

  // Edits of two bytes, an offset in the header and a size, each followed by the bytes that it writes into every copy.
  std::string DamageHeader(std::string_view input) const {
    std::string file = sound_;
    while (input.size() >= 2) {
      const size_t at = static_cast<uint8_t>(input[0]) % kHeaderSize;
      const std::string_view bytes =
          input.substr(2, std::min<size_t>(static_cast<uint8_t>(input[1]), kHeaderSize - at));
      input.remove_prefix(std::min(input.size(), 2 + bytes.size()));
      for (size_t node = file.find(kHeaderNode); node != file.npos; node = file.find(kHeaderNode, node + 1)) {
        file.replace(node + kHeaderNode.size() + at, bytes.size(), bytes);
      }
    }
    return file;
  }

  // Every record of both types, in physical order; false when the walk was refused or ran out of time.
  static bool Walk(engine::Task& task, Records& records, const std::function<bool(Status)>& expect) {
    const TimeBudget budget;
    Note image{};
    for (const int32_t type : {kItem, kNote}) {
      Status step = task.FirstRecord(0, type);
      for (; step == Status::kOk; step = task.NextRecord(0, type)) {
        Address address = 0;
        if (budget.isSpent() || !expect(task.GetAddress(0, &address)) || !expect(task.Read(0, type, &image))) {
          return false;
        }
        records.insert_or_assign(Place{type, address}, ImageOf(&image, type));
      }
      if (expect(step) || step != Status::kNotFound) return false;
    }
    return true;
  }

  bool Walk(Records& records) const {
    engine::Task task({.directory = folder_.path()});
    const auto ok = [](Status status) { return status == Status::kOk; };
    return ok(task.Open(kName, OpenMode::kShared)) && Walk(task, records, ok);
  }

  // Every step that a user could take answers, and answers only what a file may make it answer. Where the pages are
  // sound, every record read is one that was stored.
  bool Use(bool pagesSound) const {
    std::string reported;
    engine::Task task(
        {.directory = folder_.path(), .onError = [&](Status, const std::string& message) { reported = message; }});
    const auto expect = [&](Status status, bool inserts = false) {
      Expect(IsAllowed(status, inserts),
             "The engine answered " + std::string(engine::StatusText(status)) + ": " + reported);
      return status == Status::kOk;
    };
    const auto expectStored = [&](const Records& records) {
      for (const auto& [place, image] : records) {
        const auto stored = stored_.find(place);
        Expect(!pagesSound || (stored != stored_.end() && stored->second == image),
               "A record was read that was never stored at address " + std::to_string(place.second));
      }
    };
    if (!expect(task.Open(kName, OpenMode::kShared))) return false;
    Records before;
    const bool walked = Walk(task, before, [&](Status status) { return expect(status); });
    expectStored(before);
    const TimeBudget budget;
    Note note{};
    for (const int32_t type : {kItem, kNote}) {
      uint32_t count = 0;
      expect(task.CountRecords(0, type, &count));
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
      Address address = 0;
      if (expect(task.FindKey(0, kItemId, &id)) && expect(task.GetAddress(0, &address)) &&
          expect(task.Read(0, kItem, &note))) {
        expectStored({{Place{kItem, address}, ImageOf(&note, kItem)}});
      }
    }

    // What the writes may change, and how.
    Records written;
    std::set<Place> deleted;
    const auto remove = [&](int32_t type) {
      Address address = 0;
      if (expect(task.GetAddress(0, &address)) && expect(task.Delete(0, type))) deleted.insert({type, address});
    };
    expect(task.Begin());
    if (expect(task.Lock(0, kItem, engine::LockMode::kWrite))) {
      const Item added = MakeItem(kItems + 1);
      Address address = 0;
      if (expect(task.Insert(0, kItem, &added), true) && expect(task.GetAddress(0, &address))) {
        const Place place{kItem, address};
        Expect(!stored_.contains(place) && !before.contains(place),
               "An insert was given the address of a record: " + std::to_string(address));
        written.insert_or_assign(place, ImageOf(&added, kItem));
      }
      for (const int32_t id : {2, 250}) {
        if (expect(task.FindKey(0, kItemId, &id))) remove(kItem);
      }
      const int32_t id = 300;
      if (expect(task.FindKey(0, kItemId, &id)) && expect(task.GetAddress(0, &address))) {
        const Item renamed = MakeItem(id + 1);
        if (expect(task.Rewrite(0, kItem, &renamed)))
          written.insert_or_assign({kItem, address}, ImageOf(&renamed, kItem));
      }
    }
    if (expect(task.Lock(0, kNote, engine::LockMode::kWrite))) {
      const int32_t id = 3;
      if (expect(task.FindKey(0, kNoteId, &id))) remove(kNote);
    }
    if (!expect(task.Commit()) || !walked) return true;

    // Each record that the writes did not name is as it was before them.
    Records after;
    if (!Walk(task, after, [&](Status status) { return expect(status); })) return true;
    for (const auto& [place, image] : after) {
      const auto own = written.find(place);
      const auto earlier = before.find(place);
      Expect(!deleted.contains(place), "A deleted record is still there: " + std::to_string(place.second));
      Expect(own != written.end() ? own->second == image : earlier != before.end() && earlier->second == image,
             "A write changed another record, at address " + std::to_string(place.second));
    }
    for (const auto& [place, image] : before) {
      Expect(deleted.contains(place) || after.contains(place),
             "A write removed another record, at address " + std::to_string(place.second));
    }
    return true;
  }

  TempDir folder_;
  std::string sound_;
  std::string dictionary_;
  Records stored_;
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeDamageTarget() { return std::make_unique<DamageTarget>(); }

}  // namespace keldb::test
