#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/File.h"

namespace keldb::engine {

// What the walk needs of the open environment: the file's page size, the meta page that LMDB chose, and its limit on
// keys.
struct PageGeometry {
  uint64_t pageSize;
  uint64_t lastPage;
  uint64_t transaction;
  uint64_t maxKeySize;
};

// Reads a data file with ordinary reads, never through a map, and proves every page that LMDB can reach from the meta
// page in use: each tree's branch, leaf and overflow pages, and the pages the free list offers for reuse. LMDB trusts
// its pages; one that is not what its parent says, or whose offsets point elsewhere, ends the process in an assertion
// or a fault. So the file is walked before LMDB reads a page of it through the map, and anything amiss throws Failure
// kCorrupt naming the page and what is wrong with it.
class PageWalker {
 public:
  PageWalker(std::string path, const PageGeometry& geometry);

  void Run();

 private:
  // A tree's description, as a meta page and the main tree hold it.
  struct TreeRecord {
    uint32_t pageSize;  // Only in the free list's record.
    uint16_t flags;
    uint16_t depth;
    uint64_t branchPages;
    uint64_t leafPages;
    uint64_t overflowPages;
    uint64_t entries;
    uint64_t root;
  };
  enum class Tree { kFree, kMain, kRecords };
  struct Counts {
    uint64_t branchPages = 0;
    uint64_t leafPages = 0;
    uint64_t overflowPages = 0;
    uint64_t entries = 0;
  };
  // The keys that a page's entries must lie within: at or after the lower bound, before the upper. Absent bounds
  // bound nothing.
  struct Bounds {
    const std::string_view* lower;
    const std::string_view* upper;
  };

  struct Node {
    uint16_t offset;
    uint64_t extent;  // Of the node within its page.
    uint16_t flags;
    uint64_t size;  // Of a leaf's value; a branch's child.
    std::string_view key;
    std::string_view value;  // As the leaf holds it.
  };

  [[noreturn]] void Damaged(uint64_t page, std::string_view problem) const;
  std::string_view ReadPage(uint64_t page, unsigned level);
  void Claim(uint64_t page, uint64_t count);
  std::pair<TreeRecord, TreeRecord> ReadMeta();
  void WalkTree(const TreeRecord& record, Tree tree);
  void WalkPage(uint64_t page, unsigned level, unsigned depth, Tree tree, Bounds bounds, Counts& counts);
  void RequireFilled(uint64_t page, uint64_t upper, std::vector<Node> nodes) const;
  std::string_view ReadOverflow(uint64_t page, uint64_t size, bool read, Counts& counts);
  void TakeLeafValue(uint64_t page, Tree tree, const Node& node, std::string_view value);
  bool Before(Tree tree, std::string_view left, std::string_view right) const;

  const std::string path_;
  const PageGeometry geometry_;
  platform::File file_;
  std::vector<bool> claimed_;
  // One page for each level of the tree in work, so that a parent's keys stay valid while its children are read.
  std::vector<std::string> pages_;
  std::vector<std::vector<Node>> nodes_;
  std::string overflow_;
  std::vector<TreeRecord> recordTrees_;
  std::vector<uint64_t> freePages_;
};

}  // namespace keldb::engine
