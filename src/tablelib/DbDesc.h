#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/DbStruct.h"
#include "keldb/keldb.h"
#include "tablelib/RecordList.h"
#include "tablelib/TableTypes.h"
#include "utils/container/FunctionRef.h"

namespace keldb {

class DavTable;
class KelBuf;
class KelCountryTable;
template <typename Element>
class ServerBlock;
template <typename Signature>
class ServerEntry;

// The version of a tablespace, as the system database lists it.
struct DbVersion {
  int32_t major = -1;
  int32_t minor = -1;
  int32_t sub = -1;
  int32_t build = -1;

  bool operator==(const DbVersion&) const = default;
};

// One open database as its user sees it: the dictionary and, for every table, a record buffer (the current record), a
// list of fetched records, the defined key and the options. Data is reached only through the server function table, on
// behalf of the user handle.
//
// Names are matched without regard to case. Failures raise DbDescError: 2002 for an unknown table, 2003 for an unknown
// field, 10038 for an entry that the function table lacks, otherwise the server's code. An operation that answers a
// bool answers false for the server's 10002 (no such record).
//
// One thread at a time may use a description. A copy has its own buffers and lists and shares the dictionary, which
// never changes: a load gives the description a new one.
//
// When an administrator changes the tablespace's layout, the server refuses the user's calls on it with 10074. A call
// that meets that answer raises it (what it sent was built on the old layout, so it is not repeated), and the
// description opens the tablespace again and loads it anew. The other copies of the old load learn it at their next
// call that reads or writes a record, a field or a key: that call raises 10074 and does nothing, and they work on the
// new load from then on. None of them goes on by the old layout once one has loaded the new.
class DbDesc {
 public:
  enum class OldBlob { kKeep, kDelete };
  enum class BlobOperation : uint8_t { kDelete = 1, kNew = 2, kReplace = 4 };
  enum class BookmarkAction : uint32_t { kGoto = 0, kSet = 1 };
  enum class StreamEnd : uint32_t { kDiscard = 0, kStore = 1 };

  // How FindData and WriteData read their file number: as the database whose first or second reserved file is meant,
  // or as the id of a registered file.
  enum class DataFileKind : uint32_t { kFirstReserved = 0, kSecondReserved = 1, kRegistered = 2 };
  static constexpr int32_t kOwnDatabase = -1;

  DbDesc();
  // A copy starts on every table's main list and without held-back blob operations.
  DbDesc(const DbDesc& other);
  DbDesc& operator=(const DbDesc& other);
  ~DbDesc();

  // Loading and storing the dictionary. A load empties buffers and lists; tables keep their key, sort field and
  // options. A load that fails changes nothing.

  // `catalogSource` describes the system database, whose catalogue gives the fields their SQL types. Answers 0; a
  // damaged image raises 10065.
  SrvResult LoadFromImage(std::string_view image, std::string_view name, int32_t dbNumber,
                          DbDesc* catalogSource = nullptr,
                          std::shared_ptr<const KelCountryTable> countryTable = nullptr);
  // After 10074: opens the tablespace again on the server and loads its dictionary anew, for this description and
  // every copy of its load, unless a copy has done so already. Tables keep their key and options. Raises what the
  // server answers; then nothing has changed.
  void Reload();
  // Whether a copy of this load has loaded the tablespace anew, which this one takes at its next call.
  bool IsSuperseded() const;
  // Whether the server checks the tablespace's objects when Reload opens it again.
  void SetCheckObjects(bool checkObjects);
  // For DavTable, whose tables on one description learn a new layout each at its next call: the one whose call raised
  // 10074 for it has been told, and goes on.
  void SetCaller(const void* caller) const { caller_ = caller; }
  bool WasTold(const void* caller) const { return told_ == caller; }
  // Answers 0, 10011 when the file cannot be read, or 10016.
  SrvResult LoadFromFile(std::string_view path, std::string_view name, int32_t dbNumber,
                         std::shared_ptr<const KelCountryTable> countryTable = nullptr);
  // `directory` ends in a separator. Answers 0 or 10006.
  SrvResult WriteDbd(std::string_view directory) const;
  std::string ToImage() const;
  // Raises when the dictionary cannot be serialised; otherwise answers false, for "nothing wrong".
  bool CheckImage() const;

