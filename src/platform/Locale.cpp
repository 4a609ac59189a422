#include "platform/Locale.h"

#include <algorithm>
#include <atomic>

#include "platform/Ascii.h"
#include "platform/CodePage.h"
#include "platform/Immortal.h"
#include "platform/Settings.h"

namespace keldb::platform {
namespace {

constexpr size_t kMaxNameLength = 120;

// The letters of code page 1250 in alphabetical order, capital first. Those of one word differ only in their accent.
// As in Hungarian dictionaries, Ö and Ü are letters of their own.
constexpr std::string_view kAlphabet =
    "AaÁáÂâĂăÄäĄą Bb CcĆćČčÇç DdĎďĐđ EeÉéĚěËëĘę Ff Gg Hh IiÍíÎî Jj Kk LlĹĺĽľŁł Mm NnŃńŇň OoÓóÔô ÖöŐő Pp Qq RrŔŕŘř "
    "SsŚśŠšŞş TtŤťŢţ UuÚúŮů ÜüŰű Vv Ww Xx YyÝý ZzŹźŽžŻż";

std::string Text(std::string_view utf8) { return Utf8ToCp1250(utf8).value(); }

uint8_t Index(char c) { return static_cast<uint8_t>(c); }

template <class... Classes>
constexpr uint16_t Mask(Classes... classes) {
  return (static_cast<uint16_t>(classes) | ...);
}

void AddLetter(CharTable& table, char upper, char lower) {
  using enum CharClass;
  const uint16_t hex = upper >= 'A' && upper <= 'F' ? Mask(kXdigit) : 0;
  table.upper[Index(lower)] = upper;
  table.lower[Index(upper)] = lower;
  table.classes[Index(upper)] = Mask(kAlpha, kPrint, kUpper) | hex;
  table.classes[Index(lower)] = Mask(kAlpha, kPrint, kLower) | hex;
}

CharTable AsciiTable() {
  using enum CharClass;
  CharTable table{};
  for (uint16_t code = 0; code < 256; ++code) {
    table.upper[code] = table.lower[code] = static_cast<char>(code);
    table.weight[code] = code;
    if (code < ' ' || code == 0x7F) table.classes[code] = Mask(kCntrl);
    if (code > ' ' && code < 0x7F) table.classes[code] = Mask(kPunct, kPrint);
    if (code >= '0' && code <= '9') table.classes[code] = Mask(kDigit, kXdigit, kPrint);
    if (code >= '\t' && code <= '\r') table.classes[code] |= Mask(kSpace);
  }
  table.classes[' '] = Mask(kSpace, kPrint);
  for (char upper = 'A'; upper <= 'Z'; ++upper) AddLetter(table, upper, static_cast<char>(upper - 'A' + 'a'));
  return table;
}

CharTable CentralEuropeanTable() {
  using enum CharClass;
  CharTable table = AsciiTable();
  std::fill(table.classes.begin() + 0x80, table.classes.end(), Mask(kPunct, kPrint));

  // Every letter sorts after every other character.
  uint16_t weight = 256;
  const std::string alphabet = Text(kAlphabet);
  for (size_t i = 0; i < alphabet.size(); i += 2) {
    if (alphabet[i] == ' ') {
      ++weight;
      ++i;
    }
    AddLetter(table, alphabet[i], alphabet[i + 1]);
    table.weight[Index(alphabet[i])] = table.weight[Index(alphabet[i + 1])] = weight;
  }
  const uint8_t sharpS = Index(Text("ß")[0]);
  table.classes[sharpS] = Mask(kAlpha, kPrint, kLower);
  table.weight[sharpS] = table.weight['s'];
  table.classes[Index(Text("\u00A0")[0])] = Mask(kSpace, kPrint);
  return table;
}

Locale Classic() {
  static const CharTable chars = AsciiTable();
  return {
      .name = "C",
      .id = kClassicLcid,
      .abbreviation = "C",
      .isoName = "C",
      .language = "C",
      .country = "",
      .chars = &chars,
      .decimalSeparator = '.',
      .thousandsSeparator = ',',
      .grouping = "3",
      .positiveSign = "",
      .negativeSign = "-",
      .shortDayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"},
      .dayNames = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
      .shortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      .monthNames = {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                     "November", "December"},
      .amDesignator = "AM",
      .pmDesignator = "PM",
      .uses24HourClock = true,
      .firstDayOfWeek = 0,
      .dateSeparator = "/",
      .timeSeparator = ":",
      .shortDatePattern = "MM/dd/yy",
      .longDatePattern = "dddd, MMMM dd, yyyy",
      .yearMonthPattern = "MMMM, yyyy",
      .timePattern = "HH:mm:ss",
  };
}

// What every installed locale starts from.
Locale Regional(Lcid id, const char* abbreviation, const char* isoName, const char* language, const char* country) {
  Locale locale = Classic();
  locale.id = id;
  locale.abbreviation = abbreviation;
  locale.isoName = isoName;
  locale.language = language;
  locale.country = country;
  locale.name = locale.language + '_' + locale.country + ".1250";
  locale.chars = &CodePageChars();
  locale.grouping = "3;0";
  return locale;
}

Locale AmericanEnglish() {
  Locale locale = Regional(0x409, "ENU", "en", "English", "United States");
  locale.uses24HourClock = false;
  locale.firstDayOfWeek = 6;
  locale.shortDatePattern = "M/d/yyyy";
  locale.timePattern = "h:mm:ss tt";
  return locale;
}

Locale BritishEnglish() {
  Locale locale = Regional(0x809, "ENG", "en", "English", "United Kingdom");
  locale.shortDatePattern = "dd/MM/yyyy";
  locale.longDatePattern = "dd MMMM yyyy";
  locale.yearMonthPattern = "MMMM yyyy";
  return locale;
}

Locale Hungarian() {
  Locale locale = Regional(0x40E, "HUN", "hu", "Hungarian", "Hungary");
  locale.decimalSeparator = ',';
  locale.thousandsSeparator = Text("\u00A0")[0];
  locale.shortDayNames = {"H", "K", "Sze", "Cs", "P", "Szo", "V"};
  locale.dayNames = {"hétfő", "kedd", "szerda", "csütörtök", "péntek", "szombat", "vasárnap"};
  locale.shortMonthNames = {"jan.", "febr.", "márc.",  "ápr.", "máj.", "jún.",
                            "júl.", "aug.",  "szept.", "okt.", "nov.", "dec."};
  locale.monthNames = {"január", "február",   "március",    "április", "május",    "június",
                       "július", "augusztus", "szeptember", "október", "november", "december"};
  for (std::string& name : locale.dayNames) name = Text(name);
  for (std::string& name : locale.shortMonthNames) name = Text(name);
  for (std::string& name : locale.monthNames) name = Text(name);
  locale.amDesignator = "de.";
  locale.pmDesignator = "du.";
  locale.dateSeparator = ".";
  locale.shortDatePattern = "yyyy.MM.dd.";
  locale.longDatePattern = "yyyy. MMMM d.";
  locale.yearMonthPattern = "yyyy. MMMM";
  locale.timePattern = "H:mm:ss";
  return locale;
}

// The parts of a locale name. An empty part fits every locale.
struct LocaleNameParts {
  bool Fit(const Locale& locale) const {
    const auto fits = [](std::string_view part, std::string_view value) {
      return part.empty() || EqualsNoCase(part, value);
    };
    return fits(abbreviation, locale.abbreviation) && fits(isoName, locale.isoName) &&
           fits(language, locale.language) && fits(country, locale.country);
  }

