/*
 * Gives the engine tests a directory and short ways to create, fill and read tablespaces in it.
 * Create compiles a schema, writes it and initialises the tablespace in exclusive mode, after
 * which Start opens it by name in as many tasks as a test wants. The helpers address a tablespace
 * by its position in the list given to Start, and a table or field by its number.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/SchemaCompiler.h"
#include "engine/TablespaceCheck.h"
#include "engine/Task.h"
#include "support/TempDir.h"

// ASSERT_EQ returns from the function it stands in, so this fits only functions that return void.
// Helpers with a result use EXPECT_OK, which reports the failure and goes on.
#define ASSERT_OK(call) ASSERT_EQ((call), ::keldb::engine::Status::kOk)
#define EXPECT_OK(call) EXPECT_EQ((call), ::keldb::engine::Status::kOk)

namespace keldb::engine {

// GoogleTest finds this overload through the namespace of Status, so a failed check prints the
// status as text.
inline void PrintTo(Status status, std::ostream* out) { *out << StatusText(status); }

// The record of both tables of a bank, the tablespace that most tests use.
struct Account {
  bool operator==(const Account&) const = default;

  // Insert and Read get the address of an Account as the record's data, so these members must keep
  // the order and size of the fields in CreateBank.
  int32_t id;
  int32_t balance;
};

inline void PrintTo(const Account& account, std::ostream* out) { *out << account.id << ":" << account.balance; }

// Tables count from 10000 in the order of the schema, and fields from 1000 times the position of
// their table. LOAN comes second, so it is 10001 and its ID is 1000.
inline constexpr int32_t kAccounts = 10000;
inline constexpr int32_t kId = 0;
inline constexpr int32_t kBalance = 1;
inline constexpr int32_t kLoans = 10001;
inline constexpr int32_t kLoanId = 1000;

using Accounts = std::vector<Account>;

class EngineTest : public testing::Test {
 protected:
  // A task with these tablespaces open, in this order.
  std::unique_ptr<Task> Start(std::initializer_list<std::string_view> names, OpenMode mode = OpenMode::kShared) const {
    auto task = std::make_unique<Task>(TaskOptions{.directory = dir_.path()});
    for (const std::string_view name : names) EXPECT_OK(task->Open(name, mode)) << name;
    return task;
  }

  void Create(const std::string& name, const std::string& tables) const {
    WriteSchema(CompileSchema("<tablespace name='" + name + "'>" + tables + "</tablespace>"), dir_.path());
    ASSERT_OK(Start({name}, OpenMode::kExclusive)->Initialize(0));
  }

  void CreateBank(const std::string& name = "BANK") const {
    const std::string fields =
        "<field name='ID' type='long' key='unique'/><field name='BALANCE' type='long' key='duplicates'/>";
    Create(name,
           "<table name='ACCOUNT' stamped='true'>" + fields + "</table><table name='LOAN'>" + fields + "</table>");
  }

  // Adds within the task's transaction.
  static void Add(Task& task, int db, int32_t type, const Accounts& accounts) {
    ASSERT_OK(task.Lock(db, type, LockMode::kWrite));
    for (const Account& account : accounts) ASSERT_OK(task.Insert(db, type, &account));
  }

  static void Store(Task& task, int db, int32_t type, const Accounts& accounts) {
    // Runs a transaction of its own, whereas Add needs one that has already begun.
    ASSERT_OK(task.Begin());
    Add(task, db, type, accounts);
    ASSERT_OK(task.Commit());
  }

  static Account Current(Task& task, int db = 0, int32_t type = kAccounts) {
    Account account{};
    EXPECT_OK(task.Read(db, type, &account));
    return account;
  }

  static Status Find(Task& task, int32_t id, int db = 0) { return task.FindKey(db, kId, &id); }

  static Accounts All(Task& task, int db = 0, int32_t type = kAccounts) {
    Accounts accounts;
    Status step = task.FirstRecord(db, type);
    for (; step == Status::kOk; step = task.NextRecord(db, type)) accounts.push_back(Current(task, db, type));
    // An error ends the walk too, so the last status must be kNotFound, or a list cut short could
    // pass for a whole one. An empty table gives it at once.
    EXPECT_EQ(step, Status::kNotFound);
    return accounts;
  }

  void ExpectConsistent(std::string_view name) const {
    std::string report;
    EXPECT_EQ(CheckTablespace(dir_.path(), name, [&](const std::string& line) { report += line + "\n"; }),
              CheckResult::kConsistent)
        << report;
  }

  test::TempDir dir_;
};

}  // namespace keldb::engine