  // Identity.

  const DbStruct& dictionary() const { return *dictionary_; }
  // Tells the dictionaries of two loads apart: equal images give the same value. A field made from one load knows its
  // place only in a dictionary of the same layout.
  size_t layout() const { return layout_; }
  // For DavTable: the table of this name as `make` first made it from this dictionary under the current locale, for
  // this description or a copy. It belongs to no description. Copying it costs far less than reading its fields out of
  // the dictionary again.
  std::shared_ptr<const DavTable> TableShape(std::string_view table,
                                             FunctionRef<std::shared_ptr<const DavTable>()> make) const;
  int32_t GetDbNumber() const;
  const std::string& GetDbName() const;
  DictionaryHeader GetDbHeader() const;
  const DbVersion& GetVersion() const { return version_; }
  void SetVersion(const DbVersion& version) { version_ = version; }
  // 10014 until set.
  SrvSlot GetUserHandle() const { return userHandle_; }
  void SetUserHandle(SrvSlot slot) { userHandle_ = slot; }
  // Raises 10050 when the load was given none.
  const KelCountryTable& GetCountryTable() const;
  // The table by which the server orders this database's keys. It is fetched once for a description and all its copies.
  const KelCountryTable& GetServerCountryTable() const;

  // Dictionary look-ups. From a name to a number they answer -1, and from a number to a name the empty text, where the
  // others raise.

  int32_t RecordIdByName(std::string_view table) const;
  int32_t RecordIdOrThrow(std::string_view table, SourceLocation where = SourceLocation::Current()) const;
  std::string RecordNameById(int32_t recordId) const;
  bool HasTable(std::string_view table) const { return RecordIdByName(table) != -1; }
  RecordEntry RecordDesc(int32_t recordId) const;
  RecordEntry RecordDescByIndex(int16_t index) const;
  // Raises its 2002 as a plain KelExceptBaseArg, as GetRecordSize does.
  RecordEntry RecordDescByName(std::string_view table) const;
  int32_t GetRecordSize(std::string_view table) const;

  int32_t FieldNumberByName(std::string_view table, std::string_view field) const;
  int32_t FieldNumberOrThrow(std::string_view table, std::string_view field,
                             SourceLocation where = SourceLocation::Current()) const;
  std::string FieldNameByNumber(int32_t fieldNumber, std::string* table = nullptr) const;
  bool HasField(std::string_view table, std::string_view field) const { return FieldNumberByName(table, field) != -1; }
  // The record type id and the field number.
  std::pair<int32_t, int32_t> FieldRef(std::string_view table, std::string_view field) const;
  FieldEntry FieldDesc(int32_t fieldNumber) const;
  FieldEntry FieldEntryByIndex(int16_t index) const;
  FieldEntry FieldDescByName(std::string_view table, std::string_view field) const;
  FieldSqlInfo FieldFormat(int32_t fieldNumber) const;
  FieldSqlInfo FieldFormatByName(std::string_view table, std::string_view field) const;
  // With `textLength`, a text field's size leaves out its terminator.
  int32_t GetFieldSize(std::string_view table, std::string_view field, bool textLength) const;
  int32_t FieldOffsetInRecord(std::string_view table, std::string_view field) const;
  static std::string FieldTypeName(FieldType type);

  // Groups and compound keys are listed only with `structural`.
  std::vector<FieldEntry> RecordFieldsById(int32_t recordId, bool structural) const;
  std::vector<FieldEntry> RecordFieldsByName(std::string_view table, bool structural) const;
  std::vector<std::string> RecordFieldNamesById(int32_t recordId, bool structural) const;
  std::vector<std::string> RecordFieldNamesByName(std::string_view table, bool structural) const;

  // Raises 2001 for an index outside the file table.
  FileEntry GetFileEntry(int16_t index) const;
  const std::vector<FileEntry>& GetFileTable() const;
  const std::vector<RecordEntry>& RecordTable() const;
  const std::vector<FieldEntry>& FieldTable() const;
  const std::vector<std::string>& RecordNameList() const;
  const std::vector<std::string>& FieldNameList() const;
  // The id of the registered blob file of that alias; -1 or 2003 when there is none.
  int32_t FindFileBlobAlias(std::string_view alias, IfMissing ifMissing) const;

