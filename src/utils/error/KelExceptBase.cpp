/*
 * Stores what an exception was raised with and builds its message on demand. what() calls GetText,
 * which calls the virtual FormatMessage; with no ready text the base version turns the code into a
 * message id, loads the string and caches it in message_. KelExceptBaseArg adds a second stage: it
 * puts its arguments into that message and caches the result apart, in formatted_, so the
 * placeholders in message_ survive for the next call.
 */
#include "utils/error/KelExceptBase.h"

#include <new>
#include <typeinfo>
#include <utility>

#include "utils/error/Messages.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

// No text has this id, so a code outside every range shows the loader's complaint.
constexpr uint16_t kUnplacedMessageId = 22;

}  // namespace

KelSourcePos KelSourcePos::Here(SourceLocation where) {
  // The build strips the repository's path, but a compiler cache may have made it relative to the build folder.
  return {TrimStrLeft(where.file, "../"), "NULL", where.line};
}

KelExceptBase::KelExceptBase(ResultCode code, const char* additionalText)
    : KelExceptBase(code, nullptr, KelSourcePos(), additionalText) {}

KelExceptBase::KelExceptBase(ResultCode code, const KelSourcePos& position, const char* additionalText)
    : KelExceptBase(code, nullptr, position, additionalText) {}

KelExceptBase::KelExceptBase(const char* text, const char* additionalText)
    : KelExceptBase(kNoCode, text, KelSourcePos(), additionalText) {}

KelExceptBase::KelExceptBase(const char* text, const KelSourcePos& position, const char* additionalText)
    : KelExceptBase(kNoCode, text, position, additionalText) {}

// The other constructors end here. Null texts go through TextOrEmpty because a std::string cannot
// be made from a null pointer. An empty message_ means that the message is still to be built.
KelExceptBase::KelExceptBase(ResultCode code, const char* text, const KelSourcePos& position,
                             const char* additionalText)
    : message_(TextOrEmpty(text)), additionalText_(TextOrEmpty(additionalText)), code_(code), position_(position) {}

const char* KelExceptBase::what() const noexcept {
  try {
    return GetText(nullptr);
  } catch (const std::bad_alloc&) {
    // A literal needs no memory. Letting bad_alloc out of a noexcept function would end the
    // program.
    return "std::bad_alloc";
  }
}

const char* KelExceptBase::GetText(const char* language) const {
  const char* text = FormatMessage(TextOrEmpty(language));
  // An override may answer null or an empty text. The qualified call then goes straight to the
  // base version instead of back to the override.
  return TextOrEmpty(text).empty() ? KelExceptBase::FormatMessage(TextOrEmpty(language)) : text;
}

const char* KelExceptBase::FormatMessage(std::string_view) const {
  return message_.empty() ? SetMessage(BuildMessage()) : message_.c_str();
}

// An exception without a code shows the text of kUnknownError followed by the number of kNoCode in
// parentheses.
std::string KelExceptBase::BuildMessage() const {
  const std::string text = LoadMessageText(GetMessageId(code_ == kNoCode ? kUnknownError : code_));
  if (!text.empty()) return code_ == kNoCode ? FormatStr("%s (%d)", text.c_str(), code_) : text;

  // The string for the code is empty, so the message names the code, the class and, if known, the
  // position. typeid sees the class of the object actually thrown, as this one is polymorphic.
  StrVector args(static_cast<int32_t>(code_), typeid(*this).name());
  if (!position_.file.empty()) args.Add(PositionText(false));
  return FormatArgs(LoadMessageText(GetMessageId(kMessageMissing)), args);
}

std::string KelExceptBase::LoadMessageText(uint16_t id) {
  std::string text;
  const uint32_t error = GetResMessage(id, platform::kNoModule, text);
  return error == 0 ? text : SysErrorText(error);
}

const char* KelExceptBase::SetMessage(std::string text) const {
  message_ = std::move(text);
  return message_.c_str();
}

std::string KelExceptBase::FormatPosition(const char* format) const {
  // The file alone decides whether there is a position; the expression and the line are not looked
  // at.
  if (position_.file.empty()) return {};
  return FormatStr(format, GetResStringOrError(kFileLabelId, "file").c_str(), position_.file.c_str(),
                   GetResStringOrError(kFunctionLabelId, "function").c_str(), position_.expression.c_str(),
                   GetResStringOrError(kLineLabelId, "line").c_str(), position_.line);
}

