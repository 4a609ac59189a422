#include "utils/container/Compression.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <new>
#include <string_view>

#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

constexpr std::string_view kTag = "Q7";
constexpr size_t kHeadSize = kTag.size() + sizeof(uint32_t);

// Deflate never packs more bytes than this into one.
constexpr size_t kMaxRatio = 1032;

MallocBuffer Allocate(size_t size) {
  try {
    MallocBuffer buffer;
    buffer.Resize(size);
    return buffer;
  } catch (const std::bad_alloc&) {
    Throw<KelZLibExcept>(kZBufferFailed);
  }
}

z_stream StreamBetween(std::span<const uint8_t> input, std::span<uint8_t> output) {
  z_stream stream{};
  stream.next_in = input.data();
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
  return stream;
}

// Runs an initialised stream to its end, closes it and answers the number of bytes it wrote.
size_t Finish(z_stream& stream, int (*run)(z_streamp, int), int (*close)(z_streamp), CodeAt failure) {
  const bool ended = run(&stream, Z_FINISH) == Z_STREAM_END;
  const std::string_view message = TextOrEmpty(stream.msg);  // One of zlib's constants.
  const bool closed = close(&stream) == Z_OK;
  if (!ended) Throw<KelZLibExcept>(failure, message);
  if (!closed) Throw<KelZLibExcept>(kZFinishFailed);
  return stream.total_out;
}

}  // namespace

MallocBuffer KeZCompress(std::span<const uint8_t> input, int level) {
  if (input.size() > kMaxCompressInput) Throw<KelZLibExcept>(kZInputTooLarge);
  MallocBuffer block = Allocate(kHeadSize + compressBound(input.size()));
  std::ranges::copy(kTag, block.data());
  StoreUnaligned<uint32_t>(block.data() + kTag.size(), input.size());

  z_stream stream = StreamBetween(input, block.bytes().subspan(kHeadSize));
  if (deflateInit(&stream, level) != Z_OK) Throw<KelZLibExcept>(kZInitFailed);
  block.Resize(kHeadSize + Finish(stream, deflate, deflateEnd, kZCompressFailed));
  return block;
}

MallocBuffer KeZUncompress(std::span<const uint8_t> block) {
  if (block.size() < kHeadSize || !AsText(block).starts_with(kTag)) Throw<KelZLibExcept>(kZBlockDamaged);
  // A damaged length must not make a few bytes allocate gigabytes.
  const size_t storedLength = LoadUnaligned<uint32_t>(block.data() + kTag.size());
  MallocBuffer output = Allocate(std::min(storedLength, block.size() * kMaxRatio));

  z_stream stream = StreamBetween(block.subspan(kHeadSize), output.bytes());
  if (inflateInit(&stream) != Z_OK) Throw<KelZLibExcept>(kZInitFailed);
  output.Resize(Finish(stream, inflate, inflateEnd, kZUncompressFailed));
  return output;
}

}  // namespace keldb
