// The damage target's oracle against faults that it must catch: the damage that an open once let through.

#include <gtest/gtest.h>

#include "fuzz/targets/FuzzTarget.h"

namespace keldb::test {
namespace {

TEST(DamageOracleTest, FilesThatOnceOpenedAsSoundAreRefused) {
  const std::unique_ptr<FuzzTarget> target = MakeFuzzTarget("damage");
  // The first byte chooses the file. A dictionary edit is a kind, an offset of two bytes and a size; a header edit an
  // offset and a size, each followed by their bytes.
  const struct {
    const char* damage;
    std::string input;
  } cases[] = {
      {"the dictionary zeroed", std::string("\x01\x00\x00\x00\x00", 5)},
      {"the dictionary zeroed after its page size", std::string("\x01\x00\x08\x00\x00", 5)},
      {"the address counter lowered", std::string("\x02\x10\x02\x05\x00", 5)},
  };
  for (const auto& [damage, input] : cases) {
    bool opened = true;
    EXPECT_NO_THROW(opened = target->Run(input)) << damage;
    EXPECT_FALSE(opened) << damage;
  }
}

}  // namespace
}  // namespace keldb::test