  // Keys. A table's primary key is its first unique key.

  // -1 and the empty text for a table without a primary key.
  int32_t PrimaryKeyField(int32_t recordId) const;
  int32_t PrimaryKeyFieldByName(std::string_view table) const;
  std::string GetPrimaryKeyName(std::string_view table) const;
  // These two raise 2003 for a table without a primary key. The field name is compared exactly.
  FieldEntry PrimaryKeyDesc(std::string_view table) const;
  bool IsPrimaryKeyField(std::string_view table, std::string_view field) const;
  bool IsUniqueKeyField(std::string_view table, std::string_view field) const;
  bool IsCompoundKey(std::string_view table, std::string_view field) const;
  bool IsCompoundKeyField(int32_t fieldNumber) const;
  // Whether the key is a compound key with that component. The form by number compares the name exactly.
  bool KeyContainsField(int32_t keyField, std::string_view field) const;
  bool KeyContainsField(std::string_view table, std::string_view key, std::string_view field) const;
  // A compound key's components in key order; nothing for any other field.
  std::vector<KeyEntry> CompoundKeyFields(int32_t keyField) const;
  std::vector<FieldEntry> CompoundKeyComponentDescs(int32_t keyField) const;
  std::vector<std::string> CompoundKeyComponentNames(int32_t keyField) const;
  std::vector<std::string> CompoundKeyFieldNames(std::string_view table, std::string_view key) const;
  // The components of a compound key, or a plain key's own name.
  std::vector<std::string> GetKeyFieldNames(std::string_view table, std::string_view key) const;
  // The name of the compound key made of exactly these fields, in any order; empty when there is none.
  std::string CompoundKeyByFields(std::string_view table, const std::vector<std::string>& fields) const;

  // Makes the field the key of the table's moves and key finds; an empty name selects physical order. Raises 2009 for a
  // field that is no key.
  void DefineKey(std::string_view table, std::string_view key);
  std::string GetDefinedKeyName(std::string_view table) const;
  // Defines the primary key; false when the table has none.
  bool SetPrimaryKey(std::string_view table);

  // Table options. An unknown table raises KeMapExcept.

  const TableOptions& GetTableOptions(std::string_view table) const;
  void SetTableOptions(std::string_view table, const TableOptions& options);
  void AddTableOption(std::string_view table, TableOption option);
  void AddTableOptions(std::string_view table, const TableOptions& options);
  void RemoveTableOption(std::string_view table, TableOption option);
  void RemoveTableOptions(std::string_view table, const TableOptions& options);
  void SetOptionsOfAllTables(const TableOptions& options);
  void AddOptionToAllTables(TableOption option) { AddOptionsToAllTables({option}); }
  void AddOptionsToAllTables(const TableOptions& options);
  void RemoveOptionFromAllTables(TableOption option) { RemoveOptionsFromAllTables({option}); }
  void RemoveOptionsFromAllTables(const TableOptions& options);

  // Record buffers. Those that answer a bool or an optional answer false or nothing for an unknown table.

  // The buffer itself, valid until the next load or assignment.
  std::span<uint8_t> RecordBuffer(std::string_view table);
  // Raises 10036 for an image shorter than the table's records.
  bool SetRecordBuffer(ByteView record, std::string_view table);
  std::optional<Bytes> CopyRecordBuffer(std::string_view table) const;
  bool ClearRecordBuffer(std::string_view table);

  // Field values. Numbers are decimal, and one that its field cannot hold raises 2004: an integer beyond the field's
  // width or sign (the integer that starts the text counts), a real number beyond its type. A one-byte field is as
  // ParseCharValue reads it, and a text too long for its field raises 2040. Groups and compound keys have no value:
  // they read as the empty text and refuse a write with false. Bytes too few to hold the field raise 2003.

  std::string FieldAsText(int32_t fieldNumber) const;
  std::string FieldAsTextByName(std::string_view table, std::string_view field) const;
  std::vector<std::string> GetFieldTexts(std::string_view table, const std::vector<std::string>& fields) const;
  bool SetFieldFromText(std::string_view text, int32_t fieldNumber);
  bool SetFieldFromTextByName(std::string_view text, std::string_view table, std::string_view field);
  // The text of a field in any record image of its table.
  std::string FieldTextInRecord(ByteView record, int32_t fieldNumber) const;

