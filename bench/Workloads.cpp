/*
 * Measures each operation on our side against a reference and checks all that is read, so that a
 * fast but wrong answer fails. Most benchmarks make their inputs first, run untimed once where
 * caches matter, and then let Alternate take turns between the two sides. Reading benchmarks share
 * the table that MainTable builds on first use, while writing ones make fresh tables or continue
 * with unused ids. Generic lambdas run the same code on KeldbUser and SqliteUser. The host
 * benchmarks put a serving thread and a socket between the user and the server.
 */
#include "Workloads.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <utility>

#include "host/protocol/ExportTable.h"
#include "host/protocol/Message.h"
#include "host/serve/Host.h"
#include "platform/FileSystem.h"
#include "utils/container/Bytes.h"
#include "utils/container/Compression.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/Format.h"

namespace keldb::bench {
namespace {

constexpr double kMegabyte = 1e6;
constexpr int kArchiveLevel = 9;

template <class User>
void FindAll(User& user, std::span<const int32_t> ids) {
  for (const int32_t id : ids) {
    const Item item = user.Find(id);
    Expect(item.id == id && item.isIntact(), "a find");
  }
}

// The table must hold just the ids below `count`.
template <class User>
void WalkAll(User& user, int32_t count) {
  int32_t next = 0;
  // The counter moves on inside the check, so a gap, a duplicate or a wrong order fails at that
  // row. Rows missing at the end fail the comparison below, as does a row too many.
  user.Walk([&](const Item& item) { Expect(item.id == next++ && item.isIntact(), "a step"); });
  Expect(next == count, "the length of a walk");
}

// The seconds of each kind of statement over two tables of `items`, which are empty before and after.
std::map<std::string, double> TimeStatements(KeldbUser& user, const std::string& detail,
                                             const std::vector<Item>& items) {
  const std::string master = user.table();
  // The commit is part of the change, so its sync is included in the measured time.
  const auto change = [&](const std::string& statement) {
    user.Sql(statement);
    user.Sql("COMMIT;");
  };
  const auto select = [&](const std::string& statement, const std::function<bool(const Item&)>& isRight) {
    size_t rows = 0;
    // Counting within the check stops a statement that answers too many rows at the first surplus
    // one.
    user.Select(statement,
                [&](const Item& item) { Expect(++rows <= items.size() && isRight(item), "a selected row"); });
    Expect(rows == items.size(), "the number of selected rows");
  };
  // One line for each Item, made before any clock starts: id 205 becomes "205,2," and its text.
  std::string lines;
  for (const Item& item : items) lines += FormatStr("%d,%d,%s\n", item.id, item.batch, item.text);
  const auto import = [&](const std::string& table) {
    user.sql().SetSqlText(lines);
    Expect(user.sql().ImportFile(table) == items.size(), "the number of imported rows");
  };

  // The first import, into the detail table, is not timed. It also makes the user's importer, so
  // the list of tablespaces is read before the timed statements.
  std::map<std::string, double> seconds;
  import(detail);
  seconds["import"] = SecondsOnColdHeap([&] { import(master); });
  seconds["ORDER BY"] = SecondsOnColdHeap([&] {
    std::string last;
    // exchange answers the previous text while storing this one, so each row is compared with the
    // one before it. The first meets an empty string, which sorts before everything.
    select("SELECT id, batch, text FROM " + master + " ORDER BY text;",
           [&](const Item& item) { return item.isIntact() && std::exchange(last, item.text) <= item.text; });
  });
  seconds["join"] = SecondsOnColdHeap([&] {
    // The id and batch come from one table and the text from the other, so isIntact also tests the
    // match: the text's last letter has to fit the id.
    select("SELECT " + master + ".id, " + master + ".batch, " + detail + ".text FROM " + master + ", " + detail +
               " WHERE " + detail + ".id = " + master + ".id;",
           &Item::isIntact);
  });
  // All ids are 0 or more, so the condition keeps every row while still giving the statement a
  // WHERE to evaluate.
  seconds["UPDATE"] = SecondsOnColdHeap([&] { change("UPDATE " + master + " SET batch = batch + 1 WHERE id >= 0;"); });
  // Not isIntact, since the batch is now one higher than the id implies: id 205 has batch 3.
  user.Walk([](const Item& item) { Expect(item.batch == item.id / Item::kPerBatch + 1, "an updated row"); });
  seconds["DELETE"] = SecondsOnColdHeap([&] { change("DELETE FROM " + master + " WHERE id >= 0;"); });
  WalkAll(user, 0);
  // Empties the detail table too, untimed, so that both tables end as they began.
  change("DELETE FROM " + detail + ";");
  return seconds;
}

// Sends a message of an Item's size to another thread and waits for one back, `count` times.
double BareRoundTrips(size_t count) {
  int ends[2];
  Expect(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "socketpair");
  const ScopeGuard closeBoth([&] { std::ranges::for_each(ends, close); });
  return Seconds([&] {
    InParallel(2, [&](size_t end) {
      Item item{};
      const auto give = [&] { Expect(send(ends[end], &item, sizeof item, 0) == sizeof item, "send"); };
      const auto take = [&] { Expect(recv(ends[end], &item, sizeof item, 0) == sizeof item, "recv"); };
      // End 0 sends and then waits, end 1 waits and then sends, so one message is under way at a
      // time and each pass is a full round trip.
      for (size_t trip = 0; trip < count; ++trip) {
        if (end == 0) give();
        take();
        if (end == 1) give();
      }
    });
  });
}

// The blocks of an archive's volumes as they are stored, in order; docs/administration.md gives the format.
std::vector<std::string> StoredBlocks(const std::string& folder) {
  constexpr size_t kVolumeHeaderSize = 1024;
  constexpr size_t kNameSize = 260;
  std::vector<std::string> blocks;
  // Volumes are numbered from 00000000.dcx without gaps; the first number that cannot be opened
  // ends the archive.
  for (int number = 0;; ++number) {
    std::ifstream file(folder + FormatStr("%08d.dcx", number), std::ios::binary);
    if (!file) break;
    const std::string volume(std::istreambuf_iterator<char>(file), {});
    // After the volume's header each block is a name of 260 bytes, a length of 4 and the data. A
    // first block of 500 bytes starts at 1024, so the next one starts at 1788.
    for (size_t at = kVolumeHeaderSize; at < volume.size();) {
      uint32_t stored = 0;
      std::memcpy(&stored, volume.data() + at + kNameSize, sizeof stored);
      blocks.push_back(volume.substr(at + kNameSize + sizeof stored, stored));
      at += kNameSize + sizeof stored + stored;
    }
  }
  Expect(!blocks.empty(), "the blocks of an archive");
  return blocks;
}

// The blocks of an archive as they were before packing.
std::vector<MallocBuffer> ArchivedBlocks(const std::string& folder) {
  std::vector<MallocBuffer> blocks;
  for (const std::string& stored : StoredBlocks(folder)) {
    // An empty block stays in the list as an empty buffer, so the list is as long as that of the
    // stored blocks, which Archive compares.
    blocks.push_back(stored.empty() ? MallocBuffer() : KeZUncompress(AsBytes(stored)));
  }
  return blocks;
}

// The blocks packed as an archive packs them, with zlib's level 9, but on one thread.
double PackOnOneThread(const std::vector<MallocBuffer>& blocks) {
  return Seconds([&] {
    for (const MallocBuffer& block : blocks) {
      // The packed result is dropped at once, since the time is all that counts here. Empty blocks
      // have nothing to pack.
      if (!block.empty()) KeZCompress(block.bytes(), kArchiveLevel);
    }
  });
}

// The server's host, answering on the socket of `folder` from a thread of its own until it is destroyed.
class ServingHost {
 public:
  // The thread starts in the last member's initializer, when the host and the event descriptor it
  // uses already exist.
  ServingHost(const host::ServerLibrary& library, const std::string& folder)
      : host_(library, folder + "/", {}),
        stop_(eventfd(0, EFD_CLOEXEC)),
        serving_(std::async(std::launch::async, [this] { host_.Serve(stop_); })) {}
  ServingHost(const ServingHost&) = delete;
  ServingHost& operator=(const ServingHost&) = delete;
  ~ServingHost() {
    // The event tells Serve to return. The descriptor is closed after the thread has ended, as it
    // is in use until then. wait is used because get could throw from a destructor.
    eventfd_write(stop_, 1);
    serving_.wait();
    close(stop_);
  }

