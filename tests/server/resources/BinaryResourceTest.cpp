#include "server/admin/BinaryResource.h"

#include <gtest/gtest.h>

#include "dictionary/DbStruct.h"
#include "engine/Checksum.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

// Changing a byte of the first restructures every database at its next start, so no change may be an accident.
TEST(BinaryResourceTest, TheImagesStayAsTheyAre) {
  const std::tuple<BinaryResource, size_t, uint32_t> images[] = {{BinaryResource::kSysdbDictionary, 6006, 0xF658725C},
                                                                 {BinaryResource::kWorkDictionary, 717, 0xBD42FA88},
                                                                 {BinaryResource::kBlobdbDictionary, 3254, 0x22BAEE66},
                                                                 {BinaryResource::kBlobdbOptions, 176, 0x782AD487}};
  for (const auto& [id, size, checksum] : images) {
    EXPECT_EQ(LoadBinaryResource(id).size(), size);
    EXPECT_EQ(engine::Checksum(LoadBinaryResource(id)), checksum) << size;
  }
  EXPECT_THROW(LoadBinaryResource(static_cast<BinaryResource>(112)), DbDescError);
}

TEST(BinaryResourceTest, TheDictionariesSurviveTheModelButForTheNamesOfSets) {
  const std::pair<BinaryResource, std::string> images[] = {{BinaryResource::kSysdbDictionary, ""},
                                                           {BinaryResource::kWorkDictionary, "FWD_REFS\n"},
                                                           {BinaryResource::kBlobdbDictionary, ""}};
  for (const auto& [id, setNames] : images) {
    DbStruct dictionary;
    dictionary.FromImage(LoadBinaryResource(id));
    EXPECT_EQ(dictionary.ToImage() + setNames, LoadBinaryResource(id));
  }
}

}  // namespace
}  // namespace keldb
