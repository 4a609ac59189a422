#include "server/session/SrvParamFile.h"

#include <tinyxml.h>

#include <mutex>
#include <optional>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/ServerSettings.h"
#include "platform/SystemError.h"
#include "server/session/ServerState.h"
#include "utils/text/Numbers.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

constexpr std::string_view kServerSection = "diruzi";
constexpr std::string_view kDatabasePrefix = "databases/";

constinit std::mutex changeMutex;

}  // namespace

SrvParamFile SrvParamFile::Server() { return SrvParamFile(SrvHomeDir()); }

SrvParamFile SrvParamFile::Database(std::string_view name) {
  return SrvParamFile(SrvHomeDir(), std::string(kDatabasePrefix).append(name));
}

SrvParamFile::SrvParamFile(std::string_view directory, std::string_view section)
    : directory_(directory),
      path_(platform::JoinPath(directory, platform::kServerSettingsFile)),
      section_(ToLower(section.empty() ? kServerSection : section)) {}

SrvParamFile::~SrvParamFile() = default;

ResultCode SrvParamFile::Load() {
  server_ = databases_ = nullptr;
  document_ = std::make_unique<TiXmlDocument>();
  damage_ = platform::LoadServerSettings(directory_, *document_);
  // A process without a descriptor to read it has learnt nothing about the file.
  if (damage_) return platform::LastError() == platform::kTooManyOpenFiles ? kTooManyUsers : kMissingParameter;
  const TiXmlHandle root = TiXmlHandle(document_.get()).FirstChildElement("serverparams");
  server_ = root.FirstChildElement("diruzi").ToElement();
  databases_ = root.FirstChildElement("databases").ToElement();
  return kOk;
}

ResultCode SrvParamFile::Save() {
  TiXmlPrinter printer;
  document_->Accept(&printer);
  return platform::WriteFileAtomically(path_, {printer.CStr(), printer.Size()}) ? kOk : kFileWriteError;
}

ResultCode SrvParamFile::Change(const std::function<ResultCode()>& edit) {
  const std::lock_guard lock(changeMutex);
  ResultCode result = Load();
  if (result == kOk) result = edit();
  if (result == kOk) result = Save();
  if (result != kOk) server_ = databases_ = nullptr;  // What is in memory is not what the file holds.
  return result;
}

TiXmlElement* SrvParamFile::ResolveSection() {
  if (section_ == kServerSection) return server_;
  if (!section_.starts_with(kDatabasePrefix)) return nullptr;
  return databases_->FirstChildElement(section_.c_str() + kDatabasePrefix.size());
}

ResultCode SrvParamFile::Get(std::string_view key, std::string& value) {
  value.clear();
  if (const ResultCode result = EnsureLoaded(); result != kOk) return result;
  const TiXmlElement* section = ResolveSection();
  const char* text = section != nullptr ? section->Attribute(ToLower(key).c_str()) : nullptr;
  if (text == nullptr || *text == '\0') return kMissingParameter;
  value = text;
  return kOk;
}

ResultCode SrvParamFile::GetNumber(std::string_view key, uint32_t& value) {
  std::string text;
  const ResultCode result = Get(key, text);
  // Read wide, so that every number that SetNumber writes comes back as it was.
  if (result == kOk) value = static_cast<uint32_t>(StringToInt64(text));
  return result;
}

ResultCode SrvParamFile::Set(std::string_view key, std::string_view value) {
  return Change([&] {
    TiXmlElement* section = ResolveSection();
    if (section == nullptr) return kMissingParameter;
    section->SetAttribute(ToLower(key), std::string(value));
    return kOk;
  });
}

ResultCode SrvParamFile::SetNumber(std::string_view key, uint32_t value) { return Set(key, ULongToString(value)); }

ResultCode SrvParamFile::GetDatabaseNames(std::vector<std::string>& names) {
  if (const ResultCode result = EnsureLoaded(); result != kOk) return result;
  for (auto* child = databases_->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    names.emplace_back(child->Value());
  }
  return kOk;
}

ResultCode SrvParamFile::AddDatabase(std::string_view name, const Attributes& attributes) {
  return Change([&] {
    TiXmlElement element(ToLower(name));
    for (const auto& [key, value] : attributes) element.SetAttribute(ToLower(key), value);
    return databases_->InsertEndChild(element) != nullptr ? kOk : kMissingParameter;
  });
}

ResultCode SrvParamFile::RemoveDatabase(std::string_view name) {
  return Change([&] {
    TiXmlElement* element = databases_->FirstChildElement(ToLower(name));
    if (element == nullptr) return kMissingParameter;
    return databases_->RemoveChild(element) ? kOk : kFileWriteError;
  });
}

ResultCode SrvParamFile::VolumeSerial(std::string_view path, std::string& serial) {
  const std::optional<uint32_t> number = platform::GetVolumeSerial(path);
  if (!number) return platform::LastError();
  serial = ULongToString(*number);
  return kOk;
}

}  // namespace keldb
