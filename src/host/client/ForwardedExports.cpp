// The exports of libkeldbcli.so that the server answers: one for each row of the export table.
//
// Each is an indirect function: the dynamic loader asks its resolver once for the forwarder of its row, which the
// template makes for the export's signature, so that no export's parameters are written out here again. Resolvers run
// before anything else of the library, so they only name an address.

#include "host/client/Forward.h"
#include "host/protocol/ExportTable.h"
#include "keldb/keldb.h"

using keldb::host::ExportId;
using keldb::host::Forwarder;

#define KELDB_FORWARD(name, ...)                                                                                 \
  extern "C" decltype(&name) Resolve##name() { return &Forwarder<ExportId(#name).index, decltype(name)>::Call; } \
  decltype(name) name __attribute__((ifunc("Resolve" #name)));

KELDB_EXPORT_ROWS(KELDB_FORWARD)

#undef KELDB_FORWARD
