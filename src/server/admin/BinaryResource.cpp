/*
 * Maps each resource id to the accessor function of its embedded image.
 */
#include "server/admin/BinaryResource.h"

#include "utils/error/KelExcept.h"

namespace keldb {
namespace resources {

// Defined by the build.
std::string_view SysdbDictionary();
std::string_view WorkDictionary();
std::string_view BlobdbDictionary();
std::string_view BlobdbOptions();

}  // namespace resources

std::string_view LoadBinaryResource(BinaryResource id) {
  switch (id) {
    case BinaryResource::kSysdbDictionary:
      return resources::SysdbDictionary();
    case BinaryResource::kWorkDictionary:
      return resources::WorkDictionary();
    case BinaryResource::kBlobdbDictionary:
      return resources::BlobdbDictionary();
    case BinaryResource::kBlobdbOptions:
      return resources::BlobdbOptions();
  }
  // Reached only by a number cast to the enum that matches no enumerator. Without a default label,
  // compilers can warn when a new enumerator has no case here.
  Throw(kOutOfMemory);
}

}  // namespace keldb
