/*
 * Reads and checks one XML element for the schema compiler, turning attribute text into words,
 * names and numbers. Words does the splitting and capitalising, and Name, Numbers and Number build
 * on it, so they share its treatment of blanks. Every complaint goes through Fail, which puts the
 * element's line in front. An element only points to the parsed document and the file name, so
 * both must outlive it.
 */
#include "dictionary/SchemaElement.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>

#include "dictionary/SchemaCompiler.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// The catalogue's name fields hold no more.
constexpr size_t kMaxNameLength = 32;

bool IsNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || IsAsciiDigit(c) || c == '_'; }

bool Lists(std::initializer_list<std::string_view> list, std::string_view word) {
  return std::ranges::find(list, word) != list.end();
}

}  // namespace

void SchemaElement::Fail(const std::string& reason) const { throw SchemaError(Place() + ": " + reason); }

std::string SchemaElement::Place() const { return std::string(fileName_) + ":" + std::to_string(element_->Row()); }

std::string_view SchemaElement::tag() const { return element_->Value(); }

// An attribute is reported at this element's line, an unexpected child at its own. Spelling is
// compared exactly, case included.
void SchemaElement::Allow(std::initializer_list<std::string_view> attributes,
                          std::initializer_list<std::string_view> children) const {
  const std::string self = std::string("<") + element_->Value() + ">";
  for (const TiXmlAttribute* given = element_->FirstAttribute(); given != nullptr; given = given->Next()) {
    if (!Lists(attributes, given->Name())) Fail(self + " has no attribute " + given->Name());
  }
  for (const SchemaElement& child : Children()) {
    if (!Lists(children, child.tag())) child.Fail(self + " cannot hold <" + std::string(child.tag()) + ">");
  }
}

std::vector<SchemaElement> SchemaElement::Children(std::string_view tag) const {
  std::vector<SchemaElement> children;
  for (const TiXmlElement* child = element_->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (tag.empty() || tag == child->Value()) children.emplace_back(*child, fileName_);
  }
  return children;
}

std::optional<std::string> SchemaElement::Text(const char* attribute) const {
  const char* text = element_->Attribute(attribute);
  return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

std::vector<std::string> SchemaElement::Words(const char* attribute) const {
  std::string text = Text(attribute).value_or("");
  std::ranges::transform(text, text.begin(), [](char c) { return IsAsciiSpace(c) ? ' ' : ToUpperAscii(c); });
  std::vector<std::string> words;
  SplitChar(text, words, ' ');
  // Runs of blanks leave empty words behind: " name  price" becomes NAME and PRICE. The result has
  // at least one word, none of them empty, and callers rely on that when they use front().
  std::erase(words, "");
  if (words.empty()) Fail(std::string("<") + element_->Value() + "> needs the attribute " + attribute);
  return words;
}

std::string SchemaElement::Name(const char* attribute) const {
  const std::vector<std::string> words = Words(attribute);
  const std::string& name = words.front();
  if (words.size() > 1 || name.size() > kMaxNameLength || IsAsciiDigit(name.front()) ||
      !std::ranges::all_of(name, IsNameCharacter)) {
    // Words has succeeded, so the attribute exists; the message quotes it as written, before
    // capitals.
    Fail("\"" + *Text(attribute) + "\" is no name: up to 32 letters, digits and '_', not starting with a digit");
  }
  return name;
}

std::vector<int16_t> SchemaElement::Numbers(const char* attribute) const {
  std::vector<int16_t> numbers;
  // A missing attribute is allowed, but one that holds only blanks fails in Words.
  if (!Text(attribute)) return numbers;
  for (const std::string& word : Words(attribute)) {
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, numbers.emplace_back());
    // Each test catches something else: 40000 overflows and sets the error, "12x" stops before the
    // end, and "-1" parses but is negative.
    if (error != std::errc() || stop != end || numbers.back() < 0) {
      Fail(std::string(attribute) + " must be a number from 0 to 32767");
    }
  }
  return numbers;
}

std::optional<int16_t> SchemaElement::Number(const char* attribute) const {
  const std::vector<int16_t> numbers = Numbers(attribute);
  if (numbers.size() > 1) Fail(std::string(attribute) + " must be one number");
  return numbers.empty() ? std::nullopt : std::optional(numbers.front());
}

}  // namespace keldb
