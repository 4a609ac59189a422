// dbrev and dbcheck, started as the server starts them.

#include <gmock/gmock.h>

#include "engine/EngineFixture.h"
#include "platform/Program.h"
#include "utils/container/Bytes.h"

namespace keldb::engine {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;

// Joins the raw bytes of the values in memory order, without padding. The types decide the length:
// Bytes(9) is an int of 4 bytes, while Bytes<int16_t, int16_t>(9, 1) is two shorts, also 4 bytes.
template <class... Values>
std::string Bytes(const Values&... values) {
  return (std::string(AsText(&values, sizeof values)) + ...);
}

class ToolsTest : public EngineTest {
 protected:
  // Runs the tool for the test's own directory, so that short names such as bank or new/X are
  // found there.
  platform::ProgramResult Run(const char* program, const std::vector<std::string>& arguments) const {
    return platform::RunProgram(program, arguments, dir_.path());
  }

  // Fills the table T of a fresh tablespace, and converts it.
  platform::ProgramResult Convert(const std::string& oldFields, const std::vector<std::string>& rows,
                                  const std::string& newFields) {
    // T is the second table here and the only one in the new dictionary, so its type number
    // changes from kLoans to kAccounts. The conversion has to match tables by name.
    Create("X", "<table name='GONE'><field name='F' type='long'/></table><table name='T'>" + oldFields + "</table>");
    auto task = Start({"X"});
    EXPECT_OK(task->Begin());
    EXPECT_OK(task->Lock(0, kLoans, LockMode::kWrite));
    // Only a pointer is passed, so each row must be as long as the old record.
    for (const std::string& row : rows) EXPECT_OK(task->Insert(0, kLoans, row.data()));
    EXPECT_OK(task->Commit());
    // The tool is another process, so the tablespace has to be closed before it runs.
    task.reset();
    // Only the new dictionary is put in place. The data has to come from the conversion.
    test::WriteWholeFile(
        dir_ / "new/X.dbd",
        CompileSchema("<tablespace name='X'><table name='T'>" + newFields + "</table></tablespace>").dictionary);
    return Run("dbrev.exe", {"-q", "-r", "-p4096", dir_ / "X", dir_ / "new\\X"});
  }

