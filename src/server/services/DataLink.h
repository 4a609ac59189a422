#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "keldb/keldb.h"
#include "platform/Module.h"
#include "utils/error/ResultCode.h"

namespace keldb {

// The links of a database to other database services, and the outside library that serves them, plugins/KelDbLink.so.
// The server does not start this layer: SrvInitDataLinks does nothing. One thread at a time may use it.
//
// The library exports CreateLink, DestroyLink, EndTransactionLink, BeginTransactionLink, AddElemLink and
// GetTransactionListLink. Each takes the slot first; the words after it are the library's own affair.
class DataLink {
 public:
  // One row of DATABASELINK.
  struct Link {
    int32_t id = 0;
    std::string name;
    std::string service;
    std::string user;
    std::string password;
    bool enabled = false;
  };

  // kNoSuchTask when the slot is not active, kDatabaseClosed when it does not have SYSDB open.
  ResultCode LoadLinks(SrvSlot slot);
  const std::vector<Link>& links() const { return links_; }

  // Throws DbDescError kFunctionUnavailable when the library or one of its entry points is missing.
  void LoadDll();
  // Answers what DestroyLink does.
  ResultCode UnloadDll();

  // kOk without a call when there is no link; kFunctionUnavailable when the library is not loaded.
  ResultCode BeginTransaction(SrvWord a, SrvWord b) const { return Call(entries_.beginTransaction, a, b); }
  ResultCode EndTransaction(SrvWord a, SrvWord b) const { return Call(entries_.endTransaction, a, b); }
  ResultCode GetTransactionList(SrvWord a, SrvWord b) const { return Call(entries_.getTransactionList, a, b); }
  ResultCode AddElement(int16_t kind, const std::array<SrvWord, 6>& words) const {
    return Call(entries_.addElement, kind, words[0], words[1], words[2], words[3], words[4], words[5]);
  }

 private:
  struct Entries {
    ResultCode (*create)(SrvSlot) = nullptr;
    ResultCode (*destroy)(SrvSlot) = nullptr;
    ResultCode (*endTransaction)(SrvSlot, SrvWord, SrvWord) = nullptr;
    ResultCode (*beginTransaction)(SrvSlot, SrvWord, SrvWord) = nullptr;
    ResultCode (*addElement)(SrvSlot, int16_t, SrvWord, SrvWord, SrvWord, SrvWord, SrvWord, SrvWord) = nullptr;
    ResultCode (*getTransactionList)(SrvSlot, SrvWord, SrvWord) = nullptr;
  };

  template <typename Function, typename... Args>
  ResultCode Call(Function* entry, Args... args) const {
    if (links_.empty()) return kOk;
    return entry == nullptr ? kFunctionUnavailable : entry(slot_, args...);
  }

  SrvSlot slot_ = kNoSuchUser;
  platform::LoadedModule library_;
  Entries entries_;
  std::vector<Link> links_;
};

}  // namespace keldb
