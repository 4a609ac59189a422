#include "engine/Store.h"

#include <lmdb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "engine/Failure.h"
#include "engine/PageWalker.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "utils/container/ScopeGuard.h"

namespace keldb::engine {
namespace {

// Address space, not memory or disk. It is reserved at once because LMDB can only grow it while nobody reads.
constexpr size_t kMapSize = size_t{128} << 30;
constexpr size_t kMinMapSize = size_t{64} << 20;
// LMDB writes whole pages, which are never smaller than this; a disk with less room cannot take a single one.
constexpr uint64_t kSmallestPage = 4096;
// One for each task that has the tablespace open.
constexpr unsigned kMaxReaders = 510;
constexpr mdb_mode_t kOwnerOnly = 0600;
// Room for LMDB's table of readers, which it sizes by kMaxReaders and adopts as it finds it when the file is larger.
constexpr uint64_t kLockTableSize = uint64_t{64} << 10;
// Lies in LMDB's main tree among the names of the others, whose page every commit writes anyway.
constexpr std::string_view kHeaderKey = "header";

MDB_val ToVal(std::string_view bytes) { return {bytes.size(), const_cast<char*>(bytes.data())}; }
std::string_view FromVal(const MDB_val& val) { return AsText(val.mv_data, val.mv_size); }

Status StatusOf(int result) {
  switch (result) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case MDB_MAP_FULL:
      return Status::kNoSpace;
    case ENOMEM:
    case MDB_TXN_FULL:
      return Status::kNoMemory;
    case EMFILE:
    case ENFILE:
      return Status::kNoDescriptors;
    case MDB_CORRUPTED:
    case MDB_PAGE_NOTFOUND:
    case MDB_INVALID:
    case MDB_INCOMPATIBLE:
    case MDB_VERSION_MISMATCH:
      return Status::kCorrupt;
    case MDB_PANIC:
      return Status::kInDoubt;
    default:
      return Status::kIoError;
  }
}

}  // namespace

Store::Store(std::string path, TreeId treeCount, const StoreHeader& fresh)
    : path_(std::move(path)), trees_(treeCount), versions_(treeCount) {
  ScopeGuard close([this] { CloseEnvironment(); });
  OpenEnvironment();
  OpenTrees(fresh);
  close.Dismiss();
}

Store::~Store() { CloseEnvironment(); }

// LMDB answers a short write with EIO, and on a full disk a write is cut short once the last block is taken.
void Store::Check(int result) const {
  if (result == MDB_SUCCESS) [[likely]]
    return;
  if (result == EIO && IsOnFullDisk()) throw Failure(Status::kNoSpace, path_, platform::ErrorText(platform::kDiskFull));
  const Status status = StatusOf(result);
  if (status == Status::kCorrupt) {
    damaged_ = true;
    throw Failure::OfDamage(path_, mdb_strerror(result));
  }
  throw Failure(status, path_, mdb_strerror(result));
}

bool Store::IsOnFullDisk() const {
  const std::optional<platform::DiskSpace> space = platform::GetDiskSpace(path_);
  return space && space->available < kSmallestPage;
}

// Where address space is rationed, as under a memory checker, a smaller map has to do. LMDB reads the meta pages at
// the open, with ordinary reads, and the other pages through the map only later; a new file has no pages to walk.
void Store::OpenEnvironment() {
  const std::optional<platform::FileStatus> file = platform::GetStatus(path_);
  if (!file) throw Failure::OfLastError(path_);
  std::optional<PageWalker> walker;
  if (file->size > 0) walker.emplace(path_, kMapSize);
  for (size_t mapSize = kMapSize;; mapSize /= 2) {
    ReserveLockTable();
    Check(mdb_env_create(&env_));
    Check(mdb_env_set_maxdbs(env_, trees_.size()));
    Check(mdb_env_set_maxreaders(env_, kMaxReaders));
    Check(mdb_env_set_mapsize(env_, mapSize));
    const int result = mdb_env_open(env_, path_.c_str(), MDB_NOSUBDIR | MDB_NOTLS, kOwnerOnly);
    if ((result != ENOMEM && result != EINVAL) || mapSize <= kMinMapSize) {
      Check(result);
      break;
    }
    CloseEnvironment();
  }
  // Should LMDB have grown the table beyond the reservation, the rest gets its blocks before any reader needs them.
  ReserveLockTable();
  if (walker) {
    MDB_envinfo info;
    MDB_stat stat;
    Check(mdb_env_info(env_, &info));
    Check(mdb_env_stat(env_, &stat));
    walker->Run({.pageSize = stat.ms_psize, .lastPage = info.me_last_pgno, .transaction = info.me_last_txnid},
                static_cast<uint64_t>(mdb_env_get_maxkeysize(env_)));
  }
  Check(mdb_env_set_userctx(env_, &path_));
  Check(mdb_env_set_assert(env_, ReportStop));
}

