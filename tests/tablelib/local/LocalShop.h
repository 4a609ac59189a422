/*
 * Provides the fixture shared by the tests of this folder: a description compiled in memory from
 * the shop schema, and three tables working on its buffers and lists.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dictionary/SchemaCompiler.h"
#include "support/Raised.h"
#include "tablelib/DavTable.h"
#include "tablelib/Shop.h"

namespace keldb::test {

// The shop's description without a server behind it.
class LocalShop : public testing::Test {
 protected:
  // Each call compiles anew and returns an independent description, for tests that need a second
  // one.
  static DbDesc Load() {
    DbDesc description;
    description.LoadFromImage(CompileSchema(kShopSchema).dictionary, "shop", 20);
    return description;
  }

  void AppendItems(const std::vector<Texts>& rows) {
    for (const Texts& row : rows) {
      Fill(item, row);
      item.ListAppendBuffer();
    }
  }

  int32_t ShownId() const { return item.FieldByName("id").AsLong(); }

  // Must stay above the tables: members are initialised in the order of declaration, and each
  // table looks up its name through this address.
  DbDesc shop = Load();
  DavTable item{&shop, "item"};
  DavTable line{&shop, "line"};
  DavTable sample{&shop, "sample"};
};

}  // namespace keldb::test
