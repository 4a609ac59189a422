/* A plug-in package with one function of each kind: a trigger, a job, and one that clients call.
 * It needs only the headers of include/; docs/plugins.md shows how to build it into the home directory's plugins
 * folder and register it in a database. */

#include <keldb/plugin.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

enum { kUserLog = 1, kMessageLevel = 0, kLineSize = 400 };

const uint32_t KelFileVersion[4] = {1, 0, 0, 0};

/* One copy of a package serves every user and every database of the server, on many threads. */
static atomic_uint changes;

uint32_t InitDll(SrvSlot slot, uint32_t serverModule) {
  (void)slot, (void)serverModule;
  return 0;
}

uint32_t DeInitDll(SrvSlot slot) {
  (void)slot;
  return 0;
}

uint32_t ExtDelete(void* block) {
  free(block);
  return 0;
}

/* An AFTER trigger: counts a successful change and writes who made it to the database's log. */
KELDB_PLUGIN_FUNCTION uint32_t NoteChange(SrvSlot slot, void* input, void** output, uint32_t* size) {
  (void)output;
  /* The block is read only as far as *size says it reaches: the server refuses a client's call of a trigger's
   * function, and this check keeps the package sound wherever else its input comes from. */
  if (input == NULL || *size < offsetof(TriggerData, record)) return KELDB_BAD_RECORD_SIZE;
  const TriggerData* change = input;
  if (change->result != 0) return 0;

  SrvUserInfo user;
  const SrvResult result = SrvGetUserInfo(slot, &user);
  if (result != 0) return result;

  ++changes;
  char line[kLineSize];
  snprintf(line, sizeof line, "%s changed a record of type %d", user.userName, change->recType);
  return SrvWriteDbLog(slot, kUserLog, kMessageLevel, "journal", line);
}

/* A job: writes the count so far to the database's log. */
KELDB_PLUGIN_FUNCTION uint32_t ReportChanges(SrvSlot slot, void* input, void** output, uint32_t* size) {
  (void)output;
  if (input == NULL || *size < sizeof(SrvJobContext)) return KELDB_BAD_RECORD_SIZE;
  const SrvJobContext* job = input;
  char line[kLineSize];
  snprintf(line, sizeof line, "%s: %u changes", job->name, atomic_load(&changes));
  return SrvWriteDbLog(slot, kUserLog, kMessageLevel, "journal", line);
}

/* For SrvCallExtFnc and EXEC: hands the count back as text. */
KELDB_PLUGIN_FUNCTION uint32_t CountChanges(SrvSlot slot, void* input, void** output, uint32_t* size) {
  (void)slot, (void)input;
  char* text = malloc(kLineSize);
  if (text == NULL) return KELDB_OUT_OF_MEMORY;
  *size = (uint32_t)snprintf(text, kLineSize, "%u", atomic_load(&changes)) + 1;
  *output = text;
  return 0;
}
