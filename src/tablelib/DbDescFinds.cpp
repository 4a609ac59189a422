// Keys, moves and finds: the calls that bring records from the server.
#include "tablelib/DavFld.h"
#include "tablelib/DbDesc.h"
#include "tablelib/RecordImage.h"
#include "tablelib/ServerCall.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

const ServerEntry<decltype(SrvFirstRec)>& MoveEntry(Step direction, std::string_view table) {
  const FunctionLoader& server = ServerFunctions();
  switch (direction) {
    case Step::kFirst:
      return server.pfFirstRec;
    case Step::kPrev:
      return server.pfPrevRec;
    case Step::kNext:
      return server.pfNextRec;
    case Step::kLast:
      return server.pfLastRec;
    case Step::kCurrent:
      return server.pfReadCurrentRec;
    default:
      Throw(kBadMoveDirection, table);
  }
}

void RequireListFind(const ServerEntryBase& find) {
  find.Require();
  ServerFunctions().pfFreePtr.Require();
  ServerFunctions().pfGetAllRec.Require();
}

}  // namespace

void DbDesc::DefineKey(std::string_view table, std::string_view key) {
  Table& target = TableOf(table);
  const int32_t keyField = key.empty() ? -1 : FieldNumberOrThrow(table, key);
  if (keyField != -1 && !FieldDesc(keyField).isKey()) Throw(kFieldNotIndexed, table, key);
  const SrvResult result = Met(ServerFunctions().pfDefineKey(userHandle_, GetDbNumber(), target.id, keyField));
  if (result != kOk) Throw(result, std::string(table) + '.' + std::string(key));
  target.state.keyField = keyField;
}

std::string DbDesc::GetDefinedKeyName(std::string_view table) const {
  return FieldNameByNumber(TableOf(table).state.keyField);
}

bool DbDesc::SetPrimaryKey(std::string_view table) {
  const std::string key = GetPrimaryKeyName(table);
  if (!key.empty()) DefineKey(table, key);
  return !key.empty();
}

// A miss at either end means that the table is empty. Any other miss leaves the present record standing.
bool DbDesc::TakeStep(std::string_view table, Step step, SrvResult result, ServerBlock<>& record) {
  Table& target = TableOf(table);
  if (WasFound(result, table)) {
    target.SetList(record.View(target.recordSize()));
    return true;
  }
  if (step == Step::kFirst || step == Step::kLast) {
    target.ClearBuffer();
    target.ClearList();
  }
  return false;
}

bool DbDesc::Move(Step direction, std::string_view table) {
  Table& target = TableOf(table);
  target.altListActive = false;
  ServerBlock record;
  const SrvResult result =
      Met(MoveEntry(direction, table)(userHandle_, GetDbNumber(), target.id, target.recordSize(), record.out()));
  return TakeStep(table, direction, result, record) && target.Show(0);
}

bool DbDesc::MoveByKey(Step direction, std::string_view key, std::string_view table) {
  DefineKey(table, key);
  return Move(direction, table);
}

bool DbDesc::CursorOperation(int32_t id, std::string_view table, Step step) {
  ServerFunctions().pfCursorOperation.Require();
  ServerBlock record;
  const SrvResult result = Met(ServerFunctions().pfCursorOperation(userHandle_, id, static_cast<uint32_t>(step),
                                                                   TableOf(table).recordSize(), record.out()));
  return TakeStep(table, step, result, record);
}

bool DbDesc::ReadCurrentRec(std::string_view table, IfMissing ifMissing) {
  const Table& target = TableOf(table);
  ServerBlock record;
  const SrvResult result =
      Met(ServerFunctions().pfReadCurrentRec(userHandle_, GetDbNumber(), target.id, target.recordSize(), record.out()));
  return WasFound(ifMissing, result, table) && SetRecordBuffer(record.View(target.recordSize()), table);
}

