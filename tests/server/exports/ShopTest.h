#pragma once

#include <gmock/gmock.h>

#include "fixture/TestServer.h"

namespace keldb::test {

// An ordinary user with all rights on two tables, which hold the items 3, 1 and 2 and three sales.
class ShopTest : public testing::Test {
 protected:
  ShopTest() {
    for (const auto& [id, name] : {std::pair("3", "cup"), {"1", "pen"}, {"2", "ink"}}) {
      Require(items_.New({{"ID", id}, {"NAME", name}}), "An item");
    }
    for (const auto& [id, item] : {std::pair("10", "1"), {"11", "3"}, {"12", "1"}}) {
      Require(sales_.New({{"ID", id}, {"ITEM", item}}), "A sale");
    }
    Require(items_.DefineKey("ID"), "The key");
  }

  TestClient OpenShop() {
    server_.CreateDatabase();
    server_.AddTablespace(R"(<tablespace name="SHOP">
      <table name="ITEM">
        <field name="ID" type="long" key="unique"/>
        <field name="NAME" type="char" length="12" key="duplicates"/>
        <field name="STOCK" type="long"/>
      </table>
      <table name="SALE">
        <field name="ID" type="long" key="unique"/>
        <field name="ITEM" type="long" key="duplicates"/>
      </table></tablespace>)");
    server_.AddUser("ANNA", "ALL ON SHOP");
    return server_.Login("ANNA");
  }

  TestServer server_;
  TestClient anna_ = OpenShop();
  const TestTable items_ = anna_.Table("SHOP", "ITEM");
  const TestTable sales_ = anna_.Table("SHOP", "SALE");
  const int32_t db_ = items_.db;
};

}  // namespace keldb::test
