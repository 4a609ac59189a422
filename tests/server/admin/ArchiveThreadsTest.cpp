// Archives and restores give the blocks to several threads; what they write and how they fail must not show it.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "server/admin/AdminLock.h"
#include "server/admin/AdminTest.h"
#include "server/admin/ArchiveFolder.h"
#include "server/admin/ArchiveWriter.h"
#include "server/admin/DatabaseRelease.h"
#include "server/admin/DbArchiver.h"
#include "utils/container/Bytes.h"
#include "utils/container/ScopeGuard.h"

namespace keldb::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kManyThreads = 4;

// Stretches that pack well and stretches that do not, so that blocks near a volume's end are cut at varying places.
std::string Mixed(size_t size) {
  // Even parts are noise and odd parts a run of one letter: 60,000 bytes of noise, then 10,500
  // times 'b', then 60,002 bytes of noise, and so on. The result depends on the size alone, so a
  // test can compare a restored file with a new call.
  std::string bytes;
  for (size_t part = 0; bytes.size() < size; ++part) {
    bytes +=
        part % 2 == 0 ? Noise(60'000 + part) : std::string(10'000 + part * 500, static_cast<char>('a' + part % 26));
  }
  bytes.resize(size);
  return bytes;
}

// Every file of a folder, by name.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : Names(folder)) contents[name] = ReadWholeFile(folder + "/" + name);
  return contents;
}

// The rule by which blocks are cut, written down a second time: a whole block, or the rest of the file, unless the
// volume's room ends first; a new volume only when there is no room left at all.
void ExpectCutAsOneThreadCuts(const std::string& folder, uint64_t volumeLimit) {
  struct Block {
    std::string member;
    uint64_t start;
    uint64_t length;
  };
  // The first pass lists the blocks of each volume and adds up the content of each member. The
  // second needs these sums to know how much of a member is left at each block.
  std::vector<std::vector<Block>> volumes;
  std::map<std::string, uint64_t> sizes;
  for (const std::string& name : ArchiveFolder(folder).Volumes()) {
    const std::string volume = ReadWholeFile(folder + "/" + name);
    std::vector<Block>& blocks = volumes.emplace_back();
    for (size_t at = 1024; at < volume.size();) {
      const std::string field = volume.substr(at, 260);
      const std::string member = field.substr(0, field.find('\0'));
      const uint32_t stored = LoadUnaligned<uint32_t>(volume.data() + at + 260);
      // The content size stands two bytes into the stored data, behind the 264 bytes of name and
      // stored size. An empty member has no stored data to read it from.
      const uint64_t length = stored == 0 ? 0 : LoadUnaligned<uint32_t>(volume.data() + at + 264 + 2);
      blocks.push_back({member, at, length});
      sizes[member] += length;
      at += 264 + stored;
    }
    blocks.push_back({"", volume.size(), 0});  // Where a block would start next.
  }
  std::map<std::string, uint64_t> done;
  for (size_t number = 0; number < volumes.size(); ++number) {
    const std::vector<Block>& blocks = volumes[number];
    for (size_t index = 0; index + 1 < blocks.size(); ++index) {
      const auto& [member, start, length] = blocks[index];
      // The inner minimum keeps the unsigned difference from wrapping when the block's data would
      // start beyond the limit. With a limit of 120,000 and a block at 100,000, the room is
      // 120,000 - 100,264 = 19,736.
      const uint64_t room = volumeLimit - std::min(volumeLimit, start + 264);
      // The room limits the content before compression, so a block that packs well leaves space
      // for another one behind it. An empty member has nothing left, which makes the minimum 0.
      EXPECT_EQ(length, std::min<uint64_t>({1 << 20, sizes[member] - done[member], std::max<uint64_t>(room, 1)}))
          << member << " at " << start << " of volume " << number;
      done[member] += length;
    }
    if (number + 1 < volumes.size()) {
      // With a limit of 120,000, a volume that is not the last must end at 119,736 or later, where
      // a further name and size would use up the room.
      EXPECT_GE(blocks.back().start + 264, volumeLimit) << "volume " << number;
    }
  }
}

// A log without its first lines, which tell the time.
std::string FromLine(const std::string& log, std::string_view start) { return log.substr(log.find(start)); }

