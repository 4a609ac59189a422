#include "host/serve/Connection.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb::host {
namespace {

using Kind = Export::Kind;
using Role = Argument::Role;

constexpr size_t kStrangerRequestLimit = 64 * 1024;
constexpr std::chrono::milliseconds kLogoffRetryPause(20);

}  // namespace

Connection::~Connection() {
  while (!slots_.empty()) {
    const SrvSlot slot = slots_.begin()->first;
    if (!Owns(slot)) {
      slots_.erase(slot);
    } else if (Logoff(slot) == kTimeout) {
      std::this_thread::sleep_for(kLogoffRetryPause);
    }
  }
}

size_t Connection::requestLimit() const {
  const bool loggedIn = std::ranges::any_of(slots_, [](const auto& slot) { return slot.second.has_value(); });
  return loggedIn || peer_.isOwnAccount ? kMaxRequestSize : kStrangerRequestLimit;
}

bool Connection::Answer(std::span<const uint8_t> message, Message& reply) {
  Request request;
  if (!request.Decode(message)) return false;
  Pieces pieces;
  Answer(request, pieces);
  reply.clear();
  for (const auto part : pieces.Parts()) reply.insert(reply.end(), part.begin(), part.end());
  return true;
}

void Connection::Answer(const Request& request, Pieces& reply) {
  if (const ResultCode refusal = Authorize(request); refusal != kOk) {
    Request::EncodeRefusal(refusal, reply);
  } else {
    request.EncodeReply(Run(request), reply);
  }
}

ResultCode Connection::Authorize(const Request& request) const {
  const Export& called = request.called();
  if (called.kind == Kind::kReserve) return kOk;
  const auto [slot, role] = called.SlotOf(request.words());
  if (called.kind != Kind::kWithoutLogin) {
    // Only a null kill request leaves such a call without a slot.
    return role == Role::kData ? kBadPointer : Owns(slot) ? kOk : kNoSuchUser;
  }

  if (role == Role::kSlotOrNone && slot < kSlotCount && !Owns(slot)) return kNoSuchUser;
  if (peer_.isOwnAccount) return kOk;
  const auto arguments = called.arguments();
  const auto database = std::ranges::find(arguments, Role::kDatabaseName, &Argument::role);
  const bool loggedInThere = database != arguments.end()
                                 ? IsLoggedInTo(FromWord<const char*>(request.words()[database - arguments.begin()]))
                                 : Owns(slot) && slots_.at(slot).has_value();
  return loggedInThere ? kOk : kAccessDenied;
}

bool Connection::IsLoggedInTo(const char* database) const {
  return std::ranges::any_of(slots_, [&](const auto& slot) {
    return Owns(slot.first) && slot.second && EqualsNoCase(*slot.second, TextOrEmpty(database));
  });
}

uint32_t Connection::Run(const Request& request) {
  const Words& words = request.words();
  switch (request.called().kind) {
    case Kind::kReserve:
      return Reserve(FromWord<SrvSlot*>(words[0]));
    case Kind::kLogin:
      return Login(FromWord<SrvSlot>(words[0]), FromWord<SrvInitBlock*>(words[1]));
    case Kind::kLogoff:
      return Logoff(FromWord<SrvSlot>(words[0]));
    default:
      return server_.Invoke(request.row(), words);
  }
}

SrvResult Connection::Reserve(SrvSlot* slot) {
  const std::unique_lock lock(owners_.handover);
  const SrvResult result = server_.Call("SrvCreateDbHandler", slot);
  if (result != kOk) return result;
  owners_.bySlot[*slot] = this;
  slots_[*slot] = std::nullopt;
  return kOk;
}

SrvResult Connection::Login(SrvSlot slot, SrvInitBlock* block) {
  if (block == nullptr) return kBadPointer;
  block->processId = OrdinaryProcessId(peer_.processId);

  const std::shared_lock lock(owners_.handover);
  const SrvResult result = server_.Call("SrvInitUserEx", slot, block);
  const std::optional<SrvUserInfo> user = UserOf(slot);
  if (user && user->internalUser == 0) {
    // Also after a failure: the slot was logged in before, or only a logon trigger has failed.
    slots_[slot] = ReadTextField(user->alias);
    return result;
  }
  // The slot is either still reserved or free, and nothing tells which. Straight after a failed login the server
  // takes a release in both cases, and spares whoever inside it has reserved the slot since.
  if (!user) server_.Call("SrvFreeDbHandler", slot);
  slots_.erase(slot);
  return result;
}

SrvResult Connection::Logoff(SrvSlot slot) {
  const std::shared_lock lock(owners_.handover);
  const SrvResult result = server_.Call("SrvLogoffUser", slot);
  // A time-out means that nothing was done, unless it is the answer of a logoff trigger.
  const auto isStillOurs = [&] {
    const std::optional<SrvUserInfo> user = UserOf(slot);
    return user ? user->internalUser == 0 : !slots_[slot].has_value();
  };
  if (result != kTimeout || !isStillOurs()) slots_.erase(slot);
  return result;
}

std::optional<SrvUserInfo> Connection::UserOf(SrvSlot slot) const {
  SrvUserInfo user{};
  if (server_.Call("SrvGetUserInfo", slot, &user) != kOk) return std::nullopt;
  return user;
}

}  // namespace keldb::host
