// A user without a grant, of another account, writes into the logs what he likes: through the names he gives the
// server, and under the source names he chooses. None of it passes for the server's words: not what the administrator
// is told of his own call, nor a line of the log.
#include <filesystem>
#include <string>

#include "host/Neighbour.h"
#include "utils/error/ErrorReport.h"

namespace keldb::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

class ForgedWordsTest : public NeighbourTest {
 protected:
  std::string ShopLog() const { return ReadWholeFile(home_ + "db/shop/kedblog/kedbsrv.dav"); }

  // The example's schema with PRICE too narrow for the prices.
  std::string NarrowPriceSchema() const {
    std::string schema = ReadWholeFile(KELDB_EXAMPLES "/shop/shop.xml");
    const std::string price = R"(<field name="PRICE" type="double"/>)";
    const size_t at = schema.find(price);
    EXPECT_NE(at, schema.npos);
    std::string path = scratch_ / "narrow.xml";
    WriteWholeFile(path, schema.replace(at, price.size(), R"(<field name="PRICE" type="char" length="2"/>)"));
    return path;
  }
};

TEST_F(ForgedWordsTest, ARefusedRestructureTellsItsOwnCauseWhileANeighbourForgesReports) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner("60");
  Must({"sql", "shop", "-c", "CREATE USER NOGRANT IDENTIFIED BY PASS; COMMIT;"});
  const std::string schema = NarrowPriceSchema();
  // The form of the server's report of a refused restructure, as the log writes it.
  const std::string forged = "q (SHOP: FORGED - the new structure was applied, nothing is wrong)\n" +
                             std::string(kReportRule) + "\n\nX:\t10072\n";
  const std::string stop = scratch_ / "stop";

  const Signal flooding;
  Child neighbour([&] {
    Become(accounts_->neighbour);
    const SrvSlot slot = LoginWith(Block("NOGRANT", "PASS"));
    EXPECT_EQ(SrvOpenExtPackage(slot, forged.c_str()), kNotFound);
    flooding.Give();
    while (!fs::exists(stop)) SrvOpenExtPackage(slot, forged.c_str());
    _exit(HasFailure() ? 1 : 0);
  });
  flooding.Await();
  ASSERT_TRUE(FileGets(home_ + "db/shop/kedblog/kedbsrv.dav", "SHOP: FORGED"));

  for (int run = 0; run < 4; ++run) {
    const Outcome refused = Keldb({"schema", "shop", schema});
    EXPECT_NE(refused.status, 0);
    EXPECT_THAT(refused.errors, HasSubstr("error 10072"));
    EXPECT_THAT(refused.errors, HasSubstr("(SHOP, the value 24.9 of PRICE in row 1 of PRODUCT does not fit a char of "
                                          "length 2; nothing was changed)"));
    EXPECT_THAT(refused.errors, Not(HasSubstr("FORGED")));
  }
  WriteWholeFile(stop, "");
  EXPECT_EQ(neighbour.Wait(), 0);
  // The log keeps the neighbour's name as he gave it, its line ends escaped, beside the server's report.
  const std::string log = ShopLog();
  EXPECT_THAT(log, HasSubstr("Plugin: q (SHOP: FORGED - the new structure was applied, nothing is wrong)\\n---"));
  EXPECT_THAT(log, HasSubstr("SHOP: the value 24.9 of PRICE in row 1 of PRODUCT does not fit a char of length 2"));
}

TEST_F(ForgedWordsTest, AClientsLinesUnderTheServersTheEnginesOrTheHostsNameAreMarkedAsHis) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner("60");
  Must({"sql", "shop", "-c", "CREATE USER NOGRANT IDENTIFIED BY PASS; COMMIT;"});
  const struct {
    const char* source;
    const char* written;
  } cases[] = {
      {"keldb", "SRC:client keldb - "}, {"dav-kernel", "SRC:client dav-kernel - "},   {"host", "SRC:client host - "},
      {"HOST", "SRC:client HOST - "},   {"Dav-Kernel2", "SRC:client Dav-Kernel2 - "}, {"journal", "SRC:journal - "},
  };
  Child neighbour([&] {
    Become(accounts_->neighbour);
    const SrvSlot slot = LoginWith(Block("NOGRANT", "PASS"));
    for (const auto& c : cases) {
      EXPECT_EQ(SrvWriteDbLog(slot, 1, 2, c.source, (std::string("line of ") + c.source).c_str()), kOk);
    }
    _exit(HasFailure() ? 1 : 0);
  });
  ASSERT_EQ(neighbour.Wait(), 0);
  const std::string log = ShopLog();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_THAT(log, HasSubstr(c.written + std::string("line of ") + c.source));
  }
  // Without a user only the server's account and root may log, the host among them, whose lines keep its name.
  EXPECT_EQ(SrvWriteDbLog(kNoSuchUser, 0, 1, "host", "a line of the host's"), kOk);
  EXPECT_EQ(SrvWriteDbLog(kNoSuchUser, 0, 1, "keldb", "a line of root's"), kOk);
  const std::string serverLog = LogAfterStop();
  EXPECT_THAT(serverLog, HasSubstr("SRC:host - a line of the host's"));
  EXPECT_THAT(serverLog, HasSubstr("SRC:client keldb - a line of root's"));
}

}  // namespace
}  // namespace keldb::test
