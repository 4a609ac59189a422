#include "sql/SqlResult.h"

#include "sql/exec/SqlValue.h"
#include "sql/view/DavStoreTab.h"
#include "sql/view/DavView.h"

namespace keldb {

std::string ResultColumn::Read(DavView& view) const { return SqlTextOf(view.FindTable(table).FieldByName(Name())); }

}  // namespace keldb
