#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/File.h"
#include "utils/container/MallocBuffer.h"

// One volume of an archive; docs/administration.md gives the format. Nothing here needs a running server.
namespace keldb {

// The most bytes of a file that one block carries.
inline constexpr size_t kArchiveBlockSize = size_t{1} << 20;

// The most that a block stores: data that does not compress grows a little.
inline constexpr size_t kMaxStoredBlockSize = kArchiveBlockSize + kArchiveBlockSize / 16;

// What all volumes of one archive have in common. The oldest volumes have no header and say nothing.
struct ArchiveIdentity {
  uint32_t time = 0;
  std::string text;  // "[database].[user].[internal user id].[time]"

  // The name of the archived database; empty when the text does not tell.
  std::string_view database() const;

  bool operator==(const ArchiveIdentity&) const = default;
};

// Failures raise DbDescError with kFileWriteError.
class VolumeWriter {
 public:
  static constexpr size_t kBlockHeaderSize = 264;

  // Creates the file and writes the header.
  VolumeWriter(std::string path, const ArchiveIdentity& identity);

  // A block's data as it is stored: compressed, unless empty. Safe on any thread.
  static MallocBuffer Pack(std::span<const uint8_t> data);

  // Appends one block that Pack made. A member name of 260 characters or more is refused.
  void AppendPacked(std::string_view member, std::span<const uint8_t> stored);
  void Append(std::string_view member, std::span<const uint8_t> data) { AppendPacked(member, Pack(data).bytes()); }

  void Sync();

  uint64_t size() const { return size_; }

 private:
  void Write(std::span<const uint8_t> bytes);

  std::string path_;
  platform::File file_;
  uint64_t size_ = 0;
};

// Reads any of the three layouts in constant memory. The content is not trusted: whatever is unreadable, cut or
// malformed raises DbDescError with kFileReadError. Member names are handed on unchecked.
class VolumeReader {
 public:
  // Valid until the next call of Next.
  struct Block {
    std::string_view member;
    std::span<const uint8_t> data;
  };

  // A block that owns its bytes: as stored until Unpack makes them its data.
  struct StoredBlock {
    std::string member;
    MallocBuffer bytes;
  };

  explicit VolumeReader(std::string path);

  const ArchiveIdentity& identity() const { return identity_; }
  bool hasCurrentLayout() const;
  uint64_t size() const { return size_; }

  // Nothing at the end of the volume.
  std::optional<Block> Next();

  // Next in two steps, so that blocks can be unpacked on several threads while the volume is read on one. Unpack is
  // safe on any thread and refuses a damaged block as Next does.
  std::optional<StoredBlock> NextStored();
  void Unpack(StoredBlock& block) const;

 private:
  void Read(void* data, size_t size);
  [[noreturn]] void Refuse() const;

  std::string path_;
  platform::File file_;
  uint64_t size_ = 0;
  uint64_t offset_ = 0;
  ArchiveIdentity identity_;
  bool compressed_ = false;

  std::string name_;  // As long as the layout's name field.
  StoredBlock current_;
};

}  // namespace keldb
