#include "utils/text/KelScrambler.h"

#include <algorithm>
#include <bit>
#include <span>

#include "platform/Settings.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

constexpr int kRight = 1;
constexpr int kLeft = -1;

void Rotate(std::string_view key, size_t length, void* data, int direction) {
  if (key.empty()) return;
  size_t next = 0;
  for (uint8_t& byte : std::span(static_cast<uint8_t*>(data), length)) {
    // Key characters count as signed, so that those from 0x80 up rotate nothing.
    byte = std::rotr(byte, direction * std::max(static_cast<int8_t>(key[next]) - '0', 0));
    if (++next == key.size()) next = 0;
  }
}

}  // namespace

KelScrambler::KelScrambler() : key_(platform::ScramblerKey()) {}

KelScrambler::KelScrambler(uint16_t length, const char* key) { SetKey(static_cast<int16_t>(length), key); }

ResultCode KelScrambler::SetKey(int16_t length, const char* key) {
  FreeKey();
  if (length < 0) return kOutOfMemory;
  if (key != nullptr) key_ = ReadTextField(key, length);
  key_.resize(length);
  return kOk;
}

void KelScrambler::Scramble(size_t length, void* data) const { Rotate(key_, length, data, kRight); }

void KelScrambler::Unscramble(size_t length, void* data) const { Rotate(key_, length, data, kLeft); }

std::string KelScrambler::Scrambled(std::string_view text) const {
  std::string result(text);
  Scramble(result.size(), result.data());
  return result;
}

std::string KelScrambler::Unscrambled(std::string_view text) const {
  std::string result(text);
  Unscramble(result.size(), result.data());
  return result;
}

}  // namespace keldb
