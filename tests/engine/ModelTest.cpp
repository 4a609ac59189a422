// Random operations by several tasks, checked against a model that knows nothing of trees, encodings or read-ahead.

#include <algorithm>
#include <array>
#include <compare>
#include <cstring>
#include <map>
#include <optional>
#include <random>

#include "dictionary/KelCountryTable.h"
#include "engine/EngineFixture.h"
#include "utils/text/TextField.h"

namespace keldb::engine {
namespace {

// Both types in both tablespaces use these fields, so a test step can pick any table and key at
// random. Each field has its own key and the compound key comes last, which makes it number 10
// after fields 0 to 9. Only NUMBER and NAME_SMALL_RAW are unique.
constexpr const char* kFields = R"(
  <field name="NUMBER" type="long" key="unique"/>
  <field name="COUNT" type="long" unsigned="true" key="duplicates"/>
  <field name="WEIGHT" type="double" key="duplicates"/>
  <field name="RATIO" type="float" key="duplicates"/>
  <field name="LINK" type="address" key="duplicates"/>
  <field name="SMALL" type="short" key="duplicates"/>
  <field name="PORT" type="short" unsigned="true" key="duplicates"/>
  <field name="NAME" type="char" length="4" key="duplicates"/>
  <field name="RAW" type="char" length="3" unsigned="true" key="duplicates"/>
  <field name="FLAG" type="char" key="duplicates"/>
  <key name="NAME_SMALL_RAW" fields="NAME SMALL RAW" kind="unique"/>)";

// Rows go to the engine as plain memory, so the members must keep the order and sizes of kFields.
struct Row {
  int32_t number;
  uint32_t count;
  double weight;
  float ratio;
  uint32_t link;
  int16_t small;
  uint16_t port;
  char name[4];
  std::array<uint8_t, 3> raw;
  int8_t flag;
};
// The record ends at byte 36, while the alignment of the double rounds sizeof(Row) up to 40.
// Comparing only these bytes keeps the padding from making equal rows differ.
constexpr size_t kRowSize = offsetof(Row, flag) + 1;

constexpr int kKeys = 11;
constexpr int kCompound = 10;
constexpr int kPhysical = kKeys;  // An order like the keys', in which all values are equal.
// Where each single-field key starts in Row, by key number: NAME is key 7 at byte 28. The compound
// key has no entry, since its parts do not lie together in key order.
constexpr std::array<size_t, kCompound> kOffsets = {0, 4, 8, 16, 20, 24, 26, 28, 32, 35};
constexpr int kTypes = 2;
constexpr int kDbs = 2;

struct Entry {
  Row row;
  Address address;
};

// A place in one order. `side` is -1 or 1 after a step past the end.
struct Place {
  // A copy, so that the place keeps its old values after the row is rewritten or deleted.
  Entry entry;
  int side = 0;
};

using Rows = std::map<Address, Row>;

class ModelTest : public EngineTest, public testing::WithParamInterface<unsigned> {
 protected:
  struct TableState {
    std::optional<Rows> pending;  // The whole table, once the user holds its write lock.
    std::array<std::optional<Place>, kKeys + 1> places;
  };

  struct User {
    std::unique_ptr<Task> task;
    bool inTransaction = false;
    std::array<std::array<TableState, kTypes>, kDbs> tables;
  };

  void SetUp() override {
    // Odd seeds sort without regard to case, with an accented vowel and a letter that counts as two.
    if (GetParam() % 2 == 1) test::WriteWholeFile(dir_ / "rirer.ctb", "ignorecase\n\xE1,a,1,A\n\xDF,s,0,ZZ\n");
    // Loaded only after the file above is written, so that the model sorts names by the rules in
    // this directory.
    table_ = KelCountryTable(dir_ / "");
    for (const char* name : {"ONE", "TWO"}) {
      Create(name, std::string("<table name='A'>") + kFields + "</table><table name='B'>" + kFields + "</table>");
    }
    Reopen();
  }

  // Gives 0 to count - 1, so count must not be 0.
  int Pick(int count) { return static_cast<int>(random_() % count); }
  template <class T>
  T PickOf(std::initializer_list<T> values) {
    return values.begin()[Pick(values.size())];
  }

