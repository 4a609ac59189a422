#pragma once

// The words in which ExportTable.h describes an export: what each argument points to, how long that is, which way it
// travels, and who may make the call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "keldb/keldb.h"

namespace keldb::host {

inline constexpr uint32_t kSlotCount = KELDB_SLOT_COUNT;
inline constexpr size_t kMaxArguments = 8;

// The arguments of one call, each a number or an address.
using Words = std::array<uintptr_t, kMaxArguments>;

struct Argument {
  enum class Shape : uint8_t {
    kUnread,    // Never sent; the server receives 0.
    kWord,      // 32 bits by value.
    kText,      // The address of a text, which ends at its terminator or at its size, if it has one.
    kBytes,     // The address of `size` bytes.
    kIndirect,  // The address of the address of `size` bytes.
    kNewBytes,  // Receives the address of `size` bytes that the server allocates.
    kNewText,   // Receives the address of a text that the server allocates.
  };

  // What the argument means to the host.
  enum class Role : uint8_t {
    kData,
    kOwnSlot,       // One of the connection's slots.
    kSlotOrNone,    // The same, or a number that is no slot.
    kIgnoredSlot,   // The server does not read it, but a login there counts as a credential.
    kKillRequest,   // Holds one of the connection's slots as the requester.
    kDatabaseName,  // A login to that database counts as a credential.
    kKeyValue,      // The server reads as much as its key needs, whatever the size says.
    kStoredBlob,    // The server stores the bytes as a blob's records, through two copies of its own.
  };

  static constexpr int8_t kFixed = -1;

  bool isPointer() const { return shape != Shape::kUnread && shape != Shape::kWord; }
  bool isNew() const { return shape == Shape::kNewBytes || shape == Shape::kNewText; }

  Shape shape = Shape::kUnread;
  Role role = Role::kData;
  bool written = false;      // The server may change the bytes, so they travel back.
  int8_t sizeFrom = kFixed;  // The index of the argument that is, or points to, the size.
  uint16_t fixedSize = 0;
};

struct Export {
  enum class Kind : uint8_t {
    kOnSlot,        // Served to the connection that owns the slot.
    kWithoutLogin,  // Served to the server's own account and root, or to a connection logged in where the call points.
    kReserve,
    kLogin,
    kLogoff,
  };

  std::span<const Argument> arguments() const { return {argumentList.data(), argumentCount}; }

  // The number of bytes that an argument has in a call with these words. A size behind a null pointer is 0.
  uint32_t SizeOf(const Argument& argument, const Words& words) const;

  // What a request of `size` bytes costs the budget of the requests in flight: its size, for the host holds it about
  // twice while it decodes and serves it; twice that for a blob that is stored, whose two copies on the way to the
  // records, the transaction's and the store's, make about four.
  size_t BudgetCost(size_t size) const;

  // The slot on whose behalf the call is made, or kNoSuchUser, and the role of the argument that names it.
  std::pair<uint32_t, Argument::Role> SlotOf(const Words& words) const;

  std::string_view name;
  Kind kind;
  size_t argumentCount;
  std::array<Argument, kMaxArguments> argumentList;

  // Calls `function`, which must be this export.
  uint32_t (*invoke)(void* function, const Words& words);
};

template <class T>
uintptr_t ToWord(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<uintptr_t>(value);
  } else {
    return static_cast<uint32_t>(value);
  }
}

template <class T>
T FromWord(uintptr_t word) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(word);
  } else {
    return static_cast<T>(word);
  }
}

// Makes the table's rows, and lets the compiler hold each against the export's declaration.
template <class Signature>
struct Declared;

template <class... Parameters>
struct Declared<uint32_t(Parameters...)> {
  template <class>
  using ArgumentFor = Argument;

  static consteval Export As(std::string_view name, Export::Kind kind, ArgumentFor<Parameters>... arguments) {
    if (!(Fits<Parameters>(arguments) && ...)) throw "An argument's description does not fit its type.";
    return {name, kind, sizeof...(Parameters), {arguments...}, Invoke};
  }

  static consteval Export As(std::string_view name, ArgumentFor<Parameters>... arguments) {
    return As(name, Export::Kind::kOnSlot, arguments...);
  }

 private:
  template <class Parameter>
  static consteval bool Fits(const Argument& argument) {
    using Target = std::remove_pointer_t<Parameter>;
    using enum Argument::Shape;
    if (argument.shape == kUnread) return std::is_same_v<Parameter, uintptr_t>;
    if (argument.shape == kWord) return std::is_same_v<Parameter, uint32_t> || std::is_same_v<Parameter, int32_t>;
    if (argument.shape == kText) return std::is_same_v<Parameter, const char*>;
    if (argument.shape != kBytes) return std::is_pointer_v<Target>;
    return std::is_pointer_v<Parameter> && !std::is_pointer_v<Target> &&
           (!argument.written || !std::is_const_v<Target>);
  }

  static uint32_t Invoke(void* function, const Words& words) {
    return [&]<size_t... kIndex>(std::index_sequence<kIndex...>) {
      return reinterpret_cast<uint32_t (*)(Parameters...)>(function)(FromWord<Parameters>(words[kIndex])...);
    }
    (std::index_sequence_for<Parameters...>());
  }
};

}  // namespace keldb::host
