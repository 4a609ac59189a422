// The SQL functions and pseudo columns.

#include <algorithm>
#include <utility>

#include "sql/exec/DavSqlBase.h"
#include "sql/exec/Masks.h"
#include "sql/exec/SqlSession.h"
#include "sql/parser/DavSqlParser.h"
#include "tablelib/DavDateTimeFld.h"
#include "tablelib/DavFld.h"
#include "tablelib/FncHelper.h"
#include "utils/text/KelScrambler.h"
#include "utils/text/Numbers.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

constexpr int kMaxCallDepth = 100;
constexpr std::string_view kNewRowPrefix = ":NEW.";

// YYYYMMDD for a long field, and YYYYMMDDhhmmss for a double field or none.
std::string ShapeDate(const kelDate::KelDateTime& moment, const DavFld* target, Cursor call) {
  if (target == nullptr || target->GetFieldDesc().type == FieldType::kDouble) return ToString(moment.ToNumber());
  if (target->GetFieldDesc().type == FieldType::kLong) return Int64ToString(moment.GetDateNumber());
  // A field of any other type has no agreed form for a date, so the statement fails instead of
  // storing a guess.
  ThrowRowColumnError(kBadFieldOperation, target->GetFieldName() + " " + std::string(call->text), call);
}

std::string ServerDate(const DbDescMap& databases, const DavFld* target, Cursor call) {
  DavDateTimeFld now;
  now.SetServerTime(databases);
  return ShapeDate(now, target, call);
}

// A negative length takes the rest of the text.
std::string Substring(const std::string& text, int32_t start, int32_t length, Cursor call) {
  // The start counts from 0 and may equal the length, which gives an empty text; beyond that,
  // substr itself would throw. From "ABCDEF", start 2 with length 3 gives "CDE", and with length
  // -1 "CDEF".
  if (start < 0 || start > std::ssize(text)) ThrowRowColumnError(kBadConditionValue, call->text, call);
  return text.substr(static_cast<size_t>(start), length < 0 ? kNpos : static_cast<size_t>(length));
}

}  // namespace

bool DavSqlBase::IsFound() const { return session().found; }

int32_t DavSqlBase::GetRowCount() const { return session().rowCount; }

// Evaluates one function token, whose text holds the whole call with its arguments. Arguments are
// evaluated first, with nested calls coming back here through EvaluateArgument, and the finished
// texts are then handed to the function.
std::string DavSqlBase::EvaluateFunction(Cursor token, const ValueUse& use) {
  const std::string_view call = token->text;
  SqlSession& shared = session();
  if (call.starts_with(kNewRowPrefix)) {
    const auto value = std::ranges::find(shared.newValues, call.substr(kNewRowPrefix.size()),
                                         &std::pair<std::string, std::string>::first);
    // A name that is not among the new values reads as an empty text and raises nothing.
    return value == shared.newValues.end() ? "" : value->second;
  }

  // Without a parenthesis, find gives npos and the whole text is the name, so pseudo columns pass
  // through here too.
  const std::string name(call.substr(0, call.find('(')));
  const SqlFunctionEntry* entry = FindSqlFunction(name);
  if (entry == nullptr) Throw(kUnknownToken, name);
  const std::vector<std::string> args =
      entry->parameters == 0 ? std::vector<std::string>() : EvaluateArguments(token, use);
  if (args.size() != entry->parameters) ThrowRowColumnError(kUnknownToken, "Bad parameter count for " + name, token);

  switch (entry->function) {
    case SqlFunction::kSysdate:
      return ServerDate(databases(), use.target, token);
    case SqlFunction::kToDate:
      return ShapeDate(ParseDateByMask(args[0], args[1], token), use.target, token);
    case SqlFunction::kToChar:
      return FormatToChar(args[0], args[1], token);
    case SqlFunction::kIsFound:
      return TruthText(IsFound());
    case SqlFunction::kIsNotFound:
      return TruthText(IsNotFound());
    case SqlFunction::kRowCount:
      return IntToString(GetRowCount());
    case SqlFunction::kEncode:
      return KelScrambler().Scrambled(args[0]);
    case SqlFunction::kSubstr:
      return Substring(args[0], StringToInt(args[1]), StringToInt(args[2]), token);
    case SqlFunction::kUpper:
      return ToUpper(args[0]);
    case SqlFunction::kLower:
      return ToLower(args[0]);
    case SqlFunction::kCurrentUser:
      return CurrentUser();
    case SqlFunction::kCurrentUserId:
      return IntToString(shared.login.users.FindByName(FoldUserText(CurrentUser())).userId);
    case SqlFunction::kNew:
      // Not computed: the token's own text is the value.
      break;
  }
  return std::string(token->text);
}

