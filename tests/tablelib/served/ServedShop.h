#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture/TestServer.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/Shop.h"

namespace keldb::test {

// The shop on the real server, as its supervisor sees it.
class ServedShop : public testing::Test {
 protected:
  static DbDescMap MapOf(SrvSlot slot) {
    DbDescMap descriptions;
    descriptions.SetHandle(slot);
    EXPECT_TRUE(descriptions.ReadTablespaces());
    return descriptions;
  }

  static void Insert(DavTable& table, const std::vector<Texts>& rows) {
    for (const Texts& row : rows) {
      Fill(table, row);
      table.NewRec();
    }
  }

  // In physical order, which is that of neither key.
  void InsertItems() {
    Insert(item, {{"30", "bolt", "5"}, {"10", "nut", "7"}, {"40", "nut", "5"}, {"20", "axle", "9"}});
  }

  int32_t ShownId() const { return item.FieldByName("id").AsLong(); }

  TestServer server;
  int32_t shopNumber = (server.CreateDatabase(), server.AddTablespace(kShopSchema));
  TestClient client = server.LoginSupervisor();
  DbDescMap map = MapOf(client);
  DbDesc& shop = map.Find("shop");
  DavTable item{&shop, "item"};
};

}  // namespace keldb::test
