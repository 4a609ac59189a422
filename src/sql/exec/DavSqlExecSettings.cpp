// ALTER SESSION, ALTER SYSTEM, ALTER TRIGGER and ALTER JOB.

#include <algorithm>
#include <array>

#include "platform/Locale.h"
#include "sql/exec/DavSqlExec.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "utils/text/Numbers.h"

namespace keldb {
namespace {

struct LogCategory {
  std::string_view word;
  int32_t bits;
};

constexpr int32_t kLogNothing = 0;
constexpr int32_t kLogAll = 1;
constexpr auto kLogCategories = std::to_array<LogCategory>({
    {"NO", kLogNothing},
    {"ALL", kLogAll},
    {"DML", 2},
    {"TRANSACTION", 4},
    {"CONNECT", 8},
    {"QUERY", 16},
    {"PARAMETERS", 32},
    {"SQL", 64},
    {"LOCKING", 128},
    {"DDL", 256},
    {"PERFORMANCE", 512},
});

void AppendWord(std::string& list, std::string_view word) { list.append(list.empty() ? "" : ", ").append(word); }

std::string LogCategoryNames(int32_t mask) {
  std::string names;
  for (const auto& [word, bits] : kLogCategories) {
    if (bits == mask || (bits & mask) != 0) AppendWord(names, word);
  }
  return names;
}

// A parameter that was never set reads as the empty text.
std::string OldValue(const DbDescMap& databases, const std::string& parameter) {
  try {
    return databases.GetServerParam(parameter);
  } catch (const DbDescError& error) {
    if (error.GetCode() != kMissingParameter) throw;
    return "";
  }
}

std::string Change(const std::string& name, const std::string& from, const std::string& to) {
  return name + " set from " + from + " to " + to + ".";
}

// A text that is too long for the field is in no record.
bool FindByText(DavTable& table, std::string_view field, std::string_view text, std::string_view key) {
  if (std::ssize(text) > table.GetFieldSize(field, true)) return false;
  table.FieldByName(field).SetText(text);
  return table.FindRecByKey(key);
}

// Makes the first trigger that calls "package::function" the current record.
void FindTrigger(DavTable& triggers, Cursor name) {
  const auto fail = [name](const std::string& what) {
    ThrowRowColumnError(kBadObjectName, "Invalid trigger name " + what + " not found!", name);
  };
  const std::string_view text = name->text;
  const size_t separator = text.find("::");
  if (separator == kNpos) fail("::");

  DavTable packages(triggers.GetDbDesc(), "extdll");
  if (!FindByText(packages, "name", text.substr(0, separator), "name")) fail("module");
  DavTable functions(triggers.GetDbDesc(), "extfunc");
  functions.FieldByName("dllid").SetLong(packages.FieldByName("dllid").AsLong());
  if (!FindByText(functions, "name", text.substr(separator + 2), "idname")) fail("function");
  triggers.FieldByName("fncid").SetLong(functions.FieldByName("fncid").AsLong());
  if (!triggers.FindList("fncid", Step::kFirst)) fail("trigger");
}

}  // namespace

void DavSqlExec::ExpectEquals(Cursor& cursor) const {
  if (!AcceptKeyword(cursor, "=")) ThrowRowColumnError(kFieldValueNotSettable, "", cursor);
}

// The locale is the process's, so this changes it for every user in the process.
void DavSqlExec::AlterSession(Cursor& cursor) {
  SetResultText("Cannot alter session.");
  Expect(cursor, "SET", "Missing SET directive!");
  if (!cursor->Is("NLS_TERRITORY")) ThrowRowColumnError(kUnknownToken, cursor->text, cursor);
  const std::string name(TakeToken(cursor));
  ExpectEquals(cursor);
  const std::string value(TakeToken(cursor));
  if (!cursor->Is(";")) ThrowRowColumnError(kBadStatementEnd, ";", cursor);

  const platform::Locale* locale = platform::FindLocale(value);
  if (locale == nullptr) ThrowRowColumnError(kBadConditionValue, value, cursor);
  platform::SetCurrentLocale(*locale);
  SetResultText("Session altered: " + Change(name, locale->name, value));
}

void DavSqlExec::AlterSystem(Cursor& cursor) {
  SetResultText("Cannot alter system.");
  Expect(cursor, "SET", "Missing SET directive!");
  const Cursor name = cursor;
  NextToken(cursor);
  if (name->Is("LOGLEVEL")) return SetLogLevel(cursor, std::string(name->text));
  if (name->Is("NETLOCK")) return SetNetLock(cursor, std::string(name->text));
  ThrowRowColumnError(kBadObjectName, name->text, name);
}

void DavSqlExec::SetLogLevel(Cursor& cursor, const std::string& name) {
  int32_t mask = kLogNothing;
  std::string words;
  while (!cursor->Is(";")) {
    ExpectEquals(cursor);
    AppendWord(words, cursor->text);
    const int32_t bits = ParseLogCategory(cursor);
    mask = bits == kLogNothing || bits == kLogAll ? bits : mask | bits;
  }
  const std::string old = LogCategoryNames(StringToInt(OldValue(databases(), "debuglog")));
  databases().SetServerParam("debuglog", IntToString(mask));
  SetResultText("System altered: " + Change(name, old, words));
}

int32_t DavSqlExec::ParseLogCategory(Cursor& cursor) const {
  const auto category = std::ranges::find(kLogCategories, cursor->text, &LogCategory::word);
  if (category == kLogCategories.end()) ThrowRowColumnError(kUnknownToken, cursor->text, cursor);
  NextToken(cursor);
  if (!cursor->Is(";")) Expect(cursor, "AND");
  return category->bits;
}

void DavSqlExec::SetNetLock(Cursor& cursor, const std::string& name) {
  ExpectEquals(cursor);
  const std::string value(TakeToken(cursor));
  if (!EqualsNoCase(value, "true") && !EqualsNoCase(value, "false")) {
    ThrowRowColumnError(kBadConditionValue, value, cursor);
  }
  ExpectEnd(cursor);
  const std::string old = OldValue(databases(), "net_lock");
  databases().SetServerParam("net_lock", value);
  SetResultText("System altered: " + Change(name, old == "1" || EqualsNoCase(old, "true") ? "true" : "false", value));
}

bool DavSqlExec::ParseEnable(Cursor& cursor) const {
  const bool enable = AcceptKeyword(cursor, "ENABLE");
  if (!enable) Expect(cursor, "DISABLE", "ENABLE | DISABLE");
  ExpectEnd(cursor);
  return enable;
}

// The server reads its triggers when it opens the database, so the change waits until then.
void DavSqlExec::AlterTrigger(Cursor& cursor) {
  const std::string name(cursor->text);
  SetResultText("Trigger alteration failed: " + name);
  DbDesc sysdb = SystemDatabase();
  DavTable triggers(&sysdb, "triggerlist");
  FindTrigger(triggers, cursor);
  NextToken(cursor);
  const bool enable = ParseEnable(cursor);
  triggers.SetKey("tablemodedllfunc");
  triggers.FieldByName("enabled").SetChar(enable ? 1 : 0);
  triggers.ModRec(IfMissing::kThrow);
  SetResultText(name + (enable ? " trigger enabled." : " trigger disabled."));
}

void DavSqlExec::AlterJob(Cursor& cursor) {
  const std::string name(cursor->text);
  SetResultText("Job alteration failed: " + name);
  DbDesc sysdb = SystemDatabase();
  DavTable jobs(&sysdb, "jobs");
  if (!FindByText(jobs, "job_name", name, "job_name")) ThrowRowColumnError(kBadObjectName, "Job not found!", cursor);
  NextToken(cursor);
  const bool enable = ParseEnable(cursor);
  jobs.FieldByName("job_enabled").SetChar(enable ? 1 : 0);
  jobs.ModRec(IfMissing::kThrow);
  SetResultText(name + (enable ? " job enabled." : " job disabled."));
}

}  // namespace keldb
