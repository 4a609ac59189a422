// Two databases registered on one folder by a hand-edited parameter file. Two names of the same folder are one
// database under both, and a drop of one name leaves the data to the other. A folder inside another database's would
// lose its content to a drop or a restore of that one: no command works on such a home, and no server starts on it.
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
    if (GetParam()) StartServer();
  }

  // The settings with the folder of `other` in place of its own.
  void MoveOther(const std::string& folder) { WriteWholeFile(settings_, ReplaceStr(sound_, "db/other/\"", folder)); }

  const std::string settings_ = home_ + "diruzi.xml";
  const std::string select_ = "SELECT id FROM product";
  std::string sound_;
};

INSTANTIATE_TEST_SUITE_P(, SharedFolderTest, testing::Bool(),
                         [](const auto& served) { return served.param ? "Served" : "Alone"; });

TEST_P(SharedFolderTest, TheDropOfAnotherNameOfAFolderLeavesTheDataToTheFirst) {
  const std::string rows = Csv(select_);
  // One database has one lock manager, whatever its name.
  MoveOther("db/shop/\"");
  WriteWholeFile(settings_, ReplaceStr(ReadWholeFile(settings_), "\"H0000003\"", "\"H0000002\""));
  EXPECT_EQ(Must({"sql", "other", "--csv", "-c", select_}), rows);

  Must({"drop", "other"});
  EXPECT_EQ(Csv(select_), rows);
  EXPECT_NE(Keldb({"sql", "other", "-c", select_}).status, 0);
  EXPECT_THAT(ReadWholeFile(settings_), testing::Not(HasSubstr("<other ")));
}

TEST_P(SharedFolderTest, AFolderInsideAnothersIsRefusedEverywhereAndNothingIsDropped) {
  const std::string rows = Csv(select_);
  MoveOther("db/shop/inner/\"");

  const Outcome read = Keldb({"sql", "other", "--csv", "-c", select_});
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
  EXPECT_EQ(Csv(select_), rows);
  EXPECT_FALSE(std::filesystem::exists(home_ + "db/other"));
}

}  // namespace
}  // namespace keldb::test
