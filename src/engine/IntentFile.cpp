/*
 * Keeps the parts of a commit that spans tablespaces in one file: a format line, the parts one
 * after another, and a checksum of all that precedes it. Write streams the parts out and syncs.
 * Read checks the sum and then takes the fields off the front in the order in which Write put
 * them, so the two must change together.
 */
#include "engine/IntentFile.h"

#include "engine/Checksum.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "utils/file/DatabaseFiles.h"

namespace keldb::engine {
namespace {

constexpr std::string_view kExtension = ".intent";
constexpr std::string_view kMagic = "keldb intent 1\n";

}  // namespace

IntentFile::IntentFile(const std::string& directory, std::string_view owner)
    : folder_(platform::JoinPath(directory, kCommitLogFolder)),
      path_(platform::JoinPath(folder_, owner).append(kExtension)) {}

std::vector<std::string> IntentFile::ListOwners(const std::string& directory) {
  const std::string folder = platform::JoinPath(directory, kCommitLogFolder);
  if (!platform::IsFolder(folder)) return {};
  const auto files = platform::ListFolder(folder, std::string("*").append(kExtension));
  if (!files) throw Failure::OfLastError(folder);
  std::vector<std::string> owners;
  // Cut at the last dot, so an owner may have dots of its own: a.b.intent yields a.b.
  for (const platform::FileStatus& file : *files) owners.push_back(file.name.substr(0, file.name.rfind('.')));
  return owners;
}

void IntentFile::Write(const std::vector<IntentPart>& parts) const {
  platform::File file;
  const auto require = [this](bool succeeded) {
    if (!succeeded) throw Failure::OfLastError(path_);
  };
  require(platform::CreateFolders(folder_) &&
          file.Open(path_, platform::Access::kWrite, platform::Disposition::kCreateOrTruncate));

  uint64_t size = 0;
  uint32_t checksum = 0;
  // The sum is carried on from piece to piece, while Read computes it over the whole content in
  // one call.
  const auto append = [&](std::string_view bytes) {
    require(file.Write(size, bytes.data(), bytes.size()));
    size += bytes.size();
    checksum = Checksum(bytes, checksum);
  };
  std::string head(kMagic);
  for (const IntentPart& part : parts) {
    PutCounted<uint16_t>(head, part.tablespace);
    PutValue(head, part.header);
    PutValue<uint64_t>(head, part.changes.bytes().size());
    append(std::exchange(head, {}));
    append(part.changes.bytes());
  }
  // The sum is copied into head before append runs over it, so it covers everything but itself.
  PutValue(head, checksum);
  append(head);
  require(file.Sync() && platform::SyncFolder(folder_));
}

std::vector<IntentPart> IntentFile::Read() const {
  const auto content = platform::ReadFile(path_);
  if (!content && platform::LastError() == platform::kFileNotFound) return {};
  if (!content) throw Failure::OfLastError(path_);
  // Anything shorter cannot be complete, and the subtraction below could wrap around.
  if (content->size() < kMagic.size() + sizeof(uint32_t)) return {};

  std::string_view rest(content->data(), content->size() - sizeof(uint32_t));
  // The sum comes before the format line: a write that was cut short counts as no commit, while a
  // whole file of another format is an error.
  if (Checksum(rest) != LoadUnaligned<uint32_t>(rest.data() + rest.size())) return {};
  if (TakeBytes(rest, kMagic.size()) != kMagic) throw Failure(Status::kCorrupt, path_, "unknown format");
  std::vector<IntentPart> parts;
  while (!rest.empty()) {
    // A braced list is evaluated from left to right.
    parts.push_back({std::string(TakeCounted<uint16_t>(rest)), TakeValue<StoreHeader>(rest),
                     WriteBatch(TakeCounted<uint64_t>(rest))});
  }
  return parts;
}

void IntentFile::Remove() const { platform::RemoveFile(path_); }

void IntentFile::Withdraw() const {
  if (!platform::IsFile(path_)) return;
  // Without the sync of the folder a crash could bring the name back.
  if (!platform::RemoveFile(path_) || !platform::SyncFolder(folder_)) throw Failure::OfLastError(path_);
}

}  // namespace keldb::engine
