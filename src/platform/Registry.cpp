// <registry>
//   <key name="software">
//     <value name="service" text="SHOP" />
//     <value name="timeout" number="10" />
#include "platform/Registry.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "platform/Ascii.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/HomeFiles.h"
#include "platform/Settings.h"
#include "platform/XmlFile.h"

namespace keldb::platform {
namespace {

constexpr auto kLockWait = std::chrono::seconds(10);
// The lock is polled, because waiting inside a blocking call could not be given up after
// kLockWait.
constexpr auto kLockPoll = std::chrono::milliseconds(2);

std::string FilePath() { return HomeDirectory() + std::string(kRegistryFile); }

// A missing attribute and a text that cannot be converted both come back empty, so callers cannot
// tell them from an empty one.
std::string AttributeText(const TiXmlElement& element, const char* attribute) {
  const char* text = element.Attribute(attribute);
  return text == nullptr ? std::string() : Utf8ToCp1250(text).value_or("");
}

constexpr std::string_view kRoot = "registry";

// Nothing when the registry's file is sound; a missing file is an empty registry.
std::optional<std::string> Load(TiXmlDocument& document) {
  // An answer means damage, so callers treat a true result as failure. The empty document made
  // here has the root element that Descend starts from.
  if (!Exists(FilePath())) {
    document.Parse(R"(<?xml version="1.0" encoding="UTF-8"?><registry/>)", nullptr, TIXML_ENCODING_UTF8);
    return std::nullopt;
  }
  return LoadXmlFile(FilePath(), document, XmlEncoding::kUtf8, {kRoot});
}

// The first match in file order wins, and elements with other tags are passed over.
TiXmlElement* FindChild(TiXmlElement& parent, const char* tag, std::string_view name) {
  TiXmlElement* child = parent.FirstChildElement(tag);
  while (child != nullptr && !EqualsNoCase(AttributeText(*child, "name"), name)) {
    child = child->NextSiblingElement(tag);
  }
  return child;
}

// Has the same signature as FindChild, so that Descend can take either as its step.
TiXmlElement* EnsureChild(TiXmlElement& parent, const char* tag, std::string_view name) {
  if (TiXmlElement* child = FindChild(parent, tag, name)) return child;
  TiXmlElement child(tag);
  child.SetAttribute("name", Cp1250ToUtf8(name).c_str());
  // InsertEndChild stores a copy, so the element to go on with is the one it returns, not the
  // local.
  return parent.InsertEndChild(child)->ToElement();
}

// Follows the path from the root, taking each step with FindChild or EnsureChild.
TiXmlElement* Descend(TiXmlDocument& document, std::string_view path, decltype(FindChild)* step) {
  TiXmlElement* key = document.RootElement();
  while (key != nullptr && !path.empty()) {
    const std::string_view name = path.substr(0, path.find('\\'));
    // The last name has no separator after it, hence the limit: "software\SHOP" first loses 9
    // characters, then the remaining 4.
    path.remove_prefix(std::min(name.size() + 1, path.size()));
    // Empty names are skipped, so leading, trailing and doubled backslashes do no harm, and an
    // empty path means the root. A step that finds nothing ends the loop with null.
    if (!name.empty()) key = step(*key, "key", name);
  }
  return key;
}

// The result points into `document` and is valid only as long as that lives. A damaged file and a
// missing key both give null.
TiXmlElement* LoadKey(TiXmlDocument& document, std::string_view path) {
  return Load(document) ? nullptr : Descend(document, path, FindChild);
}

RegistryValue ReadValue(const TiXmlElement& element) {
  RegistryValue value{AttributeText(element, "name"), AttributeText(element, "text")};
  // A number takes precedence over a text in the same element. Digits that cannot be read, or that
  // exceed 32 bits, leave it 0.
  if (const std::string digits = AttributeText(element, "number"); !digits.empty()) {
    uint32_t number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    value.data = number;
  }
  return value;
}

void WriteValue(TiXmlElement& key, const RegistryValue& value) {
  TiXmlElement& element = *EnsureChild(key, "value", value.name);
  // Both go, because a value may change its type: a number left behind would hide the new text
  // from ReadValue.
  element.RemoveAttribute("text");
  element.RemoveAttribute("number");
  if (const auto* text = std::get_if<std::string>(&value.data)) {
    element.SetAttribute("text", Cp1250ToUtf8(*text).c_str());
  } else {
    element.SetAttribute("number", std::to_string(std::get<uint32_t>(value.data)).c_str());
  }
}

// The lock has a file of its own, because the registry's file is replaced by every change.
bool Lock(File& lock) {
  if (!lock.Open(HomeDirectory() + std::string(kRegistryLockFile), Access::kReadWrite, Disposition::kOpenOrCreate))
    return false;
  // The steady clock keeps the wait at ten seconds even when the system time is changed. The lock
  // is tried before the deadline is looked at, so at least one attempt is made.
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  while (!lock.TryLockExclusive()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLockPoll);
  }
  return true;
}

// Runs one edit as lock, load, edit, write. Loading under the lock makes the edit start from the
// latest file, so that no other writer's change is lost. When the edit answers false, nothing is
// written.
template <typename Edit>
bool Change(Edit edit) {
  // Declared first and so destroyed last: the lock file stays open until the write is over.
  File lock;
  TiXmlDocument document;
  if (!Lock(lock) || Load(document) || !edit(document)) return false;
  TiXmlPrinter printer;
  printer.SetIndent("  ");
  document.Accept(&printer);
  // Whoever may use the server's socket needs the settings of the connections, which hold no secret.
  return WriteFileAtomically(FilePath(), printer.CStr(), Readers::kOwnerAndGroup);
}

}  // namespace

