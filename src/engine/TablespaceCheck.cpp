/*
 * Walks the record and key trees of one snapshot and reports where they disagree. For each record
 * type, a pass over the records looks up the entry each should have in every key, then a pass over
 * each key goes back to the records. A mismatch is counted and the walk goes on, while a thrown
 * Failure ends the check and is turned into a result at the bottom.
 */
#include "engine/TablespaceCheck.h"

#include <optional>

#include "engine/TablespaceLease.h"

namespace keldb::engine {
namespace {

using Print = std::function<void(const std::string&)>;

// A ruined key would otherwise print a line for every record.
constexpr uint64_t kMaxErrorsShown = 100;

class Checker {
 public:
  Checker(const Tablespace& tablespace, const Print& print)
      : layout_(tablespace.layout()),
        nextAddress_(tablespace.Header().nextAddress),
        reader_(tablespace.store()),
        snapshot_(reader_),
        print_(print) {}

  // Answers the number of errors.
  uint64_t Run() {
    for (const RecordLayout& record : layout_.records()) {
      const std::string& name = layout_.dictionary().GetRecordName(record.type);
      const uint64_t count = CheckRecords(record, name);
      for (const KeyLayout& key : record.keys) CheckKey(record, key);
      print_("  " + name + ": " + std::to_string(count) + " records, " + std::to_string(record.keys.size()) + " keys");
    }
    return errors_;
  }

 private:
  void Error(const std::string& subject, Address address, const char* problem) {
    // Counts past the limit too, so the verdict gives the full number: 250 errors print 100 lines
    // and "250 errors".
    if (++errors_ <= kMaxErrorsShown)
      print_("  ERROR " + subject + ", record " + std::to_string(address) + ": " + problem);
  }

  uint64_t CheckRecords(const RecordLayout& record, const std::string& name) {
    uint64_t count = 0;
    Store::Cursor records = snapshot_.Open(record.tree);
    for (bool more = records.SeekAtOrAfter(kTreeStart); more; more = records.Next(), ++count) {
      const Address address = AddressOf(records.key());
      // With a next address of 8, addresses 1 to 7 pass, and 0 and 8 are errors.
      if (address == 0 || address >= nextAddress_) Error(name, address, "the address was never given out");
      if (records.value().size() != record.storedSize()) {
        Error(name, address, "wrong size");
        // The codec needs a whole image. The record still counts, since continue runs the loop's
        // increment.
        continue;
      }
      for (const KeyLayout& key : record.keys) {
        key.codec.EncodeEntry(ImageOf(records.value()), address, expected_);
        if (!snapshot_.Open(key.tree).Find(expected_.view()))
          Error(layout_.NameOf(key), address, "missing from the key");
      }
    }
    return count;
  }

  void CheckKey(const RecordLayout& record, const KeyLayout& key) {
    const std::string name = layout_.NameOf(key);
    std::string_view previous;
    Store::Cursor records = snapshot_.Open(record.tree);
    Store::Cursor entries = snapshot_.Open(key.tree);
    for (bool more = entries.SeekAtOrAfter(kTreeStart); more; more = entries.Next()) {
      const Address address = AddressOf(entries.key());
      // Entries are sorted by value, so equal values are neighbours; three holders of one value
      // give two errors.
      if (key.unique && EncodedValueOf(entries.key()) == previous) Error(name, address, "duplicate in a unique key");
      previous = EncodedValueOf(entries.key());
      if (!records.Find(AddressBytesOf(entries.key()))) {
        Error(name, address, "in the key, but there is no such record");
      } else if (records.value().size() == record.storedSize()) {
        // A record of the wrong size is passed over here, as CheckRecords has reported it already.
        key.codec.EncodeEntry(ImageOf(records.value()), address, expected_);
        // If a record now holds 7 but its entry still says 5, this reports the 5, and CheckRecords
        // the missing 7.
        if (expected_.view() != entries.key()) Error(name, address, "in the key under another value");
      }
    }
  }

  const Layout& layout_;
  const uint64_t nextAddress_;
  Store::Reader reader_;
  Store::Snapshot snapshot_;
  const Print& print_;
  TreeKey expected_;
  uint64_t errors_ = 0;
};

}  // namespace

CheckResult CheckTablespace(const std::string& directory, std::string_view name, const Print& print) {
  const std::string title(name);
  print("Checking " + title);
  std::optional<TablespaceLease> lease;
  try {
    // Opening may itself write: the lease rebuilds the keys first if they were built with another
    // character table.
    const Tablespace& tablespace =
        lease.emplace(TablespaceId::Find(directory, name), OpenMode::kExclusive, "").tablespace();
    // An exclusive lease also admits a missing or damaged data file, so health must be tested
    // before the store is used.
    tablespace.RequireHealth();
    // Without record types there is no store for the Checker to read.
    const uint64_t errors = tablespace.layout().records().empty() ? 0 : Checker(tablespace, print).Run();
    print(title + ": " + (errors == 0 ? "consistent" : std::to_string(errors) + " errors"));
    return errors == 0 ? CheckResult::kConsistent : CheckResult::kInconsistent;
  } catch (const Failure& failure) {
    print(std::string("  ERROR ") + failure.what());
    print(title + ": could not be checked");
    // A data file that is damaged beyond reading, or cut short, could not be opened for the check at all.
    const bool opened = lease && lease->tablespace().health() == Status::kOk;
    return opened ? CheckResult::kInconsistent : CheckResult::kCannotOpen;
  }
}

}  // namespace keldb::engine
