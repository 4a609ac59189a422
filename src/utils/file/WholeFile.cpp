#include "utils/file/WholeFile.h"

#include <utility>

#include "utils/container/Bytes.h"
#include "utils/container/KelBuf.h"
#include "utils/error/KelExcept.h"
#include "utils/file/FileOperations.h"
#include "utils/file/KelFile.h"
#include "utils/file/PathNames.h"

namespace keldb {

bool ReadFileToBuf(std::string_view path, KelBuf& buffer, bool throwOnError) {
  KelFile file(GetFullPath(path), "rs", false, throwOnError);
  if (!file.IsOpen()) return false;
  const uint32_t size = file.GetSize(throwOnError);
  if (size == KelFile::kInvalidSize) return false;

  KelBuf content(uint8_t{0}, size);
  uint32_t bytesRead = 0;
  if (file.ReadAtChecked(content.data(), size, 0, &bytesRead, throwOnError) != platform::kNoError) return false;
  if (bytesRead != size) {
    if (throwOnError) Throw<KelExceptSys>(platform::kEndOfFile, file.GetPath());
    return false;
  }
  buffer = std::move(content);
  return file.Close(throwOnError);
}

bool ReadTextFile(std::string_view path, std::string& text, bool throwOnError) {
  text.clear();
  KelBuf buffer;
  if (!ReadFileToBuf(path, buffer, throwOnError)) return false;
  text = AsText(buffer.bytes());
  return true;
}

bool WriteBufToFile(const KelBuf& buffer, std::string_view path, bool throwOnError, bool clearReadOnly,
                    bool createFolders) {
  if (clearReadOnly && FileIsReadOnly(path)) FileSetAttributes(path, kAttributeReadOnly, false, throwOnError);
  KelFile file(GetFullPath(path), "Ws", createFolders, throwOnError);
  return file.IsOpen() && file.Append(buffer.data(), buffer.Size(), nullptr, throwOnError) == platform::kNoError &&
         file.Close(throwOnError);
}

bool WriteTextFile(std::string_view text, std::string_view path, bool throwOnError, bool clearReadOnly,
                   bool createFolders) {
  return WriteBufToFile(KelBuf(text.data(), text.size()), path, throwOnError, clearReadOnly, createFolders);
}

}  // namespace keldb
