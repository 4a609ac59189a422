#include "server/services/TriggerTable.h"

#include <cstddef>
#include <iterator>
#include <mutex>
#include <utility>

#include "server/services/PluginManager.h"
#include "server/services/SysDb.h"
#include "server/session/ErrorReport.h"
#include "server/session/Log.h"
#include "utils/container/MallocBuffer.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"

namespace keldb {
namespace {

// The size that a trigger is told. The image's address follows these bytes.
constexpr uint32_t kTriggerDataSize = offsetof(TriggerData, record);
static_assert(kTriggerDataSize == 25);

const char* KindText(TriggerKind kind) {
  static constexpr const char* kTexts[] = {
      "BEFORE INSERT", "ON INSERT", "AFTER INSERT", "BEFORE UPDATE", "ON UPDATE",      "AFTER UPDATE",
      "BEFORE DELETE", "ON DELETE", "AFTER DELETE", "ON USER LOGON", "ON USER LOGOFF",
  };
  const auto index = static_cast<size_t>(kind);
  return index < std::size(kTexts) ? kTexts[index] : "UNKNOWN";
}

std::string Describe(const SrvTrigger& trigger) {
  return FormatStr("(Method: %s.%s on %s at %s)", trigger.packageName.c_str(), trigger.methodName.c_str(),
                   trigger.tableText.c_str(), KindText(trigger.kind));
}

}  // namespace

class TriggerTable::Loader {
 public:
  Loader(SrvSlot slot, PluginManager& plugins, Lists& lists)
      : slot_(slot), plugins_(plugins), lists_(lists), sysDb_(slot), tablespaces_(sysDb_.ReadTablespaces()) {}

  ResultCode Run() {
    DavTable rows = sysDb_.AllRows("TriggerList");
    while (rows.ListNext()) Add(rows);
    return damage_;
  }

 private:
  struct Target {
    std::string tablespace;
    std::string table;
    std::string text = "SESSION";
  };

  void Add(const DavTable& row) {
    SrvTrigger trigger;
    trigger.kind = static_cast<TriggerKind>(row.FieldByName("Mode").AsChar());
    trigger.packageId = row.FieldByName("DllID").AsLong();
    trigger.functionId = row.FieldByName("FncID").AsLong();
    trigger.enabled = row.FieldByName("Enabled").AsChar() != 0;

    const bool onUser = trigger.kind == TriggerKind::kOnUserLogon || trigger.kind == TriggerKind::kOnUserLogoff;
    const std::optional<Target> target = onUser ? Target() : TableName(row.FieldByName("TableID").AsLong());
    if (!target || !LoadPackage(trigger)) return;
    trigger.tableText = target->text;

    TriggerList& list = lists_[target->tablespace][target->table];
    std::vector<SrvTrigger> longer = list == nullptr ? std::vector<SrvTrigger>() : *list;
    longer.push_back(std::move(trigger));
    list = std::make_shared<const std::vector<SrvTrigger>>(std::move(longer));
  }

  std::optional<Target> TableName(int32_t tableId) {
    DavTable table = sysDb_.RowsWhere("tables", "TableID", tableId);
    if (!table.ListNext()) {
      UserLog(slot_, LogLevel::kWarning, FormatStr("Table - ID: %i - not registered in SYSDB.TABLES.\n", tableId));
      damage_ = kStructureDamaged;
      return std::nullopt;
    }
    const std::string name = table.FieldByName("TabName").AsString();
    for (int32_t i = 0; i < tablespaces_.GetCount(); ++i) {
      const DbDesc& tablespace = tablespaces_.GetAt(i);
      if (tablespace.GetDbNumber() == table.FieldByName("ID").AsLong() && tablespace.HasTable(name)) {
        const std::string ownSpelling = tablespace.RecordNameById(tablespace.RecordIdByName(name));
        return Target{tablespace.GetDbName(), ownSpelling, name + "." + tablespace.GetDbName()};
      }
    }
    UserLog(slot_, LogLevel::kWarning,
            FormatStr("Invalid table name found in SYSDB.TABLES: %s (ID=%i).\n", name.c_str(), tableId));
    return std::nullopt;
  }

