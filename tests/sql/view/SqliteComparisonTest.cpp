// Runs the same random statements here and in SQLite, and expects the same rows.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <random>

#include "fixture/TestServer.h"
#include "sql/DavFileImport.h"
#include "sql/view/DavView.h"
#include "tablelib/DbDescMap.h"
#include "utils/text/Numbers.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

using Row = std::vector<std::string>;

// The tables have the same fields under different keys, so that each condition meets every way of fetching rows.
constexpr std::string_view kSchema = R"(
<tablespace name="MIX">
  <table name="KEYED">
    <field name="ID" type="long" key="unique"/>
    <field name="K" type="long" key="duplicates"/>
    <field name="N" type="short" key="duplicates"/>
    <field name="R" type="double" key="duplicates"/>
    <field name="S" type="char" length="4" key="duplicates"/>
    <field name="T" type="char" length="6"/>
  </table>
  <table name="PAIRED">
    <field name="ID" type="long"/>
    <field name="K" type="long"/>
    <field name="N" type="short"/>
    <field name="R" type="float"/>
    <field name="S" type="char" length="4"/>
    <field name="T" type="char" length="6" key="duplicates"/>
    <key name="ID_K" fields="ID K" kind="unique"/>
    <key name="K_S" fields="K S" kind="duplicates"/>
    <key name="N_K" fields="N K" kind="duplicates"/>
  </table>
  <table name="PLAIN">
    <field name="ID" type="long" key="unique"/>
    <field name="K" type="long"/>
    <field name="N" type="short"/>
    <field name="R" type="double"/>
    <field name="S" type="char" length="4"/>
    <field name="T" type="char" length="6"/>
  </table>
</tablespace>)";

// Has to list exactly the tables of kSchema: it drives the CREATE TABLE statements for SQLite, the
// random choice and the dumps after a change.
const std::array<std::string, 3> kTables = {"KEYED", "PAIRED", "PLAIN"};

bool IsText(std::string_view column) { return column.ends_with("S") || column.ends_with("T"); }

struct Statement {
  std::string ours;
  std::string theirs;
  bool ordered = false;  // By its first column.
};

