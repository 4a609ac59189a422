/*
 * Turns calls into script bytes and such bytes back into calls with real memory behind their
 * pointers. ScriptWriter and ScriptedCall both go through an export's arguments twice, numbers
 * first, because the sizes of the other blocks are worked out from them. The two sides share the
 * table of common numbers, so its order and that of the passes must stay the same for both.
 * ScriptReader consumes its view from the front, which makes the order of reads part of the
 * format.
 */
#include "fuzz/targets/CallScript.h"

#include <algorithm>

#include "dictionary/Entries.h"
#include "utils/container/Bytes.h"

namespace keldb::test {
namespace {

using host::Argument;
using Shape = Argument::Shape;

constexpr uint8_t kNull = 0xFF;
constexpr uint8_t kInnerNull = 0xFE;
constexpr uint8_t kLongNumber = 0xF0;

// A larger size comes with a null pointer.
constexpr size_t kMaxBlockSize = 1 << 17;

// The numbers that take one byte.
constexpr auto kCommonNumbers = [] {
  // The loops fill 128 + 28 + 80 + 4 = 240 places, exactly kLongNumber. One number more would not
  // compile, as the table is built in a constant expression.
  std::array<uint32_t, kLongNumber> numbers{};
  auto next = numbers.begin();
  for (uint32_t small = 0; small < 128; ++small) *next++ = small;
  for (uint32_t index = 0; index < 28; ++index) *next++ = kFirstRecordType + index;
  for (uint32_t index = 1; index <= 10; ++index) {
    for (uint32_t position = 0; position < 8; ++position) *next++ = index * kFieldsPerRecord + position;
  }
  for (const uint32_t edge : {0xFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) *next++ = edge;
  return numbers;
}();

bool IsNumber(const Argument& argument) {
  return argument.shape == Shape::kWord || argument.fixedSize == sizeof(uint32_t);
}

}  // namespace

ScriptWriter& ScriptWriter::Call(host::ExportId id, std::initializer_list<Value> values) {
  script_ += static_cast<char>(id.index);
  for (const bool numbers : {true, false}) {
    const Value* next = values.begin();
    for (const Argument& argument : host::kExports[id.index].arguments()) {
      if (argument.shape == Shape::kUnread) continue;
      // The value is taken before the pass is checked, so both passes pair the same values with
      // the same arguments. An argument that receives a block takes none, but still writes a 0 or
      // an empty length.
      const Value* value = argument.isNew() || next == values.end() ? nullptr : next++;
      if (IsNumber(argument) != numbers) continue;
      if (numbers) {
        PutNumber(value == nullptr ? 0 : std::get<int>(*value));
      } else {
        PutBytes(value == nullptr ? "" : std::get<std::string>(*value));
      }
    }
  }
  return *this;
}

void ScriptWriter::PutNumber(uint32_t number) {
  // A number that is not found gives the index 240, which is the mark for a long number itself.
  // 0xFFFF is found at 236 and takes one byte.
  const auto index = std::ranges::find(kCommonNumbers, number) - kCommonNumbers.begin();
  script_ += static_cast<char>(index);
  if (index == kLongNumber) script_ += AsText(&number, sizeof number);
}

void ScriptWriter::PutBytes(std::string_view bytes) {
  PutNumber(static_cast<uint32_t>(bytes.size()));
  script_ += bytes;
}

// A byte that does not match stays in place, to be read as a number or a length.
bool ScriptReader::Accept(uint8_t mark) {
  if (atEnd() || static_cast<uint8_t>(rest_.front()) != mark) return false;
  rest_.remove_prefix(1);
  return true;
}

uint8_t ScriptReader::Byte() { return atEnd() ? 0 : std::exchange(rest_, rest_.substr(1)).front(); }

uint32_t ScriptReader::Number() {
  if (const uint8_t index = Byte(); index < kLongNumber) return kCommonNumbers[index];
  // Braces evaluate from left to right, so the bytes keep the script's order.
  const uint8_t bytes[] = {Byte(), Byte(), Byte(), Byte()};
  return LoadUnaligned<uint32_t>(bytes);
}

std::string_view ScriptReader::Bytes() {
  const size_t wanted = Number();
  const std::string_view bytes = rest_.substr(0, wanted);
  // The length may promise more than is left, so only what was really taken is removed.
  rest_.remove_prefix(bytes.size());
  return bytes;
}

// With offset 4, count 2 and three bytes, bytes 4 and 5 give way to three others. Offset and count
// are cut to the message, and a count of 0 only inserts.
void ScriptReader::Splice(host::Message& message) {
  const auto first = message.begin() + std::min<ptrdiff_t>(Byte(), std::ssize(message));
  const auto last = first + std::min<ptrdiff_t>(Number(), message.end() - first);
  const std::string_view bytes = Bytes();
  message.insert(message.erase(first, last), bytes.begin(), bytes.end());
}

ScriptedCall::ScriptedCall(ScriptReader& script) : row_(script.Byte() % std::size(host::kExports)) {
  const std::span<const Argument> arguments = called().arguments();
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (IsNumber(arguments[i])) ReadNumber(script, i);
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i].isPointer() && !IsNumber(arguments[i])) ReadOther(script, i);
  }
}

ScriptedCall::~ScriptedCall() {
  for (size_t i = 0; i < called().argumentCount; ++i) {
    // Only these blocks come from outside; the other pointers lead into blocks_, which frees
    // itself.
    if (called().argumentList[i].isNew()) MallocBuffer::Free(inner_[i]);
  }
}

void ScriptedCall::ReadNumber(ScriptReader& script, size_t index) {
  if (called().argumentList[index].shape == Shape::kWord) {
    words_[index] = script.Number();
  } else if (!script.Accept(kNull)) {
    const uint32_t number = script.Number();
    Point(index, AsText(&number, sizeof number), sizeof number);
  }
}

void ScriptedCall::ReadOther(ScriptReader& script, size_t index) {
  if (script.Accept(kNull)) return;
  const Argument& argument = called().argumentList[index];
  if (!script.Accept(kInnerNull)) {
    const std::string_view bytes = script.Bytes();
    // Text gets one byte more for its closing zero. Other sizes depend on words_, which the first
    // pass has filled.
    const size_t size = argument.shape == Shape::kText ? bytes.size() + 1 : called().SizeOf(argument, words_);
    if (!argument.isNew() && size <= kMaxBlockSize) Point(index, bytes, size);
  }
  // This must follow Point, which has set the word to the block itself. Here the callee expects
  // the address of a pointer, which stays null after kInnerNull.
  if (argument.isNew() || argument.shape == Shape::kIndirect) words_[index] = host::ToWord(&inner_[index]);
}

void ScriptedCall::Point(size_t index, std::string_view bytes, size_t size) {
  // An empty block is not null.
  blocks_[index] = std::vector<char>(std::max<size_t>(size, 1));
  // Copies at most the block's size: of ten bytes for a block of four, four are kept, while two
  // leave zeros behind them.
  bytes.copy(blocks_[index].data(), size);
  inner_[index] = blocks_[index].data();
  words_[index] = host::ToWord(inner_[index]);
}

}  // namespace keldb::test