  // Conversions on the bytes of the field alone.
  bool FieldToText(ByteView value, std::string& text, int32_t fieldNumber) const;
  bool TextToField(std::span<uint8_t> value, std::string_view text, int32_t fieldNumber) const;

  // Copies between a record image and the bytes of one field. A group or a compound key raises 2003.
  void GetFieldBytes(ByteView record, std::span<uint8_t> value, int32_t fieldNumber) const;
  void SetFieldBytes(std::span<uint8_t> record, ByteView value, int32_t fieldNumber) const;
  void GetFieldBytesByName(ByteView record, std::span<uint8_t> value, std::string_view table,
                           std::string_view field) const;
  void SetFieldBytesByName(std::span<uint8_t> record, ByteView value, std::string_view table,
                           std::string_view field) const;

  // No character gives 0, one character itself, and "41" or "0x41" that byte. Anything else raises 2004.
  static char ParseCharValue(std::string_view text);
  // The form "0x41".
  static std::string ByteToHexText(uint8_t byte);

  // Moves along the defined key. The record reached becomes the list's only record and fills the buffer.

  bool Move(Step direction, std::string_view table);
  bool MoveByKey(Step direction, std::string_view key, std::string_view table);
  // Reads the server's current record into the buffer and leaves the list alone.
  bool ReadCurrentRec(std::string_view table, IfMissing ifMissing);

  // Finds on the defined key, for the value in the buffer. Without an equal record FindNext takes the next greater and
  // FindPrev the next smaller. Replacing makes the record current; appending leaves buffer and position. Any miss
  // empties the list. The ByKey forms define the key first.

  bool FindRec(std::string_view table, ListFill fill = ListFill::kReplace);
  bool FindNext(std::string_view table, ListFill fill = ListFill::kReplace);
  bool FindPrev(std::string_view table, ListFill fill = ListFill::kReplace);
  bool FindRecByKey(std::string_view table, std::string_view key, ListFill fill = ListFill::kReplace);
  bool FindNextByKey(std::string_view table, std::string_view key, ListFill fill = ListFill::kReplace);
  bool FindPrevByKey(std::string_view table, std::string_view key, ListFill fill = ListFill::kReplace);
  bool FindRecAdd(std::string_view table) { return FindRec(table, ListFill::kAppend); }
  bool FindNextAdd(std::string_view table) { return FindNext(table, ListFill::kAppend); }
  bool FindPrevAdd(std::string_view table) { return FindPrev(table, ListFill::kAppend); }
  bool FindRecAddByKey(std::string_view table, std::string_view key);
  bool FindNextAddByKey(std::string_view table, std::string_view key);
  bool FindPrevAddByKey(std::string_view table, std::string_view key);

  // Finds of every record whose field, a key or not, meets a condition. Replacing moves to `position` in the new list,
  // and on a miss empties list and buffer; appending leaves buffer and position. A server error empties both.

  // Equal to the buffer's value. An empty field name fetches the whole table, as it does for FindListOr.
  bool FindList(std::string_view table, std::string_view field, Step position, ListFill fill = ListFill::kReplace);
  // Equal to the value of any record of the active list.
  bool FindListOr(std::string_view table, std::string_view field, Step position, ListFill fill = ListFill::kReplace);
  // At least, and at most, the buffer's value.
  bool FindGreater(std::string_view table, std::string_view field, Step position, ListFill fill = ListFill::kReplace);
  bool FindLess(std::string_view table, std::string_view field, Step position, ListFill fill = ListFill::kReplace);
  // Between the values of the active list's first two records; 2039 when it has fewer.
  bool FindBetween(std::string_view table, std::string_view field, Step position, ListFill fill = ListFill::kReplace);
  // Different from the buffer's value. True whenever the table has records, even if none of them differs.
  bool FindNotEqual(std::string_view table, std::string_view field, Step position, ListFill fill = ListFill::kReplace);
  bool FindListAdd(std::string_view table, std::string_view field);
  bool FindListOrAdd(std::string_view table, std::string_view field);
  bool FindGreaterAdd(std::string_view table, std::string_view field);
  bool FindLessAdd(std::string_view table, std::string_view field);
  bool FindBetweenAdd(std::string_view table, std::string_view field);
  bool FindNotEqualAdd(std::string_view table, std::string_view field);
  static bool HasFindListOr();