std::vector<std::string> DavSqlBase::EvaluateArguments(Cursor call, ValueUse use) {
  constexpr std::string_view kBadList = "Bad SQL function aegument list.";
  // The target field takes the outer result and not the argument, so a date inside a call has the
  // form with the time. `use` is a copy, and the caller still shapes its own result for the real
  // target.
  use.target = nullptr;
  // Each level parses its list anew and recurses, so the depth is bounded: 100 nested argument
  // lists pass and the next one raises.
  if (++use.depth > kMaxCallDepth) ThrowRowColumnError(kBadStatementEnd, "Nesting is too deep!", call);

  // The closing parenthesis becomes a blank, which lets a keyword end the list. The list's tokens are placed as they
  // stand in the statement, after the name and its parenthesis.
  const size_t open = call->text.find('(');
  std::string text(call->text.substr(open + 1));
  text.back() = ' ';
  SqlStatementList lists;
  // With UPPER(x) at column 10, the parenthesis is at offset 5 and the list starts at column 10 +
  // 5 + 1 = 16, where x stands. Errors in an argument thus point into the user's own text.
  DavSqlParser().Parse(text, lists, call->column + static_cast<int32_t>(open) + 1, call->row);
  // More than one statement means that a ";" stood inside the parentheses.
  if (lists.size() > 1) ThrowRowColumnError(kBadStatementEnd, kBadList, call);

  std::vector<std::string> args;
  if (lists.empty()) return args;
  for (Cursor token = lists.front().data(); !token->Is(";");) {
    // A comma where an argument should begin means that one was left out, as in (a,,b).
    if (token->Is(",")) ThrowRowColumnError(kBadStatementEnd, kBadList, token);
    args.push_back(EvaluateArgument(token, use));
    // The "@" and the token after it form one argument. EvaluateArgument has already refused an
    // "@" that ";" follows, so the step of two cannot pass the end of the list.
    token += token->Is("@") ? 2 : 1;
    if (token->Is(",")) {
      ++token;
    } else if (!token->Is(";")) {
      // An argument is a single value, not an expression, so anything but a comma or the end after
      // it is refused.
      ThrowRowColumnError(kBadStatementEnd, kBadList, token);
    }
  }
  return args;
}

std::string DavSqlBase::EvaluateArgument(Cursor token, const ValueUse& use) {
  switch (token->kind) {
    case TokenKind::kString:
    case TokenKind::kNumber:
      return std::string(token->text);
    case TokenKind::kKeyword:
      // TRUE and FALSE are the only keywords that are values.
      if (token->Is(kSqlTrue) || token->Is(kSqlFalse)) return std::string(token->text);
      ThrowRowColumnError(kBadKeyword, "Can not evaluate value!", token);
    case TokenKind::kQuotedName:
      // A quoted name can only be a field here, so one that resolves to none raises.
      return ReadField(ResolveField(token->text, token), token, use).text;
    case TokenKind::kPunctuation:
      ThrowRowColumnError(kBadStatementEnd, "Invalid terminator symbol position.", token);
    case TokenKind::kOperator:
      // Reading the next token is possible because the list ends in ";", which is not an operator.
      if (!token->Is("@") || token[1].Is(";"))
        ThrowRowColumnError(kBadStatementEnd, "Invalid operator position.", token);
      break;
    case TokenKind::kWord:
    case TokenKind::kFunction:
      break;
  }
  return EvaluateOperand(token, use).text;
}

std::string DavSqlBase::CurrentUser() const {
  const SrvUserInfo info = FncHelper(databases().GetHandle()).GetUserInfo();
  // Copied into a string of its own, since `info` ends with this call.
  return std::string(ReadTextField(info.userName));
}

}  // namespace keldb
