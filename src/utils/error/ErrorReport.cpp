/*
 * Lays out an exception as text for the log, with labels from the string table or, failing that,
 * built-in English ones.
 */
#include "utils/error/ErrorReport.h"

#include "utils/error/Messages.h"
#include "utils/text/Format.h"

namespace keldb {

std::string ErrorReport(const KelExceptBase& error) {
  const std::string position = error.FormatPosition("%s\t%s\n%s\t%s\n%s\t%d");
  // A string_view need not end in a zero, so "%.*s" takes the length too, which must be an int.
  return FormatStr("%s\n%.*s\n\n%s\n%s\t%d\n%s", error.what(), static_cast<int>(kReportRule.size()), kReportRule.data(),
                   GetResStringOrError(kAdditionalTextLabelId, "Additional datas:").c_str(),
                   GetResStringOrError(kErrorCodeLabelId, "ErrCode:").c_str(), error.GetCode(), position.c_str());
}

}  // namespace keldb
