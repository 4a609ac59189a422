#include "server/services/CreateDbScripts.h"

#include "tablelib/DbDescMap.h"
#include "tablelib/DbUser.h"
#include "utils/error/KelExcept.h"

namespace keldb {

std::string_view CreateDbSequenceScript() {
  return "create sequence SYSDB_EVENT cache 20; "
         "create sequence SYSDB_DBUSER; "
         "create sequence SYSDB_FILEBLOBS; "
         "Create Sequence SysDb_FileBlobHead_NextID; "
         "Create Sequence SysDb_FileBlobSegment_NextID; "
         "Create Sequence SYSDB_TABLES; "
         "Create Sequence SYSDB_EXTDLL; "
         "Create Sequence SYSDB_EXTFUNC; ";
}

std::string_view CreateDbAccountScript() {
  return "create user SUPERVISOR account lock; "
         "insert into sysprivilegdict (spid, spname) values(1,  'REGISTER_DATABASE'); "
         "insert into sysprivilegdict (spid, spname) values(2,  'INSERT'); "
         "insert into sysprivilegdict (spid, spname) values(3,  'UPDATE'); "
         "insert into sysprivilegdict (spid, spname) values(4,  'SELECT'); "
         "insert into sysprivilegdict (spid, spname) values(5,  'DELETE'); "
         "insert into sysprivilegdict (spid, spname) values(6,  'USAGE'); "
         "insert into sysprivilegdict (spid, spname) values(7,  'ALL'); "
         "insert into sysprivilegdict (spid, spname) values(8,  'ALTER_DATABASE'); "
         "insert into sysprivilegdict (spid, spname) values(9,  'ALTER_USER'); "
         "insert into sysprivilegdict (spid, spname) values(10, 'ALTER_SESSION'); "
         "insert into sysprivilegdict (spid, spname) values(11, 'CONTROL_DATABSE'); "
         "commit; "
         "create role DBA; "
         "grant ALL to DBA with grant option; "
         "grant REGISTER_DATABASE to DBA with grant option; "
         "grant ALTER_DATABASE to DBA with grant option; "
         "grant ALTER_USER to DBA with grant option; "
         "grant ALTER_SESSION to DBA with grant option; "
         "grant CONTROL_DATABSE to DBA with grant option; "
         "create role RESOURCE; "
         "grant ALL on sysdb to RESOURCE with grant option; "
         "grant ALTER_USER to RESOURCE with grant option; "
         "grant DBA to SUPERVISOR with grant option;";
}

void EnableSupervisor(uint32_t slot, std::string_view password) {
  constexpr std::string_view kSupervisor = "SUPERVISOR";
  DbDescMap map;
  map.SetHandle(slot);
  map.OpenDb(kSysDbName, kSysDbNumber);
  DbUser users(map, {});

  DbUserEntry supervisor = users.FindByName(kSupervisor);
  supervisor.password = ScrambleUserText(FoldUserText(password));
  supervisor.enabled = true;
  if (!users.UpdateUser(supervisor, DbUser::Texts::kScrambled)) Throw(kNotFound, kSupervisor);
}

}  // namespace keldb
