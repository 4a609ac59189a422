// The tablespace that the table library's tests work on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tablelib/DavTable.h"
#include "utils/error/KelExcept.h"

namespace keldb::test {

inline constexpr std::string_view kShopSchema = R"(
<tablespace name="SHOP">
  <table name="ITEM">
    <field name="ID" type="long" key="unique"/>
    <field name="NAME" type="char" length="11" key="duplicates"/>
    <field name="STOCK" type="short"/>
    <field name="PRICE" type="double"/>
    <field name="PHOTO" type="long"/>
  </table>
  <table name="LINE">
    <field name="BILL" type="long"/>
    <field name="POS" type="short"/>
    <field name="ITEM" type="long" key="duplicates"/>
    <key name="BILL_POS" fields="BILL POS" kind="unique"/>
  </table>
  <table name="SAMPLE">
    <field name="TEXT" type="char" length="20"/>
    <field name="RAW" type="char" length="4" unsigned="true"/>
    <field name="LETTER" type="char"/>
    <field name="BYTE" type="char" unsigned="true"/>
    <field name="SHORT" type="short"/>
    <field name="USHORT" type="short" unsigned="true"/>
    <field name="INT" type="int"/>
    <field name="ULONG" type="long" unsigned="true"/>
    <field name="ADDRESS" type="address"/>
    <field name="FLOAT" type="float"/>
    <field name="DOUBLE" type="double"/>
  </table>
</tablespace>)";

using Texts = std::vector<std::string>;

// Zeroes the buffer and gives the table's first fields these values.
inline void Fill(DavTable& table, const Texts& values) {
  table.ClearBuffer();
  for (int32_t i = 0; i < std::ssize(values); ++i) table.FieldByIndex(i).SetText(values[static_cast<size_t>(i)]);
}

// One field of every record of the list. Buffer and position stay.
inline Texts Column(const DavTable& table, std::string_view field) {
  DbDesc& description = *table.GetDbDesc();
  const int32_t number = table.FieldByName(field).GetFieldNumber();
  const auto size = static_cast<size_t>(table.GetRecordSize());
  Texts column;
  for (ByteView rest = description.ListRecords(table.GetName()); !rest.empty(); rest = rest.subspan(size)) {
    column.push_back(description.FieldTextInRecord(rest, number));
  }
  return column;
}

// The code and the arguments of the DbDescError that the action raises, as "2003 ITEM COLOUR"; empty for none.
template <class Action>
std::string Failure(Action&& action) {
  try {
    action();
  } catch (const DbDescError& error) {
    std::string text = std::to_string(error.GetCode());
    for (const std::string& argument : error.GetArgs()) text += ' ' + argument;
    return text;
  }
  return {};
}

}  // namespace keldb::test
