#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/error/ResultCode.h"

namespace keldb {

// Rotates each byte by the number of bits that the next digit of a key gives. This is the stored form of passwords
// and data files. It is reversible and is not encryption. Lengths stay, and a byte that is not zero never becomes zero.
class KelScrambler {
 public:
  // With the default key, the setting KELDB_SCRAMBLER_KEY.
  KelScrambler();
  KelScrambler(uint16_t length, const char* key);

  // Takes `length` characters; those past the key's terminator rotate nothing. A negative length leaves no key and
  // answers kOutOfMemory. Without a key, data passes unchanged.
  ResultCode SetKey(int16_t length, const char* key);
  void FreeKey() { key_.clear(); }

  // In place. Every call starts at the key's first digit.
  void Scramble(size_t length, void* data) const;
  void Unscramble(size_t length, void* data) const;

  std::string Scrambled(std::string_view text) const;
  std::string Unscrambled(std::string_view text) const;

 private:
  std::string key_;
};

}  // namespace keldb
