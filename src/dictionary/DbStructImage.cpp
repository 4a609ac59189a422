// The ".dbd" format: reading, checking and writing it. docs/schemas.md describes the layout.

#include <algorithm>
#include <new>

#include "dictionary/DbStruct.h"
#include "dictionary/ImageWriter.h"
#include "platform/File.h"
#include "utils/error/KelExcept.h"
#include "utils/file/DatabaseFiles.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

void Require(bool condition, const char* whatIsWrong) {
  if (!condition) Throw(kDatabaseDamaged, whatIsWrong);
}

// Takes an image apart from the front, never reading past its end.
class ImageReader {
 public:
  explicit ImageReader(std::string_view image) : rest_(image) {}

  template <class Entry>
  std::vector<Entry> Table(int16_t count) {
    Require(count >= 0, "negative count");
    const size_t size = count * sizeof(Entry);
    Require(size <= rest_.size(), "image too short");
    std::vector<Entry> table(count);
    rest_.copy(reinterpret_cast<char*>(table.data()), size);
    rest_.remove_prefix(size);
    return table;
  }

  // The last line needs no line feed, and names beyond the end are empty.
  std::vector<std::string> Names(size_t count) {
    std::vector<std::string> names(count);
    for (std::string& name : names) {
      const std::string_view line = rest_.substr(0, rest_.find('\n'));
      name = ToUpper(line);
      rest_.remove_prefix(std::min(line.size() + 1, rest_.size()));
    }
    return names;
  }

  size_t remaining() const { return rest_.size(); }

 private:
  std::string_view rest_;
};

// Whether [offset, offset + length) lies in [begin, end).
bool Within(int64_t offset, int64_t length, int64_t begin, int64_t end) {
  return offset >= begin && length >= 0 && offset + length <= end;
}

template <class Table>
bool HasIndex(const Table& table, int64_t index) {
  return Within(index, 1, 0, std::ssize(table));
}

void ValidateFile(const FileEntry& file) {
  Require(!file.fileName().empty() && file.fileName().size() < sizeof file.name, "file name empty or unterminated");
  // A sound dictionary that names a place where no data may lie: as for the server's own folders, the file cannot be
  // written there.
  if (!file.hasSafeName()) {
    Throw(kFileWriteError, std::string(file.fileName()) +
                               ": a tablespace's file is named by a path inside the database directory, without "
                               "\"..\", a drive or a separator at either end");
  }
  Require(file.kind == FileKind::kData || file.kind == FileKind::kKey, "unknown file kind");
}

// A name is what a look-up can find: a line of its own, not the end of the image or zeros where lines were.
bool IsName(std::string_view name) { return !name.empty() && name.find('\0') == name.npos; }

void ValidateDataField(const FieldEntry& field, const RecordEntry& record) {
  Require(field.type != FieldType::kCompoundKey, "compound key among the data fields");
  Require(field.length >= ElementSize(field.type), "field shorter than its type");
  Require(Within(field.position, field.length, record.dataOffset, record.length), "field outside its record");
}

}  // namespace

// What a crash can leave of a dictionary, zeros where its bytes never reached the disk, parses as one that describes
// nothing. A tablespace read from that would be empty, and a restructure from it would empty the data file; so the
// header must hold what the content has. Bytes after the names are left alone, since set names lie there in some
// dictionaries; but a dictionary without tables is its header alone.
void DbStruct::ValidateHeader(size_t trailing) const {
  Require(std::string_view(header_.version, sizeof header_.version) == kDictionaryVersion, "no dictionary's version");
  if (records_.empty()) {
    Require(files_.empty() && fields_.empty() && sets_.empty() && members_.empty() && sorts_.empty() && keys_.empty() &&
                trailing == 0,
            "a dictionary without tables holds its header alone");
    return;
  }
  int16_t pageSize = 0;
  for (const FileEntry& file : files_) pageSize = std::max(pageSize, file.pageSize);
  Require(header_.pageSize == pageSize, "page size other than its files' largest");
  Require(std::ranges::all_of(recordNames_, IsName) && std::ranges::all_of(fieldNames_, IsName),
          "a table or a field without a name");
}

