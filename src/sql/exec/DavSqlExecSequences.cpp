// CREATE, ALTER and DROP SEQUENCE. They write the sequence's row, from which the server takes the change.

#include <algorithm>
#include <array>

#include "sql/exec/DavSqlExec.h"
#include "tablelib/DavTable.h"

namespace keldb {
namespace {

struct SequenceOption {
  std::string_view word;
  std::string_view field;
  std::string_view value;  // Empty when the next token gives it.
};

constexpr auto kOptions = std::to_array<SequenceOption>({
    {"INCREMENT_BY", "seq_step", ""},
    {"START", "seq_id", ""},
    {"MAXVALUE", "seq_max", ""},
    {"NOMAXVALUE", "seq_max", "0"},
    {"MINVALUE", "seq_min", ""},
    {"NOMINVALUE", "seq_min", "0"},
    {"CYCLE", "seq_recycle", "1"},
    {"NOCYCLE", "seq_recycle", "0"},
    {"CACHE", "seq_chace", ""},
    {"NOCACHE", "seq_chace", "0"},
});

}  // namespace

void DavSqlExec::ParseSequenceOptions(Cursor& cursor, DavTable& sequences) const {
  while (!cursor->Is(";")) {
    const auto option = std::ranges::find_if(kOptions, [&](const auto& each) { return cursor->Is(each.word); });
    if (option == kOptions.end()) ThrowRowColumnError(kUnknownToken, cursor->text, cursor);
    NextToken(cursor);
    if (option->word == "START") Expect(cursor, "WITH", "Missing WITH keyword after the START");
    sequences.FieldByName(option->field).SetText(option->value.empty() ? TakeToken(cursor) : option->value);
  }
  if (sequences.FieldByName("seq_max").AsLong() < sequences.FieldByName("seq_min").AsLong()) {
    ThrowRowColumnError(kBadConditionValue, "MAXVALUE is less than the MINVALUE!", cursor);
  }
}

void DavSqlExec::CreateSequence(Cursor& cursor) {
  SetResultText("Sequence creation failed: " + std::string(cursor->text));
  const std::string name = ToUpper(TakeToken(cursor));
  DbDesc sysdb = SystemDatabase();
  DavTable sequences(&sysdb, "sequencies");
  sequences.ClearBuffer();
  sequences.FieldByName("seq_name").SetText(name);
  sequences.FieldByName("seq_step").SetLong(1);
  sequences.FieldByName("seq_id").SetLong(1);
  ParseSequenceOptions(cursor, sequences);
  sequences.NewRec();
  SetResultText(name + " sequence created.");
}

void DavSqlExec::AlterSequence(Cursor& cursor) {
  SetResultText("Sequence alteration failed: " + std::string(cursor->text));
  const std::string name = ToUpper(TakeToken(cursor));
  DbDesc sysdb = SystemDatabase();
  DavTable sequences(&sysdb, "sequencies");
  sequences.FieldByName("seq_name").SetText(name);
  if (!sequences.FindRecByKey("seq_name")) {
    SetResultText(name + " sequence not found.");
    return ExpectEnd(cursor);
  }
  // A draw rewrites the row too. Were one undone by a row read before it, its value would be handed out again.
  bool altered = false;
  sequences.WithWriteLock([&] {
    if (!sequences.FindRecByKey("seq_name")) return;
    ParseSequenceOptions(cursor, sequences);
    altered = sequences.ModRec(IfMissing::kAnswer);
  });
  SetResultText(name + (altered ? " sequence altered." : " sequence not found."));
}

void DavSqlExec::DropSequence(Cursor& cursor) {
  SetResultText("Sequence drop failed: " + std::string(cursor->text));
  const std::string name = ToUpper(TakeToken(cursor));
  ExpectEnd(cursor);
  DbDesc sysdb = SystemDatabase();
  DavTable sequences(&sysdb, "sequencies");
  sequences.FieldByName("seq_name").SetText(name);
  sequences.SetKey("seq_name");
  SetResultText(name + (sequences.DelRec(IfMissing::kAnswer) ? " sequence dropped." : " sequence not found."));
}

}  // namespace keldb