bool DbDesc::FindOne(const RecordCall& find, std::string_view table, ListFill fill) {
  const std::string name = ToUpper(table);
  Table& target = TableOf(name);
  RecordImage image(target.buffer);
  const std::span<uint8_t> record = image.bytes();
  const SrvResult result = CallWithRecord(find, target, record);
  target.altListActive = false;
  if (result != kOk) {
    if (fill == ListFill::kReplace && target.HasOption(TableOption::kClearBufferOnMiss)) target.ClearBuffer();
    target.ClearList();
  } else if (fill == ListFill::kReplace) {
    target.SetList(record);
    target.Show(0);
  } else {
    target.list().Append(record);
  }
  return WasFound(result, name);
}

SrvResult DbDesc::CallWithRecord(const RecordCall& call, const Table& table, std::span<uint8_t> record) const {
  void* image = record.data();
  return Met(call(userHandle_, GetDbNumber(), table.id, table.recordSize(), &image));
}

bool DbDesc::FindRec(std::string_view table, ListFill fill) {
  return FindOne(ServerFunctions().pfFindRec, table, fill);
}

bool DbDesc::FindNext(std::string_view table, ListFill fill) {
  return FindOne(ServerFunctions().pfFindRecNext, table, fill);
}

bool DbDesc::FindPrev(std::string_view table, ListFill fill) {
  return FindOne(ServerFunctions().pfFindRecPrev, table, fill);
}

bool DbDesc::FindRecByKey(std::string_view table, std::string_view key, ListFill fill) {
  DefineKey(table, key);
  return FindRec(table, fill);
}

bool DbDesc::FindNextByKey(std::string_view table, std::string_view key, ListFill fill) {
  DefineKey(table, key);
  return FindNext(table, fill);
}

bool DbDesc::FindPrevByKey(std::string_view table, std::string_view key, ListFill fill) {
  DefineKey(table, key);
  return FindPrev(table, fill);
}

bool DbDesc::FindRecAddByKey(std::string_view table, std::string_view key) {
  return FindRecByKey(table, key, ListFill::kAppend);
}

bool DbDesc::FindNextAddByKey(std::string_view table, std::string_view key) {
  return FindNextByKey(table, key, ListFill::kAppend);
}

bool DbDesc::FindPrevAddByKey(std::string_view table, std::string_view key) {
  return FindPrevByKey(table, key, ListFill::kAppend);
}

// One list find from the request to the new record list.
class DbDesc::ListFinder {
 public:
  ListFinder(DbDesc& description, std::string_view table, std::string_view field, Step position, ListFill fill)
      : description_(description),
        target_(description.TableOf(table)),
        table_(table),
        field_(field),
        position_(position),
        fill_(fill) {}

  // The whole table when no field is named, and otherwise the matches of the search records.
  bool Equal(const ListCall& find, ByteView search) {
    return Take(field_.empty() ? FetchAll() : Fetch(find, fieldNumber(), search));
  }

  bool OneSided(const ListCall& find) {
    const int32_t field = fieldNumber();
    if (fill_ == ListFill::kReplace) target_.ClearList();
    return Take(Fetch(find, field, target_.buffer));
  }

  bool Between() {
    const int32_t field = fieldNumber();
    const RecordList& bounds = target_.list();
    if (bounds.count() < 2) Throw(kMissingFieldValue, table_, field_);
    size_ = target_.recordSize();
    return Take(ServerFunctions().pfFindBetween(slot(), db(), target_.id, bounds.At(0).data(), bounds.At(1).data(),
                                                found_.out(), field, &size_));
  }

  // The server has no such find, so the whole table is fetched and filtered here.
  bool NotEqual(const DavFld& field) {
    if (!Succeeded(FetchAll())) return false;
    const FieldValue unwanted = field.Value();
    Bytes kept;
    for (ByteView rest = found_.View(size_); rest.size() >= target_.recordSize();) {
      const ByteView record = rest.first(target_.recordSize());
      rest = rest.subspan(record.size());
      if (field.ValueIn(record) != unwanted) kept.insert(kept.end(), record.begin(), record.end());
    }
    Fill(kept);
    return true;
  }

  Table& target() { return target_; }

 private:
  SrvSlot slot() const { return description_.userHandle_; }
  int32_t db() const { return description_.GetDbNumber(); }
  int32_t fieldNumber() const { return description_.FieldNumberOrThrow(table_, field_); }