// Builds statements over few distinct values, so that conditions and links can often match. A seed
// repeats them within one build only, since std::shuffle and the order in which the operands of +
// draw their numbers are left to the library and the compiler.
class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  Statement Insert() {
    // IDs count up and are never reused, and Change never sets one, so the unique keys cannot
    // reject a row.
    const std::string text = "INSERT INTO " + Table() + " VALUES (" + std::to_string(nextId_++) + ", " + Integer() +
                             ", " + Integer() + ", " + Real() + ", " + Text() + ", " + Text() + ")";
    return {text, text};
  }

  Statement Change() {
    const std::string table = Table();
    // `T = S` and the swap of N and K expect the right sides to see the values from before the
    // update. Pick gets its choices ready made, so each draws its random numbers whether chosen or
    // not.
    const std::string set = Pick({"K = " + Integer(), "S = " + Text() + ", T = S", "N = K, K = N", "R = " + Real()});
    const std::string text = (Below(6) == 0 ? "DELETE FROM " + table : "UPDATE " + table + " SET " + set) + " WHERE " +
                             Join(Conditions(table, 1 + Below(3)), " AND ");
    return {text, text};
  }

  static Statement Dump(const std::string& table) { return {"SELECT * FROM " + table, "SELECT * FROM " + table}; }

  Statement Select() {
    std::array<std::string, 3> tables = kTables;
    std::ranges::shuffle(tables, random_);
    const size_t count = 1 + Below(3);
    const bool outer = count > 1 && Below(3) == 0;
    const std::string sortColumn = tables[0] + "." + Field();

    // A single table needs at least one condition, because our text ends in WHERE plus `all`. A
    // join may have none here, as its links fill `all`.
    std::vector<std::string> own = Conditions(tables[0], count == 1 ? 1 + Below(3) : Below(2));
    std::vector<std::string> all = own;
    std::string ourColumns = sortColumn + ", " + tables[0] + ".ID";
    std::string theirColumns = ourColumns;
    std::string ourFrom = tables[0];
    std::string theirFrom = tables[0];
    for (size_t i = 1; i < count; ++i) {
      std::vector<std::string> on = Conditions(tables[i], Below(3));
      on.insert(on.begin(), Link(tables[i], tables[Below(i)]));
      // In an outer join, a condition between siblings does not say which of them is to be left empty.
      if (Below(3) == 0 && (i == 1 || !outer)) on.push_back(Link(tables[i], tables[Below(i)]));
      all.insert(all.end(), on.begin(), on.end());
      ourColumns += ", " + tables[i] + ".ID";
      // Ours reads the ID of a missing row as 0. Real IDs start at 1, so 0 stands for no row on
      // both sides.
      theirColumns += ", coalesce(" + tables[i] + ".ID, 0)";
      ourFrom += (outer ? " RIGHT JOIN " : ", ") + tables[i];
      theirFrom += (outer ? " LEFT JOIN " : " JOIN ") + tables[i] + " ON " + Join(on, " AND ");
    }
    // In an outer join ours takes all conditions in ON, and those on the first table still drop
    // its rows, so for SQLite they go to WHERE: `A RIGHT JOIN B ON A.K = 1 AND B.K = A.K` here is
    // `A LEFT JOIN B ON B.K = A.K WHERE A.K = 1 AND 1` there. The 1 keeps WHERE valid when the
    // first table has no condition.
    own.emplace_back("1");
    Statement select{"SELECT " + ourColumns + " FROM " + ourFrom + (outer ? " ON " : " WHERE ") + Join(all, " AND "),
                     "SELECT " + theirColumns + " FROM " + theirFrom + " WHERE " + Join(own, " AND "), Below(2) == 0};
    if (select.ordered) {
      const std::string direction = Pick({"", " DESC"});
      select.ours += " ORDER BY " + sortColumn + direction;
      // Ours sorts text without regard to case even in the neutral database, hence NOCASE, which
      // does not affect numbers.
      select.theirs += " ORDER BY " + sortColumn + " COLLATE NOCASE" + direction;
    }
    return select;
  }

  size_t Below(size_t limit) { return random_() % limit; }

 private:
  static std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
  }

  std::string Pick(std::initializer_list<std::string> choices) { return choices.begin()[Below(choices.size())]; }
  std::string Table() { return kTables[Below(kTables.size())]; }
  std::string NumberField() { return Pick({"ID", "K", "K", "N", "R"}); }
  std::string Field() { return Below(3) == 0 ? Pick({"S", "T"}) : NumberField(); }
  // Pairs text with text and numbers with numbers, so no comparison depends on how either side
  // converts between them.
  std::string FieldLike(const std::string& field) { return IsText(field) ? Pick({"S", "T"}) : NumberField(); }
  std::string Integer() { return std::to_string(static_cast<int>(Below(8)) - 2); }
  // Whole and half numbers from -2.5 to 5.5, which a float holds exactly, so PAIRED's float and
  // the doubles agree.
  std::string Real() { return Integer() + Pick({"", ".5"}); }

  std::string Text(std::string_view letters = "aAbx", size_t longest = 2) {
    std::string text(Below(longest + 1), ' ');
    for (char& c : text) c = letters[Below(letters.size())];
    return "'" + text + "'";
  }

  // Some values fit no field: a fraction, a number that a short would wrap to 1, a text that is too long.
  std::string Value(const std::string& field) {
    if (IsText(field)) return Below(8) == 0 ? Text("ab%", 7) : Text();
    if (field == "ID") return std::to_string(Below(static_cast<size_t>(nextId_)));
    // 65537 is 65536 + 1 and becomes 1 when cut to 16 bits; -4294967295 becomes 1 when cut to 32
    // bits. A comparison must use the full number and not match rows that hold 1.
    return Below(6) == 0 ? Pick({Real(), "65537", "-4294967295"}) : Integer();
  }

  std::string Link(const std::string& detail, const std::string& master) {
    const std::string field = Field();
    return detail + "." + field + " = " + master + "." + FieldLike(field);
  }

  std::string Condition(const std::string& table) {
    const std::string field = Field();
    const std::string column = table + "." + field;
    const std::string op = Pick({" = ", " = ", " >= ", " <= ", " <> "});
    switch (Below(8)) {
      case 0:
        // The bounds may come in the wrong order, which must select nothing.
        return column + " BETWEEN " + Value(field) + " AND " + Value(field);
      case 1:
        return Value(field) + op + column;
      case 2:
        return column + op + table + "." + FieldLike(field);
      case 3:
        // Without a wildcard, LIKE means something else here.
        return table + "." + Pick({"S", "T"}) + " LIKE " + Pick({"'a%'", "'%b'", "'_'", "'A_'", "'_x%'", "'b%a'"});
      default:
        return column + op + Value(field);
    }
  }

  std::vector<std::string> Conditions(const std::string& table, size_t count) {
    std::vector<std::string> conditions(count);
    std::ranges::generate(conditions, [&] { return Condition(table); });
    return conditions;
  }

  std::mt19937 random_;
  int32_t nextId_ = 1;
};

