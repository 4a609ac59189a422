#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the file sources of this layer share. Not for use outside it.
namespace keldb::platform::native {

// ResolvePath for a system call: when the answer is empty the last error says why.
std::string Resolve(std::string_view path);

// The folder that holds a resolved path: "." for a bare name.
std::string Parent(const std::string& resolved);

// Fails with errno, telling a missing folder from a missing file.
bool FailAt(const std::string& resolved);

// The names in a folder, sorted, without "." and "..". Leaves errno set on failure.
bool ReadNames(const std::string& resolved, std::vector<std::string>& names);

}  // namespace keldb::platform::native
