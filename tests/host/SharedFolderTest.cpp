// Two databases registered on one folder by a hand-edited parameter file: each would read the other's records, and a
// drop or a restore of one would delete the other's. No command works on such a home, and the server neither starts
// on it nor drops from it.
#include <filesystem>

#include "host/Shop.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;

class SharedFolderTest : public ShopTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    Must({"create", "other"});
    sound_ = ReadWholeFile(settings_);
    ASSERT_THAT(sound_, HasSubstr("db/other/\""));
    shared_ = ReplaceStr(sound_, "db/other/\"", "db/shop/\"");
    if (GetParam()) StartServer();
  }

  const std::string settings_ = home_ + "diruzi.xml";
  std::string sound_;
  std::string shared_;
};

INSTANTIATE_TEST_SUITE_P(, SharedFolderTest, testing::Bool(),
                         [](const auto& served) { return served.param ? "Served" : "Alone"; });

TEST_P(SharedFolderTest, NoCommandWorksOnASharedFolderAndTheDropKeepsTheOthersData) {
  const std::string select = "SELECT id FROM product";
  const std::string rows = Csv(select);
  WriteWholeFile(settings_, shared_);

  const Outcome read = Keldb({"sql", "other", "--csv", "-c", select});
  EXPECT_NE(read.status, 0);
  EXPECT_EQ(read.output, "");
  // A server that runs already logs what is wrong, and the command itself says it.
  const std::string said = GetParam() ? ReadWholeFile(home_ + "kedblog/kedbsrv.dav") : read.errors;
  EXPECT_THAT(said, AllOf(HasSubstr("in <other>"), HasSubstr("in <shop>"))) << said;
  const Outcome dropped = Keldb({"drop", "other"});
  EXPECT_NE(dropped.status, 0);
  EXPECT_THAT(dropped.output, testing::Not(HasSubstr("dropped")));
  EXPECT_TRUE(std::filesystem::exists(home_ + "db/shop/SHOP.dbd"));
  if (!GetParam()) {
    const std::optional<Outcome> served = ServeUntilListening(home_);
    ASSERT_TRUE(served) << "The server started.";
    EXPECT_EQ(served->status, 1);
    EXPECT_THAT(served->errors, AllOf(HasSubstr("in <other>"), HasSubstr("in <shop>")));
  }

  // Told apart again, both are as they were, and the drop takes only its own.
  WriteWholeFile(settings_, sound_);
  Must({"drop", "other"});
  EXPECT_EQ(Csv(select), rows);
  EXPECT_FALSE(std::filesystem::exists(home_ + "db/other"));
}

}  // namespace
}  // namespace keldb::test
