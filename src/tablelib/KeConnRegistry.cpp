// The settings of connections, one registry key each.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/Process.h"
#include "platform/Registry.h"
#include "tablelib/KeConn.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

constexpr std::string_view kSettingsKey = "software\\vovazezedov\\";
constexpr uint32_t kBlockVersion = 4;
constexpr size_t kMaxTextLength = sizeof(SrvInitBlock::database) - 1;

std::string KeyOf(std::string_view connection) { return std::string(kSettingsKey).append(connection); }

// The values of one key. A value's type is not examined: its bytes are read as whatever is asked for.
class Settings {
 public:
  explicit Settings(platform::RegistryValues values) : values_(std::move(values)) {}

  // Nothing for a text that is missing or too long for a field of the connect block.
  std::optional<std::string> Text(std::string_view name) const {
    const std::optional<std::string> data = Data(name);
    if (!data || std::strlen(data->c_str()) > kMaxTextLength) return std::nullopt;
    return data->c_str();
  }

  uint32_t Number(std::string_view name) const {
    const std::string data = Data(name).value_or("");
    uint32_t number = 0;
    std::memcpy(&number, data.data(), std::min(data.size(), sizeof number));
    return number;
  }

  uint8_t Flag(std::string_view name) const { return static_cast<uint8_t>(Number(name)); }

 private:
  std::optional<std::string> Data(std::string_view name) const {
    for (const platform::RegistryValue& value : values_) {
      if (!EqualsNoCase(value.name, name)) continue;
      if (const auto* text = std::get_if<std::string>(&value.data)) return *text;
      std::string bytes(sizeof(uint32_t), '\0');
      std::memcpy(bytes.data(), &std::get<uint32_t>(value.data), bytes.size());
      return bytes;
    }
    return std::nullopt;
  }

  platform::RegistryValues values_;
};

}  // namespace

bool KeConn::ReadRegistry(std::string_view connection, SrvInitBlock& block) {
  block = {};
  std::optional<platform::RegistryValues> values = platform::ReadRegistryKey(KeyOf(connection));
  if (!values) return false;
  const Settings settings(std::move(*values));

  if (const std::optional<std::string> service = settings.Text("service")) {
    WriteTextField(block.database, *service);
    serviceName_ = *service;
  }
  WriteTextField(block.serverName, settings.Text("server").value_or(""));
  WriteTextField(block.userName, settings.Text("defaultuser").value_or(""));
  WriteTextField(block.openMode, settings.Text("openmode").value_or(""));
  block.useBlob = settings.Flag("useblob");
  block.timeout = settings.Number("timeout");
  block.enableEvents = settings.Flag("enableevents");
  block.useLock = settings.Flag("uselock");
  block.dbPages = settings.Number("regdbpages");
  block.owlPages = settings.Number("regowlpages");
  WriteTextField(block.computerName, platform::ComputerName());
  block.processId = platform::ProcessId();
  block.size = sizeof block;
  block.version = kBlockVersion;
  if (const std::string module = settings.Text("clientmodulename").value_or(""); !module.empty()) {
    clientModuleName_ = module;
  }
  return true;
}

bool KeConn::WriteRegistry(std::string_view connection, const SrvInitBlock& block) const {
  const platform::RegistryValues values = {
      {"service", std::string(ReadTextField(block.database))},
      {"server", std::string(ReadTextField(block.serverName))},
      {"defaultuser", std::string(ReadTextField(block.userName))},
      {"openmode", std::string(ReadTextField(block.openMode))},
      {"useblob", uint32_t{block.useBlob}},
      {"timeout", uint32_t{block.timeout}},
      {"enableevents", uint32_t{block.enableEvents}},
      {"uselock", uint32_t{block.useLock}},
      {"regdbpages", uint32_t{block.dbPages}},
      {"regowlpages", uint32_t{block.owlPages}},
      {"clientmodulename", clientModuleName_},
  };
  return platform::WriteRegistryKey(KeyOf(connection), values);
}

bool KeConn::DeleteRegistryEntry(std::string_view connection) {
  return !connection.empty() && platform::DeleteRegistryKey(KeyOf(connection));
}

std::vector<std::string> KeConn::ListConnections() { return platform::ListRegistryKeys(kSettingsKey); }

std::vector<std::string> KeConn::ListConnectionsByValue(std::string_view valueName, std::string_view text) {
  std::vector<std::string> connections = ListConnections();
  if (valueName.empty() || text.empty()) return connections;
  std::erase_if(connections, [&](const std::string& connection) {
    const Settings settings(platform::ReadRegistryKey(KeyOf(connection)).value_or(platform::RegistryValues()));
    return !EqualsNoCase(settings.Text(valueName).value_or(""), text);
  });
  return connections;
}

}  // namespace keldb
