/*
 * Gives the service tests a server with the tablespace SHOP and a probe plug-in whose functions
 * the test itself supplies. A call runs from the server into the plug-in, on to ProbeCalled and
 * through theProbe to the live Probe, which counts it and runs the behaviour set under that name.
 * The fixture's helpers enter plug-ins, triggers and jobs as rows of system tables.
 */
#include "ServicesTest.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "probe/Probe.h"
#include "tablelib/DbUser.h"
#include "utils/text/Format.h"

namespace keldb::test {
namespace {

// Holds one Probe at a time. The fixture declares probe_ before server_, so it is destroyed after
// it, and calls made while the server goes down still find it.
Probe* theProbe = nullptr;

// Only so that what never comes fails the test instead of hanging it.
constexpr auto kLongestWait = std::chrono::minutes(1);

std::string ShopSchema(std::initializer_list<std::string> tables) {
  std::string schema = R"(<tablespace name="SHOP">)";
  for (const std::string& name : tables) {
    schema += R"(<table name=")" + name + R"(">
        <field name="ID" type="long" key="unique"/><field name="COUNT" type="long"/></table>)";
  }
  return schema + "</tablespace>";
}

}  // namespace

Probe::Probe() {
  theProbe = this;
  // Blocks that a behaviour hands to the server come back here, so they must be allocated with
  // malloc.
  On("ExtDelete", [](SrvSlot, void* block, void**, uint32_t*) {
    std::free(block);
    return 0;
  });
}

Probe::~Probe() { theProbe = nullptr; }

void Probe::On(const std::string& function, Behaviour behaviour) {
  const std::lock_guard lock(mutex_);
  behaviours_[function] = std::move(behaviour);
}

int Probe::Calls(const std::string& function) const {
  const std::lock_guard lock(mutex_);
  return calls_.contains(function) ? calls_.at(function) : 0;
}

void Probe::WaitForCalls(const std::string& function, int count) const {
  std::unique_lock lock(mutex_);
  if (!called_.wait_for(lock, kLongestWait,
                        [&] { return calls_.contains(function) && calls_.at(function) >= count; })) {
    ADD_FAILURE() << function << " was never called " << count << " times";
  }
}

uint32_t Probe::Call(const std::string& function, SrvSlot slot, void* input, void** output, uint32_t* size) {
  std::unique_lock lock(mutex_);
  // The behaviour is copied and then run without the lock, because it may ask for Calls or cause
  // another call of the probe, and the mutex is not recursive.
  const Behaviour behaviour = behaviours_[function];
  ++calls_[function];
  called_.notify_all();
  lock.unlock();
  return behaviour ? behaviour(slot, input, output, size) : 0;
}

ServicesTest::ServicesTest() {
  server_.CreateDatabase();
  shop_ = server_.AddTablespace(ShopSchema({"ITEM", "SECRET"}));
  // Triggers name their table by this row's tableid, 1. The tabid 0 is ITEM's place in the schema.
  Sql(FormatStr("insert into tables (tableid, id, tabid, tabname) values (1, %d, 0, 'ITEM');", shop_));
}

std::string ServicesTest::IdOf(const std::string& userName) {
  const TestClient internal = server_.LoginInternal();
  const TestTable users = internal.Table("SYSDB", "DBUSER");
  // Names are stored scrambled, so the key to search for must be scrambled too.
  Image row = users.Make({{"NAME", ScrambleUserText(userName)}});
  users.DefineKey("NAME");
  Require(users.Find(row), userName);
  return users.Get(row, "USERID");
}

void ServicesTest::RegisterProbe(const std::string& version) {
  server_.InstallPlugin("probe");
  Sql("insert into extdll (dllid, name, vermajor, verminor, versub, verbuild) values (1, 'probe', " + version + ");" +
      "insert into extfunc (fncid, dllid, name) values (1, 1, 'First');"
      "insert into extfunc (fncid, dllid, name) values (2, 1, 'Second');"
      "insert into extfunc (fncid, dllid, name) values (3, 1, 'Third');");
}

void ServicesTest::AddTrigger(int kind, int functionId, bool enabled) {
  // The kind and the flag are written as hexadecimal bytes: kind 11 becomes '0x0B', enabled
  // '0x01'.
  Sql(FormatStr("insert into triggerlist (tableid, mode, dllid, fncid, enabled) values (1, '0x%02X', 1, %d, '0x%02X');",
                kind, functionId, enabled ? 1 : 0));
}

void ServicesTest::AddJob(int id, const std::string& action, int interval) {
  Sql(
      FormatStr("insert into jobs (job_id, job_name, job_action, job_intervall, job_enabled) "
                "values (%d, 'job%d', '%s', %d, '0x01');",
                id, id, action.c_str(), interval));
}

// Record types follow the order of the tables, so ITEM goes from 0 to 1 and SECRET from 1 to 0.
void ServicesTest::ExchangeTables() { server_.AddTablespace(ShopSchema({"SECRET", "ITEM"})); }

void ServicesTest::WaitForLogLine(std::string_view text) const {
  const auto giveUp = std::chrono::steady_clock::now() + kLongestWait;
  while (server_.UserLogText().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > giveUp) {
      ADD_FAILURE() << "the log never said \"" << text << "\":\n" << server_.UserLogText();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int32_t Draw(SrvSlot slot, const std::string& sequence) {
  int32_t value = 0;
  const SrvResult result = SrvGetNextId(slot, sequence.c_str(), &value);
  // Callers can tell a failure from a value only while the sequence stays above zero.
  return result == kOk ? value : -static_cast<int32_t>(result);
}

}  // namespace keldb::test

uint32_t ProbeCalled(const char* function, SrvSlot slot, void* input, void** output, uint32_t* size) {
  return keldb::test::theProbe->Call(function, slot, input, output, size);
}
