/*
 * Checks which values a sequence hands out and what it stores meanwhile. The first two tests drive
 * SrvSequence directly on a row in memory; the SequenceTest fixture goes through a running server,
 * draws by way of Draw and reads SEQUENCIES for the stored value. Both levels rest on one rule:
 * the row is moved past a block before the block's values are given out, so a lost process may
 * skip values but repeats none within a round. The later tests hold that rule against rollbacks,
 * jobs, parallel users and alterations of the row.
 */
#include <atomic>
#include <limits>
#include <set>
#include <thread>

#include "ServicesTest.h"
#include "server/services/SrvSequence.h"
#include "utils/error/KelExcept.h"

namespace keldb::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Up to `count` values, fewer when the sequence runs out.
std::vector<int32_t> DrawMany(SrvSequence& sequence, int count) {
  std::vector<int32_t> values;
  try {
    while (count-- > 0) {
      // DrawReserved answers nothing once the block is used up, and just then DrawAndReserve has
      // to move the row on. An exhausted sequence throws from there, which leaves the values drawn
      // so far in the result.
      const std::optional<int32_t> reserved = sequence.DrawReserved();
      values.push_back(reserved ? *reserved : sequence.DrawAndReserve());
    }
  } catch (const DbDescError& error) {
    EXPECT_EQ(error.GetCode(), kIdGenerationFailed);
  }
  return values;
}

TEST(SrvSequenceTest, GivesTheSameValuesWhateverItsCache) {
  // Without recycling, a value is given out only if the row can still move on past it. With a
  // maximum of 5 the draws end at 4, because the row would have to become 6; from kMax - 5 by 2
  // they end at kMax - 3, because kMax - 1 would need kMax + 1.
  const struct {
    SequenceRow row;
    std::vector<int32_t> values;
  } cases[] = {
      {{.value = 1, .maximum = 5, .step = 1}, {1, 2, 3, 4}},
      {{.value = 1, .minimum = 1, .maximum = 5, .step = 1, .recycle = true}, {1, 2, 3, 4, 5, 1, 2}},
      {{.value = 10, .step = -3}, {10, 7, 4, 1, -2, -5, -8}},
      {{.value = kMax - 5, .step = 2}, {kMax - 5, kMax - 3}},
      {{.value = kMin + 2, .step = -1}, {kMin + 2, kMin + 1}},
  };
  for (auto [row, values] : cases) {
    // A block of kMax values reaches far beyond each of these limits, so it must be cut to what
    // fits, without overflow. 0 and -1 must still yield values.
    for (const int32_t cacheSize : {0, 1, 4, 20, kMax, -1}) {
      row.cacheSize = cacheSize;
      SrvSequence sequence(row);
      EXPECT_THAT(DrawMany(sequence, 7), ElementsAreArray(values)) << "cache " << cacheSize;
    }
  }
}

// A crash leaves only the row, from which the sequence must go on beyond all that it has handed out in this round.
TEST(SrvSequenceTest, ItsRowIsAlwaysAheadOfItsValues) {
  for (const int32_t step : {1, 3, -1, -3}) {
    for (const int32_t cacheSize : {0, 2, 7, 100}) {
      SrvSequence sequence(
          {.value = 1, .minimum = 1, .maximum = 20, .step = step, .cacheSize = cacheSize, .recycle = true});
      for (int draw = 0; draw < 60; ++draw) {
        const int32_t value = DrawMany(sequence, 1).at(0);
        SrvSequence afterCrash(sequence.row());
        const int32_t next = DrawMany(afterCrash, 1).at(0);
        EXPECT_LE(next, 20);
        // The next value would pass the maximum, so the sequence starts over and may fall back. A
        // negative step does not get here, so its direction is checked from the first draw on:
        // after 1 must come something below 1.
        if (value + step > 20) continue;
        EXPECT_GT((next - value) * step, 0) << "step " << step << ", cache " << cacheSize << ", after " << value;
      }
    }
  }
}

class SequenceTest : public ServicesTest {
 protected:
  std::string StoredValue() {
    const TestClient internal = server_.LoginInternal();
    // Takes the last row, so a sequence must exist, and the test's own must be the last.
    return internal.Table("SYSDB", "SEQUENCIES").All("SEQ_ID").back();
  }
};

TEST_F(SequenceTest, ReservesABlockWithOneWriteAndGivesTheRestBackAtShutDown) {
  Sql("create sequence s start with 100 cache 20;");
  {
    const TestClient user = server_.LoginSupervisor();
    for (int32_t value = 100; value <= 120; ++value) EXPECT_EQ(Draw(user, "s"), value);
    // The first draw gives 100 and reserves 20 more, so the row stands at 121 until 120 is used
    // up. Drawing 121 moves it by 21 again, to 142. The restart then continues at 122, because the
    // shutdown returned the unused 122 to 141.
    EXPECT_EQ(StoredValue(), "121");
    EXPECT_EQ(Draw(user, "S"), 121);
    EXPECT_EQ(StoredValue(), "142");
    EXPECT_EQ(Draw(user, "missing"), -int32_t{kNotFound});
    EXPECT_EQ(Draw(user, std::string(40, 'x')), -int32_t{kNotFound});
  }
  server_.Restart();
  EXPECT_EQ(Draw(server_.LoginSupervisor(), "s"), 122);
}

