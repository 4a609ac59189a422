/*
 * Kills the server while four clients book transfers, and checks after each restart what is left
 * of their work. A teller draws a number from a sequence shared by all and books it in two
 * tablespaces within one transaction. The next round reads both ledgers back and compares them
 * with each other and with the commits acknowledged so far. The numbers drawn are searched for
 * repeats once the rounds are over.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <latch>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "host/Shop.h"
#include "support/Rounds.h"
#include "utils/container/Bytes.h"
#include "utils/error/ResultCode.h"
#include "utils/text/Format.h"

namespace keldb::test {
namespace {

constexpr int kTellers = 4;
constexpr int32_t kPayers = 21;
constexpr int32_t kPayees = 22;

// One half of a transfer. The amount is negative on the payer's side.
struct Entry {
  int32_t transfer;
  int32_t amount;
};

// Each teller has a ledger in both tablespaces, so that their commits overlap and do not just take turns.
std::string Schema(const char* tablespace) {
  std::string xml = FormatStr(R"(<tablespace name="%s">)", tablespace);
  for (int teller = 0; teller < kTellers; ++teller) {
    xml += FormatStr(R"(<table name="%s%d"><field name="TRANSFER" type="long" key="unique"/>)"
                     R"(<field name="AMOUNT" type="long" key="duplicates"/></table>)",
                     tablespace, teller);
  }
  return xml + "</tablespace>";
}

class Teller {
 public:
  // Teller 2 books under record type 10002 in both tablespaces, so the two schemas must list their
  // tables in the same order.
  Teller(int number, SrvSlot slot) : ledger_(10000 + number), slot_(slot) {
    EXPECT_EQ(SrvOpenDbEx(slot_, kPayers, "PAYERS"), kOk);
    EXPECT_EQ(SrvOpenDbEx(slot_, kPayees, "PAYEES"), kOk);
  }
  ~Teller() { SrvLogoffUser(slot_); }

  // Notes every number that it is given, and every transfer whose commit is acknowledged.
  SrvResult Transfer(std::vector<int32_t>& drawn, std::set<int32_t>& acknowledged) const {
    int32_t transfer = 0;
    SrvResult result = SrvGetNextId(slot_, "transfers", &transfer);
    // Noted before the transaction begins, so a number counts as given out even if its transfer is
    // never committed.
    if (result == kOk) drawn.push_back(transfer);
    if (result == kOk) result = SrvBeginTransaction(slot_, "transfer", 0, nullptr);
    // The amount follows from the number, so Booked can check a record by itself: transfer 10 is
    // booked as -3 and 3, transfer 14 as 0 on both sides.
    if (result == kOk) result = Book(kPayers, {transfer, -(transfer % 7)});
    if (result == kOk) result = Book(kPayees, {transfer, transfer % 7});
    if (result == kOk) result = SrvEndTransaction(slot_, 1);
    if (result == kOk) acknowledged.insert(transfer);
    return result;
  }

  std::set<int32_t> Booked(int32_t db) const {
    std::set<int32_t> transfers;
    uint32_t size = 0;
    void* entries = nullptr;
    if (SrvGetAllRec(slot_, db, ledger_, &size, &entries) != kOk) return transfers;
    for (uint32_t offset = 0; offset < size; offset += sizeof(Entry)) {
      const auto entry = LoadUnaligned<Entry>(static_cast<char*>(entries) + offset);
      EXPECT_EQ(entry.amount, (db == kPayers ? -1 : 1) * (entry.transfer % 7));
      transfers.insert(entry.transfer);
    }
    SrvFreePtr(entries);
    return transfers;
  }

 private:
  SrvResult Book(int32_t db, Entry entry) const {
    void* image = &entry;
    return SrvNewRec(slot_, db, ledger_, sizeof entry, &image);
  }

  int32_t ledger_;
  SrvSlot slot_;
};

using KillTest = ShopTest;

TEST_F(KillTest, EveryAcknowledgedTransferSurvivesWholeAndNoNumberComesTwice) {
  for (const char* tablespace : {"PAYERS", "PAYEES"}) {
    WriteWholeFile(scratch_ / "schema.xml", Schema(tablespace));
    Must({"schema", "shop", scratch_ / "schema.xml"});
  }
  Must({"sql", "shop", "-c", "create sequence transfers cache 5;"});

  std::mt19937 random(1);
  std::array<std::set<int32_t>, kTellers> acknowledged;
  std::array<std::vector<int32_t>, kTellers> drawn;
  const int rounds = Rounds(5);
  // The last pass only checks what the kill before it left, and ends at the break.
  for (int round = 0; round <= rounds && !HasFailure(); ++round) {
    SCOPED_TRACE(round);
    StartServer();
    Must({"check", "shop"});

    // Declared before the threads, which are therefore joined before a teller is destroyed.
    std::vector<std::unique_ptr<Teller>> tellers;
    for (int i = 0; i < kTellers; ++i) {
      const Teller& teller = *tellers.emplace_back(std::make_unique<Teller>(i, Login()));
      const std::set<int32_t> paid = teller.Booked(kPayers);
      EXPECT_EQ(paid, teller.Booked(kPayees));
      EXPECT_TRUE(std::ranges::includes(paid, acknowledged[i]));
      EXPECT_LE(paid.size(), acknowledged[i].size() + 1);  // The one whose answer the kill cut off.
      // A transfer that survived without an answer is required from here on. With {3, 8}
      // acknowledged and {3, 8, 12} found, the size check just passes, and the next round must
      // find 12 too.
      acknowledged[i] = paid;
    }
    if (round == rounds) break;

    std::latch started(kTellers);
    std::vector<std::jthread> threads;
    threads.reserve(kTellers);
    for (int i = 0; i < kTellers; ++i) {
      threads.emplace_back([&, i] {
        SrvResult result = tellers[i]->Transfer(drawn[i], acknowledged[i]);
        // Counted down whatever the result, so that a failed first transfer cannot leave the wait
        // below hanging.
        started.count_down();
        while (result == kOk) result = tellers[i]->Transfer(drawn[i], acknowledged[i]);
        EXPECT_EQ(result, kBadConnection);
      });
    }
    started.wait();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 100'000));
    server_->Stop(SIGKILL);
  }

  // The numbers of all tellers and rounds go into one set, so a repeat after a restart is found
  // too. Gaps are accepted.
  std::set<int32_t> distinct;
  for (const std::vector<int32_t>& numbers : drawn) {
    for (const int32_t number : numbers) EXPECT_TRUE(distinct.insert(number).second) << number;
  }
}

}  // namespace
}  // namespace keldb::test
