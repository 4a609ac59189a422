// A copy of a home, as `cp -a` makes it, names the original's folders in its settings until it is told its own.
#include <cstdlib>

#include "host/Shop.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

using testing::HasSubstr;

TEST_F(ShopTest, ACopiedHomeIsRefusedUntilItNamesItsOwnFoldersAndThenWritesOnlyIntoItself) {
  const std::string copy = scratch_ / "copy/";
  ASSERT_EQ(std::system(("cp -a '" + home_ + "' '" + copy + "'").c_str()), 0);
  const std::string insert = "INSERT INTO product (id, title, price) VALUES (99, 'Copied', 1); COMMIT";
  const std::string select = "SELECT title FROM product WHERE id = 99";

  const Outcome refused = Keldb({"sql", "shop", "--home", copy, "-c", insert});
  EXPECT_NE(refused.status, 0);
  EXPECT_THAT(refused.errors, HasSubstr(copy + "diruzi.xml names "));
  EXPECT_THAT(refused.errors, HasSubstr("which lies in the home directory " + home_)) << refused.errors;
  EXPECT_EQ(Csv(select), "TITLE\n");

  // As the refusal says.
  const std::string settings = copy + "diruzi.xml";
  WriteWholeFile(settings, ReplaceStr(ReadWholeFile(settings), ReplaceStr(home_, "&", "&amp;"), copy));
  Must({"sql", "shop", "--home", copy, "-c", insert});
  EXPECT_EQ(Must({"sql", "shop", "--home", copy, "--csv", "-c", select}), "TITLE\nCopied\n");
  EXPECT_EQ(Csv(select), "TITLE\n");
}

}  // namespace
}  // namespace keldb::test
