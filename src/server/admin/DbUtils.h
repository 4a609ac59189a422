#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "keldb/keldb.h"
#include "utils/error/ResultCode.h"

namespace keldb {

// Creates, drops, restructures, truncates and checks databases and tablespaces (docs/administration.md). The caller
// has checked the user's rights. An operation that fails leaves the database as it was, and open, and says why in the
// user's log or else the server's. One object serves one request.
class DbUtils {
 public:
  // `name` may be followed by a colon and a language. An empty path stands for the name under `dbhome` or
  // `archivehome`, and a path may start with %DBHOME% or %ARCHIVEHOME% respectively. SUPERVISOR gets the password in
  // KELDB_ADMIN_PASSWORD. The database is open afterwards.
  //
  // kNameTooLong, kNoSuchService for a bad name, kDuplicateKey for a name or directory that is taken,
  // kMissingParameter without the password or the home folder, kBadFieldSize for a password that DBUSER cannot keep.
  // Without a password, SUPERVISOR gets the one of KELDB_ADMIN_PASSWORD.
  ResultCode CreateDatabase(std::string_view name, std::string_view dbPath, std::string_view archivePath,
                            std::optional<std::string_view> password);

  // Unregisters a database that nobody has open any more, and deletes its directory and its archives.
  ResultCode DropDatabase(std::string_view name);

  // Adds a tablespace with the empty dictionary. kNoSuchService for a bad name, kDuplicateKey for one that is taken.
  ResultCode CreateTablespace(SrvSlot slot, std::string_view name);

  // Empties one record type, or for -1 the whole tablespace, that the user has open under the number `db`.
  ResultCode TruncateFile(SrvSlot slot, int32_t db, int32_t recType);

  // Brings the tablespace `name` to the dictionary `image`, creating it or converting its records. With an empty name
  // the image is a package of dictionaries, which take effect together or not at all. `restructured` is set when
  // records were converted. The caller holds the global server mutex.
  ResultCode RestructureFromImage(SrvSlot slot, std::string_view name, std::string_view image, bool& restructured);

  // Appends what dbcheck says about one tablespace (":NAME") or about all (""). kMissingParameter for any other text.
  ResultCode CheckTablespaces(SrvSlot slot, std::string_view which, std::string& report);

  // Reads the character tables of kelsrvctb.xml, once. kMissingParameter when the file is missing or holds none.
  ResultCode ReadCharTableList();

 private:
  void ParseName(std::string_view text);
  void ChooseDirectories(std::string_view dbPath, std::string_view archivePath);
  std::string ResolveCreatePath(std::string_view path, std::string_view macro, std::string_view key) const;
  void BuildDatabase(std::string_view password) const;
  void CreateSysdbFiles() const;
  void CreateBlobdbFiles() const;
  void WriteDatabaseParams() const;
  void LogonCreatedDatabase(std::string_view password) const;
  void InitCreatedDatabase(SrvSlot slot, std::string_view password) const;
  void InitEngineDatabase(std::string_view tablespace) const;

  std::string name_;
  std::string language_;  // In capitals; empty for the neutral one.
  std::string dbPath_;
  std::string archivePath_;
  std::string lockManager_;
  std::map<std::string, std::string> charTables_;  // By language.
};

}  // namespace keldb