void DbStruct::Validate() const {
  std::ranges::for_each(files_, ValidateFile);

  size_t ownedFields = 0;
  for (int32_t index = 0; index < std::ssize(records_); ++index) {
    const RecordEntry& record = records_[index];
    Require(HasIndex(files_, record.file) && files_[record.file].kind == FileKind::kData, "record without a data file");
    Require(record.dataOffset >= 0 && record.dataOffset <= record.length, "bad record length");
    Require(record.length <= files_[record.file].slotSize, "record longer than its file's slots");
    Require(record.fieldCount > 0, "table without a field");
    Require(Within(record.firstField, record.fieldCount, 0, std::ssize(fields_)), "record's fields outside the table");

    const auto fields = FieldsOf(kFirstRecordType + index);
    Require(fields.size() <= kFieldsPerRecord, "too many fields in a record");
    for (int32_t position = 0; position < std::ssize(fields); ++position) {
      const FieldEntry& field = fields[position];
      Require(field.record == index, "field of another record");
      Require(!FieldTypeName(field.type).empty(), "unknown field type");
      Require(!field.isKey() || field.keyKind == KeyKind::kDuplicates || field.keyKind == KeyKind::kUnique,
              "unknown key kind");
      Require(!field.isKey() || HasIndex(files_, field.keyFile), "key without a file");
      if (position < record.fieldCount) {
        ValidateDataField(field, record);
      } else {
        ValidateCompoundKey(index * kFieldsPerRecord + position);
      }
    }
    ownedFields += fields.size();
  }
  Require(ownedFields == fields_.size(), "field outside every record");
}

void DbStruct::ValidateCompoundKey(int32_t field) const {
  const FieldEntry& key = GetFieldEntry(field);
  const RecordEntry& record = records_[key.record];
  Require(key.type == FieldType::kCompoundKey && key.isKey(), "data field among the compound keys");
  Require(HasIndex(keys_, key.position) && !GetCompoundKeyFields(field).empty(), "compound key without components");
  for (const KeyEntry& part : GetCompoundKeyFields(field)) {
    Require(Within(part.field, 1, record.firstField, record.firstField + record.fieldCount),
            "key component is no data field of the record");
    Require(Within(part.offset, fields_[part.field].length, 0, key.length), "key component outside the key");
  }
}

void DbStruct::FromImage(std::string_view image) {
  ImageReader reader(image);
  DbStruct loaded;
  const DictionaryHeader& header = loaded.header_ = reader.Table<DictionaryHeader>(1).front();
  loaded.files_ = reader.Table<FileEntry>(header.fileCount);
  loaded.records_ = reader.Table<RecordEntry>(header.recordCount);
  loaded.fields_ = reader.Table<FieldEntry>(header.fieldCount);
  loaded.sets_ = reader.Table<SetEntry>(header.setCount);
  loaded.members_ = reader.Table<MemberEntry>(header.memberCount);
  loaded.sorts_ = reader.Table<SortEntry>(header.sortCount);
  loaded.keys_ = reader.Table<KeyEntry>(header.keyCount);
  loaded.recordNames_ = reader.Names(loaded.records_.size());
  loaded.fieldNames_ = reader.Names(loaded.fields_.size());
  loaded.fieldSqlInfo_.resize(loaded.fields_.size());
  loaded.countryTable_ = countryTable_;
  loaded.ValidateHeader(reader.remaining());
  loaded.Validate();
  loaded.IndexNames();
  *this = std::move(loaded);
}

uint32_t DbStruct::LoadImage(std::string_view image, std::string_view name, int32_t dbNumber) {
  std::string capitals = ToUpper(name);  // First, since `name` may be a view of our own.
  FromImage(image);
  name_ = std::move(capitals);
  dbNumber_ = dbNumber;
  return kOk;
}

uint32_t DbStruct::LoadFile(std::string_view path, std::string_view name, int32_t dbNumber) try {
  const auto image = platform::ReadFile(path);
  if (!image) return kFileReadError;
  std::string given(name);
  FromImage(*image);
  name_ = std::move(given);
  dbNumber_ = dbNumber;
  return kOk;
} catch (const std::bad_alloc&) {
  return kOutOfMemory;
}

std::string DbStruct::ToImage() const {
  return ImageWriter()
      .Add(header_)
      .Tables(files_, records_, fields_, sets_, members_, sorts_, keys_)
      .Names(recordNames_)
      .Names(fieldNames_)
      .Take();
}

uint32_t DbStruct::WriteDbd(std::string_view directory) const {
  const std::string path = std::string(directory) + name_ + kDictionaryExtension;
  return platform::WriteFileAtomically(path, ToImage()) ? kOk : kFileWriteError;
}

}  // namespace keldb
