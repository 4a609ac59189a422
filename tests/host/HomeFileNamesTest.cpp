// A database may keep its folder outside the home. A user with the right to register blob files names files there
// that the server then creates: none of them may bear the name of a home's own file, and a file that only bears such a
// name stops neither the server nor any database.
#include <filesystem>
#include <string>

#include "host/Shop.h"

namespace keldb::test {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;

class HomeFileNamesTest : public ShopTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    Csv("CREATE DATABASE delta DBPATH '" + delta_ + "' ARCHIVE '" + scratch_ / "ext/archive/" + "'");
    Must({"sql", "delta", "-c", "CREATE USER dave IDENTIFIED BY "s + kPassword + "; GRANT ALTER_DATABASE TO dave;"});
    StartServer();
  }

  Outcome AddBlobFile(const std::string& name, const std::string& alias) {
    return Keldb({"sql", "delta", "--user", "DAVE", "-c",
                  "ALTER DATABASE ADD BLOBFILE '" + name + "' AS " + alias + "; COMMIT;"});
  }

  const std::string delta_ = scratch_ / "ext/delta/";
};

TEST_F(HomeFileNamesTest, AHomesFileNamesAreRefusedAsBlobFilesAndTheServerStartsAfter) {
  const std::string names[] = {"diruzi.xml", "Registry.XML", "registry.lock", "kelsrvctb.xml",
                               "keldb.sock", "keldb.lock",   "sub/diruzi.xml"};
  for (size_t i = 0; i < std::size(names); ++i) {
    const Outcome outcome = AddBlobFile(names[i], "dz" + std::to_string(i));
    EXPECT_NE(outcome.status, 0) << names[i];
    EXPECT_THAT(outcome.output + outcome.errors, HasSubstr("10006")) << names[i];
    EXPECT_FALSE(std::filesystem::exists(delta_ + names[i])) << names[i];
  }
  const Outcome ordinary = AddBlobFile("notes.bin", "notes");
  EXPECT_EQ(ordinary.status, 0) << ordinary.output << ordinary.errors;
  EXPECT_EQ(Must({"sql", "delta", "--csv", "-c", "SELECT fb_filename FROM fileblobs"}), "FB_FILENAME\nnotes.bin\n");

  // As an older server let a blob file be made under the settings' name.
  WriteWholeFile(delta_ + "diruzi.xml", "<serverparams><diruzi/><databases/></serverparams>");
  EXPECT_EQ(server_->Stop(SIGTERM), 0);
  StartServer();
  EXPECT_EQ(Must({"sql", "delta", "--csv", "-c", "SELECT fb_filename FROM fileblobs"}), "FB_FILENAME\nnotes.bin\n");
  EXPECT_EQ(Csv("SELECT title FROM product WHERE id = 1"), "TITLE\nTeapot\n");
}

}  // namespace
}  // namespace keldb::test
