/*
 * Writes and reads one archive volume: a header, which the oldest layout lacks, then blocks, each
 * made of a name field, a 32-bit stored size and the stored bytes. The writer produces the current
 * layout only. The reader settles the layout in its constructor and keeps it as the length of
 * name_ and the compressed_ flag, which all later reads go by. Both move strictly forward, the
 * writer at size_ and the reader at offset_.
 */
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
// The struct goes to the file as it lies in memory, 260 + 4 = 264 bytes, so padding or a new field
// would change the format. ArchiveWriter::Room counts on this size too.
static_assert(sizeof(BlockHeader) == VolumeWriter::kBlockHeaderSize);

}  // namespace

std::string_view ArchiveIdentity::database() const {
  // For "[sales].[anna].[7].[99]" the first "]." is at 6, so five characters from 1 on give
  // "sales". The view points into text and lives no longer than it.
  const size_t end = text.find("].");
  return text.starts_with('[') && end != std::string::npos ? std::string_view(text).substr(1, end - 1) : "";
}

VolumeWriter::VolumeWriter(std::string path, const ArchiveIdentity& identity) : path_(std::move(path)) {
  if (!file_.Open(path_, platform::Access::kWrite, platform::Disposition::kCreateNew)) Throw(kFileWriteError, path_);
  VolumeHeader header{0, kCurrentVersion, identity.time, kCompressed, {}};
  WriteTextField(header.identification, identity.text);
  Write(AsBytes(&header, sizeof header));
}

MallocBuffer VolumeWriter::Pack(std::span<const uint8_t> data) {
  return data.empty() ? MallocBuffer() : KeZCompress(data, kCompressionLevel);
}

void VolumeWriter::AppendPacked(std::string_view member, std::span<const uint8_t> stored) {
  BlockHeader header{{}, static_cast<uint32_t>(stored.size())};
  // Checked before anything is written, so a refused name leaves the volume as it was.
  if (!WriteTextField(header.member, member)) Throw(kFileWriteError, member);
  Write(AsBytes(&header, sizeof header));
  Write(stored);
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
  // Only the mark is read at first, as a volume without a header starts with a member name. The
  // offset then returns to 0, where either the header or the first block begins.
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
  std::optional<StoredBlock> block = NextStored();
  if (!block) return std::nullopt;
  Unpack(*block);
  // Moved before the views are made, because they must point into current_ and not into the local
  // block.
  current_ = std::move(*block);
  return Block{current_.member, current_.bytes.bytes()};
}

std::optional<VolumeReader::StoredBlock> VolumeReader::NextStored() {
  // Only an end exactly between two blocks is a proper end; a volume cut within a block fails in
  // Read.
  if (offset_ == size_) return std::nullopt;
  uint32_t storedSize = 0;
  Read(name_.data(), name_.size());
  Read(&storedSize, sizeof storedSize);
  const std::string_view member = ReadTextField(name_.data(), name_.size());
  // A name as long as its field has no terminator. The size is limited before Resize, so that a
  // damaged one cannot ask for gigabytes.
  if (member.empty() || member.size() == name_.size() || storedSize > kMaxStoredBlockSize) Refuse();

  StoredBlock block{std::string(member), {}};
  block.bytes.Resize(storedSize);
  Read(block.bytes.data(), block.bytes.size());
  return block;
}

void VolumeReader::Read(void* data, size_t size) {
  // offset_ never passes size_, so the subtraction cannot wrap, whereas offset_ + size could.
  if (size > size_ - offset_ || !file_.ReadExactly(offset_, data, size)) Refuse();
  offset_ += size;
}

void VolumeReader::Unpack(StoredBlock& block) const {
  if (!compressed_ || block.bytes.empty()) return;
  // The length that a block claims decides how much memory is asked for.
  constexpr size_t kLengthOffset = 2;
  // The length is in bytes 2 to 5, so at least 6 bytes must be there before it is loaded.
  if (block.bytes.size() < kLengthOffset + sizeof(uint32_t) ||
      LoadUnaligned<uint32_t>(block.bytes.data() + kLengthOffset) > kArchiveBlockSize) {
    Refuse();
  }
  try {
    block.bytes = KeZUncompress(block.bytes.bytes());
  } catch (const KelZLibExcept&) {
    Refuse();
  }
}

void VolumeReader::Refuse() const { Throw(kFileReadError, path_); }

}  // namespace keldb
