#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/error/ResultCode.h"

class TiXmlDocument;
class TiXmlElement;

namespace keldb {

// One section of the server parameter file, diruzi.xml:
//
//   <serverparams>
//     <diruzi synctimeout="5000" dbhome="/srv/keldb/db"/>
//     <databases><orders regdbpath="/srv/keldb/db/ORDERS/" reglmgrname="H0000002"/></databases>
//   </serverparams>
//
// Keys and database names are taken in any letter case. An object serves one operation on one thread: it reads the
// file at its first use and sees later changes only when it makes one itself. Changes are serialised across objects,
// start from the file's current content and replace the file atomically, so none is lost and a reader never sees half.
//
// Every operation answers kMissingParameter when the file is missing or malformed or lacks the section, kTooManyUsers
// when the process has no file descriptor left to read it, and a change answers kFileWriteError when the file cannot
// be saved.
class SrvParamFile {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  // The server's section, or a database's, of the file in the server's home directory.
  static SrvParamFile Server();
  static SrvParamFile Database(std::string_view name);

  // `section` is "diruzi", which an empty one also stands for, or "databases/" and a database name.
  explicit SrvParamFile(std::string_view directory, std::string_view section = {});
  ~SrvParamFile();

  [[nodiscard]] ResultCode Load();
  // After a failed load: what is wrong with the file, naming it.
  const std::optional<std::string>& damage() const { return damage_; }

  // An empty value counts as missing. After a failure the text is empty and the number is as it was.
  ResultCode Get(std::string_view key, std::string& value);
  ResultCode GetDbParam(std::string_view key, std::string& value) { return Get(key, value); }
  ResultCode GetNumber(std::string_view key, uint32_t& value);

  ResultCode Set(std::string_view key, std::string_view value);
  ResultCode SetNumber(std::string_view key, uint32_t value);

  // The markers that show outside observers that an archive, restore or re-index is under way.
  ResultCode SetState(uint32_t value) { return SetNumber("state", value); }
  ResultCode SetArchiveProcState(uint32_t value) { return SetNumber("archiveprocstate", value); }

  // These work on the list of databases, whatever the object's section. Names are appended in file order.
  [[nodiscard]] ResultCode GetDatabaseNames(std::vector<std::string>& names);
  [[nodiscard]] ResultCode AddDatabase(std::string_view name, const Attributes& attributes = {});
  ResultCode RemoveDatabase(std::string_view name);

  // The serial number of the volume that holds `path`, in decimal; a system error number when it cannot be read.
  static ResultCode VolumeSerial(std::string_view path, std::string& serial);

 private:
  ResultCode EnsureLoaded() { return databases_ != nullptr ? kOk : Load(); }
  TiXmlElement* ResolveSection();
  ResultCode Change(const std::function<ResultCode()>& edit);
  ResultCode Save();

  std::string directory_;
  std::string path_;
  std::string section_;
  std::unique_ptr<TiXmlDocument> document_;
  std::optional<std::string> damage_;
  TiXmlElement* server_ = nullptr;  // Both are null until the file is loaded.
  TiXmlElement* databases_ = nullptr;
};

}  // namespace keldb
