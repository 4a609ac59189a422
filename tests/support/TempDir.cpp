/*
 * Makes a uniquely named folder that lasts as long as its object, and reads and writes whole files
 * in binary, so that the bytes stay as they are.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace keldb::test {

TempDir::TempDir() : path_(std::filesystem::temp_directory_path() / "keldb-XXXXXX") {
  // mkdtemp writes the unique name over the X's in place, so path_ then holds the real folder.
  if (mkdtemp(path_.data()) == nullptr) throw std::runtime_error("cannot create " + path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void WriteWholeFile(const std::string& path, std::string_view content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream file(path, std::ios::binary);
  // Without the flush, a write error could surface only in the destructor, which reports nothing.
  if (!(file << content << std::flush)) throw std::runtime_error("cannot write " + path);
}

}  // namespace keldb::test
