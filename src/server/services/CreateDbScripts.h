// The SQL that fills the SYSDB of a new database. The sequence script runs first.
#pragma once

#include <cstdint>
#include <string_view>

namespace keldb {

// The sequences of the system tables.
std::string_view CreateDbSequenceScript();

// SUPERVISOR, the privilege dictionary and the roles DBA and RESOURCE. SUPERVISOR is created locked and without a
// password: a password is never made part of an SQL text, where it could change the script or reach a log.
std::string_view CreateDbAccountScript();

// Gives SUPERVISOR its first password and unlocks it, through an internal user's slot. Throws DbDescError.
void EnableSupervisor(uint32_t slot, std::string_view password);

}  // namespace keldb
