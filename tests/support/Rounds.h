#pragma once

#include <cstdlib>
#include <string>

namespace keldb::test {

// How long a test of faults goes on: `usual` rounds, or as many as KELDB_TEST_ROUNDS says.
inline int Rounds(int usual) {
  const char* rounds = std::getenv("KELDB_TEST_ROUNDS");
  return rounds == nullptr ? usual : std::stoi(rounds);
}

}  // namespace keldb::test