  // Reads the rows in physical order. The size must be the full length of the new record, since
  // Read gets only a pointer and would write past a shorter buffer.
  std::vector<std::string> Converted(size_t size) const {
    Task task({.directory = dir_ / "new"});
    EXPECT_OK(task.Open("X", OpenMode::kShared));
    std::vector<std::string> rows;
    for (Status step = task.FirstRecord(0, kAccounts); step == Status::kOk; step = task.NextRecord(0, kAccounts)) {
      EXPECT_OK(task.Read(0, kAccounts, rows.emplace_back(size, '\0').data()));
    }
    return rows;
  }
};

TEST_F(ToolsTest, DbrevMatchesFieldsByNameAndKeepsTheOrderOfRows) {
  ASSERT_EQ(Convert("<field name='A' type='short' key='unique'/><field name='DROPPED' type='short'/>"
                    "<group name='G' dimensions='2'><field name='M' type='char'/><field name='N' type='char'/></group>",
                    {Bytes<int16_t, int16_t>(9, 1) + "abcd", Bytes<int16_t, int16_t>(-2, 1) + "efgh"},
                    "<group name='G' dimensions='3'><field name='N' type='char'/></group>"
                    "<field name='NEW' type='short'/><field name='A' type='long' key='unique'/>")
                .exitCode,
            0u);
  // In "abcd" the N of each group element is b and d, and M is dropped. The new row is b, d, a
  // zero for the third element, two zeros for NEW and then A as a long: 3 + 2 + 4 = 9 bytes. The
  // row with 9 stays first although the key on A sorts -2 before it.
  EXPECT_EQ(Converted(9), (std::vector{"bd\0\0\0"s + Bytes(9), "fh\0\0\0"s + Bytes(-2)}));
}

TEST_F(ToolsTest, DbrevConvertsValuesThatFitAndFailsOnOthers) {
  // A conversion must not lose anything but precision between floating-point types: 0.1 may become
  // a float, but 3.5 may not become a long, nor 16777217, which is 2^24 + 1, a float. Text needs
  // room for a closing zero, so "-123" fits length 5 but not 4. Unsigned chars are plain bytes, of
  // which only zeros at the end can be cut off. New array elements become zero, and a dropped
  // element that holds a value is an error.
  const struct {
    // The text that follows type= in the schema, so it can carry further attributes such as length
    // or dimensions.
    const char* from;
    std::string value;
    const char* to;
    std::string converted;
    // 4 stands for a value that does not fit. 3 is the answer where the two types cannot be
    // converted at all, as from unsigned char to long.
    uint32_t exitCode = 0;
    std::string reason{};
  } cases[] = {
      {"'long'", Bytes(-32768), "'short'", Bytes<int16_t>(-32768)},
      {"'long'", Bytes(32768), "'short'", "", 4, "the value 32768 of F in row 1 of T does not fit a short"},
      {"'long'", Bytes(-1), "'long' unsigned='true'", "", 4,
       "the value -1 of F in row 1 of T does not fit an unsigned long"},
      {"'long'", Bytes(16777217), "'float'", "", 4, "the value 16777217 of F in row 1 of T does not fit a float"},
      {"'double'", Bytes(3.0), "'long'", Bytes(3)},
      {"'double'", Bytes(3.5), "'long'", "", 4, "the value 3.5 of F in row 1 of T does not fit a long"},
      {"'double'", Bytes(0.1), "'float'", Bytes(0.1f)},
      {"'double'", Bytes(1e300), "'float'", "", 4, "the value 1e+300 of F in row 1 of T does not fit a float"},
      {"'long'", Bytes(-123), "'char' length='5'", "-123\0"s},
      {"'long'", Bytes(-123), "'char' length='4'", "", 4,
       "the value -123 of F in row 1 of T does not fit a char of length 4"},
      {"'char' length='6'", " 2.5 \0"s, "'double'", Bytes(2.5)},
      {"'char' length='3'", "\0ab"s, "'long'", Bytes(0)},
      {"'char' length='3'", "1x\0"s, "'long'", "", 4, "the value \"1x\" of F in row 1 of T does not fit a long"},
      {"'char' length='6'", "ab\0xyz"s, "'char' length='3'", "ab\0"s},
      {"'char' length='6'", "abc\0\0\0"s, "'char' length='3'", "", 4,
       "the value \"abc\" of F in row 1 of T does not fit a char of length 3"},
      {"'char' length='3' unsigned='true'", "\0a\0"s, "'char' length='2' unsigned='true'", "\0a"s},
      {"'char' length='3' unsigned='true'", "\0\0a"s, "'char' length='2' unsigned='true'", "", 4,
       "the value 0x000061 of F in row 1 of T does not fit an unsigned char of length 2"},
      {"'char' length='4' unsigned='true'", "abcd", "'long'", "", 3},
      {"'short' dimensions='2'", Bytes<int16_t, int16_t>(1, 2), "'long' dimensions='3'", Bytes(1, 2, 0)},
      {"'short' dimensions='2'", Bytes<int16_t, int16_t>(1, 2), "'short'", "", 4,
       "the value 2 of F in row 1 of T does not fit a short"},
  };
  for (const auto& [from, value, to, converted, exitCode, reason] : cases) {
    SCOPED_TRACE(from + " to "s + to);
    const platform::ProgramResult run =
        Convert("<field name='F' type="s + from + "/>", {value}, "<field name='F' type="s + to + "/>");
    EXPECT_EQ(run.exitCode, exitCode);
    EXPECT_THAT(run.output, HasSubstr(reason));
    // After a failure there is no converted row to compare.
    if (exitCode == 0) {
      EXPECT_EQ(Converted(converted.size()), std::vector{converted});
    }
  }
}

TEST_F(ToolsTest, DbrevFindsDuplicatesUnderTheSourcesCharacterTable) {
  // The table lies beside the source tablespace, not in the new directory. Under ignorecase "a"
  // and "A" are the same key value, so the second row is the duplicate, although its bytes differ.
  test::WriteWholeFile(dir_ / "rirer.ctb", "ignorecase\n");
  const platform::ProgramResult run = Convert("<field name='F' type='char' length='2'/>", {"a\0"s, "A\0"s},
                                              "<field name='F' type='char' length='2' key='unique'/>");
  EXPECT_EQ(run.exitCode, 6u);
  EXPECT_THAT(run.output, HasSubstr("the unique key F has the value \"A\" twice, in row 2 of T"));
  // One name is missing here, which gives another exit code than a source that does not exist.
  EXPECT_EQ(Run("dbrev", {"-q", "X"}).exitCode, 1u);
  EXPECT_EQ(Run("dbrev", {"MISSING", "new/X"}).exitCode, 2u);
}

TEST_F(ToolsTest, DbcheckFindsKeysThatDisagreeWithTheRecordsAndIsKeptOutOfAServedTablespace) {
  CreateBank();
  auto task = Start({"BANK"});
  // The first row has unusual values so that its bytes can be found in the data file later.
  Store(*task, 0, kAccounts, {{0x11223344, 0x55667788}, {1, 1}});
  // The task has the tablespace open only for shared use and with no transaction running, and that
  // alone keeps the check out.
  auto result = Run("dbcheck.exe", {"-a", "bank"});
  EXPECT_EQ(result.exitCode, 2u);
  EXPECT_THAT(result.output, HasSubstr("in use by another process"));

  task.reset();
  result = Run("dbcheck.exe", {"-a", "bank"});
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_THAT(result.output, HasSubstr("ACCOUNT: 2 records"));

  std::string file = test::ReadWholeFile(dir_ / "BANK/ACCOUNT.dat");
  // Adds 1 to the lowest byte of the ID, which turns 0x11223344 into 0x11223345 in the record but
  // not in the key. If the bytes were not found, at() would throw and end the test.
  ++file.at(file.find(Bytes(0x11223344, 0x55667788)));
  test::WriteWholeFile(dir_ / "BANK/ACCOUNT.dat", file);
  result = Run("dbcheck.exe", {"-a", "bank"});
  EXPECT_EQ(result.exitCode, 1u);
  // One change gives two messages: the key lacks the record's new ID and still lists the record
  // under the old one.
  EXPECT_THAT(result.output, HasSubstr("ACCOUNT.ID, record 1: missing from the key"));
  EXPECT_THAT(result.output, HasSubstr("ACCOUNT.ID, record 1: in the key under another value"));

  // The keys are built again from the records, so the changed ID is now taken as it stands and
  // both agree.
  ASSERT_OK(Start({"BANK"}, OpenMode::kExclusive)->RebuildKeys(0));
  ExpectConsistent("BANK");
}

// The check did not begin, so nothing is known of the keys.
TEST_F(ToolsTest, DbcheckCannotOpenADataFileThatItCannotReadAtAll) {
  CreateBank();
  test::WriteWholeFile(dir_ / "BANK/ACCOUNT.dat", "no longer a data file");
  const platform::ProgramResult result = Run("dbcheck.exe", {"-a", "bank"});
  // Exit code 1 would say that the check ran and found keys that disagree.
  EXPECT_EQ(result.exitCode, 2u);
  EXPECT_THAT(result.output, HasSubstr("could not be checked"));
}

}  // namespace
}  // namespace keldb::engine
