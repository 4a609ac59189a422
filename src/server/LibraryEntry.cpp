// The one source of libkeldb.so that is not in the static library.

#include "platform/Module.h"
#include "server/session/DllMain.h"

namespace keldb {
namespace {

// An object rather than constructor and destructor functions: whatever attach makes on first use is then destroyed
// after detach, not before it. Nothing can refuse a load, so after a failed attach the library has no slot to give.
struct LibraryEntry {
  LibraryEntry() { DllMain(platform::ThisModule(), DllReason::kProcessAttach); }
  ~LibraryEntry() { DllMain(platform::kNoModule, DllReason::kProcessDetach); }
};

const LibraryEntry entry;

}  // namespace
}  // namespace keldb
