/*
 * Archives a running database, changes or damages the data or the archive, restores it and
 * compares what comes back. Volume writes the archive format independently of the server, and
 * ReadBlocks takes a volume apart with the server's own reader, so the tests can rebuild a volume
 * byte for byte, write older layouts or repack one with other members. Most checks go through the
 * item names: the archive holds three items, and a test changes them afterwards to see whether a
 * restore took place.
 */
#include <filesystem>

#include "server/admin/AdminTest.h"
#include "server/admin/ArchiveFolder.h"
#include "server/admin/ArchiveThreads.h"
#include "server/admin/ArchiveVolume.h"
#include "utils/container/Bytes.h"
#include "utils/container/Compression.h"

namespace keldb::test {
namespace {

namespace fs = std::filesystem;

using Blocks = std::vector<std::pair<std::string, std::string>>;

std::string Padded(std::string text, size_t size) {
  // Fills up with zero bytes, and cuts off what is longer than the field.
  text.resize(size);
  return text;
}

std::string Compressed(std::string_view data) {
  // The level must give the same bytes as the archiver does, since VolumesKeepTheirFormat compares
  // whole volumes.
  const MallocBuffer block = KeZCompress(AsBytes(data), 9);
  return std::string(AsText(block.data(), block.size()));
}

// The format, written down a second time. Version 0 is the volume without a header.
std::string Volume(const Blocks& blocks, uint32_t version, bool compress, std::string_view identity = "",
                   int time = 0) {
  std::string volume;
  if (version != 0)
    volume = Padded(Word(0) + Word(version) + Word(time) + Word(compress) + std::string(identity), 1024);
  for (const auto& [member, data] : blocks) {
    // An empty member is stored with size 0 and no data, even in a compressed volume.
    const std::string stored = compress && !data.empty() ? Compressed(data) : data;
    // Version 3 has name fields of 260 bytes, the others of 48. With the 1024 bytes of the header,
    // the first size field of a version 3 volume is thus at 1024 + 260 = 1284 and its data at
    // 1288.
    volume += Padded(member, version == 3 ? 260 : 48) + Word(stored.size()) + stored;
  }
  return volume;
}

Blocks ReadBlocks(const std::string& path) {
  Blocks blocks;
  // Each block becomes an entry of its own, so a member cut into several blocks appears several
  // times under the same name.
  for (VolumeReader volume(path); const auto block = volume.Next();) {
    blocks.emplace_back(block->member, AsText(block->data));
  }
  return blocks;
}

void Edit(const std::string& path, const std::function<void(std::string&)>& change) {
  std::string content = ReadWholeFile(path);
  change(content);
  WriteWholeFile(path, content);
}

int32_t StoreStream(SrvSlot slot, int32_t fileId, const std::string& data) {
  // With -1 the call makes a new stream and fills in its id. ReadStream passes an existing id to
  // the same call to open that stream.
  int32_t head = -1;
  Require(SrvCreateBlobStream(slot, fileId, &head), "SrvCreateBlobStream");
  Require(SrvWriteBlobStream(slot, head, static_cast<uint32_t>(data.size()), data.data()), "SrvWriteBlobStream");
  Require(SrvCloseBlobStream(slot, head, 1), "SrvCloseBlobStream");
  Require(SrvCloseBlobStream(slot, head, 0), "SrvCloseBlobStream");
  return head;
}

std::string ReadStream(SrvSlot slot, int32_t fileId, int32_t head) {
  uint32_t size = 0;
  void* data = nullptr;
  Require(SrvCreateBlobStream(slot, fileId, &head), "SrvCreateBlobStream");
  Require(SrvReadBlobStream(slot, head, &size, &data), "SrvReadBlobStream");
  Require(SrvCloseBlobStream(slot, head, 0), "SrvCloseBlobStream");
  return TakeBuffer(data, size);
}

// Of the process so far, in kilobytes.
int64_t PeakMemory() {
  const std::string status = ReadWholeFile("/proc/self/status");
  // VmHWM is the highest resident size so far and does not fall when memory is freed, so a caller
  // has to compare two readings. stoll skips the blanks after the six characters of the label and
  // stops at the unit.
  return std::stoll(status.substr(status.find("VmHWM:") + 6));
}

TEST_F(AdminTest, RestoreBringsBackEverythingWhileAnotherUserStaysLoggedOn) {
  server.AddUser("ANNA", "SELECT ON SHOP");
  server.LoginSupervisor().Sql("GRANT INSERT ON BLOBDB TO anna;");
  const TestClient anna = server.Login("ANNA");
  // Anna's table and key are set up before the restore and used after it, so the restore must keep
  // what a logged-on session has defined.
  const TestTable annasItems = anna.Table("SHOP", "ITEM");
  ASSERT_EQ(annasItems.DefineKey("NAME"), kOk);

  // Films are kept on another disk, which a link in the directory leads to.
  const TempDir disk;
  fs::create_directory_symlink(disk.path(), server.DbPath() + "films");
  const TestClient admin = server.LoginSupervisor();
  admin.Sql(
      "INSERT INTO fileblobs (fb_id, fb_alias, fb_filename) VALUES (1, 'INSIDE', 'scans.dat');"
      "INSERT INTO fileblobs (fb_id, fb_alias, fb_filename) VALUES (2, 'OUTSIDE', 'films/films.bin');"
      "INSERT INTO fileblobs (fb_id, fb_alias, fb_filename) VALUES (3, 'EMPTY', 'more/empty.bin');");
  const std::string film = Noise(1'500'000);
  const std::string photo = Noise(30'000);
  const int32_t scanId = StoreStream(admin, 1, "scan");
  const int32_t filmId = StoreStream(admin, 2, film);
  int32_t photoId = -1;
  ASSERT_EQ(SrvNewBlob(admin, &photoId, static_cast<uint32_t>(photo.size()), photo.data()), kOk);

  const std::string archive = Archive(admin, 400'000);
  // The film alone does not compress and needs 1,500,000 / 400,000 = 3.75 volumes, so there must
  // be at least four.
  EXPECT_GE(ArchiveFolder(ArchivePath(archive)).Volumes().size(), 4U);

  // From here to the restore, everything an archive covers is changed: records, rights, users,
  // blobs, files of streams and tablespaces. Each change has a check below that it was undone.
  admin.Sql("DELETE FROM item WHERE id = 2; INSERT INTO item (id, name) VALUES (4, 'screw');");
  admin.Sql("REVOKE SELECT ON SHOP FROM anna; CREATE USER bela IDENTIFIED BY pass;");
  ASSERT_EQ(SrvDelBlob(admin, photoId), kOk);
  ASSERT_EQ(SrvDestroyBlobStream(admin, filmId), kOk);
  StoreStream(admin, 2, "later");
  StoreStream(admin, 3, "later");
  ASSERT_EQ(SrvCreateTablespace(admin, "LATER"), kOk);
  admin.Open("LATER");
  // Anna's stream is still open when the restore begins. Its id must be unknown afterwards, and
  // its four bytes must not turn up in scans.dat.
  int32_t unsavedId = -1;
  ASSERT_EQ(SrvCreateBlobStream(anna, 1, &unsavedId), kOk);
  ASSERT_EQ(SrvWriteBlobStream(anna, unsavedId, 4, "lost"), kOk);

  ASSERT_EQ(SrvRestoreArchive(admin, archive.c_str()), kOk) << server.UserLogText();
  EXPECT_EQ(SrvCloseBlobStream(anna, unsavedId, 1), kNotFound);
  Image image;
  // Anna lost SELECT on SHOP after the archive was written, so this read succeeds only if her
  // rights came back with the data.
  ASSERT_EQ(annasItems.Move(SrvFirstRec, image), kOk);
  EXPECT_EQ(annasItems.Get(image, "NAME"), "bolt");
  EXPECT_EQ(ItemNames(anna), kItemNames);
  EXPECT_EQ(TryLogin(ConnectBlock("BELA")), kNoSuchUser);
  uint32_t size = 0;
  void* data = nullptr;
  ASSERT_EQ(SrvFindBlob(admin, photoId, &size, &data), kOk);
  // Compared inside EXPECT_TRUE, so that a failure does not print thousands of raw bytes.
  EXPECT_TRUE(TakeBuffer(data, size) == photo);
  EXPECT_TRUE(ReadStream(admin, 2, filmId) == film);
  EXPECT_EQ(ReadStream(admin, 1, scanId), "scan");
  EXPECT_EQ(fs::file_size(server.DbPath() + "scans.dat"), 4U);
  // The restore must write through the link and leave it in place, not put a plain folder there.
  EXPECT_TRUE(fs::is_symlink(server.DbPath() + "films"));
  EXPECT_EQ(fs::file_size(disk / "films.bin"), film.size());
  EXPECT_EQ(fs::file_size(server.DbPath() + "more/empty.bin"), 0U);
  EXPECT_FALSE(Exists(server.DbPath() + "LATER.dbd"));

  const TestTable events = admin.Table("SYSDB", "EVENTS");
  EXPECT_THAT(events.All("EVENTCODE"), ::testing::IsSupersetOf({"69", "70"}));
  EXPECT_THAT(events.All("TIME"), ::testing::Contains(archive));
  EXPECT_TRUE(ReadWholeFile(server.DbPath() + "restore.log").ends_with("Database restoring complete.\r\n"));
}

TEST_F(AdminTest, VolumesKeepTheirFormat) {
  const TestClient admin = server.LoginSupervisor();
  // An empty file, to see that a member without data gets its block too. It is expected as the
  // last one.
  WriteWholeFile(server.DbPath() + "firm.kel", "");
  const std::string archive = Archive(admin);
  const std::string path = ArchivePath(archive + "/00000000.dcx");
  const Blocks blocks = ReadBlocks(path);
  const std::string identity = "[TESTDB].[SUPERVISOR].[IDBU_" + std::to_string(admin.slot()) + "].[" + archive + "]";
  // Builds the volume again from its own blocks and compares every byte, which covers the header,
  // the field widths and the compression together. The archive's name is a number that also stands
  // in the header as the time.
  EXPECT_TRUE(ReadWholeFile(path) == Volume(blocks, 3, true, identity, std::stoi(archive)));
  EXPECT_EQ(blocks.front(), std::pair(std::string("BLOBDB.dbd"), ReadWholeFile(server.DbPath() + "BLOBDB.dbd")));
  EXPECT_EQ(blocks.back(), std::pair(std::string("firm.kel"), std::string()));
  EXPECT_THAT(blocks, Not(::testing::Contains(::testing::Key(HasSubstr(".k01")))));
  EXPECT_THAT(ReadWholeFile(ArchivePath(archive + "/archive.log")),
              ::testing::AllOf(HasSubstr("   Writing char table\r\n      File not found: rirer.ctb\r\n"),
                               ::testing::EndsWith("\r\nArchive closed succesful.\r\n")));

  EXPECT_EQ(admin.Param("archive." + archive), std::to_string(fs::file_size(path)));
  // A folder without volumes has the size 0, whereas a missing archive or a name of dots is an
  // error. "0" sorts before the real archives, so Archive below still finds its own.
  fs::create_directory(ArchivePath("0"));
  EXPECT_EQ(admin.Param("archive.0"), "0");
  for (const char* bad : {"archive.1", "archive..."}) {
    char* size = nullptr;
    EXPECT_EQ(SrvGetServerParam(admin, bad, &size), kFileReadError);
  }
  // The name comes from the time, and the second archive may follow within the same second, yet it
  // must get a name of its own.
  EXPECT_NE(Archive(admin), archive);
}

TEST_F(AdminTest, RestoreReadsTheOlderLayouts) {
  const TestClient admin = server.LoginSupervisor();
  const Blocks blocks = ReadBlocks(ArchivePath(Archive(admin) + "/00000000.dcx"));
  // Three layouts: no header, short names and plain data; a header, short names and compressed
  // data; a header, long names and plain data. The folder holds the volume alone, so a restore
  // must manage without the log and the list of volumes.
  for (const std::string& volume : {Volume(blocks, 0, false), Volume(blocks, 2, true), Volume(blocks, 3, false)}) {
    // Empties the table before each pass, so that the items can only come from the volume under
    // test.
    admin.Sql("DELETE FROM item;");
    WriteWholeFile(ArchivePath("old/00000000.dcx"), volume);
    ASSERT_EQ(SrvRestoreArchive(admin, "old"), kOk);
    EXPECT_EQ(ItemNames(admin), kItemNames);
  }
}

TEST_F(AdminTest, DamagedArchivesAreRefusedWithTheDataIntact) {
  const TestClient admin = server.LoginSupervisor();
  // 250,000 bytes that do not compress need at least three volumes of 100,000, so there is a
  // middle one to take away.
  WriteWholeFile(server.DbPath() + "kedata0.dat", Noise(250'000));
  const std::string other = ArchivePath(Archive(admin, 100'000));
  const std::string good = ArchivePath(Archive(admin, 100'000));
  // Written without the small limit, so that all blocks are in a single volume that repack can
  // rebuild.
  const Blocks whole = ReadBlocks(ArchivePath(Archive(admin) + "/00000000.dcx"));
  // Added after the archives were written. Four items therefore mean untouched data, while a
  // restore would bring back three.
  admin.Sql("INSERT INTO item (id, name) VALUES (4, 'screw');");
  WriteWholeFile(server.home() / "victim.txt", "mine");

  const std::string bad = ArchivePath("bad/");
  const std::string first = bad + "00000000.dcx";
  const std::string last = bad + ArchiveFolder(good).Volumes().back();
  // An archive of one volume and nothing else, from which members were taken and to which one was added.
  const auto repack = [&](std::string_view without, const std::pair<std::string, std::string>& extra = {"x.dat", ""}) {
    // The result runs later, from the table of cases, when repack's own parameters are gone, so
    // those two are captured by value.
    return [&, without, extra] {
      Blocks blocks = whole;
      // Drops the members whose names begin with the given text. "-" matches none of them, so
      // those cases only add a member.
      std::erase_if(blocks, [&](const auto& block) { return block.first.starts_with(without); });
      blocks.push_back(extra);
      fs::remove_all(bad);
      WriteWholeFile(first, Volume(blocks, 3, true));
    };
  };
  const auto edit = [](const std::string& path, const std::function<void(std::string&)>& change) {
    // Copies the path and the change, as the arguments are temporaries that end before the case is
    // applied.
    return [=] { Edit(path, change); };
  };
  // The offsets follow from the layout in Volume: 1024 is the first name, 1284 its stored size,
  // and 1290 the content size, two bytes into the compressed data. Cutting at 1024 leaves the bare
  // header, and 260 letters fill the name field without a closing zero.
  const struct {
    const char* damage;
    std::function<void()> apply;
    // Volumes that are missing, damaged or incomplete give kFileReadError. Members that lead out
    // of the database directory, or that would take the place of swap.tmp/journal, give
    // kFileWriteError.
    SrvResult result;
  } cases[] = {
      {"no folder", [&] { fs::remove_all(bad); }, kNotFound},
      {"no first volume", [&] { fs::remove(first); }, kFileReadError},
      {"no middle volume", [&] { fs::remove(bad + "00000001.dcx"); }, kFileReadError},
      {"no last volume", [&] { fs::remove(last), fs::remove(bad + "archive.log"); }, kFileReadError},
      {"no last volume, no list", [&] { fs::remove(last), fs::remove(bad + "volumes.txt"); }, kFileReadError},
      {"foreign volume", edit(first, [&](auto& v) { v = ReadWholeFile(other + "/00000000.dcx"); }), kFileReadError},
      {"cut in the header", edit(first, [](auto& v) { v.resize(500); }), kFileReadError},
      {"cut in a block", edit(last, [](auto& v) { v.pop_back(); }), kFileReadError},
      {"cut between blocks", edit(last, [](auto& v) { v.resize(1024); }), kFileReadError},
      {"flipped bit", edit(last, [](auto& v) { v[v.size() - 100] ^= 1; }), kFileReadError},
      {"huge block", edit(first, [](auto& v) { v.replace(1284, 4, Word(0xFFFFFFFF)); }), kFileReadError},
      {"huge content", edit(first, [](auto& v) { v.replace(1290, 4, Word(0x7FFFFFFF)); }), kFileReadError},
      {"endless name", edit(first, [](auto& v) { v.replace(1024, 260, 260, 'x'); }), kFileReadError},
      {"no SYSDB", repack("SYSDB.dbd"), kFileReadError},
      {"no records", repack("SHOP\\"), kFileReadError},
      {"bad dictionary", repack("SHOP.dbd", {"SHOP.dbd", "junk"}), kFileReadError},
      {"bad records", repack("SysDb\\DbSys01", {"SysDb\\DbSys01.dat", Noise(20'000)}), kFileReadError},
      {"member above", repack("-", {"..\\..\\victim.txt", "evil"}), kFileWriteError},
      {"absolute member", repack("-", {server.home() / "victim.txt", "evil"}), kFileWriteError},
      {"member by macro", repack("-", {"%DBHOME%/../victim.txt", "evil"}), kFileWriteError},
      {"member as journal", repack("-", {"swap.tmp/journal", "evil"}), kFileWriteError},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.damage);
    // Starts from a fresh copy each time, so that the damages do not add up.
    fs::remove_all(bad);
    fs::copy(good, bad);
    test.apply();
    EXPECT_EQ(SrvRestoreArchive(admin, "bad"), test.result);
    // Ends the test at the first case that touches the data, since the later ones rely on the four
    // items.
    ASSERT_THAT(ItemNames(admin), ElementsAre("bolt", "nut", "nut", "screw"));
  }
  EXPECT_EQ(ReadWholeFile(server.home() / "victim.txt"), "mine");
  // The path leads to an undamaged archive, so it is refused for its form alone: an archive is
  // named, not reached by a path.
  EXPECT_EQ(SrvRestoreArchive(admin, ("../TESTDB/" + fs::path(good).filename().string()).c_str()), kNotFound);
}

TEST_F(AdminTest, ArchivesUnderTheDatabaseDirectorySurviveARestore) {
  const TestClient admin = server.LoginSupervisor();
  // The archives lie inside the directory whose content a restore replaces. They must survive,
  // while the stray file beside them must go.
  const std::string archives = server.DbPath() + "keep/archives/";
  ASSERT_EQ(SrvSetServerParam(admin, "archivepath", "%DBPATH%/keep/archives"), kOk);
  ASSERT_EQ(SrvArchiveDb(admin), kOk);
  ASSERT_EQ(SrvArchiveDb(admin), kOk);
  WriteWholeFile(server.DbPath() + "keep/stray.txt", "");
  const Texts names = Names(archives);
  // Restores from each archive in turn, so the first restore must leave the second archive usable.
  for (const std::string& name : names) EXPECT_EQ(SrvRestoreArchive(admin, name.c_str()), kOk);
  EXPECT_EQ(Names(archives), names);
  EXPECT_FALSE(Exists(server.DbPath() + "keep/stray.txt"));
}

TEST_F(AdminTest, FailedArchiveLeavesNoVolume) {
  const TestClient admin = server.LoginSupervisor();
  admin.Sql("INSERT INTO fileblobs (fb_id, fb_alias, fb_filename) VALUES (1, 'LOST', 'lost.bin');");
  // The table now names a file that is not on the disk, which makes the archive fail while it is
  // being written.
  fs::remove(server.DbPath() + "lost.bin");
  EXPECT_EQ(SrvArchiveDb(admin), kFileReadError);
  const std::string archive = Names(ArchivePath()).back();
  // The volumes begun are removed, but the folder stays with its log, which tells the reason.
  EXPECT_THAT(Names(ArchivePath(archive)), ElementsAre("archive.log"));
  EXPECT_THAT(ReadWholeFile(ArchivePath(archive + "/archive.log")), ::testing::EndsWith("Cannot read source.\r\n"));
  EXPECT_EQ(ItemNames(admin), kItemNames);
}

TEST_F(AdminTest, ArchiveAndRestoreUseConstantMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "The sanitizers hold on to freed memory.";
#endif
  const TestClient admin = server.LoginSupervisor();
  constexpr int64_t kSize = 200 << 20;
  const std::string big = server.DbPath() + "kedata0.dat";
  WriteWholeFile(big, "");
  // Growing the file leaves a hole that reads as zeros, so 200 megabytes are archived without the
  // test holding them in memory.
  fs::resize_file(big, kSize);
  const int64_t before = PeakMemory();
  const std::string archive = Archive(admin);
  fs::remove(big);
  ASSERT_EQ(SrvRestoreArchive(admin, archive.c_str()), kOk);
  EXPECT_EQ(fs::file_size(big), kSize);
  // The blocks in flight, about three megabytes each, and the heap's slack: nothing that grows with the database.
  constexpr int64_t kMegabyte = 1 << 20;
  const auto bound = static_cast<int64_t>(8 + 3 * ArchiveBlocksInFlight(ArchiveThreads())) * kMegabyte;
  // The bound is in bytes and the readings in kilobytes. With four blocks in flight, for example,
  // it would be 8 + 3 * 4 = 20 megabytes, or 20,480 kilobytes, a tenth of the file.
  EXPECT_LT(PeakMemory() - before, bound / 1024);
}

}  // namespace
}  // namespace keldb::test