  SrvResult FetchAll() {
    size_ = target_.recordSize();
    return ServerFunctions().pfGetAllRec(slot(), db(), target_.id, &size_, found_.out());
  }

  SrvResult Fetch(const ListCall& find, int32_t field, ByteView search) {
    size_ = WireSize(search);
    // An empty search block finds nothing, but the server still wants an address for it. It only reads the block.
    void* records = search.empty() ? target_.buffer.data() : const_cast<uint8_t*>(search.data());
    return find(slot(), &size_, &records, found_.out(), db(), target_.id, field);
  }

  bool Succeeded(SrvResult result) {
    target_.altListActive = false;
    if (result != kOk && (result != kNotFound || fill_ == ListFill::kReplace)) {
      target_.ClearList();
      target_.ClearBuffer();
    }
    return WasFound(result, table_, field_);
  }

  bool Take(SrvResult result) {
    if (!Succeeded(description_.Met(result))) return false;
    Fill(found_.View(size_));
    return true;
  }

  void Fill(ByteView records) {
    if (fill_ == ListFill::kAppend) {
      target_.list().Append(records);
    } else {
      target_.SetList(records);
      description_.ListMove(position_, table_);
    }
  }

  DbDesc& description_;
  Table& target_;
  std::string_view table_;
  std::string_view field_;
  Step position_;
  ListFill fill_;
  ServerBlock<> found_;
  uint32_t size_ = 0;
};

bool DbDesc::FindList(std::string_view table, std::string_view field, Step position, ListFill fill) {
  RequireListFind(ServerFunctions().pfFindList);
  ListFinder finder(*this, table, field, position, fill);
  return finder.Equal(ServerFunctions().pfFindList, finder.target().buffer);
}

bool DbDesc::FindListOr(std::string_view table, std::string_view field, Step position, ListFill fill) {
  RequireListFind(ServerFunctions().pfFindListOr);
  ListFinder finder(*this, table, field, position, fill);
  return finder.Equal(ServerFunctions().pfFindListOr, finder.target().list().Records());
}

bool DbDesc::FindGreater(std::string_view table, std::string_view field, Step position, ListFill fill) {
  return ListFinder(*this, table, field, position, fill).OneSided(ServerFunctions().pfFindGreater);
}

bool DbDesc::FindLess(std::string_view table, std::string_view field, Step position, ListFill fill) {
  return ListFinder(*this, table, field, position, fill).OneSided(ServerFunctions().pfFindLess);
}

bool DbDesc::FindBetween(std::string_view table, std::string_view field, Step position, ListFill fill) {
  ServerFunctions().pfFindBetween.Require();
  ServerFunctions().pfFreePtr.Require();
  return ListFinder(*this, table, field, position, fill).Between();
}

bool DbDesc::FindNotEqual(std::string_view table, std::string_view field, Step position, ListFill fill) {
  const DavFld compared(this, table, field);
  return ListFinder(*this, table, field, position, fill).NotEqual(compared);
}

bool DbDesc::FindListAdd(std::string_view table, std::string_view field) {
  return FindList(table, field, Step::kBeforeFirst, ListFill::kAppend);
}

bool DbDesc::FindListOrAdd(std::string_view table, std::string_view field) {
  return FindListOr(table, field, Step::kBeforeFirst, ListFill::kAppend);
}

bool DbDesc::FindGreaterAdd(std::string_view table, std::string_view field) {
  return FindGreater(table, field, Step::kBeforeFirst, ListFill::kAppend);
}

bool DbDesc::FindLessAdd(std::string_view table, std::string_view field) {
  return FindLess(table, field, Step::kBeforeFirst, ListFill::kAppend);
}

bool DbDesc::FindBetweenAdd(std::string_view table, std::string_view field) {
  return FindBetween(table, field, Step::kBeforeFirst, ListFill::kAppend);
}

bool DbDesc::FindNotEqualAdd(std::string_view table, std::string_view field) {
  return FindNotEqual(table, field, Step::kBeforeFirst, ListFill::kAppend);
}

bool DbDesc::HasFindListOr() { return static_cast<bool>(ServerFunctions().pfFindListOr); }

}  // namespace keldb
