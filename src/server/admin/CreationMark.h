#pragma once

#include <string_view>

#include "platform/File.h"
#include "server/admin/DatabaseDirectory.h"

namespace keldb {

// A file that stands in a database's directory from the first step of its creation to the last. Only the creating
// thread can log on meanwhile, so a marked directory never holds anybody's data, and what a killed creation has left
// may be deleted. Failures raise DbDescError.
class CreationMark {
 public:
  // Marks a directory that exists and is empty. kDuplicateKey when another process is there first.
  explicit CreationMark(DatabaseDirectory directory);
  // Empties the directory, unless the creation was finished.
  ~CreationMark();

  // Commits the creation. kFileWriteError.
  void Finish();

  // Whether the calling thread may not log on to the directory.
  static bool KeepsOut(std::string_view directory);

  // Whether the directory bears the mark of a process that has ended.
  static bool IsAbandoned(std::string_view directory);

  // Empties a marked directory. The mark goes last, so this may be interrupted too.
  static void Discard(std::string_view directory);

 private:
  DatabaseDirectory directory_;
  platform::File file_;  // Claimed for as long as the creation is under way.
  bool finished_ = false;
};

}  // namespace keldb