  bool LoadPackage(SrvTrigger& trigger) {
    DavTable package = sysDb_.RowsWhere("extdll", "dllid", trigger.packageId);
    DavTable function = sysDb_.RowsWhere("extfunc", "fncid", trigger.functionId);
    if (package.ListNext() && function.ListNext()) {
      trigger.packageName = package.FieldByName("Name").AsString();
      trigger.methodName = function.FieldByName("Name").AsString();
      if (plugins_.LoadPlugin(trigger.packageName) == kOk) return true;
    } else {
      UserLog(slot_, LogLevel::kWarning,
              FormatStr("Plugin - ID: %i - not registered in this database.\n", trigger.packageId));
    }
    damage_ = kStructureDamaged;
    return false;
  }

  const SrvSlot slot_;
  PluginManager& plugins_;
  Lists& lists_;
  SysDb sysDb_;
  DbDescMap tablespaces_;
  ResultCode damage_ = kOk;
};

ResultCode TriggerTable::LoadTriggers(SrvSlot sessionSlot) {
  Lists lists;
  ResultCode damage = kStructureDamaged;
  try {
    damage = Loader(sessionSlot, plugins_, lists).Run();
  } catch (const KelExceptBase& error) {
    UserLog(sessionSlot, LogLevel::kError, error.what());
  } catch (...) {
    UserLog(sessionSlot, LogLevel::kError, "Unhandled exception on plugin initialization.\n");
    ReportCurrentException(sessionSlot);
  }
  Replace(std::move(lists));
  return damage;
}

void TriggerTable::Replace(Lists lists) {
  const std::unique_lock lock(mutex_);
  lists_ = std::move(lists);
  empty_ = lists_.empty();
}

TriggerList TriggerTable::CollectTriggers(std::string_view tablespace, std::string_view table) const {
  if (empty_) return nullptr;
  const std::shared_lock lock(mutex_);
  const auto tables = lists_.find(tablespace);
  if (tables == lists_.end()) return nullptr;
  const auto list = tables->second.find(table);
  return list == tables->second.end() ? nullptr : list->second;
}

std::optional<ResultCode> TriggerTable::FireTriggers(SrvSlot sessionSlot, const TriggerList& triggers, TriggerKind kind,
                                                     TriggerData& data) {
  std::optional<ResultCode> result;
  if (triggers == nullptr) return result;
  const SrvSlot actingSlot = data.slot;
  for (const SrvTrigger& trigger : *triggers) {
    if (trigger.kind != kind || !trigger.enabled) continue;
    result = Fire(sessionSlot, trigger, actingSlot, data);
    if (result != kOk) break;
  }
  return result;
}

ResultCode TriggerTable::Fire(SrvSlot sessionSlot, const SrvTrigger& trigger, SrvSlot actingSlot, TriggerData& data) {
  data.kind = static_cast<uint8_t>(trigger.kind);
  void* output = nullptr;
  uint32_t size = kTriggerDataSize;
  const ResultCode result =
      plugins_.CallFunctionById(actingSlot, trigger.packageId, trigger.functionId, &data, &output, &size);
  if (result != kOk) {
    UserLog(sessionSlot, LogLevel::kError,
            FormatStr("Trigger failed with %i. %s\n", result, Describe(trigger).c_str()));
  }
  if (output != nullptr) {
    MallocBuffer::Free(output);
    DebugLog(sessionSlot, LogLevel::kWarning,
             FormatStr("Trigger returned with %i - data got but this mechanism not supported. %s\n", result,
                       Describe(trigger).c_str()));
  }
  return result;
}

}  // namespace keldb
