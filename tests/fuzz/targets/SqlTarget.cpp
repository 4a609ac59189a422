// The input is an SQL text, which SUPERVISOR runs. Every result is read to its end.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include "fuzz/targets/FuzzServer.h"
#include "fuzz/targets/FuzzTarget.h"
#include "platform/Locale.h"
#include "sql/DavFileImport.h"
#include "sql/exec/SqlSession.h"
#include "sql/view/DavView.h"
#include "tablelib/DbDescMap.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

constexpr double kMaxPasses = 300;
constexpr size_t kMaxVariableSize = 8192;

// Nothing stops a counting loop from outside. This is no less than the passes that the innermost could make.
double CountedPasses(const SqlStatementList& statements) {
  double most = 1;
  for (const SqlStatement& statement : statements) {
    double passes = 1;
    for (const DavSqlToken& token : statement) {
      const size_t points = token.text.find("..");
      if (points == kNpos) continue;
      const std::string copy(token.text);  // strtod reads up to a zero byte.
      const char* text = copy.c_str();
      passes *= 1 + std::abs(std::strtod(text + points + 2, nullptr) - std::strtod(text, nullptr));
    }
    if (!(passes <= most)) most = passes;
  }
  return most;
}

void ReadRows(DavFileImport& sql) {
  while (sql.GetStatusText() == "SELECT:SUCCESS:0" && sql.GetView()->Next()) {
    for (const ResultColumn& column : sql.GetResultRows()) column.Read(*sql.GetView());
  }
}

class SqlTarget : public FuzzTarget {
 public:
  // Each passage of the test scripts, and each example of the manual.
  std::vector<std::string> Seeds() const override {
    // The last two seeds are each a script of two lines, so their halves are one literal without a comma between.
    // NOLINTBEGIN(bugprone-suspicious-missing-comma)
    std::vector<std::string> seeds = {
        "SELECT * FROM mixed WHERE raw >= '0x41' AND label = 1 ORDER BY weight; UPDATE mixed SET sizes = 1, link = 2;",
        "CONNECT AS main USER anna IDENTIFIED BY pass; SELECT * FROM line; DELETE FROM line; DISCONNECT;",
        "UPDATE sequencies SET seq_step = 0, seq_chace = 9; COMMIT; PRINT ticket.NEXTVAL;",
        "UPDATE fields SET sqltype = 3, length = 9, precision = 2; UPDATE tablespace SET dbid = 30 WHERE name = 'SHOP';"
        "COMMIT; CONNECT AS main USER anna IDENTIFIED BY pass; DESC orders; SELECT * FROM orders;",
        "INSERT INTO userlink VALUES (1, 1, 0); INSERT INTO triggerlist VALUES (1, 1, 1, 1, 1); COMMIT;"
        "INSERT INTO jobs VALUES (1, 'J', 'a.b', 1, 0); ALTER JOB j ENABLE; GRANT DBA TO anna;"};
    // NOLINTEND(bugprone-suspicious-missing-comma)
    for (const auto& file : std::filesystem::directory_iterator(KELDB_SOURCE_DIR "/tests/sql/scripts")) {
      std::istringstream script(ReadWholeFile(file.path()));
      std::string passage;
      for (std::string line; std::getline(script, line);) {
        if (!line.starts_with("--")) {
          passage += line + "\n";
        } else if (line.starts_with("-->") && !passage.empty()) {
          if (!line.starts_with("--> PARSER:ERROR")) seeds.push_back(passage);
          passage.clear();
        }
      }
    }
    std::vector<std::string> pieces;
    SplitString(ReadWholeFile(KELDB_SOURCE_DIR "/docs/sql.md"), pieces, "```");
    for (const std::string& piece : pieces) {
      if (piece.starts_with("sql\n")) seeds.push_back(piece.substr(4));
    }
    return seeds;
  }

  bool Run(std::string_view input) override {
    DavFileImport sql;
    sql.ParseSql(input);
    if (sql.GetResultCode() != kOk) return false;
    if (CountedPasses(sql.GetStatements()) > kMaxPasses) return true;

    if (!login_) login_.emplace(server_);
    Execute(input);
    platform::SetCurrentLocale(platform::ClassicLocale());
    if (SrvEndTransaction(login_->client, 0) != kOk || server_.hasChanged()) {
      login_.reset();
      server_.Reset();
    }
    return true;
  }

 private:
  // Lasts until an input commits something, since it costs more than most inputs do.
  struct Login {
    explicit Login(FuzzServer& server) : client(server.LoginSupervisor()) {
      databases.SetHandle(client);
      Expect(databases.ReadTablespaces(), "An earlier input has left the database damaged.");
    }

    TestClient client;
    DbDescMap databases;
  };

  void Execute(std::string_view text) {
    DavFileImport sql;
    sql.Attach(login_->databases);
    sql.SetScriptReader([](const std::string&) { return "SET @name = SELECT name FROM customer WHERE id = 1;"; });
    const TimeBudget budget;
    std::string fault;  // The SQL object drops what its callback throws.
    sql.SetCallback([&] {
      try {
        ReadRows(sql);
      } catch (const KelExceptBase&) {  // NOLINT(bugprone-empty-catch): a refusal is no finding.
      } catch (const std::exception& error) {
        fault = error.what();
      }
      // A loop can double a variable, or the rows of a table, at every pass. Without a login it finds no more rows.
      for (auto& [name, value] : sql.session().variables) value.resize(std::min(value.size(), kMaxVariableSize));
      if (budget.isSpent()) login_->client.Logoff();
    });
    server_.Watch([&] { sql.SetSql(text); });
    Expect(fault.empty(), fault);
  }

  FuzzServer server_;
  std::optional<Login> login_;
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeSqlTarget() { return std::make_unique<SqlTarget>(); }

}  // namespace keldb::test