  std::string_view abbreviation;
  std::string_view isoName;
  std::string_view language;
  std::string_view country;
};

LocaleNameParts ParseLocaleName(std::string_view name) {
  const auto withoutCodePage = [](std::string_view part) { return part.substr(0, part.find('.')); };
  LocaleNameParts parts;
  if (name.size() == 2) {
    parts.isoName = name;
  } else if (name.size() == 3) {
    parts.abbreviation = name;
  } else if (const size_t cut = name.find('_'); name.size() > 3 && cut != std::string_view::npos) {
    parts.language = name.substr(0, cut);
    parts.country = withoutCodePage(name.substr(cut + 1));
  } else if (name.size() > 3) {
    parts.language = withoutCodePage(name);
  }
  return parts;
}

const Locale* FindNamedLocale(std::string_view name) {
  if (EqualsNoCase(name, ClassicLocale().name)) return &ClassicLocale();
  const LocaleNameParts parts = ParseLocaleName(name);
  const bool saysNothing =
      parts.abbreviation.empty() && parts.isoName.empty() && parts.language.empty() && parts.country.empty();
  return saysNothing ? nullptr : MatchLocales(name).first;
}

std::atomic<const Locale*>& Current() {
  static std::atomic<const Locale*> current = &DefaultLocale();
  return current;
}

}  // namespace

int Locale::Collate(std::string_view a, std::string_view b) const {
  // Letters decide first, then accents, and last case, small before capital.
  const auto compareBy = [&](auto key) {
    const auto [inA, inB] = std::ranges::mismatch(a, b, {}, key, key);
    if (inA == a.end() || inB == b.end()) return (inA != a.end()) - (inB != b.end());
    return key(*inA) < key(*inB) ? -1 : 1;
  };
  if (const int order = compareBy([&](char c) { return chars->weight[Index(c)]; })) return order;
  if (const int order = compareBy([&](char c) { return Index(ToLower(c)); })) return order;
  return compareBy([&](char c) { return Is(CharClass::kUpper, c); });
}

uint64_t Locale::CollationLead(std::string_view text) const {
  constexpr size_t kWeightBits = 9;  // There are fewer than 256 letters, and their weights start at 256.
  uint64_t lead = 0;
  for (size_t i = 0; i < 64 / kWeightBits; ++i) {
    lead = lead << kWeightBits | (i < text.size() ? chars->weight[Index(text[i])] : 0);
  }
  return lead;
}

const CharTable& CodePageChars() {
  static const CharTable chars = CentralEuropeanTable();
  return chars;
}

const Locale& ClassicLocale() {
  static const Immortal<Locale> classic(Classic());
  return *classic;
}

std::span<const Locale> InstalledLocales() {
  static const Immortal<std::array<Locale, 3>> locales({AmericanEnglish(), Hungarian(), BritishEnglish()});
  return *locales;
}

LocaleMatches MatchLocales(std::string_view name) {
  LocaleMatches matches;
  if (name.size() >= kMaxNameLength) return matches;
  const LocaleNameParts parts = ParseLocaleName(name);
  for (const Locale& locale : InstalledLocales()) {
    if (!parts.Fit(locale)) continue;
    if (matches.first == nullptr) matches.first = &locale;
    matches.last = &locale;
  }
  return matches;
}

const Locale* FindLocale(std::string_view name) { return name.empty() ? &DefaultLocale() : FindNamedLocale(name); }

const Locale* FindLocaleById(Lcid id) {
  if (id == kUserDefaultLcid || id == kSystemDefaultLcid) return &DefaultLocale();
  if (id == kClassicLcid) return &ClassicLocale();
  const auto locales = InstalledLocales();
  const auto found = std::ranges::find(locales, id, &Locale::id);
  return found == locales.end() ? nullptr : &*found;
}

const Locale& DefaultLocale() {
  const Locale* named = FindNamedLocale(LocaleName());
  return named == nullptr ? ClassicLocale() : *named;
}

const Locale& CurrentLocale() { return *Current().load(std::memory_order_acquire); }

void SetCurrentLocale(const Locale& locale) { Current().store(&locale, std::memory_order_release); }

}  // namespace keldb::platform
