#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <array>

#include "platform/SystemError.h"

namespace keldb::platform {
namespace {

constexpr const char* kWide = "UTF-32LE";
constexpr size_t kMaxBytesPerCharacter = 4;
static_assert(sizeof(wchar_t) == kMaxBytesPerCharacter);

// Converts all of the input or nothing.
template <class Output, class Char>
std::optional<Output> Convert(std::basic_string_view<Char> input, const char* from, const char* to) {
  const iconv_t converter = iconv_open(to, from);
  if (reinterpret_cast<intptr_t>(converter) == -1) return std::nullopt;
  constexpr size_t kUnit = sizeof(typename Output::value_type);
  Output output(input.size() * kMaxBytesPerCharacter / kUnit, 0);
  char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
  char* out = reinterpret_cast<char*>(output.data());
  size_t inLeft = input.size() * sizeof(Char);
  size_t outLeft = output.size() * kUnit;
  iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  if (inLeft != 0) return std::nullopt;
  output.resize(output.size() - outLeft / kUnit);
  return output;
}

// The character of each byte of code page 1250. Its five unassigned bytes stand for the control characters of the same
// number, so that any bytes survive a round trip.
const std::array<wchar_t, 256>& Cp1250Characters() {
  static const std::array<wchar_t, 256> table = [] {
    std::array<wchar_t, 256> characters{};
    for (size_t code = 0; code < characters.size(); ++code) {
      const char byte = static_cast<char>(code);
      const auto wide = Convert<std::wstring>(std::string_view(&byte, 1), "CP1250", kWide);
      characters[code] = wide ? wide->front() : static_cast<wchar_t>(code);
    }
    return characters;
  }();
  return table;
}

std::optional<std::string> EncodeCp1250(std::wstring_view text, std::optional<char> replacement) {
  const auto& characters = Cp1250Characters();
  std::string result;
  result.reserve(text.size());
  for (const wchar_t character : text) {
    const auto found = character >= 0 && character < 0x80
                           ? characters.begin() + character
                           : std::find(characters.begin() + 0x80, characters.end(), character);
    if (found == characters.end() && !replacement) return std::nullopt;
    result += found == characters.end() ? *replacement : static_cast<char>(found - characters.begin());
  }
  return result;
}

bool IsAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

template <class Text>
std::optional<Text> OrFail(std::optional<Text> text, SystemError error = kNoUnicodeTranslation) {
  if (!text) Fail(error);
  return text;
}

}  // namespace

std::optional<std::wstring> Decode(std::string_view text, CodePage page) {
  if (page == CodePage::kUtf8) return OrFail(Convert<std::wstring>(text, "UTF-8", kWide));
  if (page != CodePage::kAnsi && page != CodePage::k1250) return OrFail<std::wstring>({}, kInvalidParameter);
  const auto& characters = Cp1250Characters();
  std::wstring wide(text.size(), 0);
  std::ranges::transform(text, wide.begin(), [&](char c) { return characters[static_cast<uint8_t>(c)]; });
  return wide;
}

std::optional<std::string> Encode(std::wstring_view text, CodePage page, std::optional<char> replacement) {
  if (page == CodePage::kUtf8) return OrFail(Convert<std::string>(text, kWide, "UTF-8"));
  if (page != CodePage::kAnsi && page != CodePage::k1250) return OrFail<std::string>({}, kInvalidParameter);
  return OrFail(EncodeCp1250(text, replacement));
}

std::optional<std::string> Utf8ToCp1250(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  const auto wide = Decode(text, CodePage::kUtf8);
  return wide ? Encode(*wide, CodePage::k1250) : std::nullopt;
}

std::string Cp1250ToUtf8(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  return Encode(Decode(text, CodePage::k1250).value(), CodePage::kUtf8).value();
}

}  // namespace keldb::platform
