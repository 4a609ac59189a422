// The input is a dictionary image. One that loads is looked through and written back, and then goes to the record
// engine or, when it ends in kServeMark, to the server, which costs more.

#include <algorithm>

#include "dictionary/DbStruct.h"
#include "dictionary/SchemaCompiler.h"
#include "engine/TablespaceCheck.h"
#include "engine/TablespaceCopy.h"
#include "engine/Task.h"
#include "fuzz/targets/FuzzServer.h"
#include "fuzz/targets/FuzzTarget.h"
#include "server/admin/BinaryResource.h"
#include "sql/DavFileImport.h"
#include "sql/view/DavView.h"
#include "tablelib/DbDescMap.h"
#include "utils/container/FunctionRef.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

using engine::Status;

constexpr std::string_view kServeMark = "serve";  // A reader ignores what follows the last name.
constexpr char kName[] = "FUZZ";

std::string OwnSchema() { return ReplaceStr(kFuzzSchema, "SHOP", kName); }

int32_t TypeCount(const DbStruct& dictionary) { return static_cast<int32_t>(dictionary.GetRecordTable().size()); }

// Calls `visit` with the number of every field and compound key of the type.
void ForEachField(const DbStruct& dictionary, int32_t type, FunctionRef<void(int32_t field)> visit) {
  for (int32_t position = 0; position < std::ssize(dictionary.FieldsOf(type)); ++position) {
    visit((type - kFirstRecordType) * kFieldsPerRecord + position);
  }
}

void LookUpByName(const DbStruct& dictionary, int32_t field) try {
  std::string record;
  const std::string& name = dictionary.GetFieldName(field, &record);
  dictionary.GetRecordFieldNamesByName(record, false);
  dictionary.FindCompoundKey(record, dictionary.GetKeyFieldNames(record, name));
  dictionary.CompoundKeyContainsByName(record, name, name);
  dictionary.GetFieldSize(record, name, true);
  dictionary.IsUniqueKey(record, name);
  dictionary.GetUniqueKeyFieldEntry(record);
} catch (const DbDescError&) {  // NOLINT(bugprone-empty-catch): names may be empty or repeated.
}

void LookThrough(const DbStruct& dictionary) {
  for (int32_t type = kFirstRecordType; type < kFirstRecordType + TypeCount(dictionary); ++type) {
    ForEachField(dictionary, type, [&](int32_t field) {
      Expect(dictionary.HasField(type, field), "A record type disowns its field.");
      Expect(dictionary.GetCompoundKeyInfo(field).empty() != dictionary.IsCompoundKey(field), "A key has no parts.");
      LookUpByName(dictionary, field);
    });
  }
  DbStruct again;
  again.FromImage(dictionary.ToImage());
  Expect(again.ToImage() == dictionary.ToImage(), "The image changes when it is written back.");
}

// Stores records of several byte patterns, and finds them by every key.
void Fill(engine::Task& task, const DbStruct& dictionary, int32_t type) {
  Expect(task.Lock(0, type, engine::LockMode::kWrite) == Status::kOk, "A record type cannot be locked.");
  for (const char pattern : {'\0', '1', '\xFF'}) {
    const std::vector<char> image(dictionary.GetRecordEntry(type).imageSize(), pattern);
    const Status status = task.Insert(0, type, image.data());
    Expect(status == Status::kOk || status == Status::kDuplicate, "A record cannot be stored.");
    ForEachField(dictionary, type, [&](int32_t field) {
      const FieldEntry& entry = dictionary.GetFieldEntry(field);
      if (status != Status::kOk || !entry.isKey()) return;
      const std::vector<char> value(entry.length, pattern);
      Expect(task.FindKey(0, field, value.data()) == Status::kOk, "A key does not find its record.");
    });
  }
}

// False when the engine refuses the dictionary.
bool StoreRecords(const std::string& directory, const DbStruct& dictionary) {
  WriteWholeFile(directory + "/" + kName + ".dbd", dictionary.ToImage());
  engine::Task task({.directory = directory});
  if (task.Open(kName, engine::OpenMode::kExclusive) != Status::kOk || task.Initialize(0) != Status::kOk) return false;
  Expect(task.Begin() == Status::kOk, "No transaction can be begun.");
  for (int32_t index = 0; index < TypeCount(dictionary); ++index) Fill(task, dictionary, kFirstRecordType + index);
  Expect(task.Commit() == Status::kOk, "The records cannot be committed.");
  return true;
}

