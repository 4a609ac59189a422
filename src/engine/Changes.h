#pragma once

#include <string_view>

#include "engine/Keys.h"

namespace keldb::engine {

// Takes changes to the trees of one tablespace.
class ChangeSink {
 public:
  virtual void Put(TreeId tree, std::string_view key, std::string_view value) = 0;
  // The key need not exist.
  virtual void Erase(TreeId tree, std::string_view key) = 0;

 protected:
  ~ChangeSink() = default;
};

// Changes that are to be stored together.
class Changes {
 public:
  // May be called more than once, and from another thread while the owner waits.
  virtual void WriteTo(ChangeSink& sink) const = 0;

 protected:
  ~Changes() = default;
};

}  // namespace keldb::engine
