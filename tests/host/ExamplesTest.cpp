// The example programs, run as a user runs them: through `keldb serve`, many at once.
#include <sched.h>
#include <unistd.h>

#include <list>

#include "host/Shop.h"

namespace keldb::test {
namespace {

// One CPU for the process and what it starts, so that the runs interleave as on a busy machine.
void OnOneCpu() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  sched_setaffinity(0, sizeof one, &one);
}

// Each run takes the write lock before it reads, so none waits on another's read lock while that one waits on its.
TEST_F(ShopTest, TenPriceRaisesAtOnceOnOneCpuAllSucceed) {
  constexpr int kRuns = 10;
  StartServer(OnOneCpu);
  const SrvSlot slot = Login();
  const auto priceOfTheMug = [&] {
    Product mug = {.id = 2, .title = "", .price = 0};
    void* image = &mug;
    EXPECT_EQ(SrvFindRec(slot, kShop, kProduct, sizeof mug, &image), kOk);
    EXPECT_STREQ(mug.title, "Mug, blue");
    return mug.price;
  };
  double price = priceOfTheMug();

  std::list<Child> runs;
  for (int run = 0; run < kRuns; ++run) {
    runs.emplace_back([] {
      OnOneCpu();
      execl(KELDB_RAISE_PRICE, KELDB_RAISE_PRICE, "Mug, blue", nullptr);
    });
  }
  for (Child& run : runs) EXPECT_EQ(run.Wait(), 0);

  // The table library keeps a double as its text of 15 digits, so each raise rounds there; a raise lost or done
  // twice is a tenth off.
  for (int run = 0; run < kRuns; ++run) price *= 1.1;
  EXPECT_NEAR(priceOfTheMug(), price, price * 1e-12);
  EXPECT_EQ(SrvLogoffUser(slot), kOk);
}

// A refusal is told as the command tells it: the code, its English meaning, then the server's words.
TEST_F(ShopTest, APriceRaiseThatFailsSaysWhyInEnglish) {
  StartServer();
  const Outcome missing = [&] {
    Child run([&] {
      if (std::freopen((scratch_ / "errors").c_str(), "w", stderr) != nullptr) {
        execl(KELDB_RAISE_PRICE, KELDB_RAISE_PRICE, "No such mug", nullptr);
      }
    });
    return Outcome{run.Wait(), "", ReadWholeFile(scratch_ / "errors")};
  }();
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.errors, testing::StartsWith("error 10002: Nothing was found. "));
  EXPECT_THAT(missing.errors, testing::HasSubstr("No such mug"));
}

}  // namespace
}  // namespace keldb::test
