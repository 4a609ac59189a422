/*
 * Finds the message texts of the derived exception classes and tells failures from outcomes. The
 * base class calls the FormatMessage and GetMessageId overrides when a text is asked for.
 * DbDescError maps its code to a string id, KelExceptSys asks the system, and KelExceptTrans
 * brings a ready text, so that no lookup is needed. What the overrides of FormatMessage find goes
 * through SetMessage into the base class's cache.
 */
#include "utils/error/KelExcept.h"

#include <algorithm>
#include <utility>

#include "platform/SystemError.h"
#include "utils/error/Messages.h"
#include "utils/text/Format.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

using CodeRange = KelExceptBase::CodeRange;

constexpr CodeRange kServerCodes = {kLockError, kTransactionEnded};
constexpr CodeRange kTableCodes = {kTablespaceUnavailable, kEmptyFrom};
constexpr uint32_t kFirstServerMessageId = 23000;
constexpr uint16_t kInvalidHourMessageId = 20666;

// The server codes that report a failure. The others report an outcome that a caller is expected to handle.
constexpr CodeRange kServerErrors[] = {
    {kBeginTransactionFailed, kBeginTransactionFailed},
    {kNoSuchDatabase, kDatabaseClosed},
    {kFileWriteError, kDeleteFailed},
    {kNoKeyDefined, kBadOpenMode},
    {kNoSuchService, kNoSuchService},
    {kVersionMismatch, kUnknownCode},
    {kNameTooLong, kUserNameClash},
    {kTransactionRequired, kTransactionRequired},
    {kServerError, kServerError},
    {kDatabaseDamaged, kDatabaseDamaged},
    {kStructureDamaged, kStructureDamaged},
    {kLayoutChanged, kTransactionEnded},
};

// Socket error n travels as the code -(n + kSocketErrorOffset).
constexpr int64_t kSocketErrorOffset = 10000;
constexpr int32_t kSocketCodesBelow = -20000;

// Undoes the offset: code -20061 gives -(-20061 + 10000) = 10061, and the text ends in
// "WSA-10061.".
std::string SocketErrorText(int32_t code) {
  const auto error = static_cast<uint32_t>(-(code + kSocketErrorOffset));
  const std::string text = SystemMessage(error);
  return FormatStr("%s%s WSA-%i.", text.empty() ? "Unknown WSA error! " : text.c_str(),
                   GetResString(kErrorCodeLabelId).c_str(), error);
}

// The first list is taken by value, so the exception that it comes from keeps its own unchanged.
StrVector Joined(StrVector args, const StrVector& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string JoinedLines(std::string text, std::string_view more) {
  if (!text.empty() && !more.empty()) text += "\r\n";
  return text.append(more);
}

}  // namespace

// Socket codes are dealt with first, as they have no string id. A table code has the id
// kMessageBase + code; a server code counts from kFirstServerMessageId, so kLockError has 23000
// and the code after it 23001. Any other code gets the text of kUnknownCode.
const char* DbDescError::FormatMessage(std::string_view language) const {
  const ResultCode code = GetCode();
  if (static_cast<int32_t>(code) < kSocketCodesBelow) return SetMessage(SocketErrorText(static_cast<int32_t>(code)));
  const ResultCode serverCode = kServerCodes.Contains(code) ? code : kUnknownCode;
  SetMessage(GetResString(kTableCodes.Contains(code) ? kMessageBase + code
                                                     : kFirstServerMessageId + (serverCode - kServerCodes.first)));
  // Answers the message just set or, if that is empty, has the base class build one.
  return KelExceptBase::FormatMessage(language);
}

// Outside the server's range every code but kOk is a failure; inside it only those listed in
// kServerErrors are.
bool DbDescError::IsError() const {
  if (!kServerCodes.Contains(GetCode())) return GetCode() != kOk;
  return std::ranges::any_of(kServerErrors, [&](CodeRange errors) { return errors.Contains(GetCode()); });
}

const char* KelExceptSys::FormatMessage(std::string_view) const {
  // A number that the system has no text for gets the text of kMessageNotFound; GetText then adds
  // the number itself.
  return SetMessage(SystemMessage(platform::ErrorText(GetCode()).empty() ? platform::kMessageNotFound : GetCode()));
}

const char* KelExceptSys::GetText(const char* language) const {
  // A copy, so that repeated calls do not pile up the extra argument.
  StrVector args = GetArgs();
  if (platform::ErrorText(GetCode()).empty()) args.Add(FormatStr("Original error code: %d", GetCode()));
  return SetFormatted(FormatArguments(FormatMessage(TextOrEmpty(language)), args));
}

KelExceptTrans::KelExceptTrans(ResultCode code, const char* text, StrVector args, const char* additionalText)
    : KelExceptTrans(code, text, KelSourcePos(), std::move(args), additionalText) {}

KelExceptTrans::KelExceptTrans(ResultCode code, const char* text, const KelSourcePos& position, StrVector args,
                               const char* additionalText)
    : KelExceptBaseArg(code, text, position, std::move(args), additionalText) {}

// Takes the message with its placeholders still open, because the arguments come along and are put
// in later. The new ones go at the end, so "%1" and "%2" keep their meaning and the first addition
// to two arguments is "%3".
KelExceptTrans::KelExceptTrans(const KelExceptBaseArg& other, const StrVector& moreArgs, const char* moreText)
    : KelExceptTrans(other.GetCode(), other.FormatMessage({}), other.GetPosition(), Joined(other.GetArgs(), moreArgs),
                     JoinedLines(other.GetAdditionalText(), TextOrEmpty(moreText)).c_str()) {}

// what() already has its arguments put in, so none are handed on.
KelExceptTrans::KelExceptTrans(const KelExceptBase& other)
    : KelExceptTrans(other.GetCode(), other.what(), other.GetPosition(), StrVector(), other.GetAdditionalText()) {}

// The codes from kInvalidHour to the end of the range have ids of their own: kInvalidHour has
// 20666, the next code 20667.
uint16_t kelDate::KelExceptDateTime::GetMessageId(ResultCode code) const {
  if (code >= kInvalidHour && code <= GetCodeRange().last) return kInvalidHourMessageId + (code - kInvalidHour);
  return KelExceptRange::GetMessageId(code);
}

}  // namespace keldb
