#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "engine/Changes.h"
#include "engine/Failure.h"

namespace keldb::engine {

// Fixed-size values and counted strings, one after the other, as batches and intent files hold them.
template <class T>
void PutValue(std::string& out, const T& value) {
  out += AsText(&value, sizeof value);
}

template <class Count>
void PutCounted(std::string& out, std::string_view bytes) {
  PutValue(out, static_cast<Count>(bytes.size()));
  out += bytes;
}

// These take from the front of `in`, and throw a Failure when it is too short.
inline std::string_view TakeBytes(std::string_view& in, size_t size) {
  if (size > in.size()) throw Failure(Status::kCorrupt, "intent file");
  return std::exchange(in, in.substr(size)).substr(0, size);
}

template <class T>
T TakeValue(std::string_view& in) {
  return LoadUnaligned<T>(TakeBytes(in, sizeof(T)).data());
}

template <class Count>
std::string_view TakeCounted(std::string_view& in) {
  return TakeBytes(in, TakeValue<Count>(in));
}

// Changes as one byte string, to be played back in the order in which they came.
class WriteBatch final : public ChangeSink, public Changes {
 public:
  WriteBatch() = default;
  explicit WriteBatch(std::string_view bytes) : bytes_(bytes) {}

  void Put(TreeId tree, std::string_view key, std::string_view value) override {
    Add(Operation::kPut, tree, key);
    PutCounted<uint16_t>(bytes_, value);
  }

  void Erase(TreeId tree, std::string_view key) override { Add(Operation::kErase, tree, key); }

  void WriteTo(ChangeSink& sink) const override {
    for (std::string_view rest = bytes_; !rest.empty();) {
      const auto operation = TakeValue<Operation>(rest);
      const auto tree = TakeValue<TreeId>(rest);
      const std::string_view key = TakeCounted<uint16_t>(rest);
      if (operation == Operation::kPut) {
        sink.Put(tree, key, TakeCounted<uint16_t>(rest));
      } else {
        sink.Erase(tree, key);
      }
    }
  }

  const std::string& bytes() const { return bytes_; }

 private:
  enum class Operation : uint8_t { kErase, kPut };

  void Add(Operation operation, TreeId tree, std::string_view key) {
    PutValue(bytes_, operation);
    PutValue(bytes_, tree);
    PutCounted<uint16_t>(bytes_, key);
  }

  std::string bytes_;
};

}  // namespace keldb::engine
