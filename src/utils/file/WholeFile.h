#pragma once

#include <string>
#include <string_view>

// Whole files of less than 4 GiB as bytes or text, through KelFile. With `throwOnError` a failure raises its exception.
namespace keldb {

class KelBuf;

bool ReadFileToBuf(std::string_view path, KelBuf& buffer, bool throwOnError = false);

// The text is the file's bytes as they are; it is empty after a failure.
bool ReadTextFile(std::string_view path, std::string& text, bool throwOnError = false);

// Both replace the file's content in place. platform::WriteFileAtomically is the one that survives a crash.
bool WriteBufToFile(const KelBuf& buffer, std::string_view path, bool throwOnError = false, bool clearReadOnly = false,
                    bool createFolders = false);
bool WriteTextFile(std::string_view text, std::string_view path, bool throwOnError = false, bool clearReadOnly = false,
                   bool createFolders = false);

}  // namespace keldb
