#pragma once

#include <optional>
#include <utility>

namespace keldb {

// What a name matched: its first match, and whether there was another, which makes the name ambiguous. Nearly every
// name has exactly one match, so the matches are not gathered in a list that each look-up would allocate.
template <typename Match>
struct SoleMatch {
  std::optional<Match> first;
  bool ambiguous = false;

  void Add(Match match) {
    if (first.has_value()) {
      ambiguous = true;
    } else {
      first.emplace(std::move(match));
    }
  }
  bool IsOne() const { return first.has_value() && !ambiguous; }
};

}  // namespace keldb
