/*
 * Reads one select-list column from a view's current row, finding the field through its alias
 * there.
 */
#include "sql/SqlResult.h"

#include "sql/exec/SqlValue.h"
#include "sql/view/DavStoreTab.h"
#include "sql/view/DavView.h"

namespace keldb {

std::string ResultColumn::Read(DavView& view) const {
  const DavStoreTab& rows = view.FindTable(table);
  return SqlTextOf(rows.FieldByName(rows.AliasOf(field, IfMissing::kThrow)));
}

}  // namespace keldb
