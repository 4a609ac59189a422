#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/File.h"

namespace keldb::engine {

// Where the pages in use end, as the meta page in use says.
struct PageGeometry {
  uint64_t pageSize;
  uint64_t lastPage;
  uint64_t transaction;
};

class PageWalker {
 public:
  // Reads the meta pages of a file that has content, before LMDB does: it trusts what they say of the page size, the
  // map and the pages in use. Throws for a meta page that is damaged, or a file that ends before the pages in use.
  PageWalker(std::string path, uint64_t maxMapSize);

  // Once LMDB has opened the file, saying what it found there.
  void Run(const PageGeometry& opened, uint64_t maxKeySize);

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
  static_assert(sizeof(TreeRecord) == 48);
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
  void WalkTree(const TreeRecord& record, Tree tree);
  void WalkPage(uint64_t page, unsigned level, unsigned depth, Tree tree, Bounds bounds, Counts& counts);
  void RequireFilled(uint64_t page, uint64_t upper, const std::vector<Node>& nodes);
  std::string_view ReadOverflow(uint64_t page, uint64_t size, bool read, Counts& counts);
  void TakeLeafValue(uint64_t page, Tree tree, const Node& node, std::string_view value);
  bool Before(Tree tree, std::string_view left, std::string_view right) const;

  const std::string path_;
  platform::File file_;
  PageGeometry geometry_{};
  uint64_t metaPage_ = 0;
  TreeRecord freeList_{};
  TreeRecord main_{};
  uint64_t maxKeySize_ = 0;
  std::vector<bool> claimed_;
  // One page for each level of the tree in work, so that a parent's keys stay valid while its children are read.
  std::vector<std::string> pages_;
  std::vector<std::vector<Node>> nodes_;
  std::vector<uint32_t> extents_;  // Offset and extent of each node of a page, 16 bits each.
  std::string overflow_;
  std::vector<TreeRecord> recordTrees_;
  std::vector<uint64_t> freePages_;
};

}  // namespace keldb::engine
