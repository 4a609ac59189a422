// The calls that pass through to the server without touching a buffer or a list.
#include <algorithm>

#include "tablelib/DbDesc.h"
#include "tablelib/ServerCall.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

// kOwnDatabase stands for the number of the description's own database. Registered files have no
// such default, so for them the caller must name a file.
uint32_t DataFileNumber(DbDesc::DataFileKind kind, int32_t file, int32_t ownDatabase) {
  if (file != DbDesc::kOwnDatabase) return static_cast<uint32_t>(file);
  if (kind == DbDesc::DataFileKind::kRegistered) Throw(kFieldUnavailable, file);
  return static_cast<uint32_t>(ownDatabase);
}

}  // namespace

int32_t DbDesc::GetCount(std::string_view table) const {
  uint32_t count = 0;
  const SrvResult result =
      Met(ServerFunctions().pfGetCount(userHandle_, GetDbNumber(), RecordIdOrThrow(table), &count));
  // Zero stands both for an empty table and for an answer that WasFound takes as not found.
  return WasFound(result, table) ? static_cast<int32_t>(count) : 0;
}

int32_t DbDesc::GetNextId(const std::string& sequence) const {
  int32_t value = 0;
  ThrowIfFailed(ServerFunctions().pfGetNextId(userHandle_, sequence.c_str(), &value), sequence);
  return value;
}

// The server answers in a block of its own, which is then copied into the caller's span.
void DbDesc::FindData(uint32_t offset, std::span<uint8_t> data, DataFileKind kind, int32_t file) const {
  ServerBlock block;
  uint32_t size = 0;
  ThrowIfFailed(ServerFunctions().pfFindData(userHandle_, &size, block.out(), WireSize(data), offset,
                                             DataFileNumber(kind, file, GetDbNumber()), static_cast<uint32_t>(kind)),
                file);
  // The smaller size rules the copy. With 512 bytes asked for and 100 answered, the first 100 are
  // written and the rest of `data` keeps its old content; a longer answer is cut to the span.
  std::ranges::copy(block.View(std::min<size_t>(size, data.size())), data.begin());
}

uint32_t DbDesc::WriteData(std::span<uint8_t> data, DataFileKind kind, int32_t file) const {
  // The server takes the address of a pointer, so it gets a local one and the caller's span stays
  // as it is.
  void* block = data.data();
  uint32_t offset = 0;
  ThrowIfFailed(ServerFunctions().pfWriteData(userHandle_, WireSize(data), &block, &offset,
                                              DataFileNumber(kind, file, GetDbNumber()), static_cast<uint32_t>(kind)),
                file);
  return offset;
}

void DbDesc::CreateBlobStream(int32_t fileId, int32_t& blobId) const {
  ThrowIfFailed(ServerFunctions().pfCreateBlobStream(userHandle_, fileId, &blobId), fileId);
}

void DbDesc::WriteBlobStream(int32_t blobId, ByteView data) const {
  ThrowIfFailed(ServerFunctions().pfWriteBlobStream(userHandle_, blobId, WireSize(data), data.data()), blobId);
}

// Answers one piece per call. The caller goes on until nullopt, which marks the end of the stream
// and differs from a piece of zero bytes; other failures raise.
std::optional<Bytes> DbDesc::ReadBlobStream(int32_t blobId) const {
  const FunctionLoader& server = ServerFunctions();
  // Both functions are required before the call, so that a library without one of them raises
  // before the server hands out a block.
  server.pfReadBlobStream.Require();
  server.pfFreePtr.Require();
  ServerBlock piece;
  uint32_t size = 0;
  if (!SucceededUnless(kEndOfList, server.pfReadBlobStream(userHandle_, blobId, &size, piece.out()), blobId)) {
    return std::nullopt;
  }
  return piece.Copy(size);
}

void DbDesc::CloseBlobStream(int32_t blobId, StreamEnd end) const {
  ThrowIfFailed(ServerFunctions().pfCloseBlobStream(userHandle_, blobId, static_cast<uint32_t>(end)), blobId);
}

void DbDesc::DestroyBlobStream(int32_t blobId) const {
  ThrowIfFailed(ServerFunctions().pfDestroyBlobStream(userHandle_, blobId), blobId);
}

