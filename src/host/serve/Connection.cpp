#include "host/serve/Connection.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/Process.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb::host {
namespace {

using Kind = Export::Kind;
using Role = Argument::Role;

constexpr size_t kStrangerRequestLimit = 64 * 1024;
constexpr std::chrono::milliseconds kLogoffRetryPause(20);

// The server takes a connect block's process id as the host's judgement of the peer's account, which the socket's
// credentials gave as the peer connected and which cannot change since: 0 for the server's own account or root, as a
// caller inside the server's process gives, and for anyone else an id that no process has and that stands for the
// peer's account, by which the server bounds what each account adds to its logs. The peer's own id is no witness: by
// the time anyone looks at its process, the peer may have handed the connection on and run a setuid program.
uint32_t ForwardedProcessId(const Peer& peer) { return peer.isOwnAccount ? 0 : platform::AccountStandIn(peer.userId); }

// The one export besides a login that has the server take a slot of its own for a while.
constexpr ExportId kCreateDatabase = "SrvCreateDatabase";
constexpr ExportId kCreateDatabaseEx = "SrvCreateDatabaseEx";

// The answers of a login that a guess of a name or a password gets wrong.
bool IsGuessedWrong(SrvResult result) {
  return result == kNoSuchUser || result == kWrongPassword || result == kUserDisabled;
}

}  // namespace

Connection::Connection(const ServerLibrary& server, SlotOwners& owners, Admission& admission, Peer peer)
    : server_(server), owners_(owners), admission_(admission), peer_(peer) {
  if (peer_.isOwnAccount) return;
  admission_.Add(peer_.userId, Seat::kConnection);
  countedAsWaiting_ = true;
  waitingSince_ = Clock::now();
}

Connection::~Connection() {
  while (!slots_.empty()) {
    const SrvSlot slot = slots_.begin()->first;
    if (!Owns(slot)) {
      Forget(slot);
    } else if (Logoff(slot) == kTimeout) {
      std::this_thread::sleep_for(kLogoffRetryPause);
    }
  }
  if (countedAsWaiting_) admission_.Leave(peer_.userId, Seat::kConnection);
  for (; countedReservations_ > 0; --countedReservations_) admission_.Leave(peer_.userId, Seat::kReservation);
}

size_t Connection::requestLimit() const {
  const bool loggedIn = std::ranges::any_of(slots_, [](const auto& slot) { return slot.second.has_value(); });
  return loggedIn || peer_.isOwnAccount ? kMaxRequestSize : kStrangerRequestLimit;
}

std::optional<Connection::Clock::time_point> Connection::deadline() const {
  if (!waitingSince_) return std::nullopt;
  return std::max(*waitingSince_ + admission_.limits().loginTime, loginGraceUntil_);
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
  Settle();
}

void Connection::Forget(SrvSlot slot) { slots_.erase(slot); }

void Connection::Settle() {
  if (peer_.isOwnAccount) return;
  const bool waits = !IsLoggedIn();
  if (waits != countedAsWaiting_) {
    waits ? admission_.Add(peer_.userId, Seat::kConnection) : admission_.Leave(peer_.userId, Seat::kConnection);
    countedAsWaiting_ = waits;
  }
  // Reservations are counted as they are made, under the lock that admits them.
  const auto unused = static_cast<uint32_t>(
      std::ranges::count_if(slots_, [&](const auto& slot) { return Owns(slot.first) && !slot.second; }));
  for (; countedReservations_ > unused; --countedReservations_) admission_.Leave(peer_.userId, Seat::kReservation);

  if (!waits && unused == 0) {
    waitingSince_.reset();
  } else if (!waitingSince_) {
    waitingSince_ = Clock::now();
  }
}

void Connection::Refuse(std::string_view why) {
  if (!std::exchange(hasBeenRefused_, true)) admission_.LogRefusal(peer_, why);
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

bool Connection::IsLoggedIn() const {
  return std::ranges::any_of(slots_, [&](const auto& slot) { return Owns(slot.first) && slot.second; });
}

bool Connection::HoldsUnusedSlot() const {
  return std::ranges::any_of(slots_, [&](const auto& slot) { return Owns(slot.first) && !slot.second; });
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
      if (request.row() == kCreateDatabase.index || request.row() == kCreateDatabaseEx.index) {
        return WithHandover([&] { return server_.Invoke(request.row(), words); });
      }
      return server_.Invoke(request.row(), words);
  }
}