  // Few distinct values per field make duplicates and collisions frequent. The two zeros of WEIGHT
  // and RATIO compare equal but differ in their bytes: they share a place in the key, yet must be
  // read back exactly as written.
  Row RandomRow() {
    Row row{};
    row.number = Pick(8) == 0 ? PickOf({INT32_MIN, INT32_MAX, -65536, 65536}) : Pick(400) - 200;
    row.count = PickOf({0u, 1u, 255u, 256u, 0x80000000u, UINT32_MAX});
    row.weight = PickOf<double>({-1e300, -1.5, -0.0, 0.0, 5e-324, 1.5, INFINITY});
    row.ratio = PickOf<float>({-INFINITY, -2.0f, -0.0f, 0.0f, 0.25f, 3e38f});
    row.link = PickOf({0u, 7u, 0xF0000000u});
    row.small = PickOf<int16_t>({INT16_MIN, -1, 0, 1, 256, INT16_MAX});
    row.port = PickOf<uint16_t>({0, 255, 256, 65535});
    // Whatever follows a zero byte is not part of the text.
    for (char& c : row.name) c = PickOf({'\0', 'a', 'A', 'b', '\xE1', '\xDF', '\xFF'});
    for (uint8_t& byte : row.raw) byte = PickOf<uint8_t>({0, 'a', 'A', 255});
    row.flag = PickOf<int8_t>({-128, -1, 0, 'a', 'A'});
    return row;
  }

  // Orders two rows by one key. The ordering is partial only because of the floating-point fields;
  // RandomRow makes no NaN, so two rows are never unordered.
  std::partial_ordering Compare(int order, const Row& a, const Row& b) const {
    const auto names = table_.Compare(ReadTextField(a.name), ReadTextField(b.name), sizeof a.name + 1) <=> 0;
    const std::partial_ordering orders[] = {a.number <=> b.number,
                                            a.count <=> b.count,
                                            a.weight <=> b.weight,
                                            a.ratio <=> b.ratio,
                                            a.link <=> b.link,
                                            a.small <=> b.small,
                                            a.port <=> b.port,
                                            names,
                                            a.raw <=> b.raw,
                                            a.flag <=> b.flag,
                                            names != 0 ? names : std::tie(a.small, a.raw) <=> std::tie(b.small, b.raw),
                                            std::partial_ordering::equivalent};
    return orders[order];
  }

  // The address breaks ties, which puts duplicates in order of address. In the physical order all
  // values tie, so the address alone decides.
  std::partial_ordering Compare(int order, const Entry& a, const Entry& b) const {
    const auto values = Compare(order, a.row, b.row);
    return values != 0 ? values : a.address <=> b.address;
  }

  // The nearest entry beyond `from` in the direction, by a plain scan.
  std::optional<Entry> Neighbour(int order, const std::optional<Place>& from, int direction) {
    const auto beyond = [&](const Entry& a, const Entry& b) {
      return direction > 0 ? Compare(order, a, b) > 0 : Compare(order, a, b) < 0;
    };
    std::optional<Entry> best;
    for (const auto& [address, row] : Visible()) {
      const Entry entry = {row, address};
      // A step goes strictly beyond the place, except when it turns back after running off the
      // end. With rows 1, 2, 3 and the place at 3, a step forward finds nothing and sets side to
      // 1; the next step back must give 3 again, not 2.
      const bool ahead =
          !from || beyond(entry, from->entry) || (from->side == -direction && !beyond(from->entry, entry));
      if (ahead && (!best || beyond(*best, entry))) best = entry;
    }
    return best;
  }

  Task& task() { return *user_->task; }
  int32_t type() const { return 10000 + type_; }
  int32_t field(int key) const { return type_ * 1000 + key; }
  TableState& state() { return user_->tables[db_][type_]; }
  // A user sees its own pending table, or else the committed one, whatever other users have
  // pending.
  Rows& Visible() { return state().pending ? *state().pending : committed_[db_][type_]; }

  void ExpectReached(Status status, int order, const std::optional<Entry>& expected) {
    ASSERT_EQ(status, expected ? Status::kOk : Status::kNotFound) << "order " << order;
    if (!expected) return;
    Row row;
    Address address = 0;
    ASSERT_OK(task().GetAddress(db_, &address));
    ASSERT_EQ(address, expected->address) << "order " << order;
    ASSERT_OK(task().Read(db_, type(), &row));
    ASSERT_EQ(std::memcmp(&row, &expected->row, kRowSize), 0);
    // Reaching a record through a key also moves the physical place, but leaves the other keys
    // where they stood.
    state().places[order] = state().places[kPhysical] = Place{*expected};
  }

