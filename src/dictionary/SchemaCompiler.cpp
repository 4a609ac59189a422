/*
 * Turns the XML of one tablespace into the byte images of its dictionary and options file, and
 * writes them to disk. The parsed document goes to a Compiler, whose passes append to shared
 * tables in which entries refer to each other by index, so the order of the passes decides both
 * the indexes and the offsets. Tables are declared first, sets then reserve room in their records,
 * fields are laid out behind that room, and counters and page sizes come last. A mistake in the
 * schema ends the run with a SchemaError that carries the file and line.
 */
#include "dictionary/SchemaCompiler.h"

#include <tinyxml.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "dictionary/Entries.h"
#include "dictionary/ImageWriter.h"
#include "dictionary/SchemaElement.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "utils/file/DatabaseFiles.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

// The format reserves room in records and pages that the engine has no use for. The sizes still go into the
// dictionary, because they decide its bytes.
constexpr int kRecordHeader = 6;
constexpr int kStampsSize = 8;
constexpr int kSetPointersSize = 12;
// Added to the length of a key to get its slot: a key of 39 bytes takes 49, which UseFile rounds
// up to 50.
constexpr int kKeySlotOverhead = 10;
// The two page overheads are taken off the page before its slots are counted, and added to the
// slot when the page size is chosen.
constexpr int kDataPageOverhead = 4;
constexpr int kKeyPageOverhead = 10;
constexpr int kMinPageSize = 1024;
constexpr int kPageUnit = 512;
// The largest key page is then RoundUp(32000 + 10, 512) = 32256. A slot of 32767 bytes would need
// a page of 33280, more than an int16_t holds.
constexpr int kMaxSlotSize = 32000;  // Leaves the page size within 16 bits.

// For values from 0 and a positive unit. A multiple stays as it is: with unit 512, 1024 gives
// 1024, and 1028 gives 1539 / 512 * 512 = 1536.
constexpr int RoundUp(int value, int unit) { return (value + unit - 1) / unit * unit; }

// Guards the step from wider arithmetic to the 16-bit fields of the dictionary. Only the upper
// bound is tested, so callers pass counts, offsets and lengths, which are not negative. `what`
// begins the message.
int16_t Narrow(const SchemaElement& element, int64_t value, const std::string& what) {
  if (value > std::numeric_limits<int16_t>::max()) element.Fail(what + " is too large");
  return static_cast<int16_t>(value);
}

// An attribute that is missing gives `fallback`, which differs by caller: a plain field is then no
// key, while a compound key then allows duplicates.
KeyKind ReadKeyKind(const SchemaElement& element, const char* attribute, KeyKind fallback) {
  return element.Choice<KeyKind>(attribute, {{"unique", KeyKind::kUnique}, {"duplicates", KeyKind::kDuplicates}},
                                 fallback);
}

// Builds the tables of one dictionary. Elements are taken in the order of the schema, which is the dictionary's.
class Compiler {
 public:
  explicit Compiler(const SchemaElement& root) : root_(root) {}

  CompiledSchema Run() {
    if (root_.tag() != "tablespace") root_.Fail("a schema is one <tablespace>");
    root_.Allow({"name"}, {"file", "table", "set"});
    name_ = root_.Name();
    for (const SchemaElement& file : root_.Children("file")) AddFile(file);
    for (const SchemaElement& table : root_.Children("table")) DeclareTable(table);
    // Sets come before fields, since their pointers push the fields back.
    for (const SchemaElement& set : root_.Children("set")) AddSet(set);
    for (const SchemaElement& table : root_.Children("table")) DefineTable(table);
    for (const auto& [element, field] : numberedFields_) LinkCounter(element, field);
    // Slots may grow until the last key of the last table is placed, so pages can only be laid out
    // now. Dictionary() needs the result for its header.
    std::ranges::for_each(files_, LayOutPages);
    return {name_, Dictionary(), Options(), std::move(places_)};
  }

