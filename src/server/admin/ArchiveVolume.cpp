#include "server/admin/ArchiveVolume.h"

#include <utility>

#include "utils/container/Bytes.h"
#include "utils/container/Compression.h"
#include "utils/error/KelExcept.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

constexpr uint32_t kCurrentVersion = 3;
constexpr uint32_t kCompressed = 1;
constexpr int kCompressionLevel = 9;
constexpr size_t kOldNameSize = 48;

// Data that does not compress grows a little.
constexpr size_t kMaxStoredSize = kArchiveBlockSize + kArchiveBlockSize / 16;

struct VolumeHeader {
  uint32_t mark;  // 0, which no member name can start with.
  uint32_t version;
  uint32_t time;
  uint32_t compression;
  char identification[1008];
};
static_assert(sizeof(VolumeHeader) == 1024);

struct BlockHeader {
  char member[260];
  uint32_t storedSize;
};
static_assert(sizeof(BlockHeader) == VolumeWriter::kBlockHeaderSize);

}  // namespace

VolumeWriter::VolumeWriter(std::string path, const ArchiveIdentity& identity) : path_(std::move(path)) {
  if (!file_.Open(path_, platform::Access::kWrite, platform::Disposition::kCreateNew)) Throw(kFileWriteError, path_);
  VolumeHeader header{0, kCurrentVersion, identity.time, kCompressed, {}};
  WriteTextField(header.identification, identity.text);
  Write(AsBytes(&header, sizeof header));
}

void VolumeWriter::Append(std::string_view member, std::span<const uint8_t> data) {
  const MallocBuffer stored = data.empty() ? MallocBuffer() : KeZCompress(data, kCompressionLevel);
  BlockHeader header{{}, static_cast<uint32_t>(stored.size())};
  if (!WriteTextField(header.member, member)) Throw(kFileWriteError, member);
  Write(AsBytes(&header, sizeof header));
  Write(AsBytes(stored.data(), stored.size()));
}

void VolumeWriter::Sync() {
  if (!file_.Sync()) Throw(kFileWriteError, path_);
}

void VolumeWriter::Write(std::span<const uint8_t> bytes) {
  if (!file_.Write(size_, bytes.data(), bytes.size())) Throw(kFileWriteError, path_);
  size_ += bytes.size();
}

VolumeReader::VolumeReader(std::string path) : path_(std::move(path)), name_(kOldNameSize, '\0') {
  if (!file_.Open(path_, platform::Access::kRead)) Refuse();
  size_ = file_.Size().value_or(0);
  VolumeHeader header{};
  Read(&header.mark, sizeof header.mark);
  offset_ = 0;
  if (header.mark != 0) return;

  Read(&header, sizeof header);
  identity_ = {header.time, std::string(ReadTextField(header.identification))};
  compressed_ = header.compression == kCompressed;
  if (header.version == kCurrentVersion) name_.resize(sizeof BlockHeader::member);
}

bool VolumeReader::hasCurrentLayout() const { return name_.size() != kOldNameSize; }

std::optional<VolumeReader::Block> VolumeReader::Next() {
  if (offset_ == size_) return std::nullopt;
  uint32_t storedSize = 0;
  Read(name_.data(), name_.size());
  Read(&storedSize, sizeof storedSize);
  const std::string_view member = ReadTextField(name_.data(), name_.size());
  if (member.empty() || member.size() == name_.size() || storedSize > kMaxStoredSize) Refuse();

  stored_.resize(storedSize);
  Read(stored_.data(), stored_.size());
  return Block{member, compressed_ && storedSize > 0 ? Uncompress() : stored_};
}

void VolumeReader::Read(void* data, size_t size) {
  if (size > size_ - offset_ || !file_.ReadExactly(offset_, data, size)) Refuse();
  offset_ += size;
}

std::span<const uint8_t> VolumeReader::Uncompress() {
  // The length that a block claims decides how much memory is asked for.
  constexpr size_t kLengthOffset = 2;
  if (stored_.size() < kLengthOffset + sizeof(uint32_t) ||
      LoadUnaligned<uint32_t>(stored_.data() + kLengthOffset) > kArchiveBlockSize) {
    Refuse();
  }
  try {
    uncompressed_ = KeZUncompress(stored_);
  } catch (const KelZLibExcept&) {
    Refuse();
  }
  return AsBytes(uncompressed_.data(), uncompressed_.size());
}

void VolumeReader::Refuse() const { Throw(kFileReadError, path_); }

}  // namespace keldb
