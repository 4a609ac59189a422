// Faults of one file that the command and the server name for what they are, and after which everything works again.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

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
// test puts there.
class StandInToolTest : public ShopTest {
 protected:
  void UseTool(const std::string& script) {
    namespace fs = std::filesystem;
    const fs::path built = fs::path(KELDB_COMMAND).parent_path().parent_path();
    fs::create_directories(scratch_ / "bin");
    fs::copy_file(KELDB_COMMAND, scratch_ / "bin/keldb");
    fs::create_directory_symlink(built / "lib", scratch_ / "lib");
    WriteWholeFile(scratch_ / "bin/dbrev", "#!/bin/sh\n" + script);
    fs::permissions(scratch_ / "bin/dbrev", fs::perms::owner_all);
    WriteWholeFile(scratch_ / "new.xml", ReplaceStr(ReadWholeFile(KELDB_EXAMPLES "/shop/shop.xml"), "PRICE", "STOCK"));
  }
};

// Whether the process has ended, though nobody may have waited for it yet.
bool HasEnded(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string id;
  std::string name;
  char state = 'X';
  stat >> id >> name >> state;
  return !stat || state == 'Z' || state == 'X';
}

// Polls for a state; the bound only turns a hang into a failure.
bool Within(std::chrono::seconds bound, const std::function<bool()>& state) {
  for (const auto end = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < end;) {
    if (state()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return state();
}

// The command converts in its own process, and is killed while the tool works: the tool ends with it, and the command
// started again finds the database as it was and converts it.
TEST_F(StandInToolTest, AToolEndsWithTheCommandThatStartedIt) {
  const std::string started = scratch_ / "started";
  // A tool that works until it is stopped.
  UseTool("echo $$ > '" + started + ".part' && mv '" + started + ".part' '" + started + "'\nexec sleep infinity\n");
  Child command([&] {
    const std::string program = scratch_ / "bin/keldb";
    const std::string schema = scratch_ / "new.xml";
    execl(program.c_str(), program.c_str(), "schema", "shop", schema.c_str(), "--drop", nullptr);
  });
  ASSERT_TRUE(Within(std::chrono::seconds(60), [&] { return std::filesystem::exists(started); }));
  const pid_t tool = std::stoi(ReadWholeFile(started));
  EXPECT_EQ(command.Stop(SIGKILL), 128 + SIGKILL);
  const bool ended = Within(std::chrono::seconds(30), [&] { return HasEnded(tool); });
  if (!ended) kill(tool, SIGKILL);
  EXPECT_TRUE(ended) << "The conversion tool outlived the command.";

  EXPECT_EQ(Csv("SELECT * FROM product WHERE id = 3"), "ID,TITLE,PRICE\n3,Kettle,39\n");
  Must({"schema", "shop", scratch_ / "new.xml", "--drop"});
  EXPECT_EQ(Csv("SELECT * FROM product WHERE id = 3"), "ID,TITLE,STOCK\n3,Kettle,0\n");
  EXPECT_FALSE(std::filesystem::exists(home_ + "db/shop/dbwork.dbd"));
}

// One that is killed as soon as it starts.
TEST_F(StandInToolTest, AConversionWhoseToolIsKilledSaysSoAndChangesNothing) {
  UseTool("kill -9 $$\n");
  Child command([&] {
    if (std::freopen((scratch_ / "err").c_str(), "w", stderr) == nullptr) return;
    const std::string program = scratch_ / "bin/keldb";
    const std::string schema = scratch_ / "new.xml";
    execl(program.c_str(), program.c_str(), "schema", "shop", schema.c_str(), "--drop", nullptr);
  });
  EXPECT_EQ(command.Wait(), 1);
  EXPECT_THAT(ReadWholeFile(scratch_ / "err"),
              AllOf(HasSubstr("error 10044"), HasSubstr("the conversion was interrupted, and nothing was changed")));
  EXPECT_EQ(Csv("SELECT * FROM product WHERE id = 3"), "ID,TITLE,PRICE\n3,Kettle,39\n");
  Must({"schema", "shop", scratch_ / "new.xml", "--drop"});
  EXPECT_EQ(Csv("SELECT * FROM product WHERE id = 3"), "ID,TITLE,STOCK\n3,Kettle,0\n");
}

}  // namespace
}  // namespace keldb::test