// LMDB writes its lock table through a shared map. A write there that finds no block behind it, on a full disk, is a
// fault that ends the process; so every block is taken before the file is mapped, and a full disk is an error here.
void Store::ReserveLockTable() const {
  const std::string path = path_ + "-lock";
  platform::File file;
  if (!file.Open(path, platform::Access::kReadWrite, platform::Disposition::kOpenOrCreate)) {
    throw Failure::OfLastError(path);
  }
  const std::optional<uint64_t> size = file.Size();
  if (!size || !file.Reserve(std::max(*size, kLockTableSize))) throw Failure::OfLastError(path);
}

// LMDB ends the process after this. What it found went wrong after the file was walked, so someone else changed the
// file, or the disk did; the administrator learns which file before the end.
void Store::ReportStop(MDB_env* env, const char* message) {
  const auto* path = static_cast<const std::string*>(mdb_env_get_userctx(env));
  std::fprintf(stderr, "keldb: %s: the file is damaged, and the process ends: %s\n",
               path != nullptr ? path->c_str() : "a data file", message);
}

void Store::CloseEnvironment() {
  mdb_env_close(std::exchange(env_, nullptr));
  platform::RemoveFile(path_ + "-lock");
}

// For an existing store this is a write transaction that writes nothing.
void Store::OpenTrees(const StoreHeader& fresh) {
  Writer writer(*this);
  Check(mdb_dbi_open(writer.txn_, nullptr, 0, &mainTree_));
  MDB_stat content;
  Check(mdb_stat(writer.txn_, mainTree_, &content));
  const bool isNew = content.ms_entries == 0;

  openingHeader_ = fresh;
  if (!isNew) {
    MDB_val key = ToVal(kHeaderKey);
    MDB_val value{};
    if (mdb_get(writer.txn_, mainTree_, &key, &value) != MDB_SUCCESS || value.mv_size != sizeof(StoreHeader)) {
      throw Failure::OfDamage(path_, "it has no header");
    }
    openingHeader_ = LoadUnaligned<StoreHeader>(value.mv_data);
    if (openingHeader_.format != fresh.format) throw Failure::OfDamage(path_, "its format is unknown");
    if (openingHeader_.fieldsFingerprint != fresh.fieldsFingerprint) throw Failure(Status::kWrongDictionary, path_);
  }
  for (TreeId tree = 0; tree < trees_.size(); ++tree) {
    const int result = mdb_dbi_open(writer.txn_, std::to_string(tree).c_str(), isNew ? MDB_CREATE : 0, &trees_[tree]);
    if (result == MDB_NOTFOUND) throw Failure::OfDamage(path_, "it lacks tree " + std::to_string(tree));
    Check(result);
  }
  if (isNew) return writer.Commit(fresh);
  Check(mdb_txn_commit(std::exchange(writer.txn_, nullptr)));
}

uint64_t Store::BytesUsed() const {
  MDB_envinfo info;
  MDB_stat stat;
  Check(mdb_env_info(env_, &info));
  Check(mdb_env_stat(env_, &stat));
  return (info.me_last_pgno + 1) * stat.ms_psize;
}

bool Store::Cursor::Move(int operation, std::string_view key) {
  MDB_val keyVal = ToVal(key);
  MDB_val valueVal{};
  const int result = mdb_cursor_get(cursor_, &keyVal, &valueVal, static_cast<MDB_cursor_op>(operation));
  if (result == MDB_NOTFOUND) return false;
  store_->Check(result);
  key_ = FromVal(keyVal);
  value_ = FromVal(valueVal);
  if (key_.size() < sizeof(Address) || key_.size() > kMaxTreeKeySize) store_->Check(MDB_CORRUPTED);
  return true;
}