void ExpectConsistent(const TempDir& directory) {
  std::string report;
  const auto result =
      engine::CheckTablespace(directory.path(), kName, [&](const std::string& line) { report += line; });
  Expect(result == engine::CheckResult::kConsistent, report);
}

class DictionaryTarget : public FuzzTarget {
 public:
  DictionaryTarget() {
    DbStruct dictionary;
    dictionary.FromImage(CompileSchema(OwnSchema()).dictionary);
    Expect(StoreRecords(earlier_.path(), dictionary), "The sound dictionary is refused.");
  }

  std::vector<std::string> Seeds() const override {
    const std::string whole = CompileSchema(OwnSchema()).dictionary;
    const std::string small = CompileSchema(R"(
        <tablespace name="FUZZ"><table name="NOTES">
          <field name="N" type="long" key="unique"/><field name="TEXT" type="char" length="30" key="duplicates"/>
          <key name="BOTH" fields="TEXT N"/>
        </table></tablespace>)")
                                  .dictionary;
    return {whole, small, whole + std::string(kServeMark), small + std::string(kServeMark),
            std::string(LoadBinaryResource(BinaryResource::kBlobdbDictionary))};
  }

  bool Run(std::string_view input) override {
    DbStruct dictionary;
    try {
      dictionary.FromImage(input);
    } catch (const DbDescError& error) {
      // A sound dictionary may still name a place where no data file may lie, which is refused as unwritable.
      Expect(error.GetCode() == kDatabaseDamaged || error.GetCode() == kFileWriteError, error.what());
      return false;
    }
    LookThrough(dictionary);
    if (!input.ends_with(kServeMark)) return RunEngine(dictionary);
    const bool served = Serve(input, dictionary);
    server_.Reset();
    return served;
  }

 private:
  bool RunEngine(const DbStruct& dictionary) const {
    const TempDir directory;
    if (!StoreRecords(directory.path(), dictionary)) return false;
    ExpectConsistent(directory);
    if (engine::CopyTablespace(earlier_ / kName, directory / kName).result == engine::CopyResult::kDone) {
      ExpectConsistent(directory);
    }
    return true;
  }

  // Adds the tablespace, and uses every table and field through SQL.
  bool Serve(std::string_view image, const DbStruct& dictionary) {
    const TestClient admin = server_.LoginSupervisor();
    SrvResult result = kOk;
    server_.Watch([&] { result = SrvRestructure(admin, kName, image.data(), static_cast<uint32_t>(image.size())); });
    DbDescMap databases;
    databases.SetHandle(admin);
    if (result != kOk || !databases.ReadTablespaces()) return false;

    DavFileImport sql;
    sql.Attach(databases);
    const TimeBudget budget;
    for (int32_t type = kFirstRecordType; type < kFirstRecordType + TypeCount(dictionary); ++type) {
      const std::string table = "\"FUZZ." + dictionary.GetRecordName(type) + "\"";
      ForEachField(dictionary, type, [&](int32_t field) {
        if (budget.isSpent()) return;
        constexpr std::string_view kStatements =
            "INSERT INTO $T ($F) VALUES (12); UPDATE $T SET $F = $F || 3 WHERE $F BETWEEN 1 AND 20;"
            "SELECT * FROM $T WHERE $F <> 0 ORDER BY $F;";
        sql.SetSql(ReplaceStr(ReplaceStr(kStatements, "$T", table), "$F", '"' + dictionary.GetFieldName(field) + '"'));
      });
      sql.SetSql("DESCRIBE " + table + "; DELETE FROM " + table + ";");
    }
    return true;
  }

  FuzzServer server_;
  TempDir earlier_;  // Has records to be converted to the input's dictionary.
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeDictionaryTarget() { return std::make_unique<DictionaryTarget>(); }

}  // namespace keldb::test