 private:
  void AddFile(const SchemaElement& element) {
    element.Allow({"name", "kind"});
    const auto kind = element.Choice<FileKind>("kind", {{"data", FileKind::kData}, {"key", FileKind::kKey}});
    // Called only to register the file; the index is not needed here. Naming a file twice with the
    // same kind adds nothing.
    FileIndex(element, element.Text("name").value_or(""), kind);
  }

  // A file that has not been named before is added.
  int16_t FileIndex(const SchemaElement& element, const std::string& name, FileKind kind) {
    // Case is ignored, so two spellings of a name share one entry, which keeps the first spelling.
    auto found =
        std::ranges::find_if(files_, [&](const FileEntry& file) { return EqualsNoCase(file.fileName(), name); });
    if (found == files_.end()) {
      FileEntry file{};
      file.status = 'c';
      file.kind = kind;
      if (!WriteTextField(file.name, name) || !file.hasSafeName()) {
        element.Fail("a file name has 1 to 47 characters and stays inside the database directory");
      }
      found = files_.insert(files_.end(), file);
    }
    // Slots and page overhead are worked out per file and differ between records and keys, so one
    // file cannot serve both.
    if (found->kind != kind) element.Fail(name + " cannot hold both records and keys");
    return Narrow(element, found - files_.begin(), "the number of files");
  }

  // The file that the attribute names, or else the table's own, made large enough for a slot of this size.
  int16_t UseFile(const SchemaElement& element, const char* attribute, FileKind kind, int slotSize) {
    const std::string extension = kind == FileKind::kData ? ".dat" : ".k01";
    std::string own = name_ + '\\' + recordNames_[table_] + extension;
    // Two names of 32 characters would give 32 + 1 + 32 + 4 = 69, too long for the entry. The
    // table's number takes the place of its name then, which gives at most 32 + 1 + 5 + 4 = 42.
    if (own.size() >= sizeof(FileEntry::name)) own = name_ + '\\' + std::to_string(table_) + extension;
    const int16_t index = FileIndex(element, element.Text(attribute).value_or(own), kind);
    if (slotSize > kMaxSlotSize) element.Fail("records and keys end at " + std::to_string(kMaxSlotSize) + " bytes");
    // The slot only ever grows, so that it fits the longest record or key sharing the file. The
    // limit above keeps the cast within range.
    files_[index].slotSize = std::max(files_[index].slotSize, static_cast<int16_t>(RoundUp(slotSize, 2)));
    return index;
  }

  // A data slot of 100 bytes gets the minimum page of 1024 and (1024 - 4) / 100 = 10 slots. One of
  // 1500 bytes needs RoundUp(1504, 512) = 1536 and gets one slot.
  static void LayOutPages(FileEntry& file) {
    const int overhead = file.kind == FileKind::kData ? kDataPageOverhead : kKeyPageOverhead;
    file.pageSize = static_cast<int16_t>(std::max(kMinPageSize, RoundUp(file.slotSize + overhead, kPageUnit)));
    // A file that is declared but used by no table or key still has slot size 0, which must not
    // become a divisor.
    file.slotsPerPage = static_cast<int16_t>(file.slotSize == 0 ? 0 : (file.pageSize - overhead) / file.slotSize);
  }

  // Appends to recordNames_, records_ and options_ together, so one index serves all three. Fields
  // wait for DefineTable, because sets still have to move dataOffset.
  void DeclareTable(const SchemaElement& element) {
    element.Allow({"name", "file", "stamped", "kind"}, {"field", "group", "key"});
    const std::string name = element.Name();
    if (std::ranges::count(recordNames_, name) != 0) element.Fail("there is a table " + name + " already");
    recordNames_.push_back(name);

    RecordEntry& record = records_.emplace_back();
    record.dataOffset = kRecordHeader;
    if (element.Flag("stamped")) {
      record.flags |= RecordEntry::kStamped;
      record.dataOffset += kStampsSize;
    }
    const auto kind = element.Choice<uint8_t>(
        "kind", {{"ordinary", DboEntry::kOrdinary}, {"system", DboEntry::kSystem}, {"single", DboEntry::kSingleRecord}},
        DboEntry::kOrdinary);
    // In idField, -1 means that the table has no numbered field; LinkCounter tests for it.
    options_.push_back({.flags = kind, .idField = -1, .counterRecType = -1, .counterField = -1});
  }

