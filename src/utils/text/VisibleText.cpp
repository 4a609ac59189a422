#include "utils/text/VisibleText.h"

#include "utils/text/Format.h"

namespace keldb {
namespace {

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

void AppendEscaped(std::string& line, char character) {
  switch (character) {
    case '\n':
      line += "\\n";
      return;
    case '\r':
      line += "\\r";
      return;
    case '\t':
      line += "\\t";
      return;
    default:
      line += FormatStr("\\x%02X", static_cast<unsigned char>(character));
  }
}

}  // namespace

void AppendVisibly(std::string& line, std::string_view text) {
  for (const char character : text) {
    if (IsControl(static_cast<unsigned char>(character))) {
      AppendEscaped(line, character);
    } else {
      line += character;
    }
  }
}

void AppendContinued(std::string& line, std::string_view text) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' || text.substr(at).starts_with("\r\n")) {
      if (text[at] == '\r') line += text[at++];
      line += "\n\t";
    } else {
      AppendVisibly(line, text.substr(at, 1));
    }
  }
}

std::string QuotedValue(std::string_view text) {
  std::string quoted = "\"";
  for (const char character : text) {
    if (character == '"' || character == '\\') {
      quoted += '\\';
      quoted += character;
    } else if (IsControl(static_cast<unsigned char>(character))) {
      AppendEscaped(quoted, character);
    } else {
      quoted += character;
    }
  }
  return quoted + '"';
}

}  // namespace keldb
