#include "engine/Tablespace.h"

#include <algorithm>
#include <random>
#include <utility>

#include "engine/RecordConverter.h"
#include "engine/SortedMap.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "utils/text/Format.h"

namespace keldb::engine {
namespace {

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of(platform::kSeparators)); }

void Require(bool succeeded, const std::string& path) {
  if (!succeeded) throw Failure::OfLastError(path);
}

// Counters only grow, whatever header is stored.
template <class Counter>
void RaiseTo(std::atomic<Counter>& counter, Counter value) {
  for (Counter now = counter; static_cast<std::make_signed_t<Counter>>(value - now) > 0;) {
    if (counter.compare_exchange_weak(now, value)) return;
  }
}

}  // namespace

Tablespace::Tablespace(std::string directory, DbStruct dictionary, const KelCountryTable& table)
    : directory_(std::move(directory)), layout_(std::move(dictionary), table), locks_(layout_.records().size()) {
  if (layout_.records().empty()) return;
  const auto& files = layout_.dictionary().GetFileTable();
  dataPath_ = platform::JoinPath(directory_, std::ranges::find(files, FileKind::kData, &FileEntry::kind)->fileName());

  health_ = Status::kNoDataFile;
  if (!platform::Exists(dataPath_)) return;
  ClaimDataFile(platform::Disposition::kOpenExisting);
  if (claim_.Size() == 0) return;
  try {
    OpenStore();
  } catch (const Failure& failure) {
    if (failure.status() != Status::kCorrupt && failure.status() != Status::kWrongDictionary) throw;
    health_ = failure.status();
    damage_ = failure;
  }
}

// The addresses and stamps that aborted transactions drew must not come again either. Should this fail, no record has
// them, so the data is whole; but the next open would give out stamps again that a user may hold, so the failure is
// the caller's to report.
void Tablespace::StoreCounters() {
  if (health() != Status::kOk || !store_) return;
  const auto turn = TakeTurn();
  if (Header() == stored_) return;
  Store::Writer writer(*store_);
  Finish(writer, Header());
}

void Tablespace::ClaimDataFile(platform::Disposition disposition) {
  Require(claim_.Open(dataPath_, platform::Access::kReadWrite, disposition), dataPath_);
  if (claim_.TryLockExclusive()) return;
  claim_.Close();
  throw Failure(Status::kInUse, dataPath_);
}

const KeyLayout* Tablespace::FindOversizedKey() const {
  for (const RecordLayout& record : layout_.records()) {
    for (const KeyLayout& key : record.keys) {
      if (!key.codec.fits()) return &key;
    }
  }
  return nullptr;
}

void Tablespace::OpenStore() {
  if (FindOversizedKey() != nullptr) {
    health_ = Status::kKeyTooLong;
    return;
  }
  // A random start keeps an intent file that was meant for an earlier data file from fitting this one.
  std::random_device random;
  const StoreHeader fresh = {.fieldsFingerprint = layout_.FieldsFingerprint(),
                             .collationFingerprint = layout_.CollationFingerprint(),
                             .spanSequence = uint64_t{random()} << 32 | random()};
  auto store = std::make_unique<Store>(platform::ResolvePath(dataPath_), layout_.treeCount(), fresh);
  RequireUnusedNextAddress(*store);
  store_ = std::move(store);
  stored_ = store_->openingHeader();
  nextAddress_ = stored_.nextAddress;
  nextStamp_ = stored_.nextStamp;
  health_ = Status::kOk;
}

// Addresses are given out in ascending order, so each record tree's last one is its largest. A header that would give
// out an address in use again is damage: the next insert would replace that record. Raising the counter instead could
// still give out again the address of a record deleted after the last one left.
void Tablespace::RequireUnusedNextAddress(const Store& store) const {
  Store::Reader reader(store);
  Store::Snapshot snapshot(reader);
  for (const RecordLayout& record : layout_.records()) {
    Store::Cursor cursor = snapshot.Open(record.tree);
    if (!cursor.SeekBefore(kTreeEnd)) continue;
    if (const Address last = AddressOf(cursor.key()); last >= store.openingHeader().nextAddress) {
      throw Failure::OfDamage(dataPath_, FormatStr("its header would give out the address %u again, which a record of "
                                                   "%s holds",
                                                   last, layout_.dictionary().GetRecordName(record.type).c_str()));
    }
  }
}

Address Tablespace::NewAddress() {
  const uint64_t address = nextAddress_++;
  if (address > UINT32_MAX) throw Failure(Status::kNoSpace, dataPath_, "no record address is left");
  return static_cast<Address>(address);
}

StoreHeader Tablespace::Header() const {
  StoreHeader header = stored_;
  header.nextAddress = nextAddress_;
  header.nextStamp = nextStamp_;
  return header;
}

void Tablespace::Finish(Store::Writer& writer, const StoreHeader& header) {
  try {
    writer.Commit(header);
  } catch (const Failure& failure) {
    if (failure.status() == Status::kInDoubt) Fence();
    throw;
  }
  stored_ = header;
}

void Tablespace::Apply(const Changes& changes, const StoreHeader& header) {
  RequireHealth();
  RaiseTo(nextAddress_, header.nextAddress);
  RaiseTo(nextStamp_, header.nextStamp);
  StoreHeader next = Header();
  next.spanSequence = header.spanSequence;
  Store::Writer writer(*store_);
  changes.WriteTo(writer);
  Finish(writer, next);
}

