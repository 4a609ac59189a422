#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TiXmlElement;

namespace keldb {

// An element of a schema, for the schema compiler. Whatever is wrong with it is thrown as a SchemaError with its line.
class SchemaElement {
 public:
  SchemaElement(const TiXmlElement& element, std::string_view fileName) : element_(&element), fileName_(fileName) {}

  [[noreturn]] void Fail(const std::string& reason) const;
  // "file:line", as Fail begins.
  std::string Place() const;

  std::string_view tag() const;
  // Refuses every other attribute and child element, so that a misspelling is never silently ignored.
  void Allow(std::initializer_list<std::string_view> attributes,
             std::initializer_list<std::string_view> children = {}) const;
  // All child elements, or those with the tag.
  std::vector<SchemaElement> Children(std::string_view tag = {}) const;

  std::optional<std::string> Text(const char* attribute) const;
  // These answer capitals, and fail when the attribute is missing or empty.
  std::vector<std::string> Words(const char* attribute) const;
  std::string Name(const char* attribute = "name") const;
  // From 0 to 32767; Numbers is empty when the attribute is missing.
  std::vector<int16_t> Numbers(const char* attribute) const;
  std::optional<int16_t> Number(const char* attribute) const;
  bool Flag(const char* attribute) const { return Choice<bool>(attribute, {{"true", true}, {"false", false}}, false); }

  // The value that goes with the attribute's text. Without `fallback` the attribute is required.
  template <class T>
  T Choice(const char* attribute, std::initializer_list<std::pair<std::string_view, T>> choices,
           std::optional<T> fallback = std::nullopt) const {
    const std::optional<std::string> text = Text(attribute);
    if (!text && fallback) return *fallback;
    std::string known;
    for (const auto& [word, value] : choices) {
      if (text == word) return value;
      known.append(known.empty() ? "" : ", ").append(word);
    }
    Fail(std::string(attribute) + " must be one of: " + known);
  }

 private:
  const TiXmlElement* element_;
  std::string_view fileName_;
};

}  // namespace keldb
