// How tables and maps of descriptions resolve names.
#include "platform/Locale.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/local/LocalShop.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/Recode.h"

namespace keldb::test {
namespace {

using NamesTest = LocalShop;

// The compound BILL_POS is left out of the field list, which leaves three fields. AliasFieldIndex
// counts from one and gives 2 for POS, while FieldByIndex counts from zero, so 3 is already past
// the end.
TEST_F(NamesTest, ATableStartsWithItsDataFields) {
  EXPECT_EQ(line.GetQualifiedName(), "SHOP.LINE");
  EXPECT_EQ(line.GetIdSequenceName(), "SHOP_line_NextID");
  EXPECT_EQ(line.GetFieldNames(), (Texts{"BILL", "POS", "ITEM"}));
  EXPECT_EQ(line.AliasFieldIndex("pos"), 2);
  EXPECT_EQ(Failure([&] { line.FieldByIndex(3); }), "2003 LINE 3");
  EXPECT_EQ(Failure([&] { DavTable(&shop, "bill"); }), "2002 SHOP bill");
  // A table made without a description can be constructed, but its operations refuse with 2011.
  EXPECT_EQ(Failure([&] { DavTable().FindRec(); }), "2011");
  EXPECT_EQ(Failure([&] { DavTable().ListSort("id", SortOrder::kAscending); }), "2011");
}

// A description keeps the tables it has made for a few spellings of their names; every other spelling is made anew
// each time, and comes out the same.
TEST_F(NamesTest, EverySpellingOfATableGivesTheSameTable) {
  // The second pass asks for spellings already seen, so a table that was kept is compared as well
  // as one newly made.
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string name : {"line", "item"}) {
      // Each bit of the mask makes one letter a capital. For "line" there are 16 masks, and 5,
      // with bits 0 and 2 set, gives "LiNe".
      for (unsigned capitals = 0; capitals < 1U << name.size(); ++capitals) {
        std::string spelling = name;
        for (size_t at = 0; at < name.size(); ++at) {
          if ((capitals >> at & 1U) != 0) spelling[at] = ToUpperAscii(spelling[at]);
        }
        const DavTable table(&shop, spelling);
        EXPECT_EQ(table.GetQualifiedName(), "SHOP." + ToUpper(name)) << spelling;
        // The sequence name keeps the caller's spelling while the qualified name is in capitals. A
        // table kept for one spelling therefore cannot simply be handed out for another.
        EXPECT_EQ(table.GetIdSequenceName(), "SHOP_" + spelling + "_NextID") << spelling;
        EXPECT_EQ(table.GetFieldNames(), DavTable(&shop, name).GetFieldNames()) << spelling;
      }
    }
  }
}

// The current locale folds the names, so what a table made under one locale found may be unknown under another.
TEST_F(NamesTest, NamesFoldByTheCurrentLocaleEachTime) {
  // Our schemas name in ASCII, but a dictionary from elsewhere may not: QRU becomes ÁRU.
  std::string image = CompileSchema(R"(<tablespace name="GOODS"><table name="QRU">
                                         <field name="PRICE" type="long"/></table></tablespace>)")
                          .dictionary;
  // One byte replaces one byte, so offsets within the image stay valid. The search can go on from
  // the same place because the changed text no longer matches there.
  for (size_t at = image.find("QRU"); at != std::string::npos; at = image.find("QRU", at)) image[at] = '\xC1';
  DbDesc goods;
  goods.LoadFromImage(image, "goods", 21);
  const std::string table = Utf8ToAnsi("áru");
  // The locale is global to the process. The guard puts the default back however the test ends, so
  // later tests are not affected.
  const ScopeGuard restore([] { platform::SetCurrentLocale(platform::DefaultLocale()); });
  // Hungarian comes twice, so the last round shows that the failure under "C" was not remembered,
  // just as the second shows that for the earlier success.
  for (const char* locale : {"Hungarian", "C", "Hungarian"}) {
    platform::SetCurrentLocale(*platform::FindLocale(locale));
    const bool folds = std::string_view(locale) == "Hungarian";
    // An empty text from Failure means that nothing was thrown. Under "C" the small letter does
    // not fold to the capital in the dictionary, so the table is unknown, and the message repeats
    // the name as it was asked for.
    EXPECT_EQ(Failure([&] { EXPECT_EQ(DavTable(&goods, table).FieldByName("price").GetFieldNumber(), 0); }),
              folds ? "" : "2002 GOODS " + table)
        << locale;
  }
}

