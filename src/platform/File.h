#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SystemError.h"

// The content of files. Paths are as platform/Path.h describes them. A failure answers false or nothing, and leaves its
// reason in LastError().
namespace keldb::platform {

enum class Access : uint8_t { kNone = 0, kRead = 1, kWrite = 2, kReadWrite = 3 };

constexpr Access operator|(Access a, Access b) {
  return static_cast<Access>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

constexpr bool Includes(Access set, Access part) { return (set | part) == set; }

enum class Disposition : uint8_t {
  kOpenExisting,
  kOpenOrCreate,
  kCreateNew,         // Fails when the name is taken.
  kCreateOrTruncate,  // An existing file is emptied.
};

// An open regular file, closed when the object goes. New files are private to their owner, and a file without its
// owner's write bit cannot be opened for writing, not even by root. Transfers name their offset, so threads may share
// an object for Read, Write and Sync; locks belong to the object and do not keep its own users apart.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // Closes whatever was open first. With `share`, the open states what others may do meanwhile, and fails with a
  // sharing violation when it clashes with another open that stated the same; without it nothing is checked.
  [[nodiscard]] bool Open(std::string_view path, Access access, Disposition disposition = Disposition::kOpenExisting,
                          std::optional<Access> share = std::nullopt);

  // A folder can only be claimed with TryLockExclusive.
  [[nodiscard]] bool OpenFolder(std::string_view folder);

  // The object is closed afterwards whatever the answer.
  bool Close();

  bool isOpen() const { return descriptor_ >= 0; }

  // Reads `size` bytes, fewer only at the end of the file.
  [[nodiscard]] std::optional<size_t> Read(uint64_t offset, void* data, size_t size) const;

  // Reads `size` bytes; meeting the end of the file first is an error.
  [[nodiscard]] bool ReadExactly(uint64_t offset, void* data, size_t size) const;

  // Writes all `size` bytes or fails.
  [[nodiscard]] bool Write(uint64_t offset, const void* data, size_t size);

  // The same transfers under a lock of exactly their byte range, shared for a read. They never wait: a range that
  // another open file holds is a lock violation.
  [[nodiscard]] std::optional<size_t> ReadLocked(uint64_t offset, void* data, size_t size) const;
  [[nodiscard]] bool WriteLocked(uint64_t offset, const void* data, size_t size);

  // Writes at the end under a lock, so two appends never share an offset, and answers the offset. Refused when the
  // file would grow beyond `sizeLimit`. After a failure the file has its old size.
  [[nodiscard]] std::optional<uint64_t> AppendLocked(const void* data, size_t size, uint64_t sizeLimit);

  // Byte-range locks that never wait. `kind` is kRead for a shared lock and kWrite for an exclusive one. An empty
  // range locks nothing.
  [[nodiscard]] bool LockRange(uint64_t offset, uint64_t size, Access kind) const;
  bool UnlockRange(uint64_t offset, uint64_t size) const;

  // Whether all of the content could be locked for this object's access right now.
  bool CanLockContent() const;

  // Claims the whole file until it is closed or the process ends; a lock violation when another open file, in any
  // process, has the claim. Independent of the byte-range locks.
  [[nodiscard]] bool TryLockExclusive();

  std::optional<uint64_t> Size() const;
  [[nodiscard]] bool Truncate(uint64_t size);
  // Makes the file at least `size` bytes long, with disk blocks behind every byte, so that writing through a map of
  // it can never meet a full disk. kDiskFull when the disk cannot give them.
  [[nodiscard]] bool Reserve(uint64_t size);

  // Returns when the content is on disk. A new file's name needs SyncFolder as well.
  [[nodiscard]] bool Sync();

 private:
  bool Require(Access access) const;
  bool ClaimSharing(Access share);

  int descriptor_ = -1;
  Access access_ = Access::kNone;
  bool holdsClaims_ = false;
};

std::optional<std::string> ReadFile(std::string_view path);

enum class Readers { kOwner, kOwnerAndGroup };

// Gives the file this content, on disk when the call returns. A crash leaves the old content or the new.
[[nodiscard]] bool WriteFileAtomically(std::string_view path, std::string_view content,
                                       Readers readers = Readers::kOwner);

// Copies a regular file in constant memory, replacing the target, and syncs the copy. The copy keeps the source's
// read-only state and last-write time. A failure leaves no partial target.
[[nodiscard]] bool CopyFile(std::string_view source, std::string_view target);

}  // namespace keldb::platform