class ArchiveThreadsTest : public AdminTest {
 protected:
  ArchiveThreadsTest() {
    // The large file takes several blocks, as a block holds at most 1,048,576 bytes of content.
    // The empty one checks that a block without data keeps its place between the others.
    WriteWholeFile(server.DbPath() + "large.dat", Mixed(3'300'000));
    WriteWholeFile(server.DbPath() + "empty.dat", "");
    WriteWholeFile(server.DbPath() + "small.dat", Mixed(70'000));
  }
};

TEST_F(ArchiveThreadsTest, VolumesAndLogAreTheSameWhateverTheThreads) {
  const TestClient admin = server.LoginSupervisor();
  // The time is fixed because it goes into the volumes, which would otherwise differ between the
  // two runs.
  constexpr uint32_t kTime = 1'700'000'000;
  const struct {
    uint64_t volumeLimit;
    // Makes sure that the limit really split the archive, so that the comparison covers the
    // changes of volume.
    size_t leastVolumes;
  } cases[] = {{DbArchiver::kDefaultVolumeLimit, 1}, {1'500'000, 2}, {120'000, 8}};

  const AdminLock lock(admin.slot());
  DatabaseRelease::Run(lock, [&](DatabaseRelease&) {
    for (const auto& [volumeLimit, leastVolumes] : cases) {
      SCOPED_TRACE(volumeLimit);
      std::map<std::string, std::string> written[2];
      for (const size_t threads : {size_t{1}, kManyThreads}) {
        const std::string folder = ArchivePath("by" + std::to_string(threads) + "-" + std::to_string(volumeLimit));
        fs::create_directories(folder);
        ArchiveWriter writer(lock, ArchiveFolder(folder), kTime, volumeLimit, threads);
        writer.WriteDatabase({});
        writer.Finish();
        // Index 0 holds the files of the single thread and index 1 those of several. Finish has to
        // come first, so that the volumes and the log are complete when they are read.
        written[threads != 1] = Contents(folder);
        EXPECT_GE(ArchiveFolder(folder).Volumes().size(), leastVolumes);
        ExpectCutAsOneThreadCuts(folder, volumeLimit);
      }
      EXPECT_TRUE(written[0] == written[1]);
    }
  });
}

TEST_F(ArchiveThreadsTest, AFileThatCannotBeReadStopsTheArchiveAsWithOneThread) {
  const TestClient admin = server.LoginSupervisor();
  // A neighbour holds a lock on the middle of the file, well behind the blocks that are read ahead of it.
  const int locker = open((server.DbPath() + "large.dat").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(locker, 0);
  // Also closes the file when an ASSERT leaves the test early.
  const ScopeGuard closeLocker([&] { close(locker); });
  // The fields start at zero because a lock of this kind requires l_pid to be 0, and l_whence 0
  // counts from the start of the file.
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_start = 2'500'000;
  range.l_len = 1;
  // The lock belongs to the open file and not to the process. An ordinary record lock would not
  // get in the way of the archiver, which runs in this same process.
  ASSERT_EQ(fcntl(locker, F_OFD_SETLK, &range), 0);

  std::string logs[2];
  for (const size_t threads : {size_t{1}, kManyThreads}) {
    EXPECT_EQ(DbArchiver(400'000, threads).Archive(kDatabase, admin.slot()), kLockError);
    const std::string archive = ArchivePath(Names(ArchivePath()).back());
    // Volumes finished before the locked place was reached must be gone too, whatever the number
    // of threads.
    EXPECT_THAT(Names(archive), ElementsAre("archive.log"));
    logs[threads != 1] = FromLine(ReadWholeFile(archive + "/archive.log"), "Opening archive");
    EXPECT_EQ(ItemNames(admin), kItemNames);
  }
  EXPECT_THAT(logs[1], ::testing::EndsWith("Cannot lock file.\r\n"));
  EXPECT_EQ(logs[0], logs[1]);

  range.l_type = F_UNLCK;
  ASSERT_EQ(fcntl(locker, F_OFD_SETLK, &range), 0);
  // With the lock released, the same archive succeeds, so the failed runs left nothing behind that
  // blocks a new one.
  EXPECT_EQ(DbArchiver(400'000, kManyThreads).Archive(kDatabase, admin.slot()), kOk);
}

TEST_F(ArchiveThreadsTest, ADamagedArchiveIsRefusedAsWithOneThread) {
  const TestClient admin = server.LoginSupervisor();
  const std::string good = ArchivePath(Archive(admin, 400'000));
  admin.Sql("INSERT INTO item (id, name) VALUES (4, 'screw');");
  const std::string bad = ArchivePath("bad/");
  const std::vector<std::string> volumes = ArchiveFolder(good).Volumes();
  ASSERT_GE(volumes.size(), 3U);
  // Damage in the middle leaves good volumes before it, which are read first, and further ones
  // behind it, which several threads might already have begun.
  const std::string& middle = volumes[volumes.size() / 2];
  const struct {
    const char* damage;
    std::function<void(std::string&)> change;
  } cases[] = {
      {"flipped bit", [](std::string& volume) { volume[volume.size() / 2] ^= 1; }},
      {"cut in a block", [](std::string& volume) { volume.resize(volume.size() - 1000); }},
      {"endless name", [](std::string& volume) { volume.replace(1024, 260, 260, 'x'); }},
  };
  for (const auto& [damage, change] : cases) {
    SCOPED_TRACE(damage);
    std::string logs[2];
    for (const size_t threads : {size_t{1}, kManyThreads}) {
      fs::remove_all(bad);
      fs::copy(good, bad);
      std::string volume = ReadWholeFile(bad + middle);
      change(volume);
      WriteWholeFile(bad + middle, volume);
      // The restore gets the damaged copy, and the fourth item below shows that the data from
      // before it is still there.
      EXPECT_EQ(DbArchiver(400'000, threads).Restore(kDatabase, "bad", admin.slot()), kFileReadError);
      logs[threads != 1] = FromLine(ReadWholeFile(server.DbPath() + "restore.log"), "Restore data from");
      ASSERT_THAT(ItemNames(admin), ElementsAre("bolt", "nut", "nut", "screw"));
    }
    // The log ends at the damaged volume and names no later one, even if other threads were ahead.
    EXPECT_THAT(logs[1], ::testing::EndsWith("      Cannot read source.\r\nRestore data from: " + middle + "\r\n"));
    EXPECT_EQ(logs[0], logs[1]);
  }
  // The undamaged archive must still restore after all the refusals. The fourth item disappears,
  // and the large file is compared with a newly built one.
  EXPECT_EQ(DbArchiver(400'000, kManyThreads).Restore(kDatabase, fs::path(good).filename().c_str(), admin.slot()), kOk);
  EXPECT_EQ(ItemNames(admin), kItemNames);
  EXPECT_EQ(ReadWholeFile(server.DbPath() + "large.dat"), Mixed(3'300'000));
}

}  // namespace
}  // namespace keldb::test
