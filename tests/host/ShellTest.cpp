// What a user meets at the keldb command's prompts and in its messages.

#include <termios.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>

#include "host/Shop.h"
#include "host/TerminalSession.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

constexpr char kFourteen[] = "abcdefghijklmn";
constexpr char kFifteen[] = "abcdefghijklmno";
constexpr char kInterrupt[] = "\x03";
constexpr char kEndOfInput[] = "\x04";
constexpr char kSuspend[] = "\x1A";
constexpr char kUpArrow[] = "\x1B[A";
constexpr char kLeftArrow[] = "\x1B[D";
constexpr char kQuoteNextKey[] = "\x16";
constexpr char kAllProducts[] = "ID\n1\n2\n3\n4\n";

class ShellTest : public ShopTest {
 protected:
  std::string ProductIds() { return Csv("SELECT id FROM product"); }
};

TEST_F(ShellTest, PasswordPromptsRefuseWhatCannotBeKept) {
  unsetenv("KELDB_ADMIN_PASSWORD");
  {
    TerminalSession create({"create", "second"});
    create.WaitFor("New password of SUPERVISOR (up to 14 characters): ");
    create.Type(std::string(kFifteen) + "\n");
    create.WaitFor("That one has 15 characters; a password has at most 14. Try again.");
    create.WaitFor("New password of SUPERVISOR (up to 14 characters): ");
    create.Type(std::string(kFourteen) + "\n");
    create.WaitFor("Again: ");
    create.Type(std::string(kFourteen) + "\n");
    EXPECT_EQ(create.Wait(), 0) << create.screen();
  }
  setenv("KELDB_PASSWORD", kFourteen, 1);
  EXPECT_EQ(Must({"sql", "second", "-c", "PRINT 'in';"}), "in\n");

  unsetenv("KELDB_PASSWORD");
  TerminalSession login({"sql", "shop", "-c", "PRINT 'in';"});
  login.WaitFor("Password of SUPERVISOR: ");
  login.Type(std::string(kFifteen) + "\n");
  login.WaitFor("That one has 15 characters");
  login.WaitFor("Password of SUPERVISOR: ");
  login.Type(std::string(kPassword) + "\n");
  login.WaitFor("in");
  EXPECT_EQ(login.Wait(), 0) << login.screen();

  // A variable is not asked again, but it is not sent as it is either.
  setenv("KELDB_PASSWORD", kFifteen, 1);
  const Outcome outcome = Keldb({"check", "shop"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.errors, HasSubstr("KELDB_PASSWORD has 15 characters; a password has at most 14"));

  // The user at the terminal has ended the input himself.
  unsetenv("KELDB_PASSWORD");
  TerminalSession ended({"sql", "shop", "-c", "PRINT 'in';"});
  ended.WaitFor("Password of SUPERVISOR: ");
  ended.Type(kEndOfInput);
  ended.WaitFor("no password was given");
  EXPECT_EQ(ended.Wait(), 1);
  EXPECT_THAT(ended.screen(), Not(HasSubstr("type it at a terminal")));
}

// The one process that runs a server inside itself must leave before another can, `keldb serve` included.
TEST_F(ShellTest, WhileAShellHoldsTheHomeOthersAreToldItMustEnd) {
  TerminalSession holder({"sql", "shop"});
  holder.WaitFor("shop> ");
  for (const Arguments& arguments : {Arguments{"list"}, {"serve"}}) {
    const Outcome outcome = Keldb(arguments);
    EXPECT_EQ(outcome.status, 1) << arguments[0];
    EXPECT_THAT(outcome.errors, AllOf(HasSubstr("another process holds"), HasSubstr("it must end before")))
        << arguments[0];
  }
  holder.Type(kEndOfInput);
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(Must({"list"}), "SHOP\n");
}

// The first password travels with the request, so the server's own environment need not have it.
TEST_F(ShellTest, CreateAsksForTheFirstPasswordAlsoWhileServed) {
  StartServer([] { unsetenv("KELDB_ADMIN_PASSWORD"); });
  unsetenv("KELDB_ADMIN_PASSWORD");
  {
    TerminalSession create({"create", "second"});
    create.WaitFor("New password of SUPERVISOR (up to 14 characters): ");
    create.Type("typed\n");
    create.WaitFor("Again: ");
    create.Type("typed\n");
    create.WaitFor("Database second created.");
    EXPECT_EQ(create.Wait(), 0) << create.screen();
  }
  setenv("KELDB_ADMIN_PASSWORD", "fromvariable", 1);
  Must({"create", "third"});

  for (const auto& [database, password] : {std::pair{"second", "TYPED"}, {"third", "fromvariable"}}) {
    setenv("KELDB_PASSWORD", password, 1);
    EXPECT_EQ(Must({"sql", database, "-c", "PRINT CURRENT_USER;"}), "SUPERVISOR\n") << database;
    for (const std::string& log : {home_ + "kedblog/kedbsrv.dav", home_ + "db/" + database + "/kedblog/kedbsrv.dav"}) {
      EXPECT_THAT(ToUpper(ReadWholeFile(log)), Not(HasSubstr(ToUpper(password)))) << log;
    }
  }
}

TEST_F(ShellTest, MessagesSayWhatIsWrongInEnglish) {
  const std::string archive = TrimChar(Must({"archive", "shop"}), '\n');
  WriteWholeFile(scratch_ / "new.xml",
                 ReplaceStr(ReadWholeFile(KELDB_EXAMPLES "/shop/shop.xml"), "\"SHOP\"", "\"NEW\""));
  struct Case {
    Arguments arguments;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {{"create", "1bad"},
       1,
       "1bad is not a valid database name: a name has 1 to 15 letters (A to Z), digits and underscores, and does not "
       "start with a digit"},
      {{"create", "a-b:HU"}, 1, "a-b is not a valid database name"},
      {{"restore", "shop", "12345"}, 1, "there is no archive 12345 of shop; its archives are " + archive},
      {{"frobnicate"}, 2, "frobnicate is not a command; the commands are create, schema, sql, import, archive"},
      {{"sql", "shop", "-c", "INSERT INTO product VALUES (1, 'again', 0);"},
       1,
       "error 10005: A unique key, name or record lock exists already. "},
      {{"sql", "shop", "-c", "SELECT * FROM nowhere;"}, 1, "error 2002: Unknown table. "},
      // A code that a lower layer hands on.
      {{"sql", "shop", "-c", "PRINT TO_DATE('2024.02.31', 'YYYY.MM.DD');"}, 1, "error 655: A bad day. "},
      {{"create", "shop"}, 1, "there is a database shop already. Nothing was changed."},
      {{"create", "second:XX"}, 1, "there is no character table for the language XX; the languages are HU."},
      {{"schema", "shop", scratch_ / "new.xml"},
       1,
       "(NEW, NEW names a folder of the server's own; give the schema another name. Nothing was changed)"},
  };
  for (const auto& [arguments, status, error] : cases) {
    const Outcome outcome = Keldb(arguments);
    EXPECT_EQ(outcome.status, status) << testing::PrintToString(arguments);
    EXPECT_THAT(outcome.errors, HasSubstr(error));
  }
  EXPECT_EQ(Must({"list"}), "SHOP\n");
  EXPECT_EQ(ProductIds(), kAllProducts);
  Must({"restore", "shop", archive});

  // A first password too long answers the code of a name too long, and the command's words say that it is the password.
  setenv("KELDB_ADMIN_PASSWORD", kFifteen, 1);
  const Outcome outcome = Keldb({"sql", "shop", "-c", "CREATE DATABASE second;"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.errors,
              AllOf(HasSubstr("error 10049"), HasSubstr("of up to 14 characters, from KELDB_ADMIN_PASSWORD")));
  EXPECT_EQ(Must({"list"}), "SHOP\n");
}

TEST_F(ShellTest, AnotherUsersOpenTransactionIsNamedAsWhatRefuses) {
  StartServer();
  TerminalSession holder({"sql", "shop"});
  holder.WaitFor("shop> ");
  holder.Type("DELETE FROM product WHERE id = 1;\n");
  holder.WaitFor("1 record deleted.");
  const Outcome refused = Keldb({"reindex", "shop"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.errors, AllOf(HasSubstr("error 10023: A transaction is open. "),
                                    HasSubstr("An open transaction refused this. Try again once it is committed")));

  holder.Type("ROLLBACK;\n");
  holder.WaitFor("shop> ");
  Must({"reindex", "shop"});
}

TEST_F(ShellTest, ControlCharactersReachTheTerminalEscaped) {
  // Typed at the prompt, where the key that quotes the next one puts an escape into the statement.
  TerminalSession typed({"sql", "shop"});
  typed.WaitFor("shop> ");
  typed.Type(std::string(kQuoteNextKey) + kUpArrow + "SELECT * FROM product;\n");
  typed.WaitFor("error 2027");
  typed.WaitFor("shop> ");
  typed.Type(kEndOfInput);
  EXPECT_EQ(typed.Wait(), 1);
  EXPECT_THAT(typed.screen().substr(typed.screen().find("error 2027")),
              AllOf(HasSubstr("\\x1B"), Not(HasSubstr("\x1B"))));

  // Given on the command line, as data and as a mistake.
  const std::tuple<Arguments, int, std::string> cases[] = {
      {{"sql", "shop", "-c", "PRINT 'a\x1B[2Jb\x07';"}, 0, "a\\x1B[2Jb\\x07"},
      {{"list", "\x1B[2J"}, 2, "not expected: \\x1B[2J"},
      {{"\x1B[2J"}, 2, "\\x1B[2J is not a command"},
  };
  for (const auto& [arguments, status, shown] : cases) {
    TerminalSession given(arguments);
    EXPECT_EQ(given.Wait(), status) << given.screen();
    EXPECT_THAT(given.screen(), AllOf(HasSubstr(shown), Not(HasSubstr("\x1B"))));
  }
}

TEST_F(ShellTest, ALineOfAnyLengthIsReadWholeAndTheArrowKeysEditAndRecall) {
  unsetenv("KELDB_PASSWORD");
  TerminalSession shell({"sql", "shop"});
  shell.WaitFor("Password of SUPERVISOR: ");
  shell.Type(std::string(kPassword) + "\n");
  shell.WaitFor("shop> ");
  const auto answered = [&](const std::string& keys, const std::string& answer) {
    shell.Type(keys);
    shell.WaitFor(answer);
    shell.WaitFor("shop> ");
  };
  // The password is no line of the session's, to be brought back.
  answered(std::string(kUpArrow) + kUpArrow + "PRINT 'none';\n", "\r\nnone\r\n");

  // Longer than the terminal's own line, which would cut it and leave the string open.
  const std::string pasted(10 * 1024, 'a');
  answered("PRINT 'x' || '" + pasted + "' || 'y';\n", "\r\nx" + pasted + "y\r\n");
  answered("PRINT 'áb';" + std::string(kLeftArrow) + kLeftArrow + kLeftArrow + "X\n", "\r\náXb\r\n");
  answered(std::string(kUpArrow) + "\n", "\r\náXb\r\n");
  answered(std::string(kUpArrow) + kUpArrow + kUpArrow + "\n", "\r\nx" + pasted + "y\r\n");
  shell.Type(kEndOfInput);
  EXPECT_EQ(shell.Wait(), 0);
  EXPECT_THAT(shell.screen(), Not(HasSubstr(kPassword)));
}

size_t Occurrences(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// What is typed while a statement runs waits for the line editor, whole and in order, and is echoed once, as the
// editor reads it: a line longer than the terminal's own, an arrow key that edits its line, and Ctrl-D, which leaves
// once the statement has run.
TEST_F(ShellTest, KeysTypedWhileAStatementRunsReachTheEditorWholeAndInOrder) {
  StartServer();
  TerminalSession holder({"sql", "shop"});
  holder.Type("DELETE FROM product WHERE id = 1;\n");
  holder.WaitFor("1 record deleted.");

  // The statement waits for the table that the holder has locked, until the holder lets it go.
  TerminalSession shell({"sql", "shop"});
  shell.Type("DELETE FROM product WHERE id = 2;\n");
  shell.WaitFor("Running... 1 s");
  const std::string pasted(10 * 1024, 'a');
  shell.TypeAhead("PRINT 'x' || '" + pasted + "' || 'y';\n");
  shell.TypeAhead("PRINT 'áb';" + std::string(kLeftArrow) + kLeftArrow + kLeftArrow + "X\n");
  shell.TypeAhead(kEndOfInput);
  holder.Type("ROLLBACK;\n");

  EXPECT_EQ(shell.Wait(), 0);
  const std::string& screen = shell.screen();
  EXPECT_THAT(screen, AllOf(HasSubstr("1 record deleted."), HasSubstr("\r\nx" + pasted + "y\r\n"),
                            HasSubstr("\r\náXb\r\n"), HasSubstr("warning: the open transaction was rolled back")));
  EXPECT_EQ(Occurrences(screen, "PRINT 'x' || 'aaa"), 1);
  EXPECT_EQ(Occurrences(screen, "PRINT 'áb'"), 1);
  EXPECT_EQ(ProductIds(), kAllProducts);
}

TEST_F(ShellTest, InterruptDiscardsWhatIsTypedAndLeavesAnEmptyPrompt) {
  TerminalSession shell({"sql", "shop"});
  shell.WaitFor("shop> ");
  shell.Type("DELETE FROM product WHERE id = 1; COMMIT;\n");
  shell.WaitFor("shop> ");
  shell.Type("DELETE FROM product WHERE id = 2;\n");
  shell.WaitFor("shop> ");
  // Neither a line half typed nor a statement on several lines runs.
  shell.Type(std::string("DELETE FROM product; COMMIT;") + kInterrupt);
  shell.WaitFor("shop> ");
  shell.Type("DELETE FROM product\n");
  shell.WaitFor("....> ");
  shell.Type(kInterrupt);
  shell.WaitFor("shop> ");
  shell.Type("PRINT 'still here';\n");
  shell.WaitFor("still here");
  shell.WaitFor("shop> ");
  shell.Type(kInterrupt);
  EXPECT_EQ(shell.Wait(), 0);
  EXPECT_THAT(shell.screen(), AllOf(HasSubstr("warning: the open transaction was rolled back"),
                                    Not(HasSubstr("unfinished statement"))));
  EXPECT_EQ(ProductIds(), "ID\n2\n3\n4\n");
}

TEST_F(ShellTest, InterruptDuringAStatementLeavesOnceItHasRun) {
  StartServer();
  TerminalSession holder({"sql", "shop"});
  holder.WaitFor("shop> ");
  holder.Type("DELETE FROM product WHERE id = 1;\n");
  holder.WaitFor("1 record deleted.");

  // The statement waits for the table that the holder has locked, for as long as the holder likes.
  TerminalSession shell({"sql", "shop"});
  shell.WaitFor("shop> ");
  shell.Type("DELETE FROM product WHERE id = 2;\n");
  shell.WaitFor("Running... 1 s");
  // The lock is let go only once the signal is on its way, and not once the shell shows the key: a process may be
  // slow to run its handler, and the statement's own time-out must not end it first.
  shell.TypeSignalKey(kInterrupt[0]);
  holder.Type("ROLLBACK;\n");
  EXPECT_EQ(shell.Wait(), 0);
  const std::string after = shell.screen().substr(shell.screen().find("Running"));
  // The key is echoed as it sends the signal.
  EXPECT_THAT(after, AllOf(HasSubstr("^C"), HasSubstr("1 record deleted."),
                           HasSubstr("warning: the open transaction was rolled back"), Not(HasSubstr("shop> "))));
  EXPECT_EQ(ProductIds(), kAllProducts);
}

TEST_F(ShellTest, AServerThatGoesAwayEndsTheShell) {
  StartServer();
  TerminalSession shell({"sql", "shop"});
  shell.WaitFor("shop> ");
  shell.Type("DELETE FROM product WHERE id = 1;\n");
  shell.WaitFor("1 record deleted.");
  shell.WaitFor("shop> ");
  EXPECT_EQ(server_->Stop(SIGTERM), 0);
  // Not even a new server brings the transaction back.
  StartServer();
  shell.Type("SELECT * FROM product; PRINT 'after';\n");
  shell.WaitFor("error: the server has gone away, and the open transaction is lost with it");
  EXPECT_EQ(shell.Wait(), 1);
  EXPECT_THAT(shell.screen(), AllOf(Not(HasSubstr("10015")), Not(HasSubstr("\nafter")), Not(HasSubstr("rolled back"))));
  EXPECT_EQ(ProductIds(), kAllProducts);
}

// An error names the token that failed, where it begins, and nothing that a success would say: a failed statement has
// no rows and no count. The list goes on after it.
// The words by which other shells are left say how this one is; any other unknown word is only unknown.
TEST_F(ShellTest, TheWordsThatLeaveOtherShellsAreToldThatCtrlDLeaves) {
  const Outcome outcome = Keldb({"sql", "shop"}, "quit;\nExit;\n\\q;\nfrobnicate;\n");
  const auto count = [&](const std::string& part) {
    size_t found = 0;
    for (size_t at = outcome.errors.find(part); at != kNpos; at = outcome.errors.find(part, at + 1)) ++found;
    return found;
  };
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(count("error 2027"), 4U) << outcome.errors;
  EXPECT_EQ(count(". Ctrl-D leaves.\n"), 3U) << outcome.errors;
  EXPECT_THAT(outcome.errors, testing::EndsWith(": frobnicate\n"));
}

// At the prompt those words alone on a line leave, as in the shells people know, and roll back what is open; inside a
// statement they are only its text.
TEST_F(ShellTest, TheWordsThatLeaveOtherShellsLeaveThePromptAloneOnALine) {
  for (const char* word : {"\\q", ".quit", "exit", " QUIT "}) {
    SCOPED_TRACE(word);
    TerminalSession shell({"sql", "shop"});
    shell.WaitFor("shop> ");
    shell.Type("DELETE FROM product WHERE id = 1;\n");
    shell.WaitFor("1 record deleted.");
    shell.Type("PRINT 'a\n");
    shell.WaitFor("....> ");
    shell.Type(std::string(word) + "\n");
    shell.WaitFor("....> ");
    shell.Type("';\n");
    std::string printed = word;  // SQL reads a backslash as making the next character literal.
    std::erase(printed, '\\');
    shell.WaitFor("a\r\n" + printed + "\r\n");
    shell.Type(std::string(word) + "\n");
    shell.WaitFor("the open transaction was rolled back");
    ASSERT_FALSE(HasFailure()) << "a shell that stays would be waited for";
    EXPECT_EQ(shell.Wait(), 0);
  }
  EXPECT_EQ(ProductIds(), kAllProducts);
}

TEST_F(ShellTest, AnErrorNamesTheTokenThatFailedAndNoSuccess) {
  constexpr char kAfter[] = "12\n";
  struct Case {
    std::string sql;
    std::string error;
    std::string output;  // A text that cannot be read runs none of its statements.
  };
  // A word stands at the column just after it and a string at its closing quote, as stored scripts expect.
  const Case cases[] = {
      {"SELECT * FROM product ORDER BY price, title;", "error 2020: .*row 1., column 37.: Following keywords", kAfter},
      {"SELECT COUNT(*) FROM product;", "error 2003: .*row 1., column 13.: COUNT", kAfter},
      {"INSERT INTO product VALUES (5, '" + std::string(40, 'x') + "', 1);",
       "error 2040: .*row 1., column 73.: ", kAfter},
      {"UPDATE product SET price = 1,\n title = UPPER(title) || '" + std::string(40, 'x') + "';",
       "error 2040: .*row 2., column 10.: ", kAfter},
      {"PRINT UPPER(,x);", "error 2020: .*row 1., column 13.: ", kAfter},
      {"PRINT 'a';\nPRINT 'open", "error 2019: .*Error row: 2 col: 7.", ""},
      {"SELECT \"id FROM product;", "error 2019: .*Error row: 1 col: 8.", ""},
  };
  for (const auto& [sql, error, output] : cases) {
    const Outcome outcome = Keldb({"sql", "shop", "-c", sql + "\nPRINT 12;"});
    EXPECT_EQ(outcome.status, 1) << sql;
    EXPECT_THAT(outcome.errors,
                AllOf(testing::ContainsRegex(error), Not(testing::ContainsRegex("selected|inserted|updated|FAILED"))))
        << sql;
    EXPECT_EQ(outcome.output, output) << sql;
  }
  EXPECT_EQ(ProductIds(), kAllProducts);
}

bool SameModes(const termios& one, const termios& other) {
  return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag && one.c_cflag == other.c_cflag &&
         one.c_lflag == other.c_lflag && std::ranges::equal(one.c_cc, other.c_cc);
}

// Every way out, at each kind of prompt and while a statement runs.
TEST_F(ShellTest, EveryWayOutGivesTheTerminalItsModesBack) {
  StartServer();
  // A statement waits for the table that the holder has locked, for as long as the holder likes.
  TerminalSession holder({"sql", "shop"});
  holder.Type("DELETE FROM product WHERE id = 1;\n");
  holder.WaitFor("1 record deleted.");

  constexpr char kPasswordPrompt[] = "Password of SUPERVISOR: ";
  constexpr char kPrompt[] = "shop> ";
  constexpr char kRunning[] = "Running... 1 s";
  const auto signal = [](int number) { return [number](TerminalSession& session) { session.Signal(number); }; };
  struct Way {
    std::string name;
    const char* state;  // Shown once the command has set its modes.
    std::function<void(TerminalSession&)> leave;
    int status;
  };
  const Way ways[] = {
      {"SIGTERM at the password prompt", kPasswordPrompt, signal(SIGTERM), 128 + SIGTERM},
      {"SIGHUP at the password prompt", kPasswordPrompt, signal(SIGHUP), 128 + SIGHUP},
      {"SIGTERM at the prompt", kPrompt, signal(SIGTERM), 128 + SIGTERM},
      {"SIGHUP at the prompt", kPrompt, signal(SIGHUP), 128 + SIGHUP},
      {"Ctrl-D at the prompt", kPrompt, [](TerminalSession& shell) { shell.Type(kEndOfInput); }, 0},
      {"Ctrl-D after an error", kPrompt,
       [](TerminalSession& shell) {
         shell.Type("SELECT * FROM nowhere;\n");
         shell.WaitFor("error 2002");
         shell.Type(kEndOfInput);
       },
       1},
      {"SIGTERM while a statement runs", kRunning, signal(SIGTERM), 128 + SIGTERM},
      {"SIGHUP while a statement runs", kRunning, signal(SIGHUP), 128 + SIGHUP},
      {"a second Ctrl-C while a statement runs", kRunning,
       [](TerminalSession& shell) {
         shell.Type(kInterrupt);
         shell.WaitFor("^C");
         shell.Type(kInterrupt);
       },
       128 + SIGINT},
      // The last: the holder's transaction goes with it.
      {"a crash of the server while a statement runs", kRunning,
       [&](TerminalSession& /*shell*/) { server_->Stop(SIGKILL); }, 1},
  };
  for (const auto& [name, state, leave, status] : ways) {
#if defined(__SANITIZE_THREAD__)
    // The thread checker runs the first one's handler only once the statement's wait for its answer returns.
    if (name == "a second Ctrl-C while a statement runs") continue;
#endif
    SCOPED_TRACE(name);
    if (state == kPasswordPrompt) {
      unsetenv("KELDB_PASSWORD");
    } else {
      setenv("KELDB_PASSWORD", kPassword, 1);
    }
    TerminalSession session(state == kPasswordPrompt ? Arguments{"sql", "shop", "-c", "PRINT 'in';"}
                                                     : Arguments{"sql", "shop"});
    if (state == kRunning) session.Type("DELETE FROM product WHERE id = 2;\n");
    session.WaitFor(state);
    EXPECT_FALSE(SameModes(session.modes(), session.initialModes())) << "the command changes the modes";
    leave(session);
    EXPECT_EQ(session.Wait(), status) << session.screen();
    EXPECT_TRUE(SameModes(session.modes(), session.initialModes()));
  }
}

// The shell that controls the jobs gets the terminal in its own modes while Ctrl-Z has stopped the command, which
// takes the editor's again at `fg` and goes on.
TEST_F(ShellTest, CtrlZStopsWithTheTerminalsOwnModesUntilFg) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "The thread checker runs the handler of a signal that comes during a read only once the read "
                  "returns, so Ctrl-Z at a prompt that waits for its key stops nothing until the next key.";
#endif
  TerminalSession job({"sql", "shop"}, TerminalSession::Start::kAsJob);
  job.Type("PRINT 'before';\n");
  job.WaitFor("\r\nbefore\r\n");
  job.Type(kSuspend);
  job.WaitFor("Stopped");
  EXPECT_TRUE(SameModes(job.modes(), job.initialModes()));
  // The line that the job's shell waits for before `fg`.
  job.TypeAhead("\n");
  job.Type("PRINT 'after';\n");
  job.WaitFor("\r\nafter\r\n");
  job.Type(kEndOfInput);
  EXPECT_EQ(job.Wait(), 0) << job.screen();
  EXPECT_TRUE(SameModes(job.modes(), job.initialModes()));
}

}  // namespace
}  // namespace keldb::test