TEST_F(NamesTest, AnAliasTakesThePlaceOfTheName) {
  // Repeating a pair and giving a field its own name are both accepted. What is refused is using
  // an alias already taken for another field, as "nr" for bill below.
  EXPECT_TRUE(line.AddAliases({{"nr", "pos"}, {"nr", "pos"}, {"bill", "bill"}}));
  EXPECT_EQ(Failure([&] { line.FieldByName("pos"); }), "2003 LINE POS");
  EXPECT_EQ(Failure([&] { line.AddAlias("nr", "bill"); }), "2015 NR");
  EXPECT_EQ(Failure([&] { line.AddAlias("x", "colour"); }), "2003 COLOUR");

  // An alias can itself be renamed: row replaces nr, yet the alias map is still keyed by the real
  // field, POS. Key names are then given with the alias too.
  EXPECT_TRUE(line.AddAlias("row", "nr"));
  line.FieldByName("row") = 3;
  EXPECT_EQ(line.GetFieldTexts({"row"}), Texts{"3"});
  EXPECT_EQ(line.GetAliases().at("POS"), "ROW");
  EXPECT_EQ(line.GetKeyFieldNames("bill_pos"), (Texts{"BILL", "ROW"}));
  EXPECT_TRUE(line.IsPrimaryKeyField("row"));
  // The real name stays known among the fields even though it no longer serves as an alias, so the
  // kind of name asked for matters.
  EXPECT_TRUE(line.HasName("pos", DavTable::Names::kFields));
  EXPECT_FALSE(line.HasName("pos", DavTable::Names::kAliases));
}

// Copies of a table share its names until one of them changes its own: the others, and the tables made later from the
// description, keep theirs.
TEST_F(NamesTest, EachCopyOfATableChangesOnlyItsOwnNames) {
  // Gives those of the four names that the table currently answers to. Since a new alias displaces
  // the one before, exactly one is expected for each table.
  const auto knows = [](const DavTable& table) {
    Texts names;
    for (const std::string_view name : {"pos", "row", "seat", "place"}) {
      if (table.HasName(name, DavTable::Names::kAliases)) names.emplace_back(name);
    }
    return names;
  };
  DavTable renamed = line;
  EXPECT_TRUE(renamed.AddAlias("row", "pos"));
  // This copies a table that has already changed its names, so a second change must part it from
  // renamed as well as from line.
  DavTable again = renamed;
  EXPECT_TRUE(again.AddAlias("seat", "row"));
  DavTable assigned = line;
  // Assignment replaces the names assigned had from line by those of again. The alias added next
  // must then stay out of again.
  assigned = again;
  EXPECT_TRUE(assigned.AddAlias("place", "seat"));

  EXPECT_EQ(knows(line), Texts{"pos"});
  EXPECT_EQ(knows(renamed), Texts{"row"});
  EXPECT_EQ(knows(again), Texts{"seat"});
  EXPECT_EQ(knows(assigned), Texts{"place"});
  EXPECT_EQ(knows(DavTable(&shop, "line")), Texts{"pos"});
}

