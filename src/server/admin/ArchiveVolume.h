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

// What all volumes of one archive have in common. The oldest volumes have no header and say nothing.
struct ArchiveIdentity {
  uint32_t time = 0;
  std::string text;

  bool operator==(const ArchiveIdentity&) const = default;
};

// Failures raise DbDescError with kFileWriteError.
class VolumeWriter {
 public:
  static constexpr size_t kBlockHeaderSize = 264;

  // Creates the file and writes the header.
  VolumeWriter(std::string path, const ArchiveIdentity& identity);

  // Compresses and appends one block. A member name of 260 characters or more is refused.
  void Append(std::string_view member, std::span<const uint8_t> data);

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

  explicit VolumeReader(std::string path);

  const ArchiveIdentity& identity() const { return identity_; }
  bool hasCurrentLayout() const;
  uint64_t size() const { return size_; }

  // Nothing at the end of the volume.
  std::optional<Block> Next();

 private:
  void Read(void* data, size_t size);
  std::span<const uint8_t> Uncompress();
  [[noreturn]] void Refuse() const;

  std::string path_;
  platform::File file_;
  uint64_t size_ = 0;
  uint64_t offset_ = 0;
  ArchiveIdentity identity_;
  bool compressed_ = false;

  std::string name_;  // As long as the layout's name field.
  std::vector<uint8_t> stored_;
  MallocBuffer uncompressed_;
};

}  // namespace keldb
