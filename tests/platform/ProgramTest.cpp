/*
 * Starts real programs through RunProgram and checks the outcome, exit code, output and error it
 * reports for normal ends, a kill and failed starts.
 */
#include "platform/Program.h"

#include <gtest/gtest.h>

#include "platform/SystemError.h"
#include "support/TempDir.h"

namespace keldb::platform {
namespace {

TEST(ProgramTest, RunsInItsFolderWithItsArgumentsUnchanged) {
  const test::TempDir folder;
  const std::string content(200'000, 'x');  // More than a pipe holds.
  test::WriteWholeFile(folder / "Sub/$a b; *", content);

  // The file was written under Sub/, so this passes only if RunProgram finds cat for cat.exe and
  // resolves the capitals and backslashes. The argument holds characters that a shell would split
  // or expand.
  const ProgramResult result = RunProgram("cat.exe", {"$a b; *", "-"}, folder.path() + "\\SUB\\");
  EXPECT_EQ(result.outcome, ProgramResult::Outcome::kExited);
  EXPECT_EQ(result.exitCode, 0U);
  EXPECT_EQ(result.output, content);
}

TEST(ProgramTest, TellsHowAProgramEndedOrWhyItDidNotStart) {
  // Exit code 137 equals 128 + 9, the code expected for the kill below, so only the outcome tells
  // the two apart.
  const ProgramResult exited = RunProgram("sh", {"-c", "exit 137"}, "/");
  EXPECT_EQ(exited.outcome, ProgramResult::Outcome::kExited);
  EXPECT_EQ(exited.exitCode, 137U);
  const ProgramResult killed = RunProgram("sh", {"-c", "kill -9 $$"}, "/");
  EXPECT_EQ(killed.outcome, ProgramResult::Outcome::kKilled);
  EXPECT_EQ(killed.exitCode, 137U);
  for (const auto& [program, folder] : {std::pair("no-such-program", "/"), std::pair("sh", "/no/such/folder")}) {
    const ProgramResult result = RunProgram(program, {}, folder);
    EXPECT_EQ(result.outcome, ProgramResult::Outcome::kNotStarted);
    EXPECT_EQ(result.error, kFileNotFound);
  }
}

}  // namespace
}  // namespace keldb::platform
