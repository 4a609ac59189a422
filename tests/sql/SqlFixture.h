#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixture/TestServer.h"
#include "sql/DavFileImport.h"
#include "tablelib/DbDescMap.h"

namespace keldb::test {

// A real database with the empty tablespace SHOP, and an SQL object that works on it as SUPERVISOR.
class SqlFixture : public testing::Test {
 protected:
  // One line of output: a row, a line of a result text, or the status of a failure, which also keeps its message.
  struct Line {
    std::string text;
    std::string message = {};
  };

  SqlFixture();

  // What the statements, those inside blocks and scripts too, have to show.
  std::vector<Line> Output(std::string_view statements);
  // The same as one text, with "; " between the lines.
  std::string Run(std::string_view statements);

  TestServer server;
  std::optional<TestClient> client;
  DbDescMap databases;
  DavFileImport sql;

 private:
  void NoteOutcome();

  std::vector<Line> lines_;
};

}  // namespace keldb::test
