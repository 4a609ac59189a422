#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "fixture/TestServer.h"
#include "support/TempDir.h"
#include "utils/container/FunctionRef.h"

namespace keldb::test {

// The tables that the SQL scripts expect, and one with a field of every kind.
inline constexpr std::string_view kFuzzSchema = R"(
<tablespace name="SHOP">
  <table name="CUSTOMER" stamped="true">
    <field name="ID" type="long" key="unique"/>
    <field name="NAME" type="char" length="21" key="duplicates"/>
    <field name="GRADE" type="char" length="1"/>
    <field name="JOINED" type="long"/>
  </table>
  <table name="ORDERS">
    <field name="ID" type="long" key="unique"/>
    <field name="CUSTOMER" type="long" key="duplicates"/>
    <field name="TOTAL" type="double"/>
    <field name="PLACED" type="double"/>
  </table>
  <table name="LINE">
    <field name="ORDERID" type="long"/>
    <field name="POS" type="short"/>
    <field name="QTY" type="long"/>
    <key name="PLACE" fields="ORDERID POS" kind="unique"/>
  </table>
  <table name="NOTES">
    <field name="N" type="short"/>
    <field name="TEXT" type="char" length="21"/>
  </table>
  <table name="MIXED">
    <field name="SERIAL" type="long" key="unique" counter="TALLY.SERIALS"/>
    <field name="WEIGHT" type="float" key="duplicates"/>
    <field name="RAW" type="char" length="4" unsigned="true" key="duplicates"/>
    <field name="TAG" type="char" length="5"/>
    <field name="SIZES" type="short" unsigned="true" dimensions="2"/>
    <group name="PAIR" dimensions="2"><field name="LINK" type="address"/></group>
    <key name="LABEL" fields="TAG WEIGHT RAW"/>
  </table>
  <table name="TALLY"><field name="SERIALS" type="long"/></table>
</tablespace>)";

// A running server with a small database, which can be put back as it was made: some rows in SHOP, the user ANNA who
// may read them, the sequence TICKET, the blob file PHOTOS and the connection MAIN.
class FuzzServer : public TestServer {
 public:
  FuzzServer();

  // Runs the part of an input's work that may change the database. A login and a logoff stay outside, since each
  // writes a row of history.
  void Watch(FunctionRef<void()> work);
  bool hasChanged() const { return changed_; }

  // No client may be left. It mostly costs nothing unless the watched work has written more than logs.
  void Reset();

 private:
  using WriteTimes = std::map<std::string, std::filesystem::file_time_type>;

  void Keep();
  WriteTimes ReadWriteTimes() const;

  TempDir pristine_;
  std::optional<TestClient> keeper_;  // Holds the tablespaces open, since opening them costs more than most inputs.
  bool changed_ = false;
  int uses_ = 0;
};

}  // namespace keldb::test
