#include "host/protocol/Message.h"

#include <algorithm>
#include <cstring>

#include "host/protocol/ExportTable.h"
#include "utils/container/Bytes.h"
#include "utils/text/TextField.h"

namespace keldb::host {
namespace {

// Room for a call with a small record, which then never has to grow.
constexpr size_t kUsualSize = 512;

using Shape = Argument::Shape;

// More than the longest key, so that the server finds zeros after a key value that is too short.
constexpr size_t kKeyPadding = 4096;

// An output that still points here after the call was left alone.
char untouched = 0;

// Bytes, or one of the marks.
struct Field {
  static Field Of(const void* data, uint32_t size, uint32_t markOfNull) {
    return data == nullptr ? Field{markOfNull, {}} : Field{size, AsBytes(data, size)};
  }

  bool hasBytes() const { return length < kInnerNullMark; }

  uint32_t length = kNullMark;
  std::span<const uint8_t> bytes;
};

void Begin(Message& message) {
  message.clear();
  message.reserve(kUsualSize);
}

void Begin(Pieces& pieces) { pieces.Clear(); }

void Append(Message& message, std::span<const uint8_t> bytes) {
  message.insert(message.end(), bytes.begin(), bytes.end());
}

void Append(Pieces& pieces, std::span<const uint8_t> bytes) { pieces.Append(bytes); }

template <class Number, class Out>
void Put(Out& out, Number number) {
  std::array<uint8_t, sizeof number> bytes;
  StoreUnaligned<Number>(bytes.data(), number);
  Append(out, bytes);
}

template <class Out>
void PutField(Out& out, const Field& field) {
  Put(out, field.length);
  Append(out, field.bytes);
}

// Reading past the end answers zeros and is remembered, so that a decoder has only one check to make.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> message) : rest_(message) {}

  template <class Number>
  Number Get() {
    const auto bytes = Take(sizeof(Number));
    return bytes.empty() ? 0 : LoadUnaligned<Number>(bytes.data());
  }

  Field GetField() {
    Field field{Get<uint32_t>(), {}};
    if (field.hasBytes()) field.bytes = Take(field.length);
    return field;
  }

  bool isWhollyRead() const { return !overrun_ && rest_.empty(); }

 private:
  std::span<const uint8_t> Take(size_t count) {
    overrun_ |= count > rest_.size();
    if (overrun_) return {};
    return std::exchange(rest_, rest_.subspan(count)).first(count);
  }

  std::span<const uint8_t> rest_;
  bool overrun_ = false;
};

bool TravelsBack(const Argument& argument) { return argument.written || argument.isNew(); }

// Where the bytes of an argument are; null when there are none.
void* BytesOf(const Argument& argument, uintptr_t word) {
  return argument.shape == Shape::kIndirect && word != 0 ? *FromWord<void**>(word) : FromWord<void*>(word);
}

// The bytes that a pointer argument of the caller stands for.
std::span<const uint8_t> InputOf(const Export& called, const Argument& argument, const void* data, const Words& words) {
  if (data == nullptr || argument.isNew()) return {};
  if (argument.shape != Shape::kText) return AsBytes(data, called.SizeOf(argument, words));
  if (argument.sizeFrom == Argument::kFixed) return AsBytes(static_cast<const char*>(data));
  return AsBytes(ReadTextField(data, called.SizeOf(argument, words)));
}

template <class Out>
bool EncodeRequestTo(uint16_t row, const Words& words, Out& request) {
  const Export& called = kExports[row];
  Begin(request);
  Put(request, kProtocolVersion);
  Put(request, row);
  for (size_t i = 0; i < called.argumentCount; ++i) {
    const Argument& argument = called.argumentList[i];
    if (argument.shape == Shape::kWord) Put(request, FromWord<uint32_t>(words[i]));
    if (!argument.isPointer()) continue;
    const void* data = BytesOf(argument, words[i]);
    const auto bytes = InputOf(called, argument, data, words);
    if (request.size() + bytes.size() > kMaxRequestSize) return false;
    PutField(request, Field::Of(data, static_cast<uint32_t>(bytes.size()), words[i] == 0 ? kNullMark : kInnerNullMark));
  }
  return request.size() <= kMaxRequestSize;
}

}  // namespace

void Pieces::Clear() {
  own_.clear();
  own_.reserve(kUsualSize);
  borrowedCount_ = 0;
  size_ = 0;
}

void Pieces::Append(std::span<const uint8_t> bytes) {
  size_ += bytes.size();
  if (bytes.size() < kLongField || borrowedCount_ == borrowed_.size()) {
    own_.insert(own_.end(), bytes.begin(), bytes.end());
  } else {
    borrowed_[borrowedCount_++] = {own_.size(), bytes};
  }
}

std::span<const std::span<const uint8_t>> Pieces::Parts() {
  size_t count = 0;
  size_t ownDone = 0;
  for (const Borrowed& borrowed : std::span(borrowed_).first(borrowedCount_)) {
    if (borrowed.after > ownDone) parts_[count++] = std::span(own_).subspan(ownDone, borrowed.after - ownDone);
    parts_[count++] = borrowed.bytes;
    ownDone = borrowed.after;
  }
  if (own_.size() > ownDone) parts_[count++] = std::span(own_).subspan(ownDone);
  return std::span(parts_).first(count);
}

bool EncodeRequest(uint16_t row, const Words& words, Message& request) { return EncodeRequestTo(row, words, request); }