 private:
  host::Host host_;
  int stop_;
  std::future<void> serving_;
};

}  // namespace

// The server gets the member and not the parameter, which has been moved from.
Workloads::Workloads(std::string folder, int32_t records, int rounds)
    : folder_(std::move(folder)), records_(records), rounds_(rounds), server_(folder_) {}

// Each id from `first` on occurs once, in random order: a count of 200 from 400 gives 400 to 599.
// Loads therefore do not arrive sorted by key.
std::vector<Item> Workloads::Items(int32_t count, int32_t first) {
  std::vector<Item> items;
  items.reserve(count);
  for (int32_t id = first; id < first + count; ++id) items.push_back(Item::WithId(id));
  std::ranges::shuffle(items, random_);
  return items;
}

// Numbers from 0 to limit - 1, possibly repeated. The limit must be above 0.
std::vector<int32_t> Workloads::RandomNumbers(int32_t count, int32_t limit) {
  std::vector<int32_t> numbers(count);
  for (int32_t& number : numbers) number = static_cast<int32_t>(random_() % limit);
  return numbers;
}

std::string Workloads::NewSqliteFile() { return folder_ + "/" + std::to_string(++sqliteFiles_) + ".sqlite"; }

// Loads the same shuffled Items into both sides when first asked. Callers need to ask before their
// clock starts, or the load would be measured too.
Workloads::Pair& Workloads::MainTable() {
  if (!main_) {
    const KeldbTable table = server_.AddTables(1).front();
    const std::vector<Item> items = Items(records_);
    main_.emplace(table, NewSqliteFile());
    main_->keldb.Load(items);
    main_->sqlite.Load(items);
  }
  return *main_;
}

template <class Work>
Times Workloads::Compare(Work work) {
  // Each side runs once untimed, so that the rounds compare filled caches and not the first reads.
  Pair& pair = MainTable();
  work(pair.keldb);
  work(pair.sqlite);
  return Alternate(
      rounds_, [&] { return Seconds([&] { work(pair.keldb); }); }, [&] { return Seconds([&] { work(pair.sqlite); }); });
}

Times Workloads::Find() {
  const std::vector<int32_t> ids = RandomNumbers(records_ / 2, records_);
  return Compare([&](auto& user) { FindAll(user, ids); });
}

Times Workloads::Walk() {
  // A fresh login made before the measurement, so the load of the main table is left out of the
  // growth. The walk is watched before Compare has run others.
  KeldbUser reader(MainTable().table);
  const int64_t growth = PeakMemoryGrowth([&] { WalkAll(reader, records_); });
  Times times = Compare([&](auto& user) { WalkAll(user, records_); });
  times.note = FormatStr("memory grew by %.1f MB", growth / kMegabyte);
  return times;
}

Times Workloads::List() {
  // Both divisions round down. With 1050 records the batches drawn are 0 to 9, so the incomplete
  // batch 10 is not asked for and each list must have 100 rows.
  const std::vector<int32_t> batches = RandomNumbers(records_ / 200, records_ / Item::kPerBatch);
  return Compare([&](auto& user) {
    for (const int32_t batch : batches) {
      int32_t count = 0;
      user.List(batch, [&](const Item& item) {
        Expect(item.batch == batch && item.isIntact(), "a listed row");
        ++count;
      });
      Expect(count == Item::kPerBatch, "the length of a list");
    }
  });
}

Times Workloads::Load() {
  const std::vector<Item> items = Items(records_);
  // Takes a temporary user, whose table and login are made before the clock starts. The walk that
  // checks the load comes after it has stopped.
  const auto load = [&](auto&& user) {
    const double seconds = Seconds([&] { user.Load(items); });
    WalkAll(user, records_);
    return seconds;
  };
  KeldbUser watched(server_.AddTables(1).front());
  const double growth = PeakMemoryGrowth([&] { watched.Load(items); });
  // Each round loads a table or file of its own, so no round inserts into a table that is already
  // full.
  Times times = Alternate(
      rounds_, [&] { return load(KeldbUser(server_.AddTables(1).front())); },
      [&] { return load(SqliteUser(NewSqliteFile(), "T0")); });
  times.note = FormatStr("memory peaked at %.2f x the records", growth / (records_ * sizeof(Item)));
  return times;
}

// Each user has a table of his own, all in one tablespace or file.
Times Workloads::CommitsBy(size_t users) {
  // The total stays about the same however many users share it: of 1,000,000 records come 2000
  // commits for one user, or 250 each for eight. At least one is made.
  const int32_t commits = std::max<int32_t>(1, records_ / 500 / users);
  // A Login can be neither copied nor moved. A deque adds users at its end without relocating
  // those it has, which a vector could not do.
  std::deque<KeldbUser> ours;
  std::deque<SqliteUser> theirs;
  const std::string file = NewSqliteFile();
  for (const KeldbTable& table : server_.AddTables(users)) {
    ours.emplace_back(table);
    theirs.emplace_back(file, table.name);
  }
  const auto roundOf = [&](auto& side) {
    // Each side's lambda remembers how many ids its tables hold. With 250 commits the first round
    // inserts 0 to 249 and the next 250 to 499, so the unique key is not violated.
    return [&, stored = 0]() mutable {
      const std::vector<Item> items = Items(commits, std::exchange(stored, stored + commits));
      const double seconds = Seconds([&] {
        InParallel(users, [&](size_t user) {
          // Each thread uses its own login and table. No transaction is open, so each insert is a
          // commit of its own.
          for (const Item& item : items) side[user].Insert(item);
        });
      });
      // Tables grow from round to round, so the walk expects all that is stored so far, not just
      // this round's rows.
      for (auto& user : side) WalkAll(user, stored);
      return seconds;
    };
  };
  return Alternate(rounds_, roundOf(ours), roundOf(theirs));
}

Times Workloads::Find8() {
  // Rounded down to a multiple of kUsers, so that equal shares leave no id over and both sides do
  // the same finds.
  const std::vector<int32_t> ids = RandomNumbers(records_ / kUsers * kUsers, records_);
  // All logins exist beforehand, so the timed part holds finds and the starting of threads, but no
  // login.
  std::deque<KeldbUser> users;
  while (users.size() < kUsers) users.emplace_back(MainTable().table);
  const auto sharedAmong = [&](size_t count) {
    const size_t share = ids.size() / count;
    return Seconds([&] {
      InParallel(count, [&](size_t user) { FindAll(users[user], std::span(ids).subspan(user * share, share)); });
    });
  };
  // Untimed, to let each user do his first finds before the rounds.
  sharedAmong(kUsers);
  return Alternate(
      rounds_, [&] { return sharedAmong(kUsers); }, [&] { return sharedAmong(1); });
}

// All in one transaction, or nothing but the syncs would be measured.
Times Workloads::SqlInsert() {
  const std::vector<Item> items = Items(records_ / 20);
  const auto insert = [&](auto&& user) {
    // The texts are made before the clock starts. An Item's text is just digits and letters, so it
    // needs no escaping inside the quotes.
    std::vector<std::string> statements;
    statements.reserve(items.size());
    for (const Item& item : items) {
      statements.push_back(
          FormatStr("INSERT INTO %s VALUES (%d, %d, '%s');", user.table().c_str(), item.id, item.batch, item.text));
    }
    // The first statement loads the dictionaries.
    user.Sql("SELECT id FROM " + user.table() + ";");
    const double seconds = Seconds([&] {
      user.SqlBegin();
      for (const std::string& statement : statements) user.Sql(statement);
      user.Sql("COMMIT;");
    });
    WalkAll(user, items.size());
    return seconds;
  };
  return Alternate(
      rounds_, [&] { return insert(KeldbUser(server_.AddTables(1).front())); },
      [&] { return insert(SqliteUser(NewSqliteFile(), "T0")); });
}

Times Workloads::SqlSelect() {
  const std::vector<int32_t> ids = RandomNumbers(records_ / 20, records_);
  return Compare([&](auto& user) {
    const std::string start = "SELECT id, batch, text FROM " + user.table() + " WHERE id = ";
    // Each id makes a new text, so parsing and planning are measured along with the search, unlike
    // in Find.
    for (const int32_t id : ids) {
      int rows = 0;
      user.Select(start + std::to_string(id) + ";", [&](const Item& item) {
        Expect(item.id == id && item.isIntact(), "a selected row");
        ++rows;
      });
      Expect(rows == 1, "the number of selected rows");
    }
  });
}

Times Workloads::SqlGrowth() {
  std::map<std::string, std::vector<double>> large;
  std::map<std::string, std::vector<double>> small;
  for (int round = 0; round < rounds_; ++round) {
    // The large run has ten times the rows of the small one, for example 200,000 and 20,000, so a
    // statement whose time grows in proportion to the rows has a ratio near 10.
    for (const auto& [results, rows] : {std::pair(&large, records_ / 5), {&small, records_ / 50}}) {
      // Two empty tables in a new tablespace for each size and round, so earlier rows cannot slow
      // down later statements.
      const std::vector<KeldbTable> tables = server_.AddTables(2);
      KeldbUser user(tables[0]);
      const std::string detail = tables[1].tablespace + "." + tables[1].name;
      for (const auto& [kind, seconds] : TimeStatements(user, detail, Items(rows))) (*results)[kind].push_back(seconds);
    }
  }
  // Starts at ratio 0, so the first kind with a measurable time replaces it. The slowest growth of
  // all kinds decides, while the note lists each one.
  Times worst = {0, 1};
  std::string note;
  for (const auto& [kind, seconds] : large) {
    const Times times = {Median(seconds), Median(small[kind])};
    note += FormatStr("%s%s %.1f", note.empty() ? "" : ", ", kind.c_str(), times.ratio());
    if (times.ratio() > worst.ratio()) worst = times;
  }
  worst.note = note;
  return worst;
}

Times Workloads::Socket() {
  const std::vector<int32_t> ids = RandomNumbers(records_ / 50, records_);
  const KeldbTable table = MainTable().table;
  // Declared before the client and the user, and so destroyed after them: the user's logout still
  // needs a host that answers.
  const ServingHost host(server_.library(), folder_);

  FunctionLoader client;
  client.LoadClient();
  KeldbUser user(table, client);
  FindAll(user, ids);
  // The reference makes as many round trips as there are finds, each with 100 bytes both ways, so
  // the ratio shows what the protocol and the server add to the bare socket.
  return Alternate(
      rounds_, [&] { return Seconds([&] { FindAll(user, ids); }); }, [&] { return BareRoundTrips(ids.size()); });
}

Times Workloads::LargeCalls() {
  const std::vector<int32_t> ids = RandomNumbers(records_ / 50, records_);
  const KeldbTable table = MainTable().table;
  const ServingHost host(server_.library(), folder_);

  FunctionLoader client;
  client.LoadClient();
  KeldbUser user(table, client);
  FindAll(user, ids);

  // Asks for the version into 100 KiB, all of which comes back though the server refuses the size: a call of the
  // server's own account that costs the server nothing and the host an answer beyond 64 KiB.
  std::atomic<bool> isLooping = false;
  std::atomic<uint64_t> largeCalls = 0;
  const auto loop = [&] {
    host::Socket socket = host::Socket::Connect(folder_ + "/");
    // 25,600 numbers of 4 bytes, which are 102,400 bytes. The request refers to these local
    // buffers, so it is encoded once and sent again in each pass.
    std::vector<uint32_t> version(100 * 1024 / sizeof(uint32_t));
    uint32_t kind = 0;
    const host::ExportId id = "SrvGetKelVersion";
    const host::Words words = {host::ToWord(&kind), host::ToWord(static_cast<int32_t>(version.size() * 4)),
                               host::ToWord(version.data())};
    host::Message request;
    Expect(host::EncodeRequest(id.index, words, request), "a request");
    while (isLooping) {
      const auto reply = socket.Send(request) ? socket.Receive(1 << 20) : std::nullopt;
      Expect(reply && reply->size() > version.size() * 4 && host::ApplyReply(host::kExports[id.index], words, *reply),
             "a large call");
      ++largeCalls;
    }
  };
  double beside = 0;
  const Times times = Alternate(
      rounds_,
      [&] {
        // Set before the threads start, or they could leave their loop at once.
        isLooping = true;
        std::vector<std::future<void>> loopers;
        for (size_t looper = 0; looper < kUsers; ++looper) loopers.push_back(std::async(std::launch::async, loop));
        // Read just before the finds, so that calls made while the threads were starting do not
        // count towards the rate.
        const uint64_t before = largeCalls;
        const double seconds = Seconds([&] { FindAll(user, ids); });
        beside += static_cast<double>(largeCalls - before) / seconds;
        // Ends the loops and waits for them before the reference runs, which must have the host to
        // itself. get also passes on what a looper threw.
        isLooping = false;
        for (auto& looping : loopers) looping.get();
        return seconds;
      },
      [&] { return Seconds([&] { FindAll(user, ids); }); });
  // The rates of all rounds were added up, so the division gives their mean.
  return {times.ours, times.reference, FormatStr("%.0f calls of 100 KiB a second beside", beside / rounds_)};
}

Times Workloads::Archive() {
  MainTable();
  // A first, untimed archive supplies the blocks that the reference packs, so both sides work on
  // the same data.
  const std::vector<MallocBuffer> blocks = ArchivedBlocks(server_.ArchiveFolder(server_.Archive()));
  const auto archive = [&] {
    std::string name;
    const double seconds = Seconds([&] { name = server_.Archive(); });
    // A different number of blocks would mean that the two sides no longer pack the same content.
    Expect(StoredBlocks(server_.ArchiveFolder(name)).size() == blocks.size(), "the number of archived blocks");
    // Removed after the clock has stopped, so archives do not pile up on the disk over the rounds.
    platform::RemoveTree(server_.ArchiveFolder(name));
    return seconds;
  };
  return Alternate(rounds_, archive, [&] { return PackOnOneThread(blocks); });
}

// Against the same reference as the archive: what packing its blocks costs one thread. Unpacking is a small part of a
// restore, which writes the files and builds every key again.
Times Workloads::Restore() {
  Pair& pair = MainTable();
  // One archive serves all rounds, as restoring it brings back the same data each time.
  const std::string name = server_.Archive();
  const std::vector<MallocBuffer> blocks = ArchivedBlocks(server_.ArchiveFolder(name));
  const auto restore = [&] {
    const double seconds = Seconds([&] { server_.Restore(name); });
    // The pair's user stayed logged on during the restore, so this walk checks both the restored
    // records and that his login still works.
    WalkAll(pair.keldb, records_);
    return seconds;
  };
  return Alternate(rounds_, restore, [&] { return PackOnOneThread(blocks); });
}

}  // namespace keldb::bench