TEST_F(SequenceTest, FollowsCommittedChangesOfItsRowAndNoOthers) {
  const TestClient user = server_.LoginSupervisor();
  user.Sql("create sequence s cache 20;");
  EXPECT_EQ(Draw(user, "s"), 1);
  user.Sql("alter sequence s start with 500;");
  EXPECT_EQ(Draw(user, "s"), 500);

  user.Sql("update sequencies set seq_id = 1 where seq_name = 'S'; rollback;");
  // The draw of 500 had reserved up to 520. The update ends that block although it is rolled back,
  // so drawing resumes from the stored 521 and 501 to 520 are skipped.
  EXPECT_EQ(Draw(user, "s"), 521);

  user.Sql("drop sequence s;");
  EXPECT_EQ(Draw(user, "s"), -int32_t{kNotFound});
}

TEST_F(SequenceTest, ADrawOutlivesTheTransactionAroundIt) {
  Sql("create sequence s;");
  const TestClient user = server_.LoginSupervisor();
  ASSERT_EQ(SrvBeginTransaction(user, "t", 0, nullptr), kOk);
  EXPECT_EQ(Draw(user, "s"), 1);
  ASSERT_EQ(SrvEndTransaction(user, 0), kOk);
  EXPECT_EQ(StoredValue(), "2");
}

// Jobs run on the very slot through which sequences are stored.
TEST_F(SequenceTest, ADrawOutlivesTheTransactionOfAJob) {
  Sql("create sequence s;");
  RegisterProbe();
  probe_.On("First", [&](SrvSlot slot, void*, void**, uint32_t*) {
    // Calls are counted on entry, so the first call may still be running when it is counted. The
    // job runs again at once, and its second call shows that the first has returned.
    if (probe_.Calls("First") > 1) return 0;
    EXPECT_EQ(SrvOpenDbEx(slot, shop_, "SHOP"), kOk);
    EXPECT_EQ(SrvBeginTransaction(slot, "job", 0, nullptr), kOk);
    EXPECT_EQ(TestTable(slot, shop_, "ITEM").New({{"ID", std::to_string(Draw(slot, "s"))}}), kOk);
    EXPECT_EQ(SrvEndTransaction(slot, 0), kOk);
    return 0;
  });
  AddJob(1, "probe::First", 0);
  probe_.WaitForCalls("First", 2);

  EXPECT_EQ(StoredValue(), "2");
  EXPECT_THAT(server_.LoginInternal().Table("SHOP", "ITEM").All("ID"), ElementsAre());
}

TEST_F(SequenceTest, ConcurrentUsersNeverGetAValueTwice) {
  constexpr int kUsers = 8;
  constexpr int kDraws = 100;
  Sql("create sequence s cache 7;");
  for (int i = 0; i < kUsers; ++i) server_.AddUser("USER" + std::to_string(i), "USAGE ON s");

  std::vector<int32_t> values(kUsers * kDraws);
  {
    std::vector<std::jthread> threads;
    threads.reserve(kUsers);
    for (int i = 0; i < kUsers; ++i) {
      threads.emplace_back([&, i] {
        const TestClient user = server_.Login("USER" + std::to_string(i));
        // Each user fills a range of his own, user 3 the places 300 to 399, so the threads need no
        // lock. The block around them joins them before the values are read.
        for (int draw = 0; draw < kDraws; ++draw) values[i * kDraws + draw] = Draw(user, "s");
      });
    }
  }
  const std::set<int32_t> distinct(values.begin(), values.end());
  EXPECT_EQ(distinct.size(), values.size());
  EXPECT_EQ(*distinct.begin(), 1);
  // 800 distinct values between 1 and 800 also mean that none was skipped.
  EXPECT_EQ(*distinct.rbegin(), kUsers * kDraws);
}

TEST_F(SequenceTest, AConcurrentAlterationUndoesNoDraw) {
  Sql("create sequence s;");
  const TestClient user = server_.LoginSupervisor();
  const TestClient admin = server_.LoginInternal();
  std::atomic<bool> done = false;
  const std::jthread altering([&] {
    for (int i = 0; i < 100; ++i) admin.Sql("alter sequence s nocycle;");
    done = true;
  });
  // Without a cache each draw must give exactly the next number. An alteration that wrote back a
  // row read before a draw would make a value appear twice.
  for (int32_t next = 1; !done; ++next) ASSERT_EQ(Draw(user, "s"), next);
}

}  // namespace
}  // namespace keldb::test