// The parameter is the language of the database: the Hungarian character table ignores case.
class SqliteComparisonTest : public testing::TestWithParam<std::string> {
 protected:
  SqliteComparisonTest() {
    const bool ignoreCase = !GetParam().empty();
    WriteWholeFile(server.home() / "kelsrvctb.xml", ReadWholeFile(KELDB_SOURCE_DIR "/resources/kelsrvctb.xml"));
    Require(SrvCreateDatabase(kNoSuchUser, (kDatabase + GetParam()).c_str(), "", ""), "SrvCreateDatabase");
    server.AddTablespace(kSchema);
    client.emplace(server.LoginSupervisor());
    databases.SetHandle(*client);
    EXPECT_TRUE(databases.ReadTablespaces());
    sql.Attach(databases);

    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &handle), SQLITE_OK);
    sqlite.reset(handle);
    if (!ignoreCase) Theirs("PRAGMA case_sensitive_like = ON");
    const std::string text = ignoreCase ? "TEXT COLLATE NOCASE" : "TEXT";
    for (const std::string& table : kTables) {
      Theirs("CREATE TABLE " + table + " (ID INT, K INT, N INT, R REAL, S " + text + ", T " + text + ")");
    }
  }

  std::vector<Row> Ours(const std::string& statement) {
    sql.SetSql(statement + ";");
    EXPECT_EQ(sql.GetResultCode(), kOk) << sql.GetResultText();
    std::vector<Row> rows;
    // A statement without result columns, such as an INSERT, must not step the view.
    while (sql.GetResultCode() == kOk && !sql.GetResultRows().empty() && sql.GetView()->Next()) {
      Row& row = rows.emplace_back();
      for (const ResultColumn& column : sql.GetResultRows()) row.push_back(column.Read(*sql.GetView()));
    }
    return rows;
  }

  std::vector<Row> Theirs(const std::string& statement) {
    sqlite3_stmt* query = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(sqlite.get(), statement.c_str(), -1, &query, nullptr), SQLITE_OK) << statement;
    std::vector<Row> rows;
    while (sqlite3_step(query) == SQLITE_ROW) {
      Row& row = rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(query); ++i) {
        // The text pointer lasts only until the next step, so the text is copied. Numbers pass
        // through double and ToString, which makes 3 from an INT column and 3.0 from a REAL one
        // the same text.
        row.push_back(
            sqlite3_column_type(query, i) == SQLITE_TEXT
                ? std::string(static_cast<const char*>(static_cast<const void*>(sqlite3_column_text(query, i))))
                : ToString(sqlite3_column_double(query, i)));
      }
    }
    sqlite3_finalize(query);
    return rows;
  }

  // Answers the number of rows selected or changed.
  size_t Compare(const Statement& statement) {
    SCOPED_TRACE(statement.ours);
    std::vector<Row> ours = Ours(statement.ours);
    std::vector<Row> theirs = Theirs(statement.theirs);
    // sqlite3_changes keeps the count of the last change, which a SELECT does not reset, so
    // selects count their rows.
    const size_t count = statement.ours.starts_with("SELECT") ? theirs.size() : sqlite3_changes(sqlite.get());
    EXPECT_EQ(std::atoi(sql.GetResultText().c_str()), count);
    // Checked before the sort below destroys the order. Only the sort column counts, since rows
    // with equal values, `a` and `A` among them, may come in any order.
    if (statement.ordered) {
      const auto sortValue = [](const Row& row) { return ToUpper(row.front()); };
      EXPECT_TRUE(std::ranges::equal(ours, theirs, {}, sortValue, sortValue));
    }
    std::ranges::sort(ours);
    std::ranges::sort(theirs);
    EXPECT_EQ(ours, theirs);
    return count;
  }

  TestServer server;
  std::optional<TestClient> client;
  DbDescMap databases;
  DavFileImport sql;
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> sqlite{nullptr, &sqlite3_close};
};

// With --gtest_random_seed=N, other statements.
TEST_P(SqliteComparisonTest, GivesTheSameRows) {
  constexpr int kRounds = 1000;
  Generator generator(static_cast<uint32_t>(GTEST_FLAG_GET(random_seed)));
  for (int i = 0; i < 60; ++i) Compare(generator.Insert());

  int selectsWithRows = 0;
  // Stops at the first difference: once a change has gone apart, later comparisons could fail for
  // that reason alone.
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    selectsWithRows += Compare(generator.Select()) > 0;
    if (generator.Below(3) == 0) Compare(generator.Insert());
    if (generator.Below(4) != 0) continue;
    Compare(generator.Change());
    // A right count does not prove that the right rows were changed, so each table is compared in
    // full.
    for (const std::string& table : kTables) Compare(Generator::Dump(table));
    if (generator.Below(20) == 0) Ours("COMMIT");
  }
  // Two empty results agree too easily, so more than 250 of the 1000 selects must find rows.
  EXPECT_GT(selectsWithRows, kRounds / 4);
}

// A test name must not be empty or hold a colon, so a word stands for the parameter.
INSTANTIATE_TEST_SUITE_P(Sql, SqliteComparisonTest, testing::Values("", ":HU"),
                         [](const auto& language) { return language.param.empty() ? "Neutral" : "Hungarian"; });

}  // namespace
}  // namespace keldb::test
