// EXEC, SET, CONNECT and DISCONNECT.

#include <algorithm>
#include <utility>

#include "sql/exec/DavSqlExec.h"
#include "sql/exec/SqlSession.h"
#include "sql/view/DavView.h"
#include "tablelib/DavExtPackage.h"
#include "tablelib/KeConn.h"

namespace keldb {

void DavSqlExec::Exec(Cursor& cursor) {
  SetResultText("Cannot execute procedure");
  std::vector<std::string> name;
  SplitChar(cursor->text, name, '.');
  if (name.size() < 2 || name[0].empty() || name[1].empty())
    ThrowRowColumnError(kBadStatementEnd, cursor->text, cursor);
  std::string argument;
  for (NextToken(cursor); !cursor->Is(";"); ++cursor) argument += cursor->text;

  DavExtPackage package(databases().GetHandle(), name[0]);
  package.CallExtFnc(name[1], argument.empty() ? nullptr : argument.data(), static_cast<uint32_t>(argument.size()),
                     DavExtPackage::OnError::kThrow);
  SetResultText(name[0] + "." + name[1] + " executed.");
}

void DavSqlExec::SetVariable(Cursor& cursor) {
  SetResultText("Cannot set variable");
  if (!AcceptKeyword(cursor, "@")) ThrowRowColumnError(kBadObjectName, cursor->text, cursor);
  const std::string name = ToUpper(TakeToken(cursor));
  Expect(cursor, "=");

  std::string value;
  if (AcceptKeyword(cursor, "SELECT")) {
    value = SelectOneValue(cursor);
  } else {
    const Cursor end =
        std::find_if(cursor, end_, [](const auto& token) { return token.kind == TokenKind::kPunctuation; });
    const Expression expression = ParseExpression(cursor, end);
    ExpectEnd(cursor = end);
    value = EvaluateExpression(expression, {});
  }
  SetResultText("Variable " + name + " = " + value);
  session().variables[name] = std::move(value);
}

std::string DavSqlExec::SelectOneValue(Cursor& cursor) {
  const Cursor query = cursor - 1;
  Select(cursor);
  SetResultText("Cannot set variable");
  if (resultRows_.size() != 1) ThrowRowColumnError(kValueCountMismatch, query->text, query);
  if (rowCount_ > 1) ThrowRowColumnError(kFieldValueNotSettable, query->text, query);
  std::string value = view_->Next() ? resultRows_.front().Read(*view_) : "";
  view_->Rewind();
  return value;
}

void DavSqlExec::Connect(Cursor& cursor) {
  SetResultText("Cannot connect to database");
  const auto clause = [&](std::initializer_list<std::string_view> words) -> std::string {
    if (cursor->Is(";")) return "";
    for (const std::string_view word : words) Expect(cursor, word);
    return std::string(TakeToken(cursor));
  };
  const std::string database = clause({"AS"});
  const std::string user = clause({"USER"});
  const std::string password = clause({"IDENTIFIED", "BY"});
  ExpectEnd(cursor);

  // The old connection goes first, since the server may refuse a second login of the same user.
  session().DisconnectIfOpenedBy(*this);

  // There is nobody to ask for other names, so a second attempt could only hide why the first one failed.
  auto connection = std::make_unique<KeConn>();
  if (!connection->Open(database, user, password, KeConn::Retry::kNo)) {
    ThrowRowColumnError(kBadConnectParameters, database, cursor);
  }
  const std::string name = connection->GetConnectionName();
  session().Connect(std::move(connection), *this);
  SetResultText("Conected as " + name);
}

void DavSqlExec::Disconnect(Cursor& cursor) {
  SetResultText("Cannot disconnect");
  if (!cursor->Is(";")) ThrowRowColumnError(kBadStatementEnd, cursor->text, cursor);
  session().Disconnect();
  SetResultText("Disconnected");
}

}  // namespace keldb
