#include <gtest/gtest.h>

#include <string>

#include "server/admin/DatabaseDirectory.h"

namespace keldb::test {
namespace {

// A restructure's backups are the server's own files, so the name must tell them from the administrator's folders.
TEST(DatabaseDirectoryTest, ABackupFolderIsNamedByATimeThatAClockShows) {
  const struct {
    std::string name;
    bool isBackup;
  } cases[] = {
      {DatabaseDirectory::BackupFolderName(
           {.year = 2026, .month = 12, .day = 29, .hour = 10, .minute = 12, .second = 56}),
       true},
      {"20260101000000", true},
      {"20261231235959", true},
      {"12345678901234", false},  // Month 56.
      {"20260001000000", false},
      {"20260100000000", false},
      {"20260132000000", false},
      {"20260101240000", false},
      {"20260101006000", false},
      {"20260101000060", false},
      {"2026010100000", false},
      {"202601010000000", false},
      {"2026010100000x", false},
  };
  for (const auto& [name, isBackup] : cases) EXPECT_EQ(DatabaseDirectory::IsBackupFolder(name), isBackup) << name;
  EXPECT_EQ(cases[0].name, "20261229101256");
}

}  // namespace
}  // namespace keldb::test
