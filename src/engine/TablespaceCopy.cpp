#include "engine/TablespaceCopy.h"

#include <algorithm>
#include <span>
#include <utility>

#include "dictionary/DbStruct.h"
#include "engine/RecordConverter.h"
#include "engine/Task.h"
#include "platform/Path.h"
#include "utils/error/KelExcept.h"
#include "utils/file/DatabaseFiles.h"
#include "utils/text/Strings.h"

namespace keldb::engine {
namespace {

constexpr int kDb = 0;
// Bounds the memory of the copy, however large the table.
constexpr size_t kBytesPerCommit = size_t{32} << 20;
constexpr size_t kBytesPerRecord = 100;  // Beyond the image, roughly.

std::string DirectoryOf(std::string_view path) {
  return std::string(path.substr(0, path.find_last_of(platform::kSeparators) + 1));
}

// One of the two tablespaces, open exclusively. Here, what goes wrong is thrown as the CopyOutcome.
class Side {
 public:
  Side(std::string_view path, std::string_view source)
      : path_(path),
        task_({.directory = DirectoryOf(path),
               .characterTableDirectory = DirectoryOf(source).append("."),
               .onError = [this](Status, const std::string& message) { lastError_ = message; }}) {
    const std::string name = path_.substr(DirectoryOf(path).size());
    Require(task_.Open(name, OpenMode::kExclusive), CopyResult::kCannotOpen);
    if (dictionary_.LoadFile(path_ + kDictionaryExtension, name, kDb) != kOk)
      Require(Status::kBadDatabase, CopyResult::kCannotOpen);
  }

  // A full disk, a file that another process holds and a damaged one are told apart from data that does not fit,
  // which is the user's to mend.
  void Require(Status status, CopyResult result = CopyResult::kFailed) const {
    if (status == Status::kOk) return;
    if (status == Status::kNoSpace) result = CopyResult::kNoSpace;
    if (status == Status::kInUse) result = CopyResult::kInUse;
    if (status == Status::kCorrupt) result = CopyResult::kCannotOpen;
    throw CopyOutcome{result, lastError_.empty() ? path_ + ": " + std::string(StatusText(status)) : lastError_};
  }

  Task& task() { return task_; }
  const DbStruct& dictionary() const { return dictionary_; }

 private:
  std::string path_;
  std::string lastError_;
  Task task_;
  DbStruct dictionary_;
};

// The unique key of its own field that holds the new record's value already, and that value; a unique compound key
// is told only as such.
std::string DuplicateOf(Side& to, int32_t type, const char* image) {
  const DbStruct& dictionary = to.dictionary();
  const RecordEntry& record = dictionary.GetRecordEntry(type);
  const std::span<const FieldEntry> fields = dictionary.FieldsOf(type);
  for (size_t place = 0; place < fields.size(); ++place) {
    const FieldEntry& field = fields[place];
    if (field.keyKind != KeyKind::kUnique || !field.hasValue()) continue;
    const auto number = static_cast<int32_t>((type - kFirstRecordType) * kFieldsPerRecord + place);
    const char* value = image + field.imageOffset(record);
    if (to.task().FindKey(kDb, number, value) != Status::kOk) continue;
    const RecordConverter::Cell cell{field, 0, static_cast<uint32_t>(field.length)};
    return "the unique key " + dictionary.GetFieldName(number) + " has the value " +
           RecordConverter::ValueText(cell, value) + " twice";
  }
  return "a unique key has this value twice";
}

void CopyTable(Side& from, Side& to, const std::string& table) {
  const int32_t fromType = from.dictionary().FindRecordCode(table);
  const int32_t toType = to.dictionary().FindRecordCode(table);
  if (toType < 0) return;
  const RecordConverter converter(from.dictionary(), fromType, to.dictionary(), toType);
  if (const auto& field = converter.unconvertibleField()) {
    throw CopyOutcome{CopyResult::kIncompatible, table + "." + *field + ": raw bytes and numbers do not convert"};
  }

  std::string source(from.dictionary().GetRecordSize(table), '\0');
  std::string target(to.dictionary().GetRecordSize(table), '\0');
  uint64_t row = 0;
  Status step = from.task().FirstRecord(kDb, fromType);
  while (step == Status::kOk) {
    to.Require(to.task().Begin());
    to.Require(to.task().Lock(kDb, toType, LockMode::kWrite));
    for (size_t bytes = 0; step == Status::kOk && bytes < kBytesPerCommit; bytes += target.size() + kBytesPerRecord) {
      const auto where = [&, number = ++row] { return " in row " + std::to_string(number) + " of " + table; };
      from.Require(from.task().Read(kDb, fromType, source.data()));
      std::ranges::fill(target, '\0');
      if (const auto misfit = converter.Convert(source.data(), target.data())) {
        throw CopyOutcome{CopyResult::kFailed, "the value " + misfit->value + " of " + misfit->field + where() +
                                                   " does not fit " + misfit->type};
      }
      const Status stored = to.task().Insert(kDb, toType, target.data());
      if (stored == Status::kDuplicate) {
        throw CopyOutcome{CopyResult::kDuplicate, DuplicateOf(to, toType, target.data()) + "," + where()};
      }
      to.Require(stored);
      step = from.task().NextRecord(kDb, fromType);
    }
    to.Require(to.task().Commit());
  }
  if (step != Status::kNotFound)
    from.Require(step, step == Status::kNoDataFile ? CopyResult::kCannotOpen : CopyResult::kFailed);
}

}  // namespace

CopyOutcome CopyTablespace(std::string_view source, std::string_view target) {
  try {
    // The source is opened first, so a target that shares its data file is refused before it is emptied.
    Side from(source, source);
    Side to(target, source);
    const Status initialized = to.task().Initialize(kDb);
    to.Require(initialized, initialized == Status::kKeyTooLong ? CopyResult::kIncompatible : CopyResult::kCannotOpen);
    for (const std::string& table : from.dictionary().GetRecordNames()) CopyTable(from, to, table);
    return {};
  } catch (const CopyOutcome& outcome) {
    return outcome;
  } catch (const std::exception& error) {
    return {CopyResult::kFailed, error.what()};
  }
}

}  // namespace keldb::engine
