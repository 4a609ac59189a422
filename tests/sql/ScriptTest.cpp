// Runs each file of scripts/ on a database of its own. Lines that begin with "-->" are the output of the statements
// above them. A failure shows as its status, and " ~words" behind a status asks for those words in the message.

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "sql/SqlFixture.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

constexpr std::string_view kOutputMark = "-->";
// The file name is appended directly, so the slash at the end is needed.
constexpr char kScripts[] = KELDB_SOURCE_DIR "/tests/sql/scripts/";

// Statements that run together and the output they must give. The line is where the passage starts
// in the script, for the failure message.
struct Passage {
  int line;
  std::string statements = {};
  std::vector<std::string> output = {};
};

// Output lines join the passage before them, so a script has to begin with something else.
std::vector<Passage> ReadPassages(const std::string& path) {
  std::vector<Passage> passages;
  std::istringstream script(ReadWholeFile(path));
  int number = 1;
  for (std::string line; std::getline(script, line); ++number) {
    if (line.starts_with(kOutputMark)) {
      // Skips the mark and one blank. A bare mark is three characters long, and a cut at 4 would
      // throw, so the cut is held to the line's length and gives an empty output line.
      passages.back().output.push_back(line.substr(std::min(line.size(), kOutputMark.size() + 1)));
      continue;
    }
    // The first other line after output opens a new passage.
    if (passages.empty() || !passages.back().output.empty()) passages.push_back({number});
    // Messages count their rows from the passage's first statement.
    if (passages.back().statements.empty() && (line.empty() || line.starts_with("--"))) continue;
    passages.back().statements += line + "\n";
  }
  return passages;
}

std::vector<std::string> Topics() {
  std::vector<std::string> topics;
  for (const auto& file : std::filesystem::directory_iterator(kScripts)) topics.push_back(file.path().stem());
  // The order of a directory is unspecified; sorting keeps the order of the tests stable.
  std::ranges::sort(topics);
  return topics;
}

class ScriptTest : public SqlFixture, public testing::WithParamInterface<std::string> {};

TEST_P(ScriptTest, GivesItsOutput) {
  const std::string path = kScripts + GetParam() + ".sql";
  for (const Passage& passage : ReadPassages(path)) {
    std::string expected;
    for (const std::string& line : passage.output) expected += line + "\n";

    std::string actual;
    std::string messages;
    size_t index = 0;
    for (const Line& line : Output(passage.statements)) {
      const std::string wanted = index < passage.output.size() ? passage.output[index++] : "";
      const size_t words = wanted.find(" ~");
      // For "SELECT:ERROR:2020 ~keywords" the mark is found at 17 and "keywords" is looked up in
      // the message. If it is there, " ~keywords" is added to the actual line so that both sides
      // agree; if not, the comparison fails.
      const bool hasWords = words != kNpos && line.message.find(wanted.substr(words + 2)) != kNpos;
      actual += TrimCharRight(line.text, ' ') + (hasWords ? wanted.substr(words) : "") + "\n";
      messages += line.message;
    }
    EXPECT_EQ(actual, expected) << path << ":" << passage.line << messages;
  }
}

// The file's stem becomes the test's name, where GoogleTest allows letters, digits and underscores
// and no repeats.
INSTANTIATE_TEST_SUITE_P(Sql, ScriptTest, testing::ValuesIn(Topics()), [](const auto& topic) { return topic.param; });

using ReferenceTest = SqlFixture;

TEST_F(ReferenceTest, EveryExampleRuns) {
  std::vector<std::string> pieces;
  SplitString(ReadWholeFile(KELDB_SOURCE_DIR "/docs/sql.md"), pieces, "```");
  int examples = 0;
  for (const std::string& piece : pieces) {
    // Splitting at the fences gives prose and code in turn, and the language tag picks out the
    // SQL. The examples share one database, so a later one can build on what an earlier one made.
    if (!piece.starts_with("sql\n")) continue;
    ++examples;
    for (const Line& line : Output(piece.substr(3))) EXPECT_EQ(line.message, "") << piece;
  }
  // Without this the test would pass if no example were found.
  EXPECT_GT(examples, 0);
}

}  // namespace
}  // namespace keldb::test
