#include "utils/text/Recode.h"

#include "platform/SystemError.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

template <class Char>
void AssignTerminated(KelBuf& out, const std::basic_string<Char>& text) {
  out.Assign(text.c_str(), (text.size() + 1) * sizeof(Char));
}

}  // namespace

std::optional<std::wstring> MbToWide(std::string_view text, CodePage page, bool throwOnError) {
  auto wide = platform::Decode(text, page);
  if (!wide && throwOnError) Throw<KelExceptSys>(platform::LastError());
  return wide;
}

std::optional<std::string> WideToMb(std::wstring_view text, CodePage page, bool throwOnError) {
  auto bytes = platform::Encode(text, page, '?');
  if (!bytes && throwOnError) Throw<KelExceptSys>(platform::LastError());
  return bytes;
}

std::string Recode(std::string_view text, CodePage from, CodePage to, bool throwOnError) {
  const auto wide = MbToWide(text, from);
  return (wide ? WideToMb(*wide, to, throwOnError) : std::nullopt).value_or(std::string(text));
}

std::string Utf8ToAnsi(std::string_view text, bool throwOnError) {
  return Recode(text, CodePage::kUtf8, CodePage::kAnsi, throwOnError);
}

std::string AnsiToUtf8(std::string_view text, bool throwOnError) {
  return Recode(text, CodePage::kAnsi, CodePage::kUtf8, throwOnError);
}

std::string WideToString(std::wstring_view text, bool throwOnError) {
  return WideToMb(text, CodePage::kAnsi, throwOnError).value_or("");
}

std::wstring AnsiToWide(std::string_view text, bool throwOnError) {
  return MbToWide(text, CodePage::kAnsi, throwOnError).value_or(L"");
}

void Utf8ToAnsi(std::string_view text, KelBuf& out, bool throwOnError) {
  AssignTerminated(out, Utf8ToAnsi(text, throwOnError));
}

void AnsiToUtf8(std::string_view text, KelBuf& out, bool throwOnError) {
  AssignTerminated(out, AnsiToUtf8(text, throwOnError));
}

void WideToAnsi(std::wstring_view text, KelBuf& out, bool throwOnError) {
  AssignTerminated(out, WideToString(text, throwOnError));
}

void AnsiToWide(std::string_view text, KelBuf& out, bool throwOnError) {
  AssignTerminated(out, AnsiToWide(text, throwOnError));
}

}  // namespace keldb
