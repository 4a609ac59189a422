#pragma once

#include <string>
#include <utility>
#include <vector>

#include "utils/container/Bytes.h"

namespace keldb {

// Puts the image of a dictionary together from entries, tables of entries and lines of names.
class ImageWriter {
 public:
  template <class Entry>
  ImageWriter& Add(const Entry& entry) {
    image_ += AsText(&entry, sizeof entry);
    return *this;
  }

  template <class... Entries>
  ImageWriter& Tables(const std::vector<Entries>&... tables) {
    ((image_ += AsText(tables.data(), tables.size() * sizeof(Entries))), ...);
    return *this;
  }

  ImageWriter& Names(const std::vector<std::string>& names) {
    for (const std::string& name : names) image_.append(name).push_back('\n');
    return *this;
  }

  std::string Take() { return std::move(image_); }

 private:
  std::string image_;
};

}  // namespace keldb
