#pragma once

#include <cstdint>
#include <string_view>

namespace keldb {

// The images that the server carries. The build makes them of resources/schemas.
enum class BinaryResource : uint32_t {
  kSysdbDictionary = 101,
  kWorkDictionary = 111,
  kBlobdbDictionary = 113,
  kBlobdbOptions = 114,
};

// The image, valid for as long as the server is loaded. Any other id throws DbDescError 10016.
std::string_view LoadBinaryResource(BinaryResource id);

}  // namespace keldb
