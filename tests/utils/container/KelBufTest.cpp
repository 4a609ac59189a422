/*
 * Checks that KelBuf accepts its own bytes as a source, refuses ranges outside its contents, and
 * hands its block to another buffer. Refusals appear as false or as a raised code, which the tests
 * compare through Raised.
 */
#include "utils/container/KelBuf.h"

#include <gtest/gtest.h>

#include "support/Raised.h"
#include "utils/container/Bytes.h"

namespace keldb {
namespace {

using test::Raised;

TEST(KelBufTest, TakesItsOwnBytes) {
  KelBuf buffer("abc", 3);
  // Source and target share one block while it grows: sixteen doublings turn 3 bytes into 3 << 16
  // = 196608.
  for (int i = 0; i < 16; ++i) buffer.Append(buffer);
  ASSERT_EQ(buffer.Size(), 3U << 16);
  buffer.Assign(buffer.data() + buffer.Size() - 4, 4);
  buffer.SetPos(2);
  buffer.CopyFrom(buffer);
  EXPECT_EQ(AsText(buffer.bytes()), "cabc");
  EXPECT_EQ(buffer.GetPos(), 2U);
  buffer.Append(' ', 2);
  EXPECT_EQ(AsText(buffer.bytes()), "cabc  ");
  EXPECT_EQ(buffer.GetPos(), 0U);
}

TEST(KelBufTest, RefusesRangesOutsideItAndKeepsItsBytes) {
  KelBuf buffer("abcd", 4);
  // 4 + 0xFFFFFFFE would wrap to 2 in 32 bits, so the sum must not be trusted as a size.
  EXPECT_EQ(Raised([&] { buffer.Append('x', 0xFFFFFFFE); }), kValueTooLarge);
  EXPECT_TRUE(buffer.WriteAt(4, "", 0));
  EXPECT_FALSE(buffer.WriteAt(4, "x", 1, false));
  EXPECT_EQ(Raised([&] { buffer.WriteAt(2, "x", 0xFFFFFFFF); }), kValueNotAllowed);
  EXPECT_TRUE(buffer.WriteAt(1, "X", 1));

  MallocBuffer part;
  EXPECT_TRUE(buffer.ReadAt(part, 1, 2));
  EXPECT_EQ(AsText(part.bytes()), "Xc");
  // A length of 0 reads from the position to the end.
  EXPECT_TRUE(buffer.ReadAt(part, 1, 0));
  EXPECT_EQ(AsText(part.bytes()), "Xcd");

  EXPECT_EQ(buffer.Seek(9, false), 4U);
  // From position 4, a step of -5 would reach -1; passing false clamps to 0 instead.
  EXPECT_EQ(Raised([&] { buffer.Seek(-5); }), kValueTooSmall);
  EXPECT_EQ(Raised([&] { buffer.SetPos(5); }), kValueTooLarge);
  EXPECT_EQ(buffer.Seek(-5, false), 0U);
}

TEST(KelBufTest, HandsItsBlockOverAtItsExactSize) {
  KelBuf from("ab", 2);
  from.Append("c", 1);
  KelBuf to;
  to.Attach(from.Detach());
  EXPECT_TRUE(from == nullptr);
  EXPECT_TRUE(to == KelBuf("abc", 3));
  EXPECT_TRUE(to == "abcd");
  EXPECT_FALSE(from == "");
}

}  // namespace
}  // namespace keldb