std::string KelExceptBase::PositionText(bool multiLine) const {
  return FormatPosition(multiLine ? "%-12s%s\r\n%-12s%s\r\n%-12s%d" : "%s %s, %s %s, %s %d");
}

// A code is a failure if the class says so, if it is neither a cancellation nor in the class's own
// range, or if IsErrorCode lists it. For a plain KelExceptBase, 300 is a failure because it lies
// beyond both 0 to 249 and 250 to 299.
bool KelExceptBase::IsError() const {
  return IsAlwaysError() || (IsNotCancelCode() && !GetCodeRange().Contains(code_)) || IsErrorCode();
}

bool KelExceptBase::IsErrorCode() const {
  return (code_ >= kUnknownError && code_ <= kIllegalOperation) || code_ == kMissingObject || code_ == kInvalidObject;
}

// The class's own range goes first, counted from its first message id: 710 in KelFileExcept gives
// 20700 + (710 - 700) = 20710. The general and cancel codes work in every class that keeps this
// version.
uint16_t KelExceptBase::GetMessageId(ResultCode code) const {
  const CodeRange own = GetCodeRange();
  if (own.Contains(code)) return GetFirstMessageId() + (code - own.first);
  if (kGeneralCodes.Contains(code) || kCancelCodes.Contains(code)) return kMessageBase + code;
  return kUnplacedMessageId;
}

KelExceptBaseArg::KelExceptBaseArg(ResultCode code, StrVector args, const char* additionalText)
    : KelExceptBase(code, additionalText), args_(std::move(args)) {}

KelExceptBaseArg::KelExceptBaseArg(ResultCode code, const KelSourcePos& position, StrVector args,
                                   const char* additionalText)
    : KelExceptBase(code, position, additionalText), args_(std::move(args)) {}

KelExceptBaseArg::KelExceptBaseArg(const char* text, StrVector args, const char* additionalText)
    : KelExceptBase(text, additionalText), args_(std::move(args)) {}

KelExceptBaseArg::KelExceptBaseArg(const char* text, const KelSourcePos& position, StrVector args,
                                   const char* additionalText)
    : KelExceptBase(text, position, additionalText), args_(std::move(args)) {}

KelExceptBaseArg::KelExceptBaseArg(ResultCode code, const char* text, const KelSourcePos& position, StrVector args,
                                   const char* additionalText)
    : KelExceptBase(code, text, position, additionalText), args_(std::move(args)) {}

const char* KelExceptBaseArg::GetText(const char* language) const {
  // Formatted anew on each call, so a change made through the non-const GetArgs shows in the next
  // text.
  return SetFormatted(FormatArguments(FormatMessage(TextOrEmpty(language))));
}

const char* KelExceptBaseArg::SetFormatted(std::string text) const {
  // An unchanged text keeps its address, so that two calls of what() in one expression are safe.
  if (text != formatted_) formatted_ = std::move(text);
  return formatted_.c_str();
}

// With the text "Table %1: %s" and the arguments a, b and c, FormatArgs puts in a and leaves b and
// c over. The loop puts b in place of "%s", and c follows on a new line as " (c)". Without
// arguments the text keeps its placeholders.
std::string KelExceptBaseArg::FormatArguments(std::string_view text, const StrVector& args) {
  if (args.empty()) return std::string(text);
  StrVector leftover;
  std::string result = FormatArgs(text, args, &leftover);

  auto next = leftover.begin();
  for (size_t at = result.find("%s"); at != std::string::npos && next != leftover.end(); ++next) {
    result.replace(at, 2, *next);
    // The search goes on behind the inserted argument, so a "%s" inside an argument is not taken
    // for a placeholder.
    at = result.find("%s", at + next->size());
  }
  if (next == leftover.end()) return result;

  // `next` stands at the first argument that found no place; the others follow it, separated by
  // commas.
  result += "\r\n (" + *next;
  while (++next != leftover.end()) result += ", " + *next;
  return result + ')';
}

}  // namespace keldb