  // The comparison is exact, which suffices because the names on both sides were already turned
  // into capitals when read.
  int16_t TableIndex(const SchemaElement& element, const std::string& name) const {
    const auto found = std::ranges::find(recordNames_, name);
    if (found == recordNames_.end()) element.Fail("there is no table " + name);
    return static_cast<int16_t>(found - recordNames_.begin());
  }

  // Answers where the pointers lie.
  int16_t ReserveSetPointers(const SchemaElement& element, int16_t table) {
    int16_t& offset = records_[table].dataOffset;
    return std::exchange(offset, Narrow(element, offset + kSetPointersSize, "the record"));
  }

  void AddSet(const SchemaElement& element) {
    element.Allow({"name", "order", "owner", "members"});
    setNames_.push_back(element.Name());
    SetEntry& set = sets_.emplace_back();
    set.order = element.Choice<int16_t>("order", {{"first", 'f'}, {"last", 'l'}, {"next", 'n'}}, 'l');
    set.owner = TableIndex(element, element.Name("owner"));
    set.ownerOffset = ReserveSetPointers(element, set.owner);
    // The members of a set are the memberCount entries from here on, so they must be added before
    // the next set begins.
    set.firstMember = Narrow(element, std::ssize(members_), "the number of members");
    for (const std::string& name : element.Words("members")) {
      MemberEntry& member = members_.emplace_back();
      member.record = TableIndex(element, name);
      // A table that takes part several times, even as owner and member of the same set, gets
      // separate pointers for each part.
      member.memberOffset = ReserveSetPointers(element, member.record);
      ++set.memberCount;
    }
  }

  // Fields and groups fill the record in schema order, and record.length is the running end of
  // what is laid out. Compound keys follow in a second pass, so they can name any data field of
  // the table.
  void DefineTable(const SchemaElement& element) {
    table_ = TableIndex(element, element.Name());
    RecordEntry& record = records_[table_];
    // The length is not known yet, so size 0 only registers the file. Doing it before the fields
    // gives a new data file a lower index than the new key files of this table.
    record.file = UseFile(element, "file", FileKind::kData, 0);
    record.firstField = Narrow(element, std::ssize(fields_), "the number of fields");
    record.length = record.dataOffset;
    for (const SchemaElement& child : element.Children()) {
      if (child.tag() == "field") AddField(child);
      if (child.tag() == "group") AddGroup(child);
    }
    // Taken before the compound keys are added. Their entries follow in the same table but are not
    // part of this count.
    record.fieldCount = static_cast<int16_t>(fields_.size() - record.firstField);
    if (record.fieldCount == 0) element.Fail("a table needs a field");
    UseFile(element, "file", FileKind::kData, record.length);
    for (const SchemaElement& key : element.Children("key")) AddCompoundKey(key);
  }

  // The index in the field table, or -1.
  int FindField(int16_t table, const std::string& name) const {
    for (int index = records_[table].firstField; index < std::ssize(fields_); ++index) {
      if (fields_[index].record == table && fieldNames_[index] == name) return index;
    }
    return -1;
  }

  // Each table owns a range of kFieldsPerRecord numbers: the second field of the third table is 2
  // * kFieldsPerRecord + 1. The limit in NewField keeps the ranges apart.
  int32_t FieldNumber(int index) const {
    const int16_t table = fields_[index].record;
    return table * kFieldsPerRecord + index - records_[table].firstField;
  }

