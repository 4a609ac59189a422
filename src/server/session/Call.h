#pragma once

#include <cstdint>

#include "server/session/Op.h"
#include "utils/error/ResultCode.h"

namespace keldb {

template <class... Pointees>
bool AnyNull(Pointees*... pointers) {
  return ((pointers == nullptr) || ...);
}

// One request as the call frame sees it: what the logs say about it, and what must hold before its work runs.
//
//   Call(Op::kGetCount).On(db, recType).Needs(count).Guarded()
//
// The conditions are tested in the order in which they are declared here, whatever order they are written in.
struct Call {
  // The name defaults to that of the function in which the call is described.
  explicit Call(Op operation, const char* operationName = __builtin_FUNCTION()) : op(operation), name(operationName) {}

  // The numbers that the logs show.
  Call& About(int32_t dbNumber, int32_t recordType = -1, int32_t fieldNumber = -1) {
    db = dbNumber;
    recType = recordType;
    field = fieldNumber;
    return *this;
  }

  // What the debug log shows in place of the names that go with those numbers.
  Call& Text(const char* operationText) {
    text = operationText != nullptr ? operationText : "";
    return *this;
  }

  // None of these is null, else kBadPointer.
  template <class... Pointees>
  Call& Needs(Pointees*... pointers) {
    nullArgument = nullArgument || AnyNull(pointers...);
    return *this;
  }

  // Neither is this pointer, nor the one that it leads to.
  Call& NeedsImage(void* const* image) { return Needs(image, image != nullptr ? *image : nullptr); }

  // Nor this one, unless it stands for no bytes.
  Call& NeedsBytes(const void* data, uint32_t size) { return size != 0 ? Needs(data) : *this; }

  // As About, and the slot has that database open, else kDatabaseClosed.
  Call& On(int32_t dbNumber, int32_t recordType = -1, int32_t fieldNumber = -1) {
    needsOpenDb = true;
    return About(dbNumber, recordType, fieldNumber);
  }

  // The user's database has a service session, else `missing`.
  Call& WithService(ResultCode missing = kNoSuchService) {
    withoutService = missing;
    return *this;
  }

  // The user has the right to the operation, on the table given to On or on the call's text, else kAccessDenied.
  Call& Guarded() {
    guarded = true;
    return *this;
  }

  // A library exception from the work is answered with its own code. Otherwise it is logged as unhandled.
  Call& AnsweringExceptions() {
    answersExceptions = true;
    return *this;
  }

  // The work is served on another user's slot, as a kill is: the call is its requester's, so that slot's kept cause
  // and its lines' allowance are left as they are.
  Call& OnAnotherSlot() {
    onAnotherSlot = true;
    return *this;
  }

  Op op;
  const char* name;
  const char* text = nullptr;
  int32_t db = -1;
  int32_t recType = -1;
  int32_t field = -1;
  ResultCode withoutService = kOk;
  bool nullArgument = false;
  bool needsOpenDb = false;
  bool guarded = false;
  bool answersExceptions = false;
  bool onAnotherSlot = false;
};

}  // namespace keldb