  bool Step(int order, int direction, bool fromEnd) {
    std::optional<Place>& place = state().places[order];
    const auto expected = Neighbour(order, fromEnd ? std::nullopt : place, direction);
    const auto byKey =
        direction > 0 ? (fromEnd ? &Task::FirstKey : &Task::NextKey) : (fromEnd ? &Task::LastKey : &Task::PrevKey);
    const auto physical = direction > 0 ? (fromEnd ? &Task::FirstRecord : &Task::NextRecord)
                                        : (fromEnd ? &Task::LastRecord : &Task::PrevRecord);
    ExpectReached(order == kPhysical ? (task().*physical)(db_, type()) : (task().*byKey)(db_, field(order)), order,
                  expected);
    // Only a step that went on from a place can run past the end. A failed search from an end
    // leaves the place as it was.
    if (!expected && !fromEnd && place) place->side = direction;
    return expected.has_value();
  }

  void FindValue(int key, const Row& row) {
    std::string value(reinterpret_cast<const char*>(&row) + (key == kCompound ? 0 : kOffsets[key]),
                      kRowSize - (key == kCompound ? 0 : kOffsets[key]));
    // The compound value is packed in the order of the key's fields, not of the record: 4 bytes of
    // NAME, 2 of SMALL, 3 of RAW.
    if (key == kCompound)
      value = value.substr(kOffsets[7], 4) + value.substr(kOffsets[5], 2) + value.substr(kOffsets[8], 3);
    // Addresses start above 0, so address 0 stands just before all rows with this value. The first
    // neighbour forward is the first duplicate, if there is one. If there is none, the place stays
    // here, and later steps go on from where the value would have been.
    state().places[key] = Place{{row, 0}};
    auto expected = Neighbour(key, state().places[key], 1);
    if (expected && Compare(key, expected->row, row) != 0) expected.reset();
    ExpectReached(task().FindKey(db_, field(key), value.data()), key, expected);
  }

  // Goes on from wherever the order stands, which may be from before anybody's writes. May delete as it goes.
  void Walk(bool deleting) {
    const int order = Pick(kKeys + 1);
    int direction = PickOf({-1, 1});
    // Half of the deleting walks take every row from the same end, unless the direction turns.
    const bool alwaysFromEnd = deleting && Pick(2) == 0;
    // The physical order has to start from an end, because NextRecord and PrevRecord need a
    // current record. Keys may start without a place.
    if (order == kPhysical && !Step(order, direction, true)) return;
    if (order != kPhysical && Pick(2) == 0) FindValue(order, RandomRow());
    for (int steps = Pick(deleting ? 30 : 60); steps > 0 && !HasFailure(); --steps) {
      if (Pick(12) == 0) direction = -direction;
      if (Step(order, direction, alwaysFromEnd || Pick(40) == 0) && deleting && Pick(10) != 0) DeleteCurrent();
    }
  }

  void DeleteCurrent() {
    ASSERT_OK(task().Delete(db_, type()));
    const Place place = *state().places[kPhysical];
    // A delete moves every order to the deleted row, so that the next step in any of them finds a
    // neighbour of a row that is gone.
    state().places.fill(place);
    Visible().erase(place.entry.address);
  }

  // Names are compared by the character table, so under ignorecase "a" and "A" collide if SMALL
  // and RAW are equal too. A rewritten row is excepted by its own address; an insert passes 0,
  // which no row has.
  bool Collides(const Row& row, Address except) {
    return std::ranges::any_of(Visible(), [&](const auto& other) {
      return other.first != except &&
             (Compare(0, row, other.second) == 0 || Compare(kCompound, row, other.second) == 0);
    });
  }

  void Insert() {
    const Row row = RandomRow();
    const bool collides = Collides(row, 0);
    ASSERT_EQ(task().Insert(db_, type(), &row), collides ? Status::kDuplicate : Status::kOk);
    if (collides) return;
    Address address = 0;
    ASSERT_OK(task().GetAddress(db_, &address));
    // Both types of a tablespace share one rising sequence of addresses. Aborts do not lower
    // lastAddress_, so an address given to an aborted insert must not come back.
    ASSERT_GT(address, lastAddress_[db_]);
    lastAddress_[db_] = address;
    Visible()[address] = row;
  }

