#include "server/admin/ArchivePacker.h"

#include <algorithm>
#include <utility>

#include "platform/SystemError.h"
#include "server/admin/ArchiveThreads.h"
#include "server/admin/ArchiveVolume.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

// The most of a volume's room that one block can take.
constexpr uint64_t kMostPerBlock = VolumeWriter::kBlockHeaderSize + kMaxStoredBlockSize;

}  // namespace

ArchivePacker::ArchivePacker(std::vector<std::string> paths, size_t threads)
    : paths_(std::move(paths)), work_(threads, ArchiveBlocksInFlight(threads), [](Job& job) {
        job.bytes = VolumeWriter::Pack(job.bytes.bytes());
      }) {}

ArchivePacker::Block ArchivePacker::Next(uint64_t room) {
  Fill(room);
  Job job = work_.Take();
  if (job.failure) std::rethrow_exception(job.failure);
  return {std::move(job.bytes), job.offset + job.length == job.source->size};
}

void ArchivePacker::Fill(uint64_t room) {
  while (!work_.isFull() && file_ < paths_.size() && !failed_) {
    const uint64_t reserved = work_.size() * kMostPerBlock;
    std::optional<Job> job = Read(room - std::min(room, reserved), work_.isEmpty());
    if (!job) return;
    work_.Give(std::move(*job));
  }
}

std::optional<ArchivePacker::Job> ArchivePacker::Read(uint64_t room, bool isNext) {
  const std::string& path = paths_[file_];
  Job job;
  try {
    if (!source_) source_ = Open(path);
    // Blob files may grow meanwhile, but no row of the closed database refers to what is appended.
    const uint64_t whole = std::min<uint64_t>(kArchiveBlockSize, source_->size - offset_);
    if (!isNext && whole > room) return std::nullopt;
    job = {source_, offset_, std::min(whole, room), {}, nullptr};
    job.bytes.Resize(job.length);
    const std::optional<size_t> count = source_->file.ReadLocked(offset_, job.bytes.data(), job.length);
    if (!count && platform::LastError() == platform::kLockViolation) Throw(kLockError, path);
    if (count != job.length) Throw(kFileReadError, path);
  } catch (...) {
    job.failure = std::current_exception();
    failed_ = true;
    return job;
  }
  offset_ += job.length;
  if (offset_ == source_->size) {
    ++file_;
    source_.reset();
    offset_ = 0;
  }
  return job;
}

std::shared_ptr<const ArchivePacker::Source> ArchivePacker::Open(const std::string& path) const {
  auto source = std::make_shared<Source>();
  const bool opened = source->file.Open(path, platform::Access::kRead);
  const std::optional<uint64_t> size = opened ? source->file.Size() : std::nullopt;
  if (!size) Throw(kFileReadError, path);
  source->size = *size;
  return source;
}

}  // namespace keldb