  // The record list, without a server call. Each table has a main list, which every move and find fills and makes
  // active, and an alternate list in which a caller collects search values. These work on the active one.

  // Makes the alternate list active and empties it.
  void ResetList(std::string_view table);
  bool UseAltList(std::string_view table, bool alternate);
  // False for an unknown record type.
  bool SetAltList(int32_t recordId, bool alternate);

  int32_t ListCount(std::string_view table) const;
  bool IsListEmpty(std::string_view table) const { return ListCount(table) == 0; }
  int32_t ListPos(std::string_view table) const;
  // ListNext and ListMove leave a zeroed buffer when they reach no record. ListNext keeps counting past the end.
  bool ListNext(std::string_view table);
  bool ListMove(Step step, std::string_view table);
  // -1 goes before the first record. Any other index outside the list answers false and changes nothing.
  bool ListGo(std::string_view table, int32_t index);

  // Copies the buffer over the current record of the list.
  bool ListUpdate(std::string_view table, IfMissing ifMissing);
  // Deleting the current record makes the next one current. When the current record is the list's last, the index ends
  // one past the new last record, which the buffer shows.
  bool ListDeleteAt(std::string_view table, int32_t index);
  bool ListDelete(std::string_view table) { return ListDeleteAt(table, ListPos(table)); }
  // False for an unknown table.
  bool ListClear(std::string_view table);

  void ListAppendBuffer(std::string_view table);
  // Append one record per value, zero but for the given fields; false without values. The first column sets the count.
  bool ListAppendValues(std::string_view table, std::string_view field, const std::vector<std::string>& values);
  bool ListAppendColumns(std::string_view table, const FieldColumns& columns);

  // Whole blocks of records, by table name or record index. Setting leaves the index at 0 and the buffer as it was.
  // The view that ListRecords gives lasts until the list changes, so it cannot be set or appended to that same list.
  ByteView ListRecords(std::string_view table);
  std::optional<Bytes> CopyRecordList(std::string_view table);
  void SetRecordList(std::string_view table, ByteView records);
  void AppendRecordList(std::string_view table, ByteView records);
  void SetList(int32_t recordIndex, ByteView records);
  void AppendToList(int32_t recordIndex, ByteView records);
  void ClearList(int32_t recordIndex);

  // Searching the list from `start`, with DavFld's equality. An index is -1 when nothing matches; ListFind and
  // ListFindWhere make the match current.
  int32_t ListFindIndex(std::string_view table, std::string_view field, std::string_view value, int32_t start);
  int32_t ListFindWhereIndex(std::string_view table, const FieldConditions& conditions, int32_t start);
  bool ListFind(std::string_view table, std::string_view field, std::string_view value, int32_t start);
  bool ListFindWhere(std::string_view table, const FieldConditions& conditions, int32_t start);
  int32_t ListFindDelete(std::string_view table, std::string_view field, std::string_view value, int32_t start);
  void ListDeleteAll(std::string_view table, std::string_view field, std::string_view value, int32_t start);

  // A stable sort; descending is its exact reverse. An empty field name repeats the last sort field. The index stays.
  void ListSort(std::string_view table, std::string_view field, SortOrder order);
  const std::string& GetSortField(std::string_view table) const;
  // "0" for an empty list. A count also takes the field "*". An unknown kind raises 2007.
  std::string ListAggregate(std::string_view table, std::string_view field, Aggregate kind);

  // Writing the buffer. NewRec and ModRec read back what the server and its triggers filled in.

  void NewRec(std::string_view table);
  bool ModRec(std::string_view table, IfMissing ifMissing);
  bool DelRec(std::string_view table, IfMissing ifMissing);
  // Deletes every record of the table, or of the database when the name is empty.
  void TruncateFile(std::string_view table);

  int32_t GetCount(std::string_view table) const;
  int32_t GetNextId(const std::string& sequence) const;

  // Blobs in the blob database, by id.

  std::optional<Bytes> FindBlob(int32_t blobId) const;
  bool FindBlob(int32_t blobId, KelBuf& data) const;
  // Sets `blobId` to the new blob's. The blob that it named before is deleted only once the new one is stored.
  bool NewBlob(int32_t& blobId, ByteView data, OldBlob old) const;
  bool NewBlob(int32_t& blobId, const KelBuf& data, OldBlob old) const;
  // Sets `blobId` to kNoBlob when it deletes.
  bool DelBlob(int32_t& blobId) const;

