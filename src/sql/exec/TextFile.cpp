/*
 * Reads a whole file in one call; an empty file counts as read, and a short read yields its state
 * without the partial text.
 */
#include "sql/exec/TextFile.h"

#include <utility>

#include "utils/file/KelFile.h"

namespace keldb {

TextFile ReadTextFile(const std::string& name) {
  KelFile file;
  if (!file.Open(name, 'r', false)) return {TextFile::State::kNotOpened, ""};
  std::string text(file.GetSize(), '\0');
  if (!text.empty() && file.ReadAt(text.data(), text.size(), 0, false) != text.size()) {
    return {TextFile::State::kNotRead, ""};
  }
  return {TextFile::State::kRead, std::move(text)};
}

}  // namespace keldb
