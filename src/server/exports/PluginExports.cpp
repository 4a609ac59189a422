/*
 * Passes requests to load, unload and call extension packages on to the `plugins` object of the
 * user's record, inside the slot's session.
 */
#include "server/exports/Serve.h"
#include "server/services/PluginManager.h"

using namespace keldb;

SrvResult SrvOpenExtPackage(SrvSlot slot, const char* package) {
  return Serve(slot, Call(Op::kOpenExtPackage).Text(package).Needs(package),
               [&](SrvSession& session) { return session.user().plugins->LoadPlugin(package); });
}

SrvResult SrvCloseExtPackage(SrvSlot slot, const char* package) {
  return Serve(slot, Call(Op::kCloseExtPackage).Text(package).Needs(package),
               [&](SrvSession& session) { return session.user().plugins->Unload(slot, package); });
}

SrvResult SrvCallExtFnc(SrvSlot slot, const char* package, const char* function, void* input, void** output,
                        uint32_t* size) {
  Call call = Call(Op::kCallExtFnc).Text(function).Needs(package, function, output, size);
  // The length of input stands in *size, which has to be read while the call is still being
  // described. A null size skips that read here and stays listed in Needs. With *size at 16, input
  // is declared as 16 bytes.
  if (size != nullptr) call.NeedsBytes(input, *size);
  return Serve(slot, call, [&](SrvSession& session) {
    return session.user().plugins->CallForClient(slot, package, function, input, output, size);
  });
}