  // Fields, groups, group members and compound keys all pass through here, so they share one set
  // of names per table and one limit. The answer refers into fields_ and is invalid once another
  // field is added.
  FieldEntry& NewField(const SchemaElement& element, FieldType type) {
    const std::string name = element.Name();
    if (FindField(table_, name) >= 0) element.Fail("there is a field " + name + " already");
    if (fields_.size() - records_[table_].firstField == kFieldsPerRecord) element.Fail("too many fields in the table");
    fieldNames_.push_back(name);
    // A group member is listed under its table, without the name of the group.
    places_[recordNames_[table_] + '.' + name] = element.Place();
    FieldEntry& field = fields_.emplace_back();
    field.keyKind = KeyKind::kNone;
    field.type = type;
    field.record = table_;
    return field;
  }

  // Gives the field its dimensions, and answers its length with elements of this size.
  static int16_t Dimension(const SchemaElement& element, FieldEntry& field, int64_t elementSize) {
    if (element.Text("length") && element.Text("dimensions")) element.Fail("give length or dimensions, not both");
    const std::vector<int16_t> dimensions = element.Numbers(element.Text("length") ? "length" : "dimensions");
    if (dimensions.size() > std::size(field.dimensions)) element.Fail("there are at most three dimensions");
    std::ranges::copy(dimensions, field.dimensions);
    // 64 bits are enough to multiply before the range check: even an element and three dimensions
    // of 32767 each stay below 2^63.
    int64_t length = elementSize;
    for (const int16_t dimension : dimensions) length *= dimension;
    // Catches a dimension of 0 as well as a group without members.
    if (length == 0) element.Fail("a field cannot be empty");
    return Narrow(element, length, "the field");
  }

  void AddField(const SchemaElement& element) {
    element.Allow(
        {"name", "type", "length", "dimensions", "unsigned", "offset", "key", "keyFile", "keyNumber", "counter"});
    FieldEntry& field = NewField(element, element.Choice<FieldType>("type", {{"char", FieldType::kChar},
                                                                             {"short", FieldType::kShort},
                                                                             {"int", FieldType::kInt},
                                                                             {"long", FieldType::kLong},
                                                                             {"float", FieldType::kFloat},
                                                                             {"double", FieldType::kDouble},
                                                                             {"address", FieldType::kAddress}}));
    if (element.Text("length") && field.type != FieldType::kChar) element.Fail("only a char field takes a length");
    field.length = Dimension(element, field, ElementSize(field.type));
    if (element.Flag("unsigned")) field.flags |= FieldEntry::kUnsigned;

    RecordEntry& record = records_[table_];
    // Positions count from the start of the record, header included, and no alignment is added.
    // With dataOffset 6, a first field of 4 bytes lies at 6 and the next at 10. An explicit offset
    // may leave a gap but cannot reach back into earlier fields.
    field.position = element.Number("offset").value_or(record.length);
    if (field.position < record.length) element.Fail("the offset must be at least " + std::to_string(record.length));
    record.length = Narrow(element, field.position + field.length, "the record");

    field.keyKind = ReadKeyKind(element, "key", KeyKind::kNone);
    // Needs the final length, since the slot in the key file is sized from it.
    if (field.isKey()) PlaceKey(element, field);
    // Keeps the index and not a reference, because fields_ goes on growing until all tables are
    // defined.
    if (element.Text("counter")) numberedFields_.emplace_back(element, fields_.size() - 1);
  }

  // The members describe the first element; the others follow it.
  void AddGroup(const SchemaElement& element) {
    element.Allow({"name", "dimensions"}, {"field"});
    // The members are added behind the group and may move the storage of fields_, so the group is
    // found again by this index.
    const size_t index = fields_.size();
    RecordEntry& record = records_[table_];
    NewField(element, FieldType::kGroup).position = record.length;
    for (const SchemaElement& member : element.Children()) {
      AddField(member);
      fields_.back().flags |= FieldEntry::kGroupMember;
    }
    FieldEntry& group = fields_[index];
    // Only now is the size of one element known. Members of 4 and 2 bytes with dimensions="3" make
    // a group of 18 bytes; starting at 6, it moves the end of the record from 12 to 24.
    group.length = Dimension(element, group, record.length - group.position);
    record.length = Narrow(element, group.position + group.length, "the record");
  }

