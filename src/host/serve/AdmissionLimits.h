#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "host/protocol/Export.h"
#include "platform/Settings.h"

namespace keldb::host {

// The host's connections at most: far more than the slots can use, and few enough to leave the databases their file
// descriptors.
inline constexpr uint32_t kMaxConnections = 8 * kSlotCount;

// The file descriptors held back for the work of the server's own account and root: what they need free to log in to
// a database that nobody has open, open its tables and read. The login reads the settings and the database's files and
// writes the logs; an open database holds three for each tablespace, and the first login opens the system database's
// too.
inline constexpr size_t kReservedForOwnersWork = 24;

// How far the host lets an account go before it has logged in, and what it keeps back for the server's own account
// and root, which none of these limits bind.
struct AdmissionLimits {
  // A connection of another account that is not logged in, or that holds a slot it has reserved and not logged in,
  // is closed after this long; a call that the server is serving is let finish first.
  std::chrono::seconds loginTime{5};

  // A reservation that finds no slot free waits for one this much longer than the login time-out, within which every
  // slot that another account holds without a login is freed (the host looks for overdue connections four times a
  // second, and logs their slots off). A connection's first slot leaves it at least as long to log in.
  std::chrono::seconds loginGrace{1};

  // How many connections that are not logged in one other account may have, and as many reserved slots that are not
  // logged in.
  uint32_t waitingPerAccount = 4;

  // Slots that the host holds reserved while no one else may have them: one for the owner's own login and one for the
  // database that the login may have to open, and one to spare.
  uint32_t keptSlots = 3;

  // Connection places that only the server's own account and root may take.
  uint32_t keptPlaces = 8;

  // MiB that the requests in flight of other accounts may hold together, beyond the small ones that never wait, and as
  // many again those of the server's own account and root: two requests of a few hundred megabytes at once, and a
  // host that stays near a gigabyte whatever other accounts ask of it.
  uint32_t requestBudget = platform::kDefaultMemoryBudget;

  // How long the host holds the answer to another account's first failed login beyond those that it answers at once
  // (FailedLogins): a few guesses a second at first, and one in eight seconds once the wait has doubled its most.
  std::chrono::milliseconds loginSlowing{250};

  // The defaults above, with what KELDB_LOGIN_TIMEOUT, KELDB_WAITING_PER_ACCOUNT, KELDB_KEPT_SLOTS,
  // KELDB_KEPT_PLACES, KELDB_LOGIN_SLOWING and KELDB_REQUEST_BUDGET set; an empty one counts as unset, as every
  // setting's does. Raises std::invalid_argument, naming the variable, for a value that is not a whole number in its
  // range.
  static AdmissionLimits FromEnvironment();
};

}  // namespace keldb::host