SrvResult Connection::Reserve(SrvSlot* slot) {
  if (slot == nullptr) return kBadPointer;
  std::unique_lock lock(owners_.handover);
  if (!IsLoggedIn() && HoldsUnusedSlot()) {
    Refuse("refused a second slot before a login");
    *slot = kTooManyUsers;
    return kTooManyUsers;
  }
  SrvResult result = kTooManyUsers;
  std::string_view refusal = "refused a slot: every other one is taken";
  // Another account that holds a reserved slot without logging in it is refused at once when none is free: its own
  // reservations are what others wait for. Asked at each turn, since its other connections may have reserved meanwhile.
  const auto holdsUnused = [&] {
    return !peer_.isOwnAccount && admission_.HeldBy(peer_.userId, Seat::kReservation) > 0;
  };
  // True once the reservation is settled, either way.
  const auto attempt = [&] {
    if (!peer_.isOwnAccount) {
      if (!admission_.HasRoom(peer_.userId, Seat::kReservation)) {
        refusal = "refused a slot: too many are reserved and unused";
        return true;
      }
      if (!admission_.kept().Fill()) {
        refusal = "refused a slot: only those kept for the server's own account are free";
        return holdsUnused();
      }
    }
    result = server_.Call("SrvCreateDbHandler", slot);
    if (result == kTooManyUsers && peer_.isOwnAccount) {
      if (const std::optional<SrvSlot> kept = admission_.kept().HandOver()) {
        *slot = *kept;
        result = kOk;
      }
    }
    return result != kTooManyUsers || holdsUnused();
  };
  const auto heldBy = [&](uint32_t account) { return admission_.HeldBy(account, Seat::kReservation); };
  admission_.line().Wait(lock, peer_, admission_.limits().loginTime + admission_.limits().loginGrace, attempt, heldBy);
  if (result != kOk) {
    if (result == kTooManyUsers) {
      if (!peer_.isOwnAccount) Refuse(refusal);
      *slot = kTooManyUsers;
    }
    return result;
  }
  // The connection's first slot leaves it time to log in there, even when the slot came at the end of a long wait;
  // only the first, so that freeing it and waiting again cannot put the connection's end off.
  if (loginGraceUntil_ == Clock::time_point()) {
    loginGraceUntil_ = Clock::now() + admission_.limits().loginGrace;
  }
  owners_.bySlot[*slot] = this;
  slots_[*slot] = std::nullopt;
  if (!peer_.isOwnAccount) {
    admission_.Add(peer_.userId, Seat::kReservation);
    ++countedReservations_;
  }
  return kOk;
}

// The server's own account and root have one kept slot freed for the length of the call, for the slot that the server
// takes when the call opens a database; nobody can reserve it meanwhile.
SrvResult Connection::WithHandover(FunctionRef<SrvResult()> work) {
  if (!peer_.isOwnAccount || !admission_.kept().Holds()) {
    const std::shared_lock lock(owners_.handover);
    return work();
  }
  const std::unique_lock lock(owners_.handover);
  admission_.kept().FreeOne();
  const SrvResult result = work();
  admission_.kept().Fill();
  return result;
}

SrvResult Connection::Login(SrvSlot slot, SrvInitBlock* block) {
  if (block == nullptr) return kBadPointer;
  block->processId = ForwardedProcessId(peer_);
  return WithHandover([&] {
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
    Forget(slot);
    admission_.line().SlotFreed();
    // Held after the slot is free, so that a guesser's wait keeps nobody else from a slot.
    if (!peer_.isOwnAccount && IsGuessedWrong(result)) answerDue_ = admission_.failedLogins().Fail(peer_.userId);
    return result;
  });
}

SrvResult Connection::Logoff(SrvSlot slot) {
  const std::shared_lock lock(owners_.handover);
  const SrvResult result = server_.Call("SrvLogoffUser", slot);
  // A time-out means that nothing was done, unless it is the answer of a logoff trigger.
  const auto isStillOurs = [&] {
    const std::optional<SrvUserInfo> user = UserOf(slot);
    return user ? user->internalUser == 0 : !slots_[slot].has_value();
  };
  if (result != kTimeout || !isStillOurs()) Forget(slot);
  admission_.line().SlotFreed();
  return result;
}

std::optional<SrvUserInfo> Connection::UserOf(SrvSlot slot) const {
  SrvUserInfo user{};
  if (server_.Call("SrvGetUserInfo", slot, &user) != kOk) return std::nullopt;
  return user;
}

}  // namespace keldb::host