  void Rewrite() {
    // Picks from 1 to one past the highest address, so it may hit a deleted row, one of the other
    // type, or none at all.
    const Address address = 1 + Pick(lastAddress_[db_] + 1);
    const auto found = Visible().lower_bound(address);
    ASSERT_EQ(task().SetCurrent(db_, type(), address), Visible().contains(address) ? Status::kOk : Status::kNotFound);
    if (found == Visible().end()) return;
    ASSERT_OK(task().SetCurrent(db_, type(), found->first));
    Row row = RandomRow();
    if (Pick(2) == 0) row.number = found->second.number;
    const bool collides = Collides(row, found->first);
    ASSERT_EQ(task().Rewrite(db_, type(), &row), collides ? Status::kDuplicate : Status::kOk);
    if (!collides) found->second = row;
    // Without SyncKeys each key goes on from its old place, even if the rewrite moved the row
    // elsewhere in that key.
    if (Pick(2) == 0) return;
    ASSERT_OK(task().SyncKeys(db_));
    state().places.fill(Place{{found->second, found->first}});
  }

  bool LockForWriting() {
    if (!std::exchange(user_->inTransaction, true)) {
      EXPECT_OK(task().Begin());
    }
    const bool taken =
        std::ranges::any_of(users_, [&](const User& u) { return &u != user_ && u.tables[db_][type_].pending; });
    EXPECT_EQ(task().Lock(db_, type(), LockMode::kWrite), taken ? Status::kUnavailable : Status::kOk);
    // The write lock keeps other writers out, so a copy of the whole table can later replace the
    // committed one without losing anybody's changes.
    if (!taken && !state().pending) state().pending = committed_[db_][type_];
    return !taken;
  }

  void EndTransaction(bool commit) {
    const Status expected = std::exchange(user_->inTransaction, false) ? Status::kOk : Status::kNoTransaction;
    ASSERT_EQ(commit ? task().Commit() : task().Abort(), expected);
    for (int db = 0; db < kDbs; ++db) {
      for (int index = 0; index < kTypes; ++index) {
        const auto pending = std::exchange(user_->tables[db][index].pending, std::nullopt);
        if (pending && commit) committed_[db][index] = *pending;
      }
    }
  }

  void Reopen() {
    // Destroying the tasks drops their pending writes, as an abort would, and the model forgets
    // them together with all places. Committed rows and the highest addresses must survive.
    for (User& user : users_) user = User();
    ExpectConsistent("ONE");
    ExpectConsistent("TWO");
    if (Pick(2) == 0) {
      ASSERT_OK(Start({"ONE"}, OpenMode::kExclusive)->RebuildKeys(0));
    }
    for (User& user : users_) {
      user.task = Start({"ONE", "TWO"});
      // All users run on one thread, so a lock that waited for another user would never be
      // granted. With no wait it is refused at once.
      user.task->SetLockWait({});
    }
  }

  void Act() {
    // Staying with one user and table for a while lets pending writes pile up.
    if (user_ == nullptr || Pick(6) == 0) {
      user_ = &users_[Pick(users_.size())];
      db_ = Pick(kDbs);
      type_ = Pick(kTypes);
    }
    const int dice = Pick(1000);
    if (dice < 4) return Reopen();
    if (dice < 100) return EndTransaction(dice < 80);
    // Reading walks take no lock, so they also run while another user has writes pending in the
    // same table.
    if (dice < 450) return Walk(false);
    if (!LockForWriting()) return;
    if (dice < 560) return Walk(true);
    if (dice < 750) return Rewrite();
    for (int count = Pick(16); count > 0; --count) Insert();
    uint32_t count = 0;
    ASSERT_OK(task().CountRecords(db_, type(), &count));
    ASSERT_EQ(count, Visible().size());
  }

  std::mt19937 random_{GetParam()};
  KelCountryTable table_;
  Rows committed_[kDbs][kTypes];
  Address lastAddress_[kDbs] = {};
  std::array<User, 3> users_;
  User* user_ = nullptr;
  int db_ = 0;
  int type_ = 0;
};

TEST_P(ModelTest, AgreesWithTheModel) {
  for (int round = 0; round < 2000; ++round) {
    Act();
    ASSERT_FALSE(HasFailure()) << "round " << round;
  }
  Reopen();
}

// Seeds 1 and 3 run with the character table file, 0 and 2 without it.
INSTANTIATE_TEST_SUITE_P(Seeds, ModelTest, testing::Range(0u, 4u));

}  // namespace
}  // namespace keldb::engine
