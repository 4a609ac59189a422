/* What a plug-in package of keldb exports, and the blocks that the server hands it.
 *
 * A package is the shared object plugins/NAME.so in the server's home directory. It supplies trigger functions, job
 * functions and functions that clients call with SrvCallExtFnc. The server loads none of its code until NAME is
 * registered in the database's SYSDB table EXTDLL, and calls only the functions registered in EXTFUNC; docs/plugins.md
 * shows the rows.
 *
 * A package runs inside the server and is trusted like it. It may call the server through keldb.h with the slot that it
 * is given, and then has the rights of that slot's user. Its functions are called from many threads at once.
 */
#ifndef KELDB_PLUGIN_H
#define KELDB_PLUGIN_H

#include <stdint.h>

#include "keldb/keldb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Marks a registered function, so that the server finds it under its plain name. */
#ifdef __cplusplus
#define KELDB_PLUGIN_FUNCTION extern "C" __attribute__((visibility("default")))
#else
#define KELDB_PLUGIN_FUNCTION __attribute__((visibility("default")))
#endif

/* A registered function. It answers 0 for success.
 *
 * On entry *size is the length of `input` and *output is null. To hand data back, set *output to a block of your own
 * and *size to its length: the server copies it and passes it to ExtDelete. Only SrvCallExtFnc delivers such data.
 *
 * The input of a trigger is a TriggerData, that of a job a SrvJobContext. */
typedef uint32_t PluginFunction(SrvSlot slot, void* input, void** output, uint32_t* size);

/* TriggerData.kind, and the MODE of a TRIGGERLIST row. A BEFORE trigger cannot stop the change. An ON trigger runs
 * instead of it. An AFTER trigger runs whether or not it succeeded, and finds its result in the block. */
enum {
  KELDB_BEFORE_INSERT = 0,
  KELDB_ON_INSERT = 1,
  KELDB_AFTER_INSERT = 2,
  KELDB_BEFORE_UPDATE = 3,
  KELDB_ON_UPDATE = 4,
  KELDB_AFTER_UPDATE = 5,
  KELDB_BEFORE_DELETE = 6,
  KELDB_ON_DELETE = 7,
  KELDB_AFTER_DELETE = 8,
  KELDB_ON_USER_LOGON = 9,
  KELDB_ON_USER_LOGOFF = 10
};

/* The input of a job, 873 bytes. It describes the database's own slot, which all the jobs of the database share. */
#pragma pack(push, 1)
typedef struct {
  uint32_t size;
  char internalId[16];
  char userName[16];
  char computerName[16];
  char alias[32];
  char dbPath[260];
  uint32_t userId;
  uint8_t firstRun; /* 1 in the first run of a job whose interval is over a minute. */
  int32_t interval; /* In seconds. */
  char name[260];
  char action[260];
} SrvJobContext;
#pragma pack(pop)

/* Every package defines the four names below. */
#pragma GCC visibility push(default)

/* Major, minor, sub and build. A package older than its registration is refused. */
extern const uint32_t KelFileVersion[4];

/* Called each time the package is loaded for a slot, where anything but 0 refuses the load. The packages of a
 * database's triggers and jobs also get it, with the user's slot, at every logon. */
uint32_t InitDll(SrvSlot slot, uint32_t serverModule);

/* Called a second before the package is unloaded for a slot, and for the package of a job at shut-down or when its
 * database is dropped: a job that is running should then return. It is not paired with InitDll. */
uint32_t DeInitDll(SrvSlot slot);

/* Releases a block that a registered function handed back. */
uint32_t ExtDelete(void* block);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif /* KELDB_PLUGIN_H */
