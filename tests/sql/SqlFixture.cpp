/*
 * Starts a database with the tablespace SHOP and turns what the SQL object does into lines that
 * tests can compare. Output empties the line list and hands over the statements; the callback set
 * in the constructor runs during that call and lets NoteOutcome append the lines of each outcome.
 * Run joins those lines into one text.
 */
#include "sql/SqlFixture.h"

#include "sql/view/DavView.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

// Tests count on these details: the short N and the 21 bytes of TEXT set the limits of the import,
// PLACE makes a duplicate line fail, and READINGS is an array.
constexpr std::string_view kShop = R"(
<tablespace name="SHOP">
  <table name="CUSTOMER">
    <field name="ID" type="long" key="unique"/>
    <field name="NAME" type="char" length="21" key="duplicates"/>
    <field name="GRADE" type="char" length="1"/>
    <field name="JOINED" type="long"/>
  </table>
  <table name="ORDERS">
    <field name="ID" type="long" key="unique"/>
    <field name="CUSTOMER" type="long" key="duplicates"/>
    <field name="TOTAL" type="double"/>
    <field name="PLACED" type="double"/>
  </table>
  <table name="LINE">
    <field name="ORDERID" type="long"/>
    <field name="POS" type="short"/>
    <field name="QTY" type="long"/>
    <key name="PLACE" fields="ORDERID POS" kind="unique"/>
  </table>
  <table name="NOTES">
    <field name="N" type="short"/>
    <field name="TEXT" type="char" length="21"/>
  </table>
  <table name="GAUGE">
    <field name="FLAGS" type="char" unsigned="true"/>
    <field name="READINGS" type="short" dimensions="2"/>
  </table>
</tablespace>)";

std::string RowText(DavView& view, const std::vector<ResultColumn>& columns) {
  std::string text;
  // Compares addresses, so the bar is left out before the first column even if another has the
  // same content.
  for (const ResultColumn& column : columns) text += (&column == &columns.front() ? "" : " | ") + column.Read(view);
  return text;
}

}  // namespace

SqlFixture::SqlFixture() {
  server.CreateDatabase();
  server.AddTablespace(kShop);
  client.emplace(server.LoginSupervisor());
  databases.SetHandle(*client);
  // SHOP has to be added before this reads the descriptions, or the SQL object would not know its
  // tables. Require stops the setup, as ASSERT cannot be used in a constructor.
  Require(databases.ReadTablespaces() ? kOk : kDatabaseClosed, "Reading the tablespaces");
  sql.Attach(databases);
  sql.SetCallback([this] {
    // The SQL object drops what its callback throws.
    EXPECT_NO_THROW(NoteOutcome());
  });
}

void SqlFixture::NoteOutcome() {
  if (sql.GetResultCode() != kOk) return lines_.push_back({sql.GetStatusText(), sql.GetResultText()});
  // The status is checked first, so that the view is read just after a SELECT. Its rows are noted
  // before the result text, which gives "1; 1 row selected.".
  while (sql.GetStatusText().starts_with("SELECT") && sql.GetView()->Next()) {
    lines_.push_back({RowText(*sql.GetView(), sql.GetResultRows())});
  }
  std::vector<std::string> texts;
  // The last line end is cut off so that it adds no empty line: "a\r\nb\r\n" gives "a" and "b".
  SplitChar(TrimCharRight(RemoveChars(sql.GetResultText(), "\r"), '\n'), texts, '\n');
  for (const std::string& text : texts) lines_.push_back({text});
}

std::vector<SqlFixture::Line> SqlFixture::Output(std::string_view statements) {
  // Lines from earlier calls of the SQL object, made directly by a test, would otherwise come
  // first.
  lines_.clear();
  sql.SetSql(statements);
  return lines_;
}

std::string SqlFixture::Run(std::string_view statements) {
  std::string text;
  for (const Line& line : Output(statements)) text += (text.empty() ? "" : "; ") + line.text;
  return text;
}

}  // namespace keldb::test
