#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/File.h"
#include "utils/error/ResultCode.h"

namespace keldb {

// The server's file class: like KelFile it locks the byte range of each transfer and never waits, but it answers the
// server's result codes, never throws, and leaves the file open to everyone else. Files stay below 4 GiB. One object
// serves one thread at a time.
class SrvFile {
 public:
  // What Append answers on failure: -1 as a 32-bit word.
  static constexpr uint32_t kAppendFailed = 0xFFFFFFFF;

  SrvFile() = default;
  SrvFile(std::string_view path, char mode) { Open(path, mode); }

  // 'w' opens for reading and writing, keeping the content, and creates what is missing of the path. Any other mode
  // opens an existing file for reading. Reopen answers kFileReadError where Open answers false.
  bool Open(std::string_view path, char mode);
  ResultCode Reopen(std::string_view path, char mode) { return Open(path, mode) ? kOk : kFileReadError; }

  // Opens the path of the last open for reading and writing, emptied.
  bool Recreate();

  // 0, or -1 when not open.
  int32_t Close();

  bool IsOpen() const { return file_.isOpen(); }
  bool IsValid() const { return IsOpen(); }
  const std::string& name() const { return name_; }

  // 0 when not open; a larger file counts as one byte short of 4 GiB.
  uint32_t GetSize() const;

  // Answers the offset of the new data, or kAppendFailed with the file as it was.
  uint32_t Append(const void* buffer, uint32_t count);

  // kLockError when the range is held elsewhere; kFileReadError when it cannot be read whole.
  ResultCode ReadAt(void* buffer, uint32_t count, uint32_t offset) const;

  // kFileWriteError on any failure.
  ResultCode WriteAt(const void* buffer, uint32_t count, uint32_t offset);

  // 0 when the whole file can be locked, otherwise -1. Transfers name their offset, so there is no position to reset.
  int32_t Rewind() const;

  // Appends the name, without folder and extension, of everything that matches a pattern such as "folder\*.dbd".
  static void ListDirectory(std::string_view pattern, std::vector<std::string>& names);

  // Creates the folders up to the last separator of the path; kBadDirectory when one cannot be created.
  static ResultCode CreatePath(std::string_view path);

  // kFileWriteError when the copy fails or the target exists.
  static ResultCode Copy(std::string_view source, std::string_view target);

  // kOk when something matches the path or pattern, otherwise kNotFound.
  static ResultCode Exists(std::string_view pattern);

  // Removes the folder with all it holds, as far as it can. Always kOk.
  static ResultCode DeleteTree(std::string_view folder);

 private:
  platform::File file_;
  std::string name_;
};

}  // namespace keldb