  void AddCompoundKey(const SchemaElement& element) {
    element.Allow({"name", "fields", "kind", "keyFile", "keyNumber"});
    const int16_t index = Narrow(element, std::ssize(fields_), "the number of fields");
    FieldEntry& key = NewField(element, FieldType::kCompoundKey);
    key.keyKind = ReadKeyKind(element, "kind", KeyKind::kDuplicates);
    // For a compound key, position is not an offset in the record but the index of its first
    // component in keys_.
    key.position = Narrow(element, std::ssize(keys_), "the number of key components");
    for (const std::string& name : element.Words("fields")) {
      const int part = FindField(table_, name);
      if (part < 0 || !fields_[part].hasValue()) element.Fail(recordNames_[table_] + " has no data field " + name);
      fields_[part].flags |= FieldEntry::kKeyComponent;
      // key.length is at this moment the sum of the parts so far, and thus the offset of this one.
      // Parts of 31 and 8 bytes get offsets 0 and 31, and the key is 39 bytes long.
      keys_.push_back({.keyField = index, .field = static_cast<int16_t>(part), .offset = key.length, .order = 'a'});
      key.length = Narrow(element, key.length + fields_[part].length, "the key");
    }
    records_[table_].flags |= RecordEntry::kHasCompoundKeys;
    PlaceKey(element, key);
  }

  // Numbers run on through the whole tablespace, and an explicit one moves the count: after
  // keyNumber="10" the next key without a number gets 11. Since the following number must fit too,
  // 32767 is refused.
  void PlaceKey(const SchemaElement& element, FieldEntry& key) {
    key.keyFile = UseFile(element, "keyFile", FileKind::kKey, key.length + kKeySlotOverhead);
    key.keyNumber = element.Number("keyNumber").value_or(nextKeyNumber_);
    nextKeyNumber_ = Narrow(element, key.keyNumber + 1, "the key number");
  }

  // Runs after all tables are defined, because FindField and FieldNumber need the firstField of
  // the counter's table.
  void LinkCounter(const SchemaElement& element, int index) {
    std::vector<std::string> names;
    SplitChar(element.Words("counter").front(), names, '.');
    if (names.size() != 2) element.Fail("a counter is written TABLE.FIELD");
    const int16_t table = TableIndex(element, names[0]);
    const int counter = FindField(table, names[1]);
    if (counter < 0) element.Fail(names[0] + " has no field " + names[1]);
    for (const FieldEntry& field : {fields_[index], fields_[counter]}) {
      // The length is tested as well as the type, which rules out arrays.
      if ((field.type != FieldType::kLong && field.type != FieldType::kInt) || field.length != sizeof(int32_t)) {
        element.Fail("a numbered field and its counter are of type long");
      }
    }
    DboEntry& entry = options_[fields_[index].record];
    if (entry.idField >= 0) element.Fail("a table has one numbered field");
    entry.idField = FieldNumber(index);
    entry.counterRecType = Narrow(element, kFirstRecordType + table, "the number of tables");
    entry.counterField = FieldNumber(counter);
  }