// Whoever finds no group running leads the next one, of everybody who has queued up by then.
void Tablespace::Commit(const Changes& changes) {
  Committer self{&changes};
  std::unique_lock lock(queueMutex_);
  queue_.push_back(&self);
  groupDone_.wait(lock, [&] { return self.done || !groupRunning_; });
  if (!self.done) {
    const std::vector<Committer*> group = std::exchange(queue_, {});
    groupRunning_ = true;
    lock.unlock();
    std::exception_ptr error;
    try {
      CommitGroup(group);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    for (Committer* member : group) *member = {member->changes, true, error};
    groupRunning_ = false;
    groupDone_.notify_all();
  }
  if (self.error) std::rethrow_exception(self.error);
}

// The members hold the write locks of what they changed, so their changes cannot overlap.
void Tablespace::CommitGroup(const std::vector<Committer*>& group) {
  const auto turn = TakeTurn();
  RequireHealth();
  Store::Writer writer(*store_);
  for (const Committer* member : group) member->changes->WriteTo(writer);
  Finish(writer, Header());
}

void Tablespace::Initialize() {
  if (const KeyLayout* key = FindOversizedKey()) throw Failure(Status::kKeyTooLong, layout_.NameOf(*key));
  if (health() == Status::kOk || health() == Status::kInDoubt) {
    std::vector<const RecordLayout*> all;
    for (const RecordLayout& record : layout_.records()) all.push_back(&record);
    EmptyRecordTypes(all);
  } else {
    CreateStore();
  }
  CreateMarkerFiles();
}

void Tablespace::CreateStore() {
  const std::string folder = FolderOf(dataPath_);
  Require(platform::CreateFolders(folder), folder);
  if (!claim_.isOpen()) ClaimDataFile(platform::Disposition::kOpenOrCreate);
  Require(claim_.Truncate(0), dataPath_);
  Require(platform::SyncFolder(folder), folder);
  OpenStore();
}

// Nothing depends on a marker, so none is synced, and a file that is there already is never touched.
void Tablespace::CreateMarkerFiles() const {
  const std::string content = "This file holds no data; the tablespace " + name() + " is all in its first data file.\n";
  for (const FileEntry& entry : layout_.dictionary().GetFileTable()) {
    const std::string path = platform::JoinPath(directory_, entry.fileName());
    if (platform::Exists(path)) continue;
    platform::File file;
    Require(platform::CreateFolders(FolderOf(path)) &&
                file.Open(path, platform::Access::kWrite, platform::Disposition::kCreateNew) &&
                file.Write(0, content.data(), content.size()),
            path);
  }
}

void Tablespace::EmptyRecordTypes(const std::vector<const RecordLayout*>& records) {
  RequireHealth();
  if (records.empty()) return;
  const auto turn = TakeTurn();
  Store::Writer writer(*store_);
  for (const RecordLayout* record : records) {
    writer.Clear(record->tree);
    for (const KeyLayout& key : record->keys) writer.Clear(key.tree);
  }
  Finish(writer, Header());
}

void Tablespace::RebuildKeys() {
  RequireHealth();
  if (store_) {
    const auto turn = TakeTurn();
    Store::Writer writer(*store_);
    for (const RecordLayout& record : layout_.records()) {
      for (const KeyLayout& key : record.keys) BuildKey(writer, record, key);
    }
    StoreHeader header = Header();
    header.collationFingerprint = layout_.CollationFingerprint();
    Finish(writer, header);
  }
  CreateMarkerFiles();
}

void Tablespace::BuildKey(Store::Writer& writer, const RecordLayout& record, const KeyLayout& key) const {
  SortedMap entries;
  TreeKey entry;
  Store::Cursor cursor = writer.Open(record.tree);
  for (bool more = cursor.SeekAtOrAfter(kTreeStart); more; more = cursor.Next()) {
    if (cursor.value().size() != record.storedSize()) throw Failure(Status::kCorrupt, dataPath_);
    key.codec.EncodeEntry(ImageOf(cursor.value()), AddressOf(cursor.key()), entry);
    entries.Put(entry.view());
  }

  writer.Clear(key.tree);
  std::string_view previous;
  entries.ForEach([&](const Hit& next) {
    if (key.unique && EncodedValueOf(next.key) == previous) {
      throw Failure(Status::kDuplicate, layout_.NameOf(key), DuplicateOf(writer, record, key, previous));
    }
    previous = EncodedValueOf(next.key);
    writer.Put(key.tree, next.key, {});
  });
}

// The words for a unique key whose encoded value two records hold. The encoding cannot be read back, so the value is
// taken from the first record that holds it; a compound key is told only as such.
std::string Tablespace::DuplicateOf(Store::Writer& writer, const RecordLayout& record, const KeyLayout& key,
                                    std::string_view value) const {
  const FieldEntry& field = layout_.dictionary().GetFieldEntry(key.field);
  if (!field.hasValue()) return "two records have one value of the unique key";
  TreeKey entry;
  Store::Cursor cursor = writer.Open(record.tree);
  for (bool more = cursor.SeekAtOrAfter(kTreeStart); more; more = cursor.Next()) {
    key.codec.EncodeEntry(ImageOf(cursor.value()), AddressOf(cursor.key()), entry);
    if (EncodedValueOf(entry.view()) != value) continue;
    const RecordConverter::Cell cell{field, 0, static_cast<uint32_t>(field.length)};
    return "two records have the value " +
           RecordConverter::ValueText(cell, ImageOf(cursor.value()) + field.imageOffset(record.entry)) +
           " of the unique key";
  }
  return "two records have one value of the unique key";
}

}  // namespace keldb::engine
