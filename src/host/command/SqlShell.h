#pragma once

#include <string>
#include <string_view>

#include "host/command/RowWriter.h"
#include "sql/DavFileImport.h"
#include "sql/exec/DavSqlExec.h"

namespace keldb::host {

// Runs SQL for the user of the command, and shows the outcome of every statement.
class SqlShell {
 public:
  SqlShell(const DbDescMap& databases, RowFormat format);

  // The text is in code page 1250. Statements after one that has found the server gone are not run.
  void Run(std::string text);

  // Reads statements from the terminal until its end, and runs each as soon as it is complete; what is typed while one
  // runs is read after it, as if typed at the next prompt. The interrupt key discards the statement being typed; at an
  // empty prompt, or while a statement runs, it ends the conversation as the end of the input does.
  void Converse(const std::string& database);

  // Rolls back what is still open, and answers whether every statement has succeeded.
  bool Finish();

 private:
  void ShowOutcome();
  void ShowRows();
  std::string LayoutChangeNote();
  void Fail(ResultCode code, std::string_view message);

  RowFormat format_;
  bool failed_ = false;
  bool leaving_ = false;     // The statement running is a word by which other shells are left.
  bool serverLost_ = false;  // Nothing more can be done: the server and whatever was open on it are gone.
  DavFileImport sql_;
  DavSqlExec executor_{sql_};  // One for all texts, so that a CONNECT lasts from one line to the next.
};

}  // namespace keldb::host
