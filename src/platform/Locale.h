#pragma once

// The locales that keldb knows. They are a table of our own, so that results never depend on what the machine has
// installed and the host program's real locale is never read or changed. Everything here is thread-safe.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace keldb::platform {

using Lcid = uint32_t;

inline constexpr Lcid kClassicLcid = 0;
inline constexpr Lcid kUserDefaultLcid = 1024;
inline constexpr Lcid kSystemDefaultLcid = 2048;

// The classes of <cctype>, as bits.
enum class CharClass : uint16_t {
  kUpper = 1 << 0,
  kLower = 1 << 1,
  kDigit = 1 << 2,
  kPunct = 1 << 3,
  kCntrl = 1 << 4,
  kSpace = 1 << 5,
  kXdigit = 1 << 6,
  kAlpha = 1 << 7,
  kPrint = 1 << 8,
  kAlnum = kAlpha | kDigit,
  kGraph = kAlnum | kPunct,
};

// Case, classes and order of the 256 characters of code page 1250.
struct CharTable {
  std::array<char, 256> upper;
  std::array<char, 256> lower;
  std::array<uint16_t, 256> classes;
  std::array<uint16_t, 256> weight;  // Characters of equal weight differ only in accent or case.
};

// One locale. Its texts are in code page 1250. Locales live as long as the process, so compare them by address.
struct Locale {
  char ToUpper(char c) const { return chars->upper[static_cast<uint8_t>(c)]; }
  char ToLower(char c) const { return chars->lower[static_cast<uint8_t>(c)]; }
  bool Is(CharClass wanted, char c) const {
    return (chars->classes[static_cast<uint8_t>(c)] & static_cast<uint16_t>(wanted)) != 0;
  }

  // Negative, 0 or positive as `a` sorts before, with or after `b`. Only identical texts sort together.
  int Collate(std::string_view a, std::string_view b) const;
  // A number made of the first few characters. Where two texts have different ones, those order as Collate does.
  uint64_t CollationLead(std::string_view text) const;

  std::string name;  // "Hungarian_Hungary.1250"
  Lcid id;
  std::string abbreviation;  // "HUN"
  std::string isoName;       // "hu"
  std::string language;
  std::string country;
  const CharTable* chars;

  // Numbers and amounts of money are written alike.
  char decimalSeparator;
  char thousandsSeparator;
  std::string grouping;
  std::string positiveSign;
  std::string negativeSign;

  std::array<std::string, 7> shortDayNames;  // Monday first.
  std::array<std::string, 7> dayNames;
  std::array<std::string, 12> shortMonthNames;
  std::array<std::string, 12> monthNames;
  std::string amDesignator;
  std::string pmDesignator;
  bool uses24HourClock;
  uint16_t firstDayOfWeek;  // 0 is Monday, 6 is Sunday.
  std::string dateSeparator;
  std::string timeSeparator;

  // Patterns of letter runs, such as "dddd, MMMM dd, yyyy" and "HH:mm:ss".
  std::string shortDatePattern;
  std::string longDatePattern;
  std::string yearMonthPattern;
  std::string timePattern;
};

// "C": ASCII letters only, byte order, English names.
const Locale& ClassicLocale();

// Every letter of code page 1250 with its case pair, as every installed locale has them.
const CharTable& CodePageChars();

// Every locale but "C".
std::span<const Locale> InstalledLocales();

// The installed locales that a name fits, without regard to case. A name is "language_country.codepage" with any part
// left out (the code page is never compared), a three-letter abbreviation or a two-letter ISO name.
struct LocaleMatches {
  const Locale* first = nullptr;
  const Locale* last = nullptr;
};
LocaleMatches MatchLocales(std::string_view name);

// The locale that a user means by `name`: "C", the default locale for an empty name, or else the first that the name
// fits. Null when there is none.
const Locale* FindLocale(std::string_view name);

// Null for an unknown id. Both default ids answer DefaultLocale().
const Locale* FindLocaleById(Lcid id);

// The regional settings of the installation: the locale that KELDB_LOCALE names, or "C".
const Locale& DefaultLocale();

// The locale that case mapping and number conversion use when they are given none. It starts as the default locale and
// is shared by every thread. Reading it takes no lock.
const Locale& CurrentLocale();
void SetCurrentLocale(const Locale& locale);

inline const Locale& LocaleOrCurrent(const Locale* locale) { return locale == nullptr ? CurrentLocale() : *locale; }

}  // namespace keldb::platform