bool EncodeRequest(uint16_t row, const Words& words, Pieces& request) { return EncodeRequestTo(row, words, request); }

std::optional<uint32_t> ApplyReply(const Export& called, const Words& words, std::span<const uint8_t> reply) {
  Reader reader(reply);
  const auto result = reader.Get<uint32_t>();
  if (reader.isWhollyRead()) return result;

  // Everything is checked and allocated before the first write, which may change a size.
  std::array<Field, kMaxArguments> fields;
  std::array<MallocBuffer, kMaxArguments> blocks;
  for (size_t i = 0; i < called.argumentCount; ++i) {
    const Argument& argument = called.argumentList[i];
    if (!TravelsBack(argument)) continue;
    const Field& field = fields[i] = reader.GetField();
    if (field.length == kNullMark) continue;
    if (BytesOf(argument, words[i]) == nullptr) return std::nullopt;
    if (argument.written && field.length != called.SizeOf(argument, words)) return std::nullopt;
    if (argument.shape == Shape::kNewText && field.hasBytes()) blocks[i] = MallocBuffer::CopyText(AsText(field.bytes));
    if (argument.shape == Shape::kNewBytes && field.hasBytes()) blocks[i] = MallocBuffer::Copy(field.bytes);
  }
  if (!reader.isWhollyRead()) return std::nullopt;

  for (size_t i = 0; i < called.argumentCount; ++i) {
    if (fields[i].length == kNullMark) continue;
    void* target = BytesOf(called.argumentList[i], words[i]);
    if (called.argumentList[i].isNew()) {
      StoreUnaligned<void*>(target, blocks[i].Release());
    } else if (!std::ranges::equal(fields[i].bytes, AsBytes(target, fields[i].length))) {
      // Bytes that the server did not change are not written: the caller's may be read-only.
      std::memcpy(target, fields[i].bytes.data(), fields[i].length);
    }
  }
  return result;
}

Request::~Request() {
  for (size_t i = 0; i < kMaxArguments; ++i) {
    if (receivesBlock_[i] && storage_[i].inner != &untouched) MallocBuffer::Free(storage_[i].inner);
  }
}

const Export& Request::called() const { return kExports[row_]; }

const Export* CalledBy(std::span<const uint8_t> head) {
  if (head.size() < kRequestHeadSize) return nullptr;
  Reader reader(head);
  if (reader.Get<uint16_t>() != kProtocolVersion) return nullptr;
  const auto row = reader.Get<uint16_t>();
  return row < std::size(kExports) ? &kExports[row] : nullptr;
}

bool Request::Decode(std::span<const uint8_t> message) {
  const Export* target = CalledBy(message);
  if (target == nullptr) return false;
  row_ = static_cast<uint16_t>(target - kExports);
  Reader reader(message.subspan(kRequestHeadSize));

  for (size_t i = 0; i < called().argumentCount; ++i) {
    const Argument& argument = called().argumentList[i];
    if (argument.shape == Shape::kWord) words_[i] = reader.Get<uint32_t>();
    if (!argument.isPointer()) continue;
    const Field field = reader.GetField();
    if (field.length == kNullMark) continue;

    Storage& storage = storage_[i];
    if (argument.isNew()) {
      if (field.length != 0) return false;
      storage.inner = &untouched;
      receivesBlock_[i] = true;
    } else if (field.hasBytes()) {
      storage.size = static_cast<uint32_t>(field.bytes.size());
      storage.bytes = MallocBuffer(field.bytes.size() + (argument.role == Argument::Role::kKeyValue ? kKeyPadding : 1));
      std::ranges::copy(field.bytes, storage.bytes.data());
      storage.inner = storage.bytes.data();
    } else if (argument.shape != Shape::kIndirect) {
      return false;
    }
    words_[i] = argument.isNew() || argument.shape == Shape::kIndirect ? ToWord(&storage.inner) : ToWord(storage.inner);
  }
  return reader.isWhollyRead() && SizesAgree();
}

bool Request::SizesAgree() const {
  // The fixed sizes come first, because the others are read from them.
  for (const bool fixed : {true, false}) {
    for (size_t i = 0; i < called().argumentCount; ++i) {
      const Argument& argument = called().argumentList[i];
      if (storage_[i].bytes.empty() || argument.shape == Shape::kText) continue;
      if ((argument.sizeFrom == Argument::kFixed) != fixed) continue;
      if (storage_[i].size != called().SizeOf(argument, words_)) return false;
    }
  }
  return true;
}

void Request::EncodeReply(uint32_t result, Pieces& reply) const {
  EncodeRefusal(result, reply);
  for (size_t i = 0; i < called().argumentCount; ++i) {
    const Argument& argument = called().argumentList[i];
    const Storage& storage = storage_[i];
    if (argument.written) PutField(reply, Field::Of(storage.bytes.data(), storage.size, kNullMark));
    if (!argument.isNew()) continue;
    if (!receivesBlock_[i] || storage.inner == &untouched) {
      PutField(reply, Field());
      continue;
    }
    const size_t size = argument.shape == Shape::kNewText ? TextOrEmpty(static_cast<char*>(storage.inner)).size()
                                                          : called().SizeOf(argument, words_);
    PutField(reply, Field::Of(storage.inner, static_cast<uint32_t>(size), kInnerNullMark));
  }
}

void Request::EncodeRefusal(ResultCode result, Pieces& reply) {
  Begin(reply);
  Put(reply, result);
}

}  // namespace keldb::host