TEST_F(NamesTest, AFieldListIsRebuiltOnAnotherDescription) {
  // This sets the order of the fields, and that order has to survive the copy to the other
  // description.
  item.SetFieldList({"NAME", "ID"});
  item.AddAlias("nr", "id");
  // TOTAL is no column of the table. It has no place in the record and can only carry its own
  // value.
  item.AddField(DavFld("", "total", FieldType::kShort, 0, Signedness::kUnsigned));
  EXPECT_EQ(Failure([&] { item.AddField(DavFld(&item, "name")); }), "2003 name");

  DbDesc copy = shop;
  DavTable other(&copy, "item");
  // Order, aliases and added fields come along, but the columns are bound to the buffer of the
  // other description: 8 written through "nr" lands in copy, and item still reads 0. TOTAL stays
  // detached and unsigned.
  other.CopyFieldsFrom(item);
  EXPECT_EQ(other.GetFieldNames(), (Texts{"NAME", "ID", "TOTAL"}));
  other.FieldByName("nr") = 8;
  EXPECT_EQ(copy.FieldAsTextByName("item", "id"), "8");
  EXPECT_EQ(item.FieldByName("nr").AsLong(), 0);
  EXPECT_TRUE(other.FieldByIndex(2).IsDetached());
  EXPECT_TRUE(other.FieldByIndex(2).GetFieldDesc().isUnsigned());
}

TEST_F(NamesTest, AMapResolvesQualifiedNames) {
  DbDescMap map;
  map.Add(shop);
  // The three numbers are put into a tuple so that one comparison covers them. The field is -1 if
  // the name stops at the table.
  const auto field = [&](std::string_view name) {
    const DbDescMap::Resolved found = map.ResolveField(name);
    return std::tuple(found.dbNumber, found.recordId, found.fieldNumber);
  };
  EXPECT_EQ(field("line"), std::tuple(20, 10001, -1));
  EXPECT_EQ(field("shop.line"), std::tuple(20, 10001, -1));
  EXPECT_EQ(field("line.pos"), std::tuple(20, 10001, 1001));
  // An empty part between two dots is skipped.
  EXPECT_EQ(field("shop..line.pos"), std::tuple(20, 10001, 1001));
  // ResolveField answers an unknown tablespace with -1 throughout, whereas ResolveTable throws for
  // it.
  EXPECT_EQ(field("mall.line.pos"), std::tuple(-1, -1, -1));

  const auto split = [&](std::string_view name) {
    // The dashes show which parts the call leaves untouched. A lone table name is passed on as
    // written, but the parts of a dotted name come back in capitals.
    Texts parts(3, "-");
    map.SplitQualifiedName(name, parts[0], parts[1], parts[2]);
    return parts;
  };
  EXPECT_EQ(split("line"), (Texts{"-", "line", "-"}));
  EXPECT_EQ(split("shop.line"), (Texts{"SHOP", "LINE", "-"}));
  EXPECT_EQ(split("line.pos"), (Texts{"-", "LINE", "POS"}));

  // The twin has the same tables under another name and number. From now on a bare "line" fits
  // both descriptions and is refused as ambiguous with 2042, while "annex.line" still resolves.
  DbDesc twin;
  twin.LoadFromImage(shop.ToImage(), "annex", 21);
  map.Add(twin);
  // ANNEX was added second but stands first, so an index obtained before an Add may mean another
  // description afterwards.
  EXPECT_EQ(map.GetAt(0).GetDbName(), "ANNEX");
  EXPECT_EQ(map.ResolveTable("annex.line").dbNumber, 21);
  EXPECT_EQ(Failure([&] { map.GetAt(2); }), "2000 index: 2");
  for (const auto& [name, failure] : FieldConditions{{"line", "2042 LINE"},
                                                     {"bill", "2002 BILL"},
                                                     {"shop.bill", "2002 SHOP.BILL"},
                                                     {"mall.line", "2000 MALL.LINE"},
                                                     {"a.b.c", "2019 a.b.c"}}) {
    EXPECT_EQ(Failure([&, &table = name] { map.ResolveTable(table); }), failure);
  }
  EXPECT_TRUE(map.Remove("Annex"));
  EXPECT_EQ(Failure([&] { map.Find("annex"); }), "2000 ANNEX");
}

}  // namespace
}  // namespace keldb::test
