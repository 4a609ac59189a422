#pragma once

// Faults under the storage layer. The test program defines the system calls that write, sync and remove files, so both
// LMDB and the platform layer come through here.

#include <string>

namespace keldb::test {

enum class Fault {
  kKill,      // The process dies before the call.
  kFailOnce,  // A write finds the disk full, or a sync or removal fails.
  kFailAlways,
};

// Lets `calls` such calls pass and then strikes.
void InjectFault(Fault fault, int calls);
// Answers whether the fault has struck.
bool EndFault();

// Holds the first read of a file whose path ends in `suffix` until ReleaseReads. The reader waits in the read, so a
// test sees what the rest of the process may do meanwhile.
void HoldReadsOf(std::string suffix);
void WaitUntilReadIsHeld();
void ReleaseReads();

}  // namespace keldb::test
