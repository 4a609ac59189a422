/*
 * Compiles small XML schemas held in strings and checks what comes out. The first test reads the
 * compiled dictionary image back through DbStruct, and the second matches the text of the
 * SchemaError that a wrong line brings. The name x.xml is just a label that must come back in the
 * message.
 */
#include "dictionary/SchemaCompiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dictionary/DbStruct.h"
#include "utils/container/Bytes.h"

namespace keldb {
namespace {

TEST(SchemaCompilerTest, APlainTableGetsFilesOffsetsKeyNumbersAndOptions) {
  const CompiledSchema schema = CompileSchema(R"(
    <tablespace name="shop">
      <table name="item" stamped="true">
        <field name="id" type="long" key="unique" counter="sys.next"/>
        <field name="name" type="char" length="31" key="duplicates"/>
      </table>
      <table name="sys" kind="single"><field name="next" type="long"/></table>
    </tablespace>)");
  EXPECT_EQ(schema.name, "SHOP");
  DbStruct dictionary;
  dictionary.FromImage(schema.dictionary);
  const RecordEntry& item = dictionary.GetRecordEntryByName("ITEM");
  const FieldEntry& name = dictionary.GetFieldEntryByName("ITEM", "NAME");
  EXPECT_TRUE(item.isStamped());
  // ID, a long of four bytes, starts at 14, so NAME follows at 14 + 4 = 18, and its 31 bytes end
  // the record at 18 + 31 = 49. NAME is the second key and has number 1.
  EXPECT_EQ(std::tuple(item.dataOffset, item.length, name.position, name.keyNumber), std::tuple(14, 49, 18, 1));
  EXPECT_EQ(dictionary.GetFileEntry(item.file).fileName(), "SHOP\\ITEM.dat");
  EXPECT_EQ(dictionary.GetFileEntry(name.keyFile).fileName(), "SHOP\\ITEM.k01");

  // The first entry ties field 0, ITEM.ID, to its counter: SYS is the second table, hence 10001,
  // and its first field is number 1000. A counter may thus name a table that is declared further
  // down.
  const DboEntry options[] = {{1, 0, 10001, 1000}, {4, -1, -1, -1}, {11, 2, 4, 2}};
  EXPECT_EQ(schema.options, AsText(options, sizeof options));
}

TEST(SchemaCompilerTest, ABadSchemaGetsFileLineAndReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"<field name='B' type='text'/>", "type must be one of: char, short"},
      {"<field name='B' type='long' uniqe='true'/>", "has no attribute uniqe"},
      {"<feild name='B'/>", "cannot hold <feild>"},
      {"<field type='long'/>", "needs the attribute name"},
      {"<field name='a' type='long'/>", "there is a field A already"},
      {"<field name='B C' type='long'/>", "is no name"},
      {"<field name='B' type='char' length='0'/>", "cannot be empty"},
      {"<field name='B' type='char' length='-1'/>", "must be a number"},
      {"<field name='B' type='char' length='32767'/>", "too large"},
      {"<field name='B' type='long' offset='7'/>", "at least 10"},
      {"<field name='B' type='long' key='unique' keyFile='..\\k'/>", "inside the database directory"},
      {"<field name='B' type='long' key='unique' keyFile='X\\T.dat'/>", "both records and keys"},
      {"<field name='B' type='short' counter='T.A'/>", "of type long"},
      {"<field name='B' type='long' counter='U.A'/>", "no table U"},
      {"<key name='K' fields='A B'/>", "T has no data field B"},
      {"</table><table name='T'>", "there is a table T already"},
      {"<field name='B' name='C'/>", "Error"},
  };
  for (const auto& [line, reason] : cases) {
    // Each case stands on the third line, after a field A that some cases collide with or refer
    // to. The expected prefix x.xml:3: depends on the two line breaks before it. The case that
    // closes T and opens a second table still balances, as the closing tags then end the second
    // one.
    const std::string xml = std::string("<tablespace name='X'>\n<table name='T'><field name='A' type='long'/>\n") +
                            line + "\n</table></tablespace>";
    // ThrowsMessage calls what it is given and catches the exception itself, so the compilation is
    // wrapped in a lambda.
    EXPECT_THAT([&] { CompileSchema(xml, "x.xml"); },
                testing::ThrowsMessage<SchemaError>(
                    testing::AllOf(testing::StartsWith("x.xml:3: "), testing::HasSubstr(reason))));
  }
}

}  // namespace
}  // namespace keldb