SrvResult DbDesc::BookmarkCreate(int32_t& id, std::string_view table) const {
  // Set before anything can fail, so that neither an unknown table nor a refused call leaves the
  // id of an earlier bookmark in place. The server's code is answered for the caller to judge.
  id = -1;
  return Met(ServerFunctions().pfBookmarkCreate(userHandle_, GetDbNumber(), RecordIdOrThrow(table), &id));
}

SrvResult DbDesc::BookmarkDrop(int32_t id) const { return ServerFunctions().pfBookmarkDrop(userHandle_, id); }

SrvResult DbDesc::BookmarkOperation(int32_t id, BookmarkAction action) const {
  return Met(ServerFunctions().pfBookmarkOperation(userHandle_, id, static_cast<uint32_t>(action)));
}

SrvResult DbDesc::CursorCreate(int32_t& id, std::string_view table, std::string_view key) const {
  id = -1;
  const int32_t recordId = RecordIdOrThrow(table);
  // An empty key gives -1, a cursor without a key field. An unknown table or key raises here,
  // before the server creates anything.
  const int32_t keyField = key.empty() ? -1 : FieldNumberOrThrow(table, key);
  return Met(ServerFunctions().pfCursorCreate(userHandle_, GetDbNumber(), recordId, keyField, &id));
}

SrvResult DbDesc::CursorDrop(int32_t id) const { return ServerFunctions().pfCursorDrop(userHandle_, id); }

// Only the handle goes to the server, without a database number, so this is the same transaction
// that DbDescMap begins for that handle.
bool DbDesc::BeginTransaction(const std::string& name, IfActive ifActive) const {
  return BeginServerTransaction(userHandle_, name, ifActive);
}

void DbDesc::EndTransaction(TransactionEnd end) const {
  ThrowIfFailed(ServerFunctions().pfEndTransaction(userHandle_, static_cast<uint32_t>(end)));
}

// False means just one thing, that the server answered kDuplicateKey because the record is already
// locked; other failures raise.
bool DbDesc::LockRecord(std::string_view table, int32_t record, std::string& owner) const {
  const SrvResult result =
      Met(ServerFunctions().pfLockRecord(userHandle_, GetDbNumber(), RecordIdByName(table), record));
  if (SucceededUnless(kDuplicateKey, result, table)) return true;
  // A second call to the server, so the lock may be gone by then. `owner` then keeps the value
  // that the caller gave it.
  WhoMadeLock(table, record, owner);
  return false;
}

bool DbDesc::UnlockRecord(std::string_view table, int32_t record) const {
  return WasFound(ServerFunctions().pfUnlockRecord(userHandle_, GetDbNumber(), RecordIdByName(table), record), table);
}

// `owner` is written only when the answer is true.
bool DbDesc::WhoMadeLock(std::string_view table, int32_t record, std::string& owner) const {
  char name[32] = {};
  const SrvResult result =
      ServerFunctions().pfWhoMadeLock(userHandle_, GetDbNumber(), RecordIdByName(table), record, name);
  if (!WasFound(result, table)) return false;
  owner = ReadTextField(name);
  return true;
}

std::vector<SrvLockRow> DbDesc::GetLockList() const {
  const FunctionLoader& server = ServerFunctions();
  // Required up front for the same reason as in ReadBlobStream.
  server.pfGetRecLocks.Require();
  server.pfFreePtr.Require();
  ServerBlock<SrvLockRow> rows;
  uint32_t size = 0;
  ThrowIfFailed(server.pfGetRecLocks(userHandle_, &size, rows.out()));
  // The server gives the size in bytes, so it is divided by the row size, and zero bytes make an
  // empty list. The rows are copied out before the block is released at the end of the method.
  return {rows.get(), rows.get() + size / sizeof(SrvLockRow)};
}

std::string DbDesc::GetServerParam(const std::string& name) const { return ReadServerParam(userHandle_, name); }

void DbDesc::SetServerParam(const std::string& name, const std::string& value) const {
  WriteServerParam(userHandle_, name, value);
}

}  // namespace keldb