bool Store::Cursor::Find(std::string_view key) { return Move(MDB_SET_KEY, key); }
bool Store::Cursor::SeekAtOrAfter(std::string_view bound) {
  return Move(bound.empty() ? MDB_FIRST : MDB_SET_RANGE, bound);
}
bool Store::Cursor::SeekBefore(std::string_view bound) { return SeekAtOrAfter(bound) ? Prev() : Move(MDB_LAST); }
bool Store::Cursor::Next() { return Move(MDB_NEXT); }
bool Store::Cursor::Prev() { return Move(MDB_PREV); }

Store::Reader::~Reader() {
  for (MDB_cursor* cursor : cursors_) mdb_cursor_close(cursor);
  mdb_txn_abort(txn_);
}

Store::Snapshot::Snapshot(Reader& reader) : reader_(reader) {
  const Store& store = reader.store_;
  store.Check(reader.txn_ != nullptr ? mdb_txn_renew(reader.txn_)
                                     : mdb_txn_begin(store.env_, nullptr, MDB_RDONLY, &reader.txn_));
}

Store::Snapshot::~Snapshot() { mdb_txn_reset(reader_.txn_); }

Store::Cursor Store::Snapshot::Open(TreeId tree) {
  const Store& store = reader_.store_;
  MDB_cursor*& cursor = reader_.cursors_[tree];
  store.Check(cursor != nullptr ? mdb_cursor_renew(reader_.txn_, cursor)
                                : mdb_cursor_open(reader_.txn_, store.trees_[tree], &cursor));
  return {store, cursor};
}

uint64_t Store::Snapshot::Count(TreeId tree) const {
  MDB_stat stat;
  reader_.store_.Check(mdb_stat(reader_.txn_, reader_.store_.trees_[tree], &stat));
  return stat.ms_entries;
}

Store::Writer::Writer(Store& store) : store_(store), changed_(store.trees_.size()) {
  store_.Check(mdb_txn_begin(store_.env_, nullptr, 0, &txn_));
}

// The cursor goes with its transaction.
Store::Writer::~Writer() { mdb_txn_abort(txn_); }

void Store::Writer::Deselect() {
  selected_.reset();
  mdb_cursor_close(std::exchange(cursor_, nullptr));
}

void Store::Writer::Select(TreeId tree) {
  if (selected_ == tree) return;
  Deselect();
  if (tree >= store_.trees_.size()) store_.Check(MDB_CORRUPTED);
  store_.Check(mdb_cursor_open(txn_, store_.trees_[tree], &cursor_));
  Cursor last(store_, cursor_);
  greatest_.Assign(last.Move(MDB_LAST) ? last.key() : kTreeStart);
  selected_ = tree;
}

Store::Cursor Store::Writer::Open(TreeId tree) {
  Select(tree);
  return {store_, cursor_};
}

// Appending spares the search and leaves the pages full rather than half full.
void Store::Writer::Put(TreeId tree, std::string_view key, std::string_view value) {
  Select(tree);
  changed_[tree] = true;
  const bool append = key > greatest_.view();
  MDB_val keyVal = ToVal(key);
  MDB_val valueVal = ToVal(value.empty() ? "" : value);
  store_.Check(mdb_cursor_put(cursor_, &keyVal, &valueVal, append ? MDB_APPEND : 0));
  if (append) greatest_.Assign(key);
}

void Store::Writer::Erase(TreeId tree, std::string_view key) {
  if (!Open(tree).Find(key)) return;
  changed_[tree] = true;
  store_.Check(mdb_cursor_del(cursor_, 0));
}

void Store::Writer::Clear(TreeId tree) {
  Deselect();
  changed_[tree] = true;
  store_.Check(mdb_drop(txn_, store_.trees_[tree], 0));
}

void Store::Writer::Commit(const StoreHeader& header) {
  Deselect();
  MDB_val key = ToVal(kHeaderKey);
  MDB_val value = ToVal(AsText(&header, sizeof header));
  store_.Check(mdb_put(txn_, store_.mainTree_, &key, &value, 0));
  if (const int result = mdb_txn_commit(std::exchange(txn_, nullptr)); result != MDB_SUCCESS) {
    // A failure in the very last write leaves it open what the disk holds. LMDB then refuses every transaction.
    if (mdb_txn_begin(store_.env_, nullptr, 0, &txn_) == MDB_PANIC) {
      throw Failure(Status::kInDoubt, store_.path_, mdb_strerror(result));
    }
    store_.Check(result);
  }
  for (TreeId tree = 0; tree < changed_.size(); ++tree) {
    if (changed_[tree]) store_.versions_[tree].fetch_add(1, std::memory_order_release);
  }
}

}  // namespace keldb::engine
