#include "host/command/SingleRecords.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/DbStruct.h"
#include "dictionary/Entries.h"
#include "host/command/Console.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/ServerCall.h"
#include "utils/container/ScopeGuard.h"

namespace keldb::host {

void MakeSingleRecords(const Session& session, const CompiledSchema& schema) {
  constexpr int32_t kSpareDbNumber = 99;  // The last that a slot has; the command's own openings take the first ones.
  const size_t entries = schema.options.size() / sizeof(DboEntry);
  std::vector<DboEntry> tables(entries == 0 ? 0 : entries - 1);  // A last entry counts them.
  std::memcpy(tables.data(), schema.options.data(), tables.size() * sizeof(DboEntry));
  if (std::ranges::none_of(tables, [](const DboEntry& table) { return table.flags == DboEntry::kSingleRecord; }))
    return;

  const FunctionLoader& server = ServerFunctions();
  const SrvSlot slot = session.connection().GetUserHandle();
  ServerBlock description;
  uint32_t size = 0;
  if (server.pfGetDbDescription(slot, kSpareDbNumber, description.out(), &size) != kDatabaseClosed) {
    throw CommandError("cannot make the records of the single tables: the slot has no database number to spare");
  }
  ThrowIfFailed(server.pfOpenDbExA(slot, kSpareDbNumber, schema.name.c_str(), 0), schema.name);
  const ScopeGuard close([&] { server.pfCloseDb(slot, kSpareDbNumber); });
  DbStruct dictionary;
  dictionary.FromImage(schema.dictionary);
  for (size_t index = 0; index < tables.size(); ++index) {
    if (tables[index].flags != DboEntry::kSingleRecord) continue;
    const int32_t recType = kFirstRecordType + static_cast<int32_t>(index);
    uint32_t count = 0;
    const SrvResult counted = server.pfGetCount(slot, kSpareDbNumber, recType, &count);
    if (counted == kOk) continue;
    if (counted != kNotFound) Throw(counted, schema.name);  // Of an empty table.
    const RecordEntry& record = dictionary.GetRecordEntryByIndex(static_cast<int32_t>(index));
    std::string image(record.imageSize(), '\0');
    for (const DboEntry& counting : tables) {
      if (counting.idField < 0 || counting.counterRecType != recType) continue;
      const int32_t first = 1;
      const FieldEntry& counter = dictionary.GetFieldEntry(counting.counterField);
      std::memcpy(image.data() + counter.position - record.dataOffset, &first, sizeof first);
    }
    void* bytes = image.data();
    ThrowIfFailed(server.pfNewRec(slot, kSpareDbNumber, recType, record.imageSize(), &bytes), schema.name);
  }
}

}  // namespace keldb::host
