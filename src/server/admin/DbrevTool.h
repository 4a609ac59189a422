#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/admin/AdminLock.h"
#include "server/admin/DatabaseDirectory.h"
#include "server/admin/ExclusiveTablespace.h"

namespace keldb {

// Builds tablespaces in a work folder of a database, and puts them in the place of the database's own. Until the swap
// the database is only read. Failures raise DbDescError or the exceptions of the file functions.
class DbrevTool {
 public:
  // Starts with an empty work folder.
  explicit DbrevTool(const AdminLock& lock);

  void WriteNewDictionary(std::string_view name, std::string_view image) const;

  // Leaves the work folder empty, as after a restructure that the disk had no room for.
  void Discard() const noexcept;

  // Creates the empty files of a dictionary in the work folder. kDatabaseClosed, kServerError.
  void InitTablespace(const std::string& name, ExclusiveTablespace::Rows rows) const;

  // Has dbrev copy the tablespace's records into those files; nobody may have it open. Without a directory the program
  // is searched for. kRestructureDataError when the records do not fit the new dictionary, with the argument "NAME: "
  // and dbrev's words on the value or key, which the error report in the database's log carries to `keldb schema`;
  // kFileWriteError when the disk is full; kUnknownCode when a signal ended it.
  void RunDbrev(const std::string& name, std::string_view toolDirectory = {}) const;

  // Makes the records of the single tables that the tablespace's options file, as it will be after the swap, names.
  // kServerError, kFileWriteError.
  void MakeSingleRecords(const std::string& name) const;

  // Copies the tablespaces' folders, and all that the swap would replace, into a folder named by the local time.
  void BackupDatabaseDir(const std::vector<std::string>& names) const;

  // Exchanges the tablespaces, as far as they exist, for those of the work folder: all of them or none. A file
  // NAME.dbo.next becomes NAME.dbo in the same step, so that no user reopens the new tables with the old options.
  void SwapRestructuredFiles(const std::vector<std::string>& names) const;

  // Builds a tablespace's keys anew from its records. kDatabaseClosed; the dictionary's damage code for one that does
  // not hold; kServerError, with the table, the key and the value, for two records that a unique key cannot both take.
  static void Reindex(const DatabaseDirectory& directory, const std::string& name);

 private:
  // Those that exist in the database of the files that the old or the new dictionary names, and the old dictionary.
  std::vector<std::string> ReplacedFiles(const std::string& name) const;

  const AdminLock& lock_;
  const DatabaseDirectory work_;
};

}  // namespace keldb