  // The names follow the tables in matching order, so the position of a name is the index of its
  // record, field or set. The header's page size is the largest of any file.
  std::string Dictionary() const {
    DictionaryHeader header{};
    // Copies at most the size of the field and adds no terminator; the rest stays zero from the
    // initialisation.
    kDictionaryVersion.copy(header.version, sizeof header.version);
    for (const FileEntry& file : files_) header.pageSize = std::max(header.pageSize, file.pageSize);
    const auto count = [&](const auto& table) { return Narrow(root_, std::ssize(table), "the schema"); };
    header.fileCount = count(files_);
    header.recordCount = count(records_);
    header.fieldCount = count(fields_);
    header.setCount = count(sets_);
    header.memberCount = count(members_);
    header.keyCount = count(keys_);
    return ImageWriter()
        .Add(header)
        .Tables(files_, records_, fields_, sets_, members_, keys_)
        .Names(recordNames_)
        .Names(fieldNames_)
        .Names(setNames_)
        .Take();
  }

  // One entry per table, in table order, then a trailer in the same layout that gives the entry
  // size and the number of tables.
  std::string Options() const {
    // Nothing reads the trailer's last two values; every such file has these.
    const DboEntry trailer = {sizeof(DboEntry), static_cast<int32_t>(options_.size()), 4, 2};
    return ImageWriter().Tables(options_).Add(trailer).Take();
  }

  SchemaElement root_;
  std::string name_;
  std::vector<FileEntry> files_;
  std::vector<RecordEntry> records_;
  // The entries of a table stand together: fields and groups first, then its compound keys.
  std::vector<FieldEntry> fields_;
  std::vector<SetEntry> sets_;
  std::vector<MemberEntry> members_;
  std::vector<KeyEntry> keys_;
  std::vector<DboEntry> options_;
  std::vector<std::string> recordNames_;
  std::vector<std::string> fieldNames_;
  std::vector<std::string> setNames_;
  std::map<std::string, std::string> places_;
  // A counter may lie in a later table, so these are linked last.
  std::vector<std::pair<SchemaElement, int>> numberedFields_;
  int16_t table_ = 0;  // The one being defined.
  int16_t nextKeyNumber_ = 0;
};

// Must directly follow the failed call, before another one replaces the last error.
[[noreturn]] void FailOnFile(const std::string& path) {
  throw SchemaError(path + ": " + std::string(platform::ErrorText(platform::LastError())));
}

}  // namespace

CompiledSchema CompileSchema(std::string_view xml, std::string_view fileName) {
  TiXmlDocument document;
  // Parse needs a terminated string, which a string_view does not promise. The legacy encoding
  // takes the bytes as they are, without decoding UTF-8.
  document.Parse(std::string(xml).c_str(), nullptr, TIXML_ENCODING_LEGACY);
  if (document.Error() || document.RootElement() == nullptr) {
    throw SchemaError(std::string(fileName) + ":" + std::to_string(std::max(document.ErrorRow(), 1)) + ": " +
                      (document.Error() ? document.ErrorDesc() : "a schema is one <tablespace>"));
  }
  // The parser accepts several elements at the top level, so this has to be ruled out here.
  if (const TiXmlElement* second = document.RootElement()->NextSiblingElement()) {
    SchemaElement(*second, fileName).Fail("a schema is one <tablespace>");
  }
  // The elements point into `document`, which lives until the compiler is done; the result holds
  // only strings of its own.
  return Compiler(SchemaElement(*document.RootElement(), fileName)).Run();
}

CompiledSchema CompileSchemaFile(const std::string& path) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const auto xml = platform::ReadFile(path);
  if (!xml) FailOnFile(path);
  // The mark is cut off here because the parser does not skip it in the legacy encoding.
  return CompileSchema(std::string_view(*xml).substr(xml->starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0),
                       path);
}

void WriteSchema(const CompiledSchema& schema, const std::string& directory) {
  const std::string stem = platform::JoinPath(directory, schema.name);
  // The options go first; if that fails, the dictionary on disk is not touched.
  if (!platform::WriteFileAtomically(stem + kOptionsExtension, schema.options)) FailOnFile(stem + kOptionsExtension);
  if (!platform::WriteFileAtomically(stem + kDictionaryExtension, schema.dictionary)) {
    FailOnFile(stem + kDictionaryExtension);
  }
}

}  // namespace keldb