  // The same for the blob whose id a field of the buffer holds; a field that is not 4 bytes long raises 2006. Under
  // kHoldBlobsUntilWritten changes are queued for the table's next write, which stores the new blobs before the record
  // and deletes the old ones after it.

  std::optional<Bytes> FindBlobByField(std::string_view table, std::string_view field) const;
  bool NewBlobByField(std::string_view table, std::string_view field, ByteView data, OldBlob old);
  bool DelBlobByField(std::string_view table, std::string_view field);
  // Keeps one operation per field: a delete and then a new blob make a replacement.
  bool QueueBlob(std::string_view table, std::string_view field, ByteView data, BlobOperation operation);
  // Carries out the table's queued operations now.
  void FlushBlobs(std::string_view table);

  // Blocks in data files.

  // Fills `data` from the offset.
  void FindData(uint32_t offset, std::span<uint8_t> data, DataFileKind kind, int32_t file = kOwnDatabase) const;
  // Appends the block and answers its offset. A server in this process leaves `data` scrambled.
  uint32_t WriteData(std::span<uint8_t> data, DataFileKind kind, int32_t file = kOwnDatabase) const;

  // Blob streams in registered files. A `blobId` of kNoBlob asks for a new blob and receives its id.

  void CreateBlobStream(int32_t fileId, int32_t& blobId) const;
  void WriteBlobStream(int32_t blobId, ByteView data) const;
  // The next piece, or nothing at the end.
  std::optional<Bytes> ReadBlobStream(int32_t blobId) const;
  void CloseBlobStream(int32_t blobId, StreamEnd end) const;
  void DestroyBlobStream(int32_t blobId) const;

  // The server's bookmarks and cursors. Those that answer the server's code do not raise it.

  SrvResult BookmarkCreate(int32_t& id, std::string_view table) const;
  SrvResult BookmarkDrop(int32_t id) const;
  SrvResult BookmarkOperation(int32_t id, BookmarkAction action) const;
  SrvResult CursorCreate(int32_t& id, std::string_view table, std::string_view key) const;
  SrvResult CursorDrop(int32_t id) const;
  // The record reached becomes the list's only record; the buffer stays.
  bool CursorOperation(int32_t id, std::string_view table, Step step);

  // Transactions, record locks and server parameters, all of which belong to the user handle.

  // After false the caller has begun nothing and must end nothing.
  bool BeginTransaction(const std::string& name, IfActive ifActive) const;
  void EndTransaction(TransactionEnd end) const;
  // False, with the holder's name in `owner`, when anyone holds the lock, the caller included.
  bool LockRecord(std::string_view table, int32_t record, std::string& owner) const;
  bool UnlockRecord(std::string_view table, int32_t record) const;
  bool WhoMadeLock(std::string_view table, int32_t record, std::string& owner) const;
  std::vector<SrvLockRow> GetLockList() const;
  std::string GetServerParam(const std::string& name) const;
  void SetServerParam(const std::string& name, const std::string& value) const;

 private:
  // What a table keeps across a reload.
  struct TableState {
    int32_t keyField = -1;
    std::string sortField;
    TableOptions options;
  };

  struct Table {
    Table(int32_t recordId, size_t recordSize, TableState initialState);

    RecordList& list() { return altListActive ? altList : mainList; }
    const RecordList& list() const { return altListActive ? altList : mainList; }
    uint32_t recordSize() const { return static_cast<uint32_t>(buffer.size()); }
    bool HasOption(TableOption option) const { return state.options.contains(option); }
    void ClearBuffer();
    void ClearList();
    void SetList(ByteView records);
    // Copies the list's record into the buffer; false, changing nothing, when the list has no such index.
    bool Show(int32_t index);
    // Sets the current index and shows its record; false, with a zeroed buffer, when there is none there.
    bool GoTo(int32_t index);

    int32_t id;
    Bytes buffer;
    RecordList mainList;
    RecordList altList;
    bool altListActive = false;
    TableState state;
  };

  struct ServerCountryTable;
  struct TableShapes;
  struct Lineage;

