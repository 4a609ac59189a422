#pragma once

#include <string>
#include <vector>

namespace keldb::host {

enum class RowFormat { kTable, kCsv };

// Prints the rows of one result, given in code page 1250. CSV leaves as it comes; a table waits for its last row,
// which may be its widest.
class RowWriter {
 public:
  using Row = std::vector<std::string>;

  RowWriter(RowFormat format, Row headings);

  void Add(Row row);
  void Finish();

 private:
  RowFormat format_;
  std::vector<Row> rows_;  // Of a table, the headings first.
};

}  // namespace keldb::host
