#pragma once

// The counter that numbers a table's records for the programs that open its tablespace with its options file. The
// table library and SQL open it without, so they store the ids they are given; whoever stores ids of its own so must
// leave the counter past them, or a program's next numbered record takes one of them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "dictionary/Entries.h"

namespace keldb {

class DavTable;

namespace host {

// The table's entry in its tablespace's options file in `folder`; nothing when there is no such file or entry.
std::optional<DboEntry> OptionsOf(const DavTable& table, const std::string& folder);

class TableCounter {
 public:
  // The counter of the table, as the options file in `folder` names it; nothing when the table has none.
  static std::optional<TableCounter> Of(const DavTable& table, const std::string& folder);

  // Takes the id of the record in the table's buffer into account.
  void Note(const DavTable& table);

  // Raises the counter past every id noted, in the transaction that stores them, under its write lock.
  void StandPastNoted(const DavTable& table) const;

 private:
  TableCounter(std::string idField, std::string counterTable, std::string counterField)
      : idField_(std::move(idField)), counterTable_(std::move(counterTable)), counterField_(std::move(counterField)) {}

  std::string idField_;
  std::string counterTable_;
  std::string counterField_;
  int64_t largest_ = 0;  // The counter hands out numbers from 1, so only larger ids can meet one.
};

}  // namespace host
}  // namespace keldb