// Like the other readers it takes no lock, since a change replaces the file as a whole and a
// reader sees either the old or the new one.
std::optional<std::string> RegistryDamage() {
  TiXmlDocument document;
  return Load(document);
}

std::optional<RegistryValues> ReadRegistryKey(std::string_view path) {
  TiXmlDocument document;
  const TiXmlElement* key = LoadKey(document, path);
  if (key == nullptr) return std::nullopt;
  // Copied out, because the elements end with the local document.
  RegistryValues values;
  for (auto* value = key->FirstChildElement("value"); value != nullptr; value = value->NextSiblingElement("value")) {
    values.push_back(ReadValue(*value));
  }
  return values;
}

std::vector<std::string> ListRegistryKeys(std::string_view path) {
  TiXmlDocument document;
  const TiXmlElement* key = LoadKey(document, path);
  if (key == nullptr) return {};
  std::vector<std::string> names;
  for (auto* subkey = key->FirstChildElement("key"); subkey != nullptr; subkey = subkey->NextSiblingElement("key")) {
    names.push_back(AttributeText(*subkey, "name"));
  }
  // Sorted by folded name, so letter case does not affect the order.
  std::ranges::sort(names, {}, Folded);
  return names;
}

bool WriteRegistryKey(std::string_view path, const RegistryValues& values) {
  return Change([&](TiXmlDocument& document) {
    // EnsureChild creates the keys missing on the way, in memory only; they reach the file
    // together with the values in one write.
    TiXmlElement& key = *Descend(document, path, EnsureChild);
    // When a name occurs twice in `values`, the later one wins, since WriteValue finds the element
    // of the first again.
    for (const RegistryValue& value : values) WriteValue(key, value);
    return true;
  });
}

bool DeleteRegistryKey(std::string_view path) {
  return Change([&](TiXmlDocument& document) {
    TiXmlElement* key = Descend(document, path, FindChild);
    // The order matters: the key is tested for null before it is used, and the root is refused
    // before its parent is asked to remove it. The key's values go with it, and `key` is dangling
    // afterwards.
    return key != nullptr && key != document.RootElement() && key->FirstChildElement("key") == nullptr &&
           key->Parent()->RemoveChild(key);
  });
}

}  // namespace keldb::platform