  struct PendingBlob {
    BlobOperation operation;
    std::string table;
    std::string field;
    Bytes data;
  };

  // Where a field's value lies in the records of its table.
  struct FieldPlace {
    int32_t recordIndex;
    size_t offset;
    FieldEntry entry;
  };

  class ListFinder;
  enum class ReadBack { kNo, kYes };
  using RecordCall = ServerEntry<decltype(SrvFindRec)>;
  using ListCall = ServerEntry<decltype(SrvFindList)>;

  // For the calls that read or write records, fields or keys: a description whose load has been replaced takes the
  // newest and raises 10074. Const, as the buffers are: a description belongs to one thread.
  void RefuseIfSuperseded() const;
  // Reloads after the server's 10074, which the caller then raises; a reload that fails is left to the next call.
  SrvResult Met(SrvResult result) const;
  std::shared_ptr<const DbDesc> Newest() const;
  void TakeLoad(const DbDesc& newest);
  // What the copies of one load share, but its dictionary: a copy and a description taking a newer load both take it.
  void ShareLoadOf(const DbDesc& other);
  // The tables of a dictionary to be loaded, with the state of this description's tables of the same names.
  std::vector<std::unique_ptr<Table>> TablesFor(const DbStruct& loaded) const;

  Table& TableAt(int32_t recordIndex) const;
  Table* TryTable(std::string_view table) const;
  Table& TableOf(std::string_view table) const;
  TableState& StateOf(std::string_view table) const;
  template <typename Change>
  void ChangeAllOptions(Change change);

  // The entry of a field of its own record; raises 2003 for a number past the record's last field.
  const FieldEntry& OwnEntry(int32_t fieldNumber) const;
  FieldPlace PlaceOf(int32_t fieldNumber) const;
  FieldPlace PlaceOfValue(int32_t fieldNumber) const;
  template <typename Byte>
  std::span<Byte> Slice(std::span<Byte> bytes, size_t offset, const FieldEntry& entry, int32_t fieldNumber) const;
  [[noreturn]] void ThrowBadField(int32_t fieldNumber) const;
  bool StoreText(std::span<uint8_t> value, std::string_view text, const FieldEntry& entry, int32_t fieldNumber) const;

  bool TakeStep(std::string_view table, Step step, SrvResult result, ServerBlock<void>& record);
  SrvResult CallWithRecord(const RecordCall& call, const Table& table, std::span<uint8_t> record) const;
  bool FindOne(const RecordCall& find, std::string_view table, ListFill fill);
  SrvResult WriteRecord(const RecordCall& write, std::string_view table, ReadBack readBack);
  bool ChangeRecord(const RecordCall& change, std::string_view table, IfMissing ifMissing, ReadBack readBack);

  int32_t StoreBlob(int32_t& blobId, ByteView data, OldBlob old) const;
  uint8_t* BlobIdField(std::string_view table, std::string_view field) const;
  int32_t ReplaceFieldBlob(std::string_view table, std::string_view field, ByteView data, BlobOperation operation);
  std::vector<int32_t> StorePendingBlobs(std::string_view table);

  DbVersion version_;
  SrvSlot userHandle_;
  std::shared_ptr<const KelCountryTable> countryTable_;  // Keeps alive the table that the dictionary points to.
  std::shared_ptr<ServerCountryTable> serverCountryTable_;
  std::shared_ptr<const DbStruct> dictionary_;
  size_t layout_ = 0;
  // Shared by the copies of one load, which may be on other threads; a load starts afresh.
  std::shared_ptr<TableShapes> tableShapes_;
  std::shared_ptr<Lineage> lineage_;  // Also shared by the copies of one load.
  // Of the load before the last that this description took: a call that met the change may still hold its parts.
  std::shared_ptr<const DbStruct> retiredDictionary_;
  std::vector<std::unique_ptr<Table>> retiredTables_;
  mutable const void* caller_ = nullptr;
  mutable const void* told_ = nullptr;
  // In dictionary order. A table is made on its first use, so that a copy costs nothing for the tables never touched.
  mutable std::vector<std::unique_ptr<Table>> tables_;
  TableOptions untouchedOptions_ = DefaultTableOptions();
  std::vector<PendingBlob> pendingBlobs_;
};

}  // namespace keldb
