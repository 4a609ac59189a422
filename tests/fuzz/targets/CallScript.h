#pragma once

// A client's calls as a string of bytes, in which nearly every change makes other well-formed calls. A change to a real
// message mostly makes its lengths disagree, and it never gets past the decoder.
//
//   call    the row of the export table, its numbers, and then its other arguments
//   number  one byte for a small number, a record type or a field, or a mark and four bytes
//   other   a mark for null, or a length and bytes, which are cut or padded to the size that the numbers give

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/protocol/ExportTable.h"
#include "host/protocol/Message.h"

namespace keldb::test {

// A byte that is no row of the export table: the next call's request or reply is damaged on its way.
enum class Damage : uint8_t { kRequest = 0xFE, kReply = 0xFF };

class ScriptWriter {
 public:
  using Value = std::variant<int, std::string>;

  // The values are those of the export's arguments, without the unread ones and those that receive a block. The ones
  // left out at the end are 0 or empty.
  ScriptWriter& Call(host::ExportId id, std::initializer_list<Value> values);

  const std::string& script() const { return script_; }

 private:
  void PutNumber(uint32_t number);
  void PutBytes(std::string_view bytes);

  std::string script_;
};

// Takes any bytes at all. Past their end it reads zeros.
class ScriptReader {
 public:
  explicit ScriptReader(std::string_view script) : rest_(script) {}

  bool atEnd() const { return rest_.empty(); }
  bool Accept(uint8_t mark);
  uint8_t Byte();
  uint32_t Number();
  std::string_view Bytes();

  // Replaces a part of the message, or all of it, by bytes of the script.
  void Splice(host::Message& message);

 private:
  std::string_view rest_;
};

// One call, with the memory that its arguments point to. Each piece is a block of its exact size, so that the address
// sanitizer sees a reply overrun it.
class ScriptedCall {
 public:
  explicit ScriptedCall(ScriptReader& script);
  ScriptedCall(const ScriptedCall&) = delete;
  ScriptedCall& operator=(const ScriptedCall&) = delete;
  ~ScriptedCall();

  uint16_t row() const { return row_; }
  const host::Export& called() const { return host::kExports[row_]; }
  const host::Words& words() const { return words_; }

 private:
  void ReadNumber(ScriptReader& script, size_t index);
  void ReadOther(ScriptReader& script, size_t index);
  void Point(size_t index, std::string_view bytes, size_t size);

  uint16_t row_;
  host::Words words_{};
  std::array<std::vector<char>, host::kMaxArguments> blocks_;
  std::array<void*, host::kMaxArguments> inner_{};
};

}  // namespace keldb::test
