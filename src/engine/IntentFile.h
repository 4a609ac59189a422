#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Store.h"
#include "engine/WriteBatch.h"

namespace keldb::engine {

// What one tablespace is to store in a commit that spans several. It has done so when its span sequence has reached
// the header's.
struct IntentPart {
  std::string tablespace;
  StoreHeader header;
  WriteBatch changes;
};

// The file TRLOG/OWNER.intent, which holds the whole of such a commit while it is under way. Its owner is the first of
// the tablespaces, and only who has that one open may touch the file. Errors are thrown as Failure.
class IntentFile {
 public:
  IntentFile(const std::string& directory, std::string_view owner);

  // The owners of the intent files of a database directory.
  static std::vector<std::string> ListOwners(const std::string& directory);

  // Returns when the file and its name are on disk.
  void Write(const std::vector<IntentPart>& parts) const;
  // Empty when the file is gone or was never written to its end.
  std::vector<IntentPart> Read() const;
  // For a commit that is complete. Should the file stay, or come back after a crash, it has nothing left to do.
  void Remove() const;
  // For a commit that must not happen. Returns when the file is gone for good.
  void Withdraw() const;

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace keldb::engine
