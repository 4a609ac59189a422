// Many users of one neighbour account write all the log lines that they may. What they add is bounded for the account
// as a whole, whatever its user names, and none of it pushes out what the server and the owner logged before them.
#include <filesystem>
#include <string>

#include "host/Neighbour.h"

namespace keldb::test {
namespace {

constexpr int kUsers = 14;
constexpr size_t kAllowance = size_t{1} << 20;  // What one account may log in a minute, as docs/administration.md says.
constexpr char kOwnersLine[] = "the owner's own line";

class LogFloodTest : public NeighbourTest {
 protected:
  // The database's log with all those moved aside from it.
  std::string DatabaseLogs() const {
    std::string logs;
    for (const auto& file : std::filesystem::directory_iterator(home_ + "db/shop/kedblog")) {
      if (file.path().filename().string().starts_with("kedbsrv")) logs += ReadWholeFile(file.path());
    }
    return logs;
  }
};

TEST_F(LogFloodTest, ManyUsersOfOneAccountAddOneAllowanceAndPushOutNoEarlierLine) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  std::string users;
  for (int user = 0; user < kUsers; ++user)
    users += "CREATE USER FLOOD" + std::to_string(user) + " IDENTIFIED BY PASS;";
  StartServerAsOwner("60");
  Must({"sql", "shop", "-c", users + "COMMIT;"});

  Child owner([&] {
    Become(accounts_->owner);
    const SrvSlot anna = LoginWith(Block("ANNA", "PASS"));
    const SrvSlot supervisor = LoginWith(Block());
    const SrvKillRequest kill{
        .userName = "SUPERVISOR", .computerName = "DESK", .unread = {}, .requesterSlot = supervisor};
    EXPECT_EQ(SrvKillUser(anna, &kill), kOk);
    EXPECT_EQ(SrvWriteDbLog(supervisor, 1, 0, "owner", kOwnersLine), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  ASSERT_EQ(owner.Wait(), 0);
  const std::string killed = "ANNA in shop killed from";
  ASSERT_EQ(Occurrences(DatabaseLogs(), killed), 1U);

  // Each user writes more than an allowance, and together they would write many.
  const std::string line(4000, 'x');
  Child neighbour([&] {
    Become(accounts_->neighbour);
    for (int user = 0; user < kUsers; ++user) {
      const SrvSlot slot = LoginWith(Block("FLOOD" + std::to_string(user), "PASS"));
      for (size_t written = 0; written <= kAllowance; written += line.size()) {
        const SrvResult result = SrvWriteDbLog(slot, 1, 0, "flood", line.c_str());
        EXPECT_TRUE(result == kOk || result == kFileWriteError) << result;
      }
    }
    _exit(HasFailure() ? 1 : 0);
  });
  ASSERT_EQ(neighbour.Wait(), 0);

  const std::string logs = DatabaseLogs();
  EXPECT_EQ(Occurrences(logs, killed), 1U) << "The kill's line is still there.";
  EXPECT_EQ(Occurrences(logs, kOwnersLine), 1U) << "The owner's line is still there.";
  EXPECT_LE(Occurrences(logs, "SRC:flood - ") * line.size(), kAllowance);
  EXPECT_EQ(Occurrences(logs, "Lines of the users of the account " + accounts_->neighbour.name +
                                  " dropped for the rest of the minute"),
            1U);
}

// A user without a grant, of another account, makes the server log for him and appends to the reserved data files,
// which every user may: both stop at his account's bound, and the owner's lines and bytes are still written after.
TEST_F(LogFloodTest, ANeighboursCallsKeepTheServersLinesForHimAndHisReservedDataWithinHisAccountsBounds) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  constexpr size_t kDataAllowance = size_t{16} << 20;  // A day's, for each other account, as the docs say.
  StartServerAsOwner("60");
  Must({"sql", "shop", "-c", "CREATE USER NOGRANT IDENTIFIED BY PASS; COMMIT;"});
  const std::string name = "flood" + std::string(1000, 'p');
  const std::string chunk(size_t{1} << 20, 'd');
  const auto append = [&](SrvSlot slot, uint32_t& offset) {
    std::string bytes = chunk;
    void* data = bytes.data();
    return SrvWriteData(slot, static_cast<uint32_t>(bytes.size()), &data, &offset, 0, 0);
  };

  Child neighbour([&] {
    Become(accounts_->neighbour);
    const SrvSlot slot = LoginWith(Block("NOGRANT", "PASS"));
    for (size_t logged = 0; logged <= 2 * kAllowance; logged += name.size()) {
      EXPECT_EQ(SrvOpenExtPackage(slot, name.c_str()), kNotFound);
    }
    size_t appended = 0;
    uint32_t offset = 0;
    SrvResult result = kOk;
    while ((result = append(slot, offset)) == kOk && appended <= kDataAllowance) appended += chunk.size();
    EXPECT_EQ(result, kFileWriteError);
    EXPECT_LE(appended, kDataAllowance);
    _exit(HasFailure() ? 1 : 0);
  });
  ASSERT_EQ(neighbour.Wait(), 0);

  // With his allowance spent, a write that cannot open its file still says so: the bound comes after the write's own
  // checks.
  const std::string file = home_ + "db/shop/kedata1.dat";
  std::filesystem::rename(file, file + ".kept");
  std::filesystem::create_directory(file);
  Child refused([&] {
    Become(accounts_->neighbour);
    const SrvSlot slot = LoginWith(Block("NOGRANT", "PASS"));
    uint32_t offset = 0;
    EXPECT_EQ(append(slot, offset), kFileReadError);
    _exit(HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(refused.Wait(), 0);
  std::filesystem::remove(file);
  std::filesystem::rename(file + ".kept", file);

  Child owner([&] {
    Become(accounts_->owner);
    const SrvSlot slot = LoginWith(Block());
    EXPECT_EQ(SrvOpenExtPackage(slot, "owners"), kNotFound);
    uint32_t offset = 0;
    EXPECT_EQ(append(slot, offset), kOk);
    EXPECT_LE(offset, kDataAllowance) << "what the neighbour appended";
    EXPECT_EQ(append(slot, offset), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  ASSERT_EQ(owner.Wait(), 0);

  const std::string logs = DatabaseLogs();
  EXPECT_LE(Occurrences(logs, "Plugin: " + name + " not registered") * name.size(), kAllowance);
  EXPECT_EQ(Occurrences(logs, "Lines written for the calls of the users of the account " + accounts_->neighbour.name +
                                  " dropped for the rest of the minute"),
            1U);
  EXPECT_EQ(Occurrences(logs, "Plugin: owners not registered"), 1U);
}

}  // namespace
}  // namespace keldb::test
