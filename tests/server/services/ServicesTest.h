#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fixture/TestServer.h"
#include "keldb/plugin.h"

namespace keldb::test {

// What the probe plug-in's functions do, and how often each was called. Thread-safe.
class Probe {
 public:
  using Behaviour = std::function<uint32_t(SrvSlot slot, void* input, void** output, uint32_t* size)>;

  Probe();
  ~Probe();

  // A function without a behaviour answers 0.
  void On(const std::string& function, Behaviour behaviour);
  int Calls(const std::string& function) const;
  void WaitForCalls(const std::string& function, int count) const;

  uint32_t Call(const std::string& function, SrvSlot slot, void* input, void** output, uint32_t* size);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable called_;
  std::map<std::string, Behaviour> behaviours_;
  std::map<std::string, int> calls_;
};

// A database with the tablespace SHOP, whose tables ITEM and SECRET each have a unique ID and a COUNT.
class ServicesTest : public testing::Test {
 protected:
  ServicesTest();

  void Sql(const std::string& statements) { server_.LoginInternal().Sql(statements); }
  std::string IdOf(const std::string& userName);

  // Installs the probe and registers it under this version, with First, Second and Third as the functions 1 to 3.
  void RegisterProbe(const std::string& version = "1, 2, 3, 4");
  // On ITEM. It fires once the server has restarted.
  void AddTrigger(int kind, int functionId, bool enabled = true);
  void AddJob(int id, const std::string& action, int interval);

  // Restructures SHOP so that ITEM and SECRET exchange their record types.
  void ExchangeTables();

  void WaitForLogLine(std::string_view text) const;

  Probe probe_;
  TestServer server_;
  int32_t shop_ = -1;
};

// The next value, or the failure's code negated.
int32_t Draw(SrvSlot slot, const std::string& sequence);

}  // namespace keldb::test
