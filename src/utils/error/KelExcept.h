#pragma once

// The exception classes and the way to raise them. This is the one header that a throw site or a handler needs.

#include <concepts>
#include <string_view>

#include "utils/error/KelExceptBase.h"
#include "utils/error/ResultCode.h"
#include "utils/error/StrVector.h"

namespace keldb {

// The exception of the server, the table library and SQL. Its code is a result code of the exports. A code below
// -20000 stands for a socket error: -20061 is error 10061.
class DbDescError : public KelExceptBaseArg {
 public:
  using KelExceptBaseArg::KelExceptBaseArg;

  const char* FormatMessage(std::string_view language) const override;

  // False for kOk and for the server codes that report an outcome, such as kNotFound.
  bool IsError() const override;
};

// A write that the disk had no room for. Its code is kFileWriteError, which other causes of a failed write answer too,
// so a handler that must tell a full disk apart looks for this class.
class DiskFullError : public DbDescError {
 public:
  using DbDescError::DbDescError;
};

// A failed call into the operating system. The code is a system error number (platform/SystemError.h).
class KelExceptSys : public KelExceptBaseArg {
 public:
  using KelExceptBaseArg::KelExceptBaseArg;

  const char* GetText(const char* language) const override;
  const char* FormatMessage(std::string_view language) const override;
};

// An error handed on from elsewhere, such as a plug-in, with the text that it had there.
class KelExceptTrans : public KelExceptBaseArg {
 public:
  KelExceptTrans(ResultCode code, const char* text, StrVector args, const char* additionalText = nullptr);
  KelExceptTrans(ResultCode code, const char* text, const KelSourcePos& position, StrVector args,
                 const char* additionalText = nullptr);

  // Copies of another exception. `moreText` goes on a new line of the additional text.
  explicit KelExceptTrans(const KelExceptBaseArg& other, const StrVector& moreArgs = {},
                          const char* moreText = nullptr);
  explicit KelExceptTrans(const KelExceptBase& other);
};

// An exception class that owns the codes kFirst to kLast.
template <ResultCode kFirst, ResultCode kLast>
class KelExceptRange : public KelExceptBaseArg {
 public:
  using KelExceptBaseArg::KelExceptBaseArg;

  CodeRange GetCodeRange() const override { return {kFirst, kLast}; }
  uint16_t GetFirstMessageId() const override { return kMessageBase + kFirst; }
};

// Its message names the path, and it is raised without a position.
class KelFileExcept : public KelExceptRange<700, 749> {
 public:
  using KelExceptRange::KelExceptRange;
};

class KelZLibExcept : public KelExceptRange<850, 899> {
 public:
  using KelExceptRange::KelExceptRange;
};

class CalculatorException : public KelExceptRange<2550, 2599> {
 public:
  using KelExceptRange::KelExceptRange;
};

namespace kelDate {

class KelExceptDateTime : public KelExceptRange<650, 699> {
 public:
  using KelExceptRange::KelExceptRange;

  uint16_t GetMessageId(ResultCode code) const override;
};

}  // namespace kelDate

class KeMapExcept : public KelExceptBase {
 public:
  KeMapExcept() : KelExceptBase(kMissingObject) {}
};

class KeVectorExcept : public KelExceptBase {
 public:
  KeVectorExcept() : KelExceptBase(kDataNotFound) {}
};

// A code that remembers the line on which it was written. Callers pass a plain code and never name this type.
struct CodeAt {
  CodeAt(ResultCode value, SourceLocation caller = SourceLocation::Current())  // NOLINT: implicit
      : code(value), where(caller) {}

  ResultCode code;
  SourceLocation where;
};

// Raises an exception that records the caller's position. The arguments are anything that StrVector::Add takes.
//
//   Throw(kTableUnavailable, tableName);
//   Throw<KelFileExcept>(kPathNoSpace, folder, needed, available);
template <std::derived_from<KelExceptBase> Exception = DbDescError, class... Args>
[[noreturn, gnu::cold]] void Throw(CodeAt at, const Args&... args) {
  if constexpr (std::same_as<Exception, KelFileExcept>) {
    throw Exception(at.code, StrVector(args...));
  } else if constexpr (std::derived_from<Exception, KelExceptBaseArg>) {
    throw Exception(at.code, KelSourcePos::Here(at.where), StrVector(args...));
  } else {
    static_assert(sizeof...(Args) == 0, "This class of exception takes no arguments.");
    throw Exception(at.code, KelSourcePos::Here(at.where));
  }
}

// Raises `result` unless it is kOk.
template <std::derived_from<KelExceptBase> Exception = DbDescError, class... Args>
void ThrowIfFailed(CodeAt result, const Args&... args) {
  if (result.code != kOk) Throw<Exception>(result, args...);
}

}  // namespace keldb
