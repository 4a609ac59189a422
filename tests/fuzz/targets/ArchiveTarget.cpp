// The input is a volume, and is read to its end. One that has the identity of the target's own archive is then restored
// as that archive's second volume, so that its members' names and contents reach the server.

#include <filesystem>

#include "dictionary/SchemaCompiler.h"
#include "fuzz/targets/FuzzServer.h"
#include "fuzz/targets/FuzzTarget.h"
#include "server/admin/ArchiveFolder.h"
#include "server/admin/ArchiveVolume.h"
#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"

namespace keldb::test {
namespace {

constexpr char kArchive[] = "FUZZED";
// Run restores only a volume of this time with an empty second part of the identity; the seeds of
// time 0 are just read.
constexpr uint32_t kOwnTime = 1;

struct Member {
  std::string name;
  std::string content;
};

std::string Word(uint32_t value) { return std::string(AsText(&value, sizeof value)); }
// The text must not be longer than the size: the subtraction is unsigned and would wrap.
std::string Padded(std::string text, size_t size) { return text.append(size - text.size(), '\0'); }

// The layouts that are only read: short names, no compression, and a header or not even that.
std::string OldHeader(uint32_t time) { return Padded(Word(0) + Word(2) + Word(time), 1024); }

// Blocks follow each other without a gap: "first block" takes 48 bytes of name, 4 of size and 11
// of content, 63 in all.
std::string OldBlocks(const std::vector<Member>& members) {
  std::string blocks;
  for (const auto& [name, content] : members) {
    blocks += Padded(name, 48) + Word(static_cast<uint32_t>(content.size())) + content;
  }
  return blocks;
}

std::string CurrentVolume(uint32_t time, const std::vector<Member>& members) {
  const TempDir folder;
  VolumeWriter volume(folder / "volume", {time, ""});
  for (const auto& [name, content] : members) volume.Append(name, AsBytes(content));
  return ReadWholeFile(folder / "volume");
}

class ArchiveTarget : public FuzzTarget {
 public:
  // Has the server archive its database once and keeps that archive's first volume for every later
  // restore. The members are packed anew under kOwnTime, so that the identity which a second
  // volume must match is known beforehand.
  ArchiveTarget() {
    server_.Watch([&] { Require(SrvArchiveDb(server_.LoginSupervisor()), "SrvArchiveDb"); });
    const std::filesystem::directory_iterator archives(server_.home() / "archive/TESTDB");
    VolumeReader written(archives->path() / ArchiveFolder::VolumeName(0));
    std::vector<Member> members;
    while (const auto block = written.Next()) {
      members.push_back({std::string(block->member), std::string(AsText(block->data))});
    }
    firstVolume_ = CurrentVolume(kOwnTime, members);
    server_.Reset();
  }

  std::vector<std::string> Seeds() const override {
    const std::vector<Member> members = {
        {"notes\\a.txt", "first block"},
        {"%DBPATH%/photos.bin", std::string(100, 'x')},
        {"notes\\a.txt", "second block"},
        {"empty.dat", ""},
        {"EXTRA.dbd", CompileSchema("<tablespace name='EXTRA'/>").dictionary},
    };
    // The dictionary must stay the last member, since it is dropped here by its position. The
    // seeds of kOwnTime reach a restore, and so bring no new tablespace.
    const std::vector<Member> plain(members.begin(), members.end() - 1);
    return {OldBlocks(members), OldHeader(0) + OldBlocks(members), CurrentVolume(0, members),
            OldHeader(kOwnTime) + OldBlocks(plain), CurrentVolume(kOwnTime, plain)};
  }

  // True means that a foreign volume was read to its end or that the restore succeeded, false that
  // either was refused. An error other than kFileReadError while reading counts as a failure.
  bool Run(std::string_view input) override {
    WriteWholeFile(scratch_ / "volume", input);
    try {
      VolumeReader volume(scratch_ / "volume");
      while (const auto block = volume.Next()) {
        // The copy touches every byte of the name and the data, so that the address sanitizer
        // notices a view that reaches too far.
        const Member copy = {std::string(block->member), std::string(AsText(block->data))};
        Expect(!copy.name.empty(), "A block has no name.");
      }
      if (volume.identity() != ArchiveIdentity{kOwnTime, ""}) return true;
    } catch (const DbDescError& error) {
      Expect(error.GetCode() == kFileReadError, error.what());
      return false;
    }
    // Restoring outside the try block keeps an error of the server from passing for an unreadable
    // volume, and the reader is closed by then.
    bool restored = false;
    server_.Watch([&] { restored = Restore(input); });
    server_.Reset();
    return restored;
  }

 private:
  bool Restore(std::string_view secondVolume) {
    const std::string folder = server_.home() / "archive/TESTDB/" + kArchive + "/";
    WriteWholeFile(folder + ArchiveFolder::VolumeName(0), firstVolume_);
    WriteWholeFile(folder + ArchiveFolder::VolumeName(1), secondVolume);
    const TestClient admin = server_.LoginSupervisor();
    const TestTable customers = admin.Table("SHOP", "CUSTOMER");
    const std::vector<std::string> names = customers.All("NAME");
    // Listed only after both volumes are written and the client is logged in, so that the files of
    // this preparation are in both lists.
    const std::vector<std::string> files = FilesOutsideTheDatabase();

    const SrvResult result = SrvRestoreArchive(admin, kArchive);
    Expect(FilesOutsideTheDatabase() == files, "A member has landed outside the database.");
    Expect(result == kOk || customers.All("NAME") == names, "A failed restore has changed the database.");
    return result == kOk;
  }

  // Folders are listed too, so a member that creates no more than a folder outside is noticed.
  std::vector<std::string> FilesOutsideTheDatabase() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server_.home().path())) {
      if (!entry.path().native().starts_with(server_.DbPath())) files.push_back(entry.path());
    }
    return files;
  }

  FuzzServer server_;
  TempDir scratch_;
  std::string firstVolume_;
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeArchiveTarget() { return std::make_unique<ArchiveTarget>(); }

}  // namespace keldb::test
