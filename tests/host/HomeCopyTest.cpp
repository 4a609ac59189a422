// A copy of a home, as `cp -a` makes it, names the original's folders in its settings until it is told its own.
#include <cstdlib>
#include <filesystem>

#include "host/Shop.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

using testing::HasSubstr;

// Row 99 is the marker: the same select is run in both homes, so it shows which of the two
// databases an insert reached.
TEST_F(ShopTest, ACopiedHomeIsRefusedUntilItNamesItsOwnFoldersAndThenWritesOnlyIntoItself) {
  const std::string copy = scratch_ / "copy/";
  ASSERT_EQ(std::system(("cp -a '" + home_ + "' '" + copy + "'").c_str()), 0);
  const std::string insert = "INSERT INTO product (id, title, price) VALUES (99, 'Copied', 1); COMMIT";
  const std::string select = "SELECT title FROM product WHERE id = 99";

  // The statement carries its own COMMIT, so a write that slipped through to the original's
  // database would persist and show in the select below.
  const Outcome refused = Keldb({"sql", "shop", "--home", copy, "-c", insert});
  EXPECT_NE(refused.status, 0);
  EXPECT_THAT(refused.errors, HasSubstr(copy + "diruzi.xml names "));
  EXPECT_THAT(refused.errors, HasSubstr("which lies in the home directory " + home_)) << refused.errors;
  EXPECT_EQ(Csv(select), "TITLE\n");

  // As the refusal says.
  const std::string settings = copy + "diruzi.xml";
  // The settings are XML, where an ampersand in a path stands as &amp;, so the old path is escaped
  // first or the search would miss it: a home at /a&b/ is looked for as /a&amp;b/.
  WriteWholeFile(settings, ReplaceStr(ReadWholeFile(settings), ReplaceStr(home_, "&", "&amp;"), copy));
  Must({"sql", "shop", "--home", copy, "-c", insert});
  EXPECT_EQ(Must({"sql", "shop", "--home", copy, "--csv", "-c", select}), "TITLE\nCopied\n");
  EXPECT_EQ(Csv(select), "TITLE\n");
}

// A moved home still names its old folders; working there would make them again, outside the home.
TEST_F(ShopTest, AMovedHomeIsRefusedUntilItNamesItsNewFoldersAndMakesNothingAtTheOldPath) {
  const std::string moved = scratch_ / "moved/";
  std::filesystem::rename(TrimCharRight(home_, '/'), TrimCharRight(moved, '/'));
  const std::string select = "SELECT title FROM product WHERE id = 1";

  const Outcome refused = Keldb({"sql", "shop", "--home", moved, "--csv", "-c", select});
  EXPECT_NE(refused.status, 0);
  EXPECT_THAT(refused.errors, HasSubstr(moved + "diruzi.xml names "));
  EXPECT_THAT(refused.errors, HasSubstr("dbhome=\"" + home_ + "db\""));
  EXPECT_THAT(refused.errors, HasSubstr("by " + moved + " throughout")) << refused.errors;
  // An outcome comes back when the server ended by itself; an empty optional means that it came to
  // listen, which fails the test here.
  const std::optional<Outcome> served = ServeUntilListening(moved);
  ASSERT_TRUE(served) << "The server started.";
  EXPECT_EQ(served->status, 1);
  // Neither the query nor the server may have made the old folder again. Without its trailing
  // slash the path would also match a plain file left there.
  EXPECT_FALSE(std::filesystem::exists(TrimCharRight(home_, '/')));

  const std::string settings = moved + "diruzi.xml";
  WriteWholeFile(settings, ReplaceStr(ReadWholeFile(settings), ReplaceStr(home_, "&", "&amp;"), moved));
  EXPECT_EQ(Must({"sql", "shop", "--home", moved, "--csv", "-c", select}), "TITLE\nTeapot\n");
  EXPECT_FALSE(std::filesystem::exists(TrimCharRight(home_, '/')));
}

}  // namespace
}  // namespace keldb::test
