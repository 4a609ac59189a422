// The memory that parsing an SQL text takes, for texts of a few shapes.

#include <string>
#include <string_view>

#include "Workloads.h"
#include "sql/parser/DavSqlParser.h"
#include "utils/text/Format.h"

namespace keldb::bench {

Times Workloads::SqlParseMemory() {
  // A text of many short statements, a script of inserts, and the most tokens and statements a byte can hold.
  constexpr std::string_view kShapes[] = {
      "PRINT 1;",
      "INSERT INTO shop.customer (id, name, city) VALUES (1042, 'Anna \\'Kiss\\'', \"Budapest\");\n",
      "a,",
      ";",
  };
  const size_t size = static_cast<size_t>(records_) * 8;
  Times worst = {0, 1};
  for (const std::string_view shape : kShapes) {
    std::string text;
    text.reserve(size + shape.size());
    while (text.size() < size) text += shape;
    SqlStatementList statements;
    // The list is measured while it is still held.
    const int64_t growth = PeakMemoryGrowth([&] { DavSqlParser().Parse(text, statements); });
    const double perByte = static_cast<double>(growth) / static_cast<double>(text.size());
    worst.note += FormatStr("%s\"%.*s\" %.1f", worst.note.empty() ? "bytes a byte: " : ", ",
                            static_cast<int>(std::min<size_t>(shape.size(), 12)), shape.data(), perByte);
    worst.ours = std::max(worst.ours, perByte);
  }
  // Shown as milliseconds are thousandths: so the columns show bytes a byte, and those of the text itself, 1.
  worst.ours /= 1000;
  worst.reference /= 1000;
  return worst;
}

}  // namespace keldb::bench
