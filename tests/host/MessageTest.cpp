/*
 * Checks the coding of requests and replies without a server or socket. A valid request is cut
 * short, altered or lengthened, and each such variant must fail to decode. Calls too large to send
 * and replies too long for the caller's variable must be refused as well.
 */
#include "host/protocol/Message.h"

#include <gtest/gtest.h>

#include "host/protocol/ExportTable.h"
#include "utils/container/Bytes.h"

namespace keldb::host {
namespace {

template <class... Arguments>
Message Encoded(ExportId id, Arguments... arguments) {
  Message message;
  EXPECT_TRUE(EncodeRequest(id.index, {ToWord(arguments)...}, message));
  return message;
}

bool Decodes(std::span<const uint8_t> message) { return Request().Decode(message); }

TEST(MessageTest, ARequestMustBeWholeAndAgreeWithItself) {
  char image[8] = "abcdefg";
  void* search = image;
  void* result = nullptr;
  uint32_t size = sizeof image;
  const Message whole = Encoded("SrvFindList", 1, &size, &search, &result, 20, 10000, 0);
  ASSERT_TRUE(Decodes(whole));
  for (size_t length = 0; length < whole.size(); ++length)
    EXPECT_FALSE(Decodes(std::span(whole).first(length))) << length;

  struct Damage {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  // The first word holds the version in its low half and the export's index above it, so the
  // table's size is the first index that names no export.
  for (const auto& [what, offset, value] : {Damage{"another version", 0, kProtocolVersion + 1},
                                            {"no such export", 0, kProtocolVersion | std::size(kExports) << 16},
                                            {"a size larger than the image", 12, 9},
                                            {"a length beyond the message", 16, 0x7FFFFFFF},
                                            {"a null that the argument cannot have", 28, kInnerNullMark}}) {
    Message damaged = whole;
    StoreUnaligned<uint32_t>(&damaged[offset], value);
    EXPECT_FALSE(Decodes(damaged)) << what;
  }
  Message longer = whole;
  longer.push_back(0);
  EXPECT_FALSE(Decodes(longer));
}

TEST(MessageTest, AnOversizedCallIsRefusedUnread) {
  Message message;
  // A single byte stands behind a claimed size of 4294967295, so the refusal has to come before
  // the data is read.
  const char byte = 0;
  EXPECT_FALSE(EncodeRequest(ExportId("SrvWriteBlobStream").index, {0, 0, UINT32_MAX, ToWord(&byte)}, message));
}

TEST(MessageTest, AReplyCannotOverrunTheCallersBuffer) {
  uint32_t cookie = 7;
  const Export& called = kExports[ExportId("SrvGetCookie").index];
  // After a zero word come a length of 5 and five bytes, one more than the four-byte cookie can
  // take.
  const Message tooLong = {0, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5};
  EXPECT_EQ(ApplyReply(called, {0, ToWord(&cookie)}, tooLong), std::nullopt);
  EXPECT_EQ(cookie, 7U);
}

}  // namespace
}  // namespace keldb::host
