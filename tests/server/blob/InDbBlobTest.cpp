/*
 * Saves, reads and deletes blobs directly in the tables of a blob database, with no server around
 * them. The fixture creates BLOBDB from the built-in dictionary and opens InDbBlob on a task; the
 * tests then use that same task to count rows, remove some or plant a stray one.
 */
#include "server/blob/InDbBlob.h"

#include <array>
#include <random>

#include "server/TaskDirectory.h"
#include "server/admin/BinaryResource.h"

namespace keldb::test {
namespace {

constexpr int32_t kDb = KELDB_BLOBDB_NUMBER;
constexpr int32_t kHead = 10001;
constexpr int32_t kLink = 10002;

// Seeded with the size, so the same size gives the same bytes in every run.
std::vector<uint8_t> RandomBytes(size_t size) {
  std::mt19937 random(static_cast<uint32_t>(size));
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

class InDbBlobTest : public ::testing::Test {
 protected:
  InDbBlobTest() {
    directory.Create("BLOBDB", LoadBinaryResource(BinaryResource::kBlobdbDictionary),
                     LoadBinaryResource(BinaryResource::kBlobdbOptions));
    task = directory.NewTask();
    // The row of counters must be stored before InDbBlob is opened, and the database is closed
    // again to leave its number free for that.
    std::array<int32_t, 13> counters{};
    counters.fill(1);
    EXPECT_EQ(task->OpenDb(kDb, "BLOBDB", DavTask::Dbo::kIgnore), kOk);
    EXPECT_EQ(task->NewRec(kDb, 10000, ImageOf(counters)), kOk);
    EXPECT_EQ(task->CloseDb(kDb), kOk);
    blobs.emplace(*task, kDb, "BLOBDB");
    EXPECT_EQ(blobs->openResult(), kOk);
  }

  uint32_t Count(int32_t type) {
    uint32_t count = 0;
    task->GetCount(kDb, type, count);
    return count;
  }

  // The number of heads, links and segments.
  uint32_t CountAll() {
    uint32_t count = 0;
    for (int32_t type = kHead; type <= kLink + 12; ++type) count += Count(type);
    return count;
  }

  // Destroyed in reverse order: blobs goes before the task it was built on, and the task before
  // its directory.
  TaskDirectory directory;
  std::unique_ptr<DavTask> task;
  std::optional<InDbBlob> blobs;
};

TEST_F(InDbBlobTest, StoresReadsAndDeletesBlobsOfEverySize) {
  // Pairs of a size and the segments it takes. At 21 bytes there are two, so three links are
  // counted with the neighbour's one.
  const std::pair<size_t, uint32_t> cases[] = {{0, 0},  {10, 1},     {11, 2},    {20, 2},
                                               {21, 2}, {20480, 12}, {20481, 2}, {50000, 9}};
  int32_t neighbour = 0;
  ASSERT_EQ(blobs->Save(neighbour, RandomBytes(5)), kOk);
  for (const auto& [size, segments] : cases) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> data = RandomBytes(size);
    int32_t id = 0;
    ASSERT_EQ(blobs->Save(id, data), kOk);
    EXPECT_EQ(Count(kLink), 1 + segments);
    MallocBuffer read;
    ASSERT_EQ(blobs->Read(id, read), kOk);
    EXPECT_TRUE(std::ranges::equal(read.bytes(), data));

    EXPECT_EQ(blobs->Delete(id), kOk);
    // The neighbour's head, link and segment remain; a Delete that took too much would show here.
    EXPECT_EQ(CountAll(), 3U);
    EXPECT_EQ(blobs->Delete(id), kNotFound);
    EXPECT_EQ(blobs->Read(id, read), kNotFound);
  }
}

TEST_F(InDbBlobTest, ABlobThatLostAPieceIsNotHandedOut) {
  // Removes first a link and then a segment. The last row of either table belongs to the blob just
  // saved.
  for (const auto& [type, size] : {std::pair(kLink, 12U), std::pair(kLink + 1, 14U)}) {
    int32_t id = 0;
    ASSERT_EQ(blobs->Save(id, RandomBytes(21)), kOk);
    MallocBuffer last, read;
    ASSERT_EQ(task->LastRec(kDb, type, size, last), kOk);
    ASSERT_EQ(task->DelRec(kDb, type, last.bytes()), kOk);
    EXPECT_EQ(blobs->Read(id, read), kDatabaseDamaged);
    EXPECT_EQ(read.data(), nullptr);
  }
}

TEST_F(InDbBlobTest, ASaveIsWholeOrBelongsToTheCallersTransaction) {
  int32_t id = -1;
  ASSERT_EQ(task->BeginTransaction("mine", {}), kOk);
  ASSERT_EQ(blobs->Save(id, RandomBytes(100)), kOk);
  ASSERT_EQ(task->EndTransaction(DavTask::TxEnd::kAbort), kOk);
  EXPECT_EQ(CountAll(), 0U);

  // A stray link takes the place of the next blob's second one.
  std::array<int32_t, 3> link = {1, 1, 0};
  ASSERT_EQ(task->NewRec(kDb, kLink, ImageOf(link)), kOk);
  // The abort took the counters back too, so this blob is number 1 again and runs into the stray
  // link. Its own rows must vanish, leaving only that link.
  id = -1;
  EXPECT_EQ(blobs->Save(id, RandomBytes(100)), kDuplicateKey);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(CountAll(), 1U);
}

}  // namespace
}  // namespace keldb::test
