#include "utils/container/Compression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "support/Raised.h"
#include "utils/container/Bytes.h"

namespace keldb {
namespace {

using test::Raised;

std::string Compress(std::string_view text) { return std::string(AsText(KeZCompress(AsBytes(text), 9).bytes())); }
std::string Uncompress(std::string_view block) { return std::string(AsText(KeZUncompress(AsBytes(block)).bytes())); }

TEST(CompressionTest, RoundTripsUpToTheLimit) {
  std::string noise(4 << 20, 0);
  std::ranges::generate(noise, std::minstd_rand());
  for (const std::string& text : {std::string(), noise, std::string(kMaxCompressInput, 0)}) {
    EXPECT_TRUE(Uncompress(Compress(text)) == text) << text.size();
  }
  EXPECT_EQ(Compress(std::string(0x102, 'a')).substr(0, 7), std::string("Q7\x02\x01\0\0\x78", 7));
  EXPECT_EQ(Raised([] { Compress(std::string(kMaxCompressInput + 1, 0)); }), kZInputTooLarge);
  EXPECT_EQ(Raised([] { KeZCompress({}, 10); }), kZInitFailed);
}

TEST(CompressionTest, RefusesDamagedBlocks) {
  std::string block = Compress("some text");
  for (size_t length = 0; length < block.size(); ++length) {
    EXPECT_EQ(Raised([&] { Uncompress(block.substr(0, length)); }), length < 6 ? kZBlockDamaged : kZUncompressFailed);
  }
  StoreUnaligned<uint32_t>(&block[2], 0xFFFFFFFF);
  EXPECT_EQ(Uncompress(block), "some text");
  StoreUnaligned<uint32_t>(&block[2], 8);
  EXPECT_EQ(Raised([&] { Uncompress(block); }), kZUncompressFailed);
  block[1] = '8';
  EXPECT_EQ(Raised([&] { Uncompress(block); }), kZBlockDamaged);
}

}  // namespace
}  // namespace keldb
