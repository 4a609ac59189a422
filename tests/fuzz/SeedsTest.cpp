// Keeps the fuzz targets working between the runs of scripts/fuzz.

#include <gtest/gtest.h>

#include "fuzz/targets/FuzzTarget.h"

namespace keldb::test {
namespace {

class FuzzSeedsTest : public testing::TestWithParam<std::string> {};

// A seed must be run through to true, so a change of format that makes a target refuse its own
// seed fails here. Half a seed may be refused, but not by an exception.
TEST_P(FuzzSeedsTest, AreAcceptedAndSurviveACut) {
  const std::unique_ptr<FuzzTarget> target = MakeFuzzTarget(GetParam());
  const std::vector<std::string> seeds = target->Seeds();
  ASSERT_FALSE(seeds.empty());
  for (size_t i = 0; i < seeds.size(); ++i) {
    EXPECT_TRUE(target->Run(seeds[i])) << "seed " << i;
    EXPECT_NO_THROW(target->Run(seeds[i].substr(0, seeds[i].size() / 2))) << "seed " << i;
  }
}

// The target's name becomes the test's name, so it must be unique and hold no punctuation.
INSTANTIATE_TEST_SUITE_P(Fuzz, FuzzSeedsTest, testing::Values("sql", "dictionary", "archive", "message", "damage"),
                         [](const auto& name) { return name.param; });

}  // namespace
}  // namespace keldb::test
