#include "sql/parser/DavSqlParser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "utils/text/Format.h"

namespace keldb {
namespace {

using testing::HasSubstr;

SqlStatementList Parse(std::string_view text) {
  SqlStatementList statements;
  DavSqlParser().Parse(text, statements);
  return statements;
}

// Each token behind a letter for its kind, and a bar after each statement.
std::string Show(const SqlStatementList& statements) {
  std::string shown;
  for (const SqlStatement& statement : statements) {
    for (const DavSqlToken& token : statement) {
      if (token.kind != TokenKind::kPunctuation) (shown += "wksnofq"[static_cast<int>(token.kind)]) += ':';
      (shown += token.text) += " ";
    }
    shown += "|";
  }
  return shown;
}

TEST(DavSqlParserTest, ReadsTokensAndStatements) {
  const std::pair<const char*, const char*> cases[] = {
      {"select * from a.B; describe t", "k:SELECT o:* k:FROM w:a.B ; |k:DESCRIBE w:t ; |"},
      {"12 1.5 7 3. 1.2.3 12abc 0x1F 1..10;", "n:12 n:1.5 w:7 w:3. w:1.2.3 w:12abc w:0x1F w:1..10 ; |"},
      {"a<=b<>-1||@c;", "w:a o:<= w:b o:<> o:- w:1 o:|| o:@ w:c ; |"},
      {"orsi or note not(andy)xor found2;", "w:orsi o:OR w:note o:NOT ( w:andy ) o:XOR w:found2 ; |"},
      {R"('it\'s' 'a''b' '' '\\' "my name";)", R"(s:it's s:a s:b s: s:\ q:MY NAME ; |)"},
      {"upper (a(b))c lower(')') sysdate :new.name;", "f:UPPER(a(b)) w:c f:LOWER(')') f:SYSDATE f::NEW.NAME ; |"},
      {"pkg::fn x;", "w:pkg::fn w:x ; |"},
      {"a -- b\nc /* d;\n */ e; -- open", "w:a w:c w:e ; |"},
      {"begin a; end; b;", "k:BEGIN w:a ; k:END ; |w:b ; |"},
      {"if a then for b loop c; end loop; end if; d;",
       "k:IF w:a k:THEN k:FOR w:b k:LOOP w:c ; k:END k:LOOP ; k:END k:IF ; |w:d ; |"},
      {"a ';' 'BEGIN'; \"END\";", "w:a s:; s:BEGIN ; |q:END ; |"},
      {" \r\n-- nothing", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Show(Parse(text)), expected) << text;
}

TEST(DavSqlParserTest, ErrorsNameTheirPlaceAndLeaveNoStatement) {
  const struct {
    const char* text;
    ResultCode code;
    const char* message;
  } cases[] = {
      {"a;\nb;\n|c and then twenty more characters", kUnknownToken, "|c and then twenty m...\r\nError row: 3 col: 1."},
      {"a; commit", kUnknownToken, "commit...\r\nError row: 1 col: 4."},
      {"a; begin b;", kUnknownToken, "...\r\nError row: 1 col: 12."},
      // What is left open is named where it opens.
      {"a;\n b 'c\\\n;", kBadObjectName, "c\n;\r\nError row: 2 col: 4."},
      {"a; \"b\nc", kBadObjectName, "b\nc\r\nError row: 1 col: 4."},
      {"a; \"\"", kBadObjectName, "\r\nError row: 1 col: 4."},
      {"a;\n b; /* c;\n d; *", kBadObjectName, "Missing */ of a comment.\r\nError row: 2 col: 5."},
      {"a; upper b and c = ('x');", kBadStatementEnd, "Missing open parenthesis in UPPER function."},
      {"a; upper('b)';", kBadStatementEnd, "Missing close parenthesis in UPPER function."},
  };
  for (const auto& each : cases) {
    SqlStatementList statements;
    try {
      DavSqlParser().Parse(each.text, statements);
      ADD_FAILURE() << each.text;
    } catch (const DbDescError& error) {
      EXPECT_EQ(error.GetCode(), each.code) << each.text;
      EXPECT_THAT(error.what(), HasSubstr(each.message));
    }
    EXPECT_TRUE(statements.empty()) << each.text;
  }
}

// Every token as its kind, text, row and column.
std::string ShowWithPlaces(const SqlStatementList& statements) {
  std::string shown = Show(statements);
  for (const SqlStatement& statement : statements) {
    for (const DavSqlToken& token : statement)
      shown += std::to_string(token.row) + ":" + std::to_string(token.column) + " ";
  }
  return shown;
}

TEST(DavSqlParserTest, ReparsingReadsAsIntoANewListWhateverTheListHeld) {
  // Each text is read over what the one before left, longer and shorter statements, strings and blocks among them.
  const char* const texts[] = {
      "if a then for b loop c; end loop; end if; 'a string too long for a token to hold in itself'; upper(x) y;",
      "begin x;\n end; 'short' \"q\";",
      "a",
      "if a then b; end if; 'another string that is longer than the room of a token';\n\n lower (\n'c') :new.d",
      "",
      "select a from b where c = 'd'; commit;",
  };
  SqlStatementList reused;
  for (const char* text : texts) {
    DavSqlParser().Reparse(text, reused);
    EXPECT_EQ(ShowWithPlaces(reused), ShowWithPlaces(Parse(text))) << text;
  }
  // A text that does not parse leaves nothing of it nor of the list before, and the list is read into again after.
  EXPECT_THROW(DavSqlParser().Reparse("a; b; 'open", reused), DbDescError);
  EXPECT_TRUE(reused.empty());
  DavSqlParser().Reparse(texts[0], reused);
  EXPECT_EQ(ShowWithPlaces(reused), ShowWithPlaces(Parse(texts[0])));
}

// Whichever way a list came to be, it keeps the texts of its tokens after the parser, the text and the list that it was
// taken from are gone: those are strings without their escapes and names in upper case, kept apart from the text.
TEST(DavSqlParserTest, AListKeepsTheTextsOfItsTokensAfterEverythingItCameFrom) {
  const std::string text = "print 'it\\'s'; begin \"a b\"; upper('c'); end;";
  const char* const expected[] = {"k:PRINT s:it's ; |", "q:A B ; |f:UPPER('c') ; |", "k:PRINT s:it's ; |"};
  SqlStatementList read;
  SqlStatementList split;
  SqlStatementList one;
  {
    DavSqlParser parser;
    parser.SetText(std::string(text));
    read = parser.ParseText();
    const SqlStatementList whole = Parse(std::string(text));
    const SqlStatement& block = whole[1];
    split = DavSqlParser::SplitStatements(whole, block.begin() + 1, block.end() - 3);
    one = SqlStatementList(whole).One(0);
  }
  EXPECT_EQ(Show(read), expected[0]);
  EXPECT_EQ(Show(split), expected[1]);
  EXPECT_EQ(Show(one), expected[2]);
}

TEST(DavSqlParserTest, PlacesEachKindOfTokenAtItsColumn) {
  // A word stands at the column just after it, a string and a quoted name at their closing quote, every other token at
  // its first character; the ";" that a text lacks, one after the last token's column. Callers and stored scripts read
  // these columns.
  const struct {
    std::string_view text;
    std::string_view places;
  } cases[] = {
      {"select count from t", "1:1 1:13 1:14 1:20 1:21 "},
      {"print 'a\nb' /*\n*/ + name", "1:1 2:2 3:4 3:10 3:11 "},
      {"x = \"Ab\" or 12 <> upper ( 'q' )", "1:2 1:3 1:8 1:10 1:13 1:16 1:19 1:20 "},
      {"print :new.a, sysdate;", "1:1 1:7 1:13 1:15 1:22 "},
  };
  for (const auto& [text, places] : cases) {
    const SqlStatementList statements = Parse(text);
    std::string shown;
    for (const DavSqlToken& token : statements.front()) shown += FormatStr("%i:%i ", token.row, token.column);
    EXPECT_EQ(shown, places) << text;
  }
}

}  // namespace
}  // namespace keldb
