#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "utils/error/ResultCode.h"
#include "utils/error/SourceLocation.h"
#include "utils/error/StrVector.h"

namespace keldb {

// Where an exception was raised. The default position is empty.
struct KelSourcePos {
  // The position of the call, with the file's path relative to the repository.
  static KelSourcePos Here(SourceLocation where = SourceLocation::Current());

  std::string file;
  std::string expression;
  uint32_t line = 0;
};

// The root of every exception of the library. It carries a code; the message, in code page 1250, is looked up in the
// string table when it is first asked for. Each class owns a range of codes and the message ids that go with it.
//
// An exception belongs to the thread that handles it: even the const members update the cached texts, and a pointer
// that one of them answers is valid until the next such call.
class KelExceptBase : public std::exception {
 public:
  // Both ends are included.
  struct CodeRange {
    bool Contains(ResultCode code) const { return code >= first && code <= last; }

    ResultCode first;
    ResultCode last;
  };

  explicit KelExceptBase(ResultCode code, const char* additionalText = nullptr);
  KelExceptBase(ResultCode code, const KelSourcePos& position, const char* additionalText = nullptr);

  // A ready text takes the place of the message. Without a code the exception's code is kNoCode.
  explicit KelExceptBase(const char* text, const char* additionalText = nullptr);
  KelExceptBase(const char* text, const KelSourcePos& position, const char* additionalText = nullptr);
  KelExceptBase(ResultCode code, const char* text, const KelSourcePos& position, const char* additionalText = nullptr);

  ResultCode GetCode() const { return code_; }
  const KelSourcePos& GetPosition() const { return position_; }
  const char* GetAdditionalText() const { return additionalText_.c_str(); }

  // The complete message. The string table has one language, which every language name gets.
  const char* what() const noexcept override;
  virtual const char* GetText(const char* language) const;

  // The message before any arguments are put in.
  virtual const char* FormatMessage(std::string_view language) const;

  // The position through a printf format that takes label, file, label, expression, label and line. Empty when the
  // exception has no position.
  std::string FormatPosition(const char* format) const;
  std::string PositionText(bool multiLine) const;

  // Whether the code reports a failure, as opposed to an outcome or a cancellation.
  virtual bool IsError() const;
  virtual bool IsAlwaysError() const { return false; }
  bool IsErrorCode() const;
  bool IsNotCancelCode() const { return !GetSecondCodeRange().Contains(code_); }

  virtual uint16_t GetMessageId(ResultCode code) const;
  uint16_t GetOwnMessageId() const { return GetMessageId(code_); }
  virtual CodeRange GetCodeRange() const { return kGeneralCodes; }
  virtual uint16_t GetFirstMessageId() const { return kMessageBase; }
  CodeRange GetSecondCodeRange() const { return kCancelCodes; }
  uint16_t GetSecondFirstMessageId() const { return kMessageBase + kCancelCodes.first; }

 protected:
  // With few exceptions, the message of code n has the id kMessageBase + n.
  static constexpr uint16_t kMessageBase = 20000;
  static constexpr CodeRange kGeneralCodes = {0, 249};
  static constexpr CodeRange kCancelCodes = {250, 299};

  // The text of a message id or, when the table lacks it, the system's text for that failure.
  static std::string LoadMessageText(uint16_t id);

  // Replaces the cached message and answers it.
  const char* SetMessage(std::string text) const;

 private:
  std::string BuildMessage() const;

  mutable std::string message_;
  std::string additionalText_;
  ResultCode code_;
  KelSourcePos position_;
};

// An exception whose message takes arguments.
class KelExceptBaseArg : public KelExceptBase {
 public:
  KelExceptBaseArg(ResultCode code, StrVector args, const char* additionalText = nullptr);
  KelExceptBaseArg(ResultCode code, const KelSourcePos& position, StrVector args, const char* additionalText = nullptr);
  KelExceptBaseArg(const char* text, StrVector args, const char* additionalText = nullptr);
  KelExceptBaseArg(const char* text, const KelSourcePos& position, StrVector args,
                   const char* additionalText = nullptr);
  KelExceptBaseArg(ResultCode code, const char* text, const KelSourcePos& position, StrVector args,
                   const char* additionalText = nullptr);

  const char* GetText(const char* language) const override;

  const StrVector& GetArgs() const { return args_; }
  StrVector& GetArgs() { return args_; }

  // Puts the arguments in place of "%1", "%2", ... Those that no placeholder names replace each "%s" in turn, and the
  // rest are listed in parentheses on a line of their own.
  std::string FormatArguments(std::string_view text) const { return FormatArguments(text, args_); }

 protected:
  static std::string FormatArguments(std::string_view text, const StrVector& args);

  // Replaces the cached complete message and answers it.
  const char* SetFormatted(std::string text) const;

 private:
  mutable std::string formatted_;
  StrVector args_;
};

}  // namespace keldb
