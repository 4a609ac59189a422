#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/File.h"

namespace keldb {

// One open file of less than 4 GiB. Every transfer locks exactly its byte range for the length of the call and never
// waits, so two objects or processes cannot interleave inside a record. With `throwOnError` a failure raises
// KelExceptSys naming the path; the operations that answer an error code answer a system error, 0 for success.
// One object serves one thread at a time.
class KelFile {
 public:
  // What GetSize answers when the size cannot be read or does not fit.
  static constexpr uint32_t kInvalidSize = 0xFFFFFFFF;

  KelFile() = default;
  KelFile(std::string_view path, char mode, bool throwOnError = false);
  KelFile(std::string_view path, std::string_view mode, bool createFolders = false, bool throwOnError = false);

  // 'w' opens for reading and writing and creates a missing file; any other letter opens an existing file for reading
  // and keeps writers out. The path is remembered even when the open fails.
  bool Open(std::string_view path, char mode, bool throwOnError = false);

  // The letters of `mode`, each optionally followed by '+':
  //   r  open an existing file for reading           w  create a new file for writing
  //   R  open or create for reading                  W  create or empty for writing; wins over the others
  //   s  let others read
  // The '+' adds writing to r and R, reading to w and W, and others' writing to s.
  bool Open(std::string_view path, std::string_view mode, bool createFolders = false, bool throwOnError = false);

  bool Close(bool throwOnError = false);

  // Opens the remembered path for reading and writing, emptied.
  bool Recreate();

  bool IsOpen() const { return file_.isOpen(); }
  bool IsValid() const { return IsOpen(); }
  const std::string& GetPath() const { return path_; }

  // 0 when closed.
  uint32_t GetSize(bool throwOnError = false) const;

  // Answers the bytes read: fewer than asked at the end of the file, 0 on failure.
  uint32_t ReadAt(void* buffer, uint32_t count, uint32_t offset) const;

  uint32_t ReadAtChecked(void* buffer, uint32_t count, uint32_t offset, uint32_t* bytesRead = nullptr,
                         bool throwOnError = false) const;

  // Unlike the reads, takes the offset first.
  uint32_t WriteAt(const void* buffer, uint32_t offset, uint32_t count, uint32_t* bytesWritten = nullptr,
                   bool throwOnError = false);

  uint32_t Append(const void* buffer, uint32_t count, uint32_t* bytesWritten = nullptr, bool throwOnError = false);

  // Answers the offset of the new data, or -1. The file stays below 2 GiB, so that the offset fits.
  int32_t AppendLocked(const void* buffer, uint32_t count);

  // Returns when the content is on disk.
  uint32_t Flush(bool throwOnError = false);

  // 0 when the whole file can be locked, otherwise -1. Transfers name their offset, so there is no position to reset.
  int32_t Rewind(bool throwOnError = false);

 private:
  uint32_t ErrorCode(bool succeeded, bool throwOnError) const;

  platform::File file_;
  std::string path_;
};

}  // namespace keldb
