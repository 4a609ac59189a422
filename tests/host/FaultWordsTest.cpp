// Faults of one file that the command and the server name for what they are, and after which everything works again.

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "host/Shop.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;

struct Damage {
  const char* file;
  const char* content;
  const char* words;  // What the refusal says is wrong.
};

constexpr Damage kDamages[] = {
    {"registry.xml", "<registry><key name=", "registry.xml is damaged: Error reading Attributes"},
    {"registry.xml", "<settings/>", "registry.xml is damaged: it has no <registry> element"},
    {"diruzi.xml", "<serverparams><diruzi/>", "diruzi.xml is damaged: Error"},
    {"diruzi.xml", "<serverparams><diruzi/></serverparams>", "diruzi.xml is damaged: it has no <databases> element"},
};

// A server that started on them would answer every login as though the databases were gone.
TEST_F(ShopTest, DamagedSettingsAreNamedAndNoServerStartsOnThem) {
  for (const auto& [file, content, words] : kDamages) {
    SCOPED_TRACE(content);
    const std::string path = home_ + file;
    const std::string sound = ReadWholeFile(path);
    WriteWholeFile(path, content);
    for (const Arguments& command : {Arguments{"serve"}, Arguments{"sql", "shop", "-c", "SELECT id FROM product"}}) {
      const Outcome outcome = Keldb(command);
      EXPECT_EQ(outcome.status, 1);
      EXPECT_THAT(outcome.errors, HasSubstr(words));
    }
    EXPECT_EQ(ReadWholeFile(path), content) << "A damaged file is left as it is, for its owner to mend.";
    WriteWholeFile(path, sound);
    EXPECT_EQ(Csv("SELECT id FROM product"), "ID\n1\n2\n3\n4\n");
  }
}

// The running server read its parameters at its start; the registry is read by every command.
TEST_F(ShopTest, ADamagedRegistryIsNamedWhileTheServerGoesOnServing) {
  StartServer();
  const std::string sound = ReadWholeFile(home_ + "registry.xml");
  WriteWholeFile(home_ + "registry.xml", "<registry><key name=");
  const Outcome outcome = Keldb({"sql", "shop", "-c", "PRINT 1"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.errors, AllOf(HasSubstr("error 10011"), HasSubstr("registry.xml is damaged")));
  const SrvSlot slot = Login();
  Product product{.id = 1, .title = "", .price = 0};
  void* record = &product;
  EXPECT_EQ(SrvFindRec(slot, kShop, kProduct, sizeof product, &record), kOk);
  EXPECT_STRNE(product.title, "");
  EXPECT_EQ(SrvLogoffUser(slot), kOk);

  WriteWholeFile(home_ + "registry.xml", sound);
  EXPECT_EQ(Csv("SELECT id FROM product"), "ID\n1\n2\n3\n4\n");
}

// An archive whose volumes never came out of their drafts is damaged, not missing.
TEST_F(ShopTest, AnArchiveOfDraftsOnlyIsRefusedAsUnreadableAndChangesNothing) {
  const std::string archive = TrimChar(Must({"archive", "shop"}), '\n');
  Csv("DELETE FROM product WHERE id = 4; COMMIT");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_ + "archive")) {
    const std::filesystem::path& path = entry.path();
    if (path.extension() == ".dcx") std::filesystem::rename(path, path.string() + ".part");
    if (path.filename() == "volumes.txt") std::filesystem::remove(path);
  }
  const Outcome outcome = Keldb({"restore", "shop", archive});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.errors, HasSubstr("error 10011"));
  EXPECT_EQ(Csv("SELECT id FROM product"), "ID\n1\n2\n3\n");
}

// The server starts the conversion tool that lies beside the command, so a copy of the command finds the one that the
// test puts there: one that is killed as soon as it starts.
TEST_F(ShopTest, AConversionWhoseToolIsKilledSaysSoAndChangesNothing) {
  namespace fs = std::filesystem;
  const fs::path built = fs::path(KELDB_COMMAND).parent_path().parent_path();
  fs::create_directories(scratch_ / "bin");
  fs::copy_file(KELDB_COMMAND, scratch_ / "bin/keldb");
  fs::create_directory_symlink(built / "lib", scratch_ / "lib");
  WriteWholeFile(scratch_ / "bin/dbrev", "#!/bin/sh\nkill -9 $$\n");
  fs::permissions(scratch_ / "bin/dbrev", fs::perms::owner_all);
  WriteWholeFile(scratch_ / "new.xml", ReplaceStr(ReadWholeFile(KELDB_EXAMPLES "/shop/shop.xml"), "PRICE", "STOCK"));

  Child command([&] {
    if (std::freopen((scratch_ / "err").c_str(), "w", stderr) == nullptr) return;
    const std::string program = scratch_ / "bin/keldb";
    const std::string schema = scratch_ / "new.xml";
    execl(program.c_str(), program.c_str(), "schema", "shop", schema.c_str(), "--drop", nullptr);
  });
  EXPECT_EQ(command.Wait(), 1);
  EXPECT_THAT(ReadWholeFile(scratch_ / "err"),
              AllOf(HasSubstr("error 10057"), HasSubstr("the conversion was interrupted, and nothing was changed")));
  EXPECT_EQ(Csv("SELECT * FROM product WHERE id = 3"), "ID,TITLE,PRICE\n3,Kettle,39\n");
  Must({"schema", "shop", scratch_ / "new.xml", "--drop"});
  EXPECT_EQ(Csv("SELECT * FROM product WHERE id = 3"), "ID,TITLE,STOCK\n3,Kettle,0\n");
}

}  // namespace
}  // namespace keldb::test
