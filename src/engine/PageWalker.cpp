#include "engine/PageWalker.h"

#include <lmdb.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "engine/Failure.h"
#include "utils/container/Bytes.h"
#include "utils/text/Format.h"

namespace keldb::engine {
namespace {

// The page format, as LMDB writes it on this machine. Every page begins with its number, two bytes of padding, its
// flags, and the offsets of its free room (an overflow page has its length in pages there instead); a tree page then
// holds an array of the offsets of its nodes, in key order, and the nodes fill the page from its end down to the free
// room, each two-byte aligned: two 16-bit halves of the value's size (of a branch: of the child's page number, whose
// high 16 bits lie in the node's flags), the flags, the key's size, the key, and the value or the number of the first
// of the overflow pages that hold it.
constexpr uint64_t kMetaPages = 2;
constexpr uint64_t kNoPage = UINT64_MAX;
constexpr size_t kPageHeaderSize = 16;
constexpr size_t kNodeHeaderSize = 8;
constexpr size_t kPageNumberSize = sizeof(uint64_t);
constexpr size_t kTreeRecordSize = 48;

constexpr uint16_t kBranchPage = 0x01;
constexpr uint16_t kLeafPage = 0x02;
constexpr uint16_t kOverflowPage = 0x04;
constexpr uint16_t kMetaPage = 0x08;

constexpr uint16_t kValueOverflows = 0x01;
constexpr uint16_t kValueIsTree = 0x02;

// The free list's keys are transaction numbers, compared as integers; the other trees compare bytes, as the store opens
// them. A tree with any other order, or with several values to a key, would be read in a form that is not walked here.
constexpr uint16_t kOtherOrders =
    MDB_REVERSEKEY | MDB_DUPSORT | MDB_INTEGERKEY | MDB_DUPFIXED | MDB_INTEGERDUP | MDB_REVERSEDUP;
constexpr uint16_t kFreeListOrder = MDB_INTEGERKEY;
constexpr uint16_t kOrdinaryTree = 0;

constexpr uint32_t kMagic = 0xBEEFC0DE;
constexpr uint32_t kFormatVersion = 1;
// The offsets within a page are 16 bits wide.
constexpr uint64_t kMinPageSize = 512;
constexpr uint64_t kMaxPageSize = 32768;

// A branch has at least two children, so a deeper tree would have more pages than any file can.
constexpr unsigned kMaxDepth = 32;

struct PageHeader {
  uint64_t number;
  uint16_t padding;
  uint16_t flags;
  uint16_t lower;
  uint16_t upper;
};
static_assert(sizeof(PageHeader) == kPageHeaderSize);

struct NodeHeader {
  uint16_t low;
  uint16_t high;
  uint16_t flags;
  uint16_t keySize;
};
static_assert(sizeof(NodeHeader) == kNodeHeaderSize);

struct Meta {
  uint32_t magic;
  uint32_t version;
  uint64_t address;
  uint64_t mapSize;
  uint8_t freeList[kTreeRecordSize];
  uint8_t main[kTreeRecordSize];
  uint64_t lastPage;
  uint64_t transaction;
};

uint64_t Even(uint64_t size) { return size + (size & 1); }

}  // namespace

PageWalker::PageWalker(std::string path, uint64_t maxMapSize)
    : path_(std::move(path)), pages_(kMaxDepth + 1), nodes_(kMaxDepth + 1) {
  if (!file_.Open(path_, platform::Access::kRead)) throw Failure::OfLastError(path_);
  const std::optional<uint64_t> fileSize = file_.Size();
  if (!fileSize) throw Failure::OfLastError(path_);

  // The first meta page says how long a page is, and so where the second one lies.
  std::optional<Meta> chosen;
  uint64_t pageSize = 0;
  for (uint64_t page = 0; page < kMetaPages; ++page) {
    uint8_t bytes[kPageHeaderSize + sizeof(Meta)];
    const std::optional<size_t> read = file_.Read(page * pageSize, bytes, sizeof bytes);
    if (!read) throw Failure::OfLastError(path_);
    if (*read < sizeof bytes) Damaged(page, "is a meta page cut short");
    const auto header = LoadUnaligned<PageHeader>(bytes);
    const auto meta = LoadUnaligned<Meta>(bytes + kPageHeaderSize);
    const auto freeList = LoadUnaligned<TreeRecord>(meta.freeList);
    if (page == 0) pageSize = freeList.pageSize;
    if (header.flags != kMetaPage || meta.magic != kMagic || meta.version != kFormatVersion ||
        freeList.pageSize != pageSize || !std::has_single_bit(pageSize) || pageSize < kMinPageSize ||
        pageSize > kMaxPageSize || meta.mapSize > maxMapSize || meta.lastPage < kMetaPages - 1 ||
        meta.lastPage >= meta.mapSize / pageSize) {
      Damaged(page, "is not a meta page");
    }
    if (chosen && meta.transaction == chosen->transaction && std::memcmp(&meta, &*chosen, sizeof meta) != 0) {
      Damaged(page, "is a meta page that disagrees with the other");
    }
    if (!chosen || meta.transaction > chosen->transaction) {
      chosen = meta;
      metaPage_ = page;
    }
  }
  geometry_ = {.pageSize = pageSize, .lastPage = chosen->lastPage, .transaction = chosen->transaction};
  freeList_ = LoadUnaligned<TreeRecord>(chosen->freeList);
  main_ = LoadUnaligned<TreeRecord>(chosen->main);
  if ((freeList_.flags & kOtherOrders) != kFreeListOrder || main_.flags != kOrdinaryTree) {
    Damaged(metaPage_, "describes trees of an unknown kind");
  }

  // A page of the map beyond the end of the file is a fault that ends the process.
  const uint64_t needed = (geometry_.lastPage + 1) * pageSize;
  if (*fileSize < needed) {
    throw Failure(Status::kCorrupt, path_,
                  FormatStr("the file is cut short: it has %llu bytes of the %llu that it holds",
                            static_cast<unsigned long long>(*fileSize), static_cast<unsigned long long>(needed)));
  }
}

void PageWalker::Damaged(uint64_t page, std::string_view problem) const {
  throw Failure::OfDamage(path_, "page " + std::to_string(page) + " " + std::string(problem));
}

std::string_view PageWalker::ReadPage(uint64_t page, unsigned level) {
  std::string& buffer = pages_[level];
  buffer.resize(geometry_.pageSize);
  if (!file_.ReadExactly(page * geometry_.pageSize, buffer.data(), buffer.size())) throw Failure::OfLastError(path_);
  if (LoadUnaligned<PageHeader>(buffer.data()).number != page) Damaged(page, "has another page's number");
  return buffer;
}

// Every page belongs to one tree, once, or to the free list.
void PageWalker::Claim(uint64_t page, uint64_t count) {
  if (page < kMetaPages || page > geometry_.lastPage || count > geometry_.lastPage - page + 1) {
    Damaged(page, "is named, but lies outside the pages in use");
  }
  for (uint64_t at = page; at < page + count; ++at) {
    if (claimed_[at]) Damaged(at, "is used twice");
    claimed_[at] = true;
  }
}

void PageWalker::Run(const PageGeometry& opened, uint64_t maxKeySize) {
  if (opened.pageSize != geometry_.pageSize || opened.lastPage != geometry_.lastPage ||
      opened.transaction != geometry_.transaction) {
    Damaged(metaPage_, "is a meta page that disagrees with the one in use");
  }
  maxKeySize_ = maxKeySize;
  claimed_.assign(geometry_.lastPage + 1, false);
  WalkTree(main_, Tree::kMain);
  for (size_t at = 0; at < recordTrees_.size(); ++at) WalkTree(recordTrees_[at], Tree::kRecords);
  WalkTree(freeList_, Tree::kFree);
  for (const uint64_t page : freePages_) Claim(page, 1);
}

void PageWalker::WalkTree(const TreeRecord& record, Tree tree) {
  Counts counts;
  if (record.root != kNoPage) {
    if (record.depth == 0 || record.depth > kMaxDepth)
      Damaged(record.root, "is the root of a tree of no possible depth");
    WalkPage(record.root, 1, record.depth, tree, {nullptr, nullptr}, counts);
  }
  if (counts.branchPages != record.branchPages || counts.leafPages != record.leafPages ||
      counts.overflowPages != record.overflowPages || counts.entries != record.entries) {
    Damaged(record.root, "is the root of a tree whose size is stated otherwise");
  }
}

void PageWalker::WalkPage(uint64_t page, unsigned level, unsigned depth, Tree tree, Bounds bounds, Counts& counts) {
  Claim(page, 1);
  const std::string_view bytes = ReadPage(page, level);
  const auto header = LoadUnaligned<PageHeader>(bytes.data());
  const bool branch = level < depth;
  if (header.flags != (branch ? kBranchPage : kLeafPage)) Damaged(page, "is not the kind of page its tree needs here");
  if (header.lower < kPageHeaderSize || header.lower > header.upper || header.upper > bytes.size() ||
      (header.lower - kPageHeaderSize) % sizeof(uint16_t) != 0) {
    Damaged(page, "has its free room out of place");
  }
  const size_t count = (header.lower - kPageHeaderSize) / sizeof(uint16_t);
  if (count < (branch ? 2 : level == 1 ? 0 : 1)) Damaged(page, "has too few entries");
  (branch ? counts.branchPages : counts.leafPages) += 1;

  std::vector<Node>& nodes = nodes_[level];
  nodes.clear();
  for (size_t index = 0; index < count; ++index) {
    const auto offset = LoadUnaligned<uint16_t>(bytes.data() + kPageHeaderSize + index * sizeof(uint16_t));
    if (offset < header.upper || offset + kNodeHeaderSize > bytes.size()) Damaged(page, "has a node out of place");
    const auto node = LoadUnaligned<NodeHeader>(bytes.data() + offset);
    const uint64_t size = node.low | uint64_t{node.high} << 16;
    const uint64_t stored = branch ? 0 : (node.flags & kValueOverflows) != 0 ? kPageNumberSize : size;
    const uint64_t extent = kNodeHeaderSize + node.keySize + stored;
    if (node.keySize > maxKeySize_ || offset + extent > bytes.size()) Damaged(page, "has a node out of place");
    // A branch's first key is below every key, whatever it holds.
    const bool keyed = !branch || index > 0;
    if (keyed && tree == Tree::kFree && node.keySize != sizeof(uint64_t)) Damaged(page, "has a key of the wrong size");
    nodes.push_back({.offset = offset,
                     .extent = Even(extent),
                     .flags = node.flags,
                     .size = size,
                     .key = bytes.substr(offset + kNodeHeaderSize, node.keySize),
                     .value = bytes.substr(offset + kNodeHeaderSize + node.keySize, stored)});
    // Within a page the keys ascend, so only its first and last need to lie within the bounds.
    if (keyed && nodes.size() > (branch ? 2U : 1U) && !Before(tree, nodes[nodes.size() - 2].key, nodes.back().key)) {
      Damaged(page, "has its keys out of order");
    }
  }
  const size_t first = branch ? 1 : 0;
  if (count > first && ((bounds.lower != nullptr && Before(tree, nodes[first].key, *bounds.lower)) ||
                        (bounds.upper != nullptr && !Before(tree, nodes.back().key, *bounds.upper)))) {
    Damaged(page, "has its keys out of order");
  }
  RequireFilled(page, header.upper, nodes);

  for (size_t index = 0; index < count; ++index) {
    const Node& node = nodes_[level][index];
    if (branch) {
      const uint64_t child = node.size | uint64_t{node.flags} << 32;
      const Bounds within = {index == 0 ? bounds.lower : &node.key,
                             index + 1 < count ? &nodes_[level][index + 1].key : bounds.upper};
      WalkPage(child, level + 1, depth, tree, within, counts);
      continue;
    }
    ++counts.entries;
    const uint16_t known = tree == Tree::kMain ? kValueOverflows | kValueIsTree : kValueOverflows;
    if ((node.flags & ~known) != 0 || node.flags == (kValueOverflows | kValueIsTree)) {
      Damaged(page, "has a node of an unknown kind");
    }
    std::string_view value = node.value;
    if ((node.flags & kValueOverflows) != 0) {
      value = ReadOverflow(LoadUnaligned<uint64_t>(value.data()), node.size, tree == Tree::kFree, counts);
    }
    TakeLeafValue(page, tree, node, value);
  }
}

// The nodes, in the order of their offsets, fill the page from the free room to its end. They usually lie in the
// reverse order of their keys, which spares the sort.
void PageWalker::RequireFilled(uint64_t page, uint64_t upper, const std::vector<Node>& nodes) {
  std::vector<uint32_t>& extents = extents_;
  extents.clear();
  for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
    extents.push_back(uint32_t{node->offset} << 16 | static_cast<uint32_t>(node->extent));
  }
  if (!std::ranges::is_sorted(extents)) std::ranges::sort(extents);
  uint64_t end = upper;
  for (const uint32_t extent : extents) {
    if (extent >> 16 != end) Damaged(page, "has nodes that overlap or leave gaps");
    end += extent & 0xFFFF;
  }
  if (end != geometry_.pageSize) Damaged(page, "has nodes that overlap or leave gaps");
}

// A value that does not fit its leaf lies in pages of its own, as many as it needs. Only the free list's are read.
std::string_view PageWalker::ReadOverflow(uint64_t page, uint64_t size, bool read, Counts& counts) {
  const uint64_t needed = (kPageHeaderSize - 1 + size) / geometry_.pageSize + 1;
  Claim(page, needed);
  counts.overflowPages += needed;
  PageHeader header{};
  if (!file_.ReadExactly(page * geometry_.pageSize, &header, sizeof header)) throw Failure::OfLastError(path_);
  if (header.number != page) Damaged(page, "has another page's number");
  const uint32_t length = header.lower | uint32_t{header.upper} << 16;
  if (header.flags != kOverflowPage || length != needed) Damaged(page, "is not the overflow page its value needs");
  if (!read) return {};
  overflow_.resize(size);
  if (!file_.ReadExactly(page * geometry_.pageSize + kPageHeaderSize, overflow_.data(), size)) {
    throw Failure::OfLastError(path_);
  }
  return overflow_;
}

// The main tree names the record and key trees; the free list names the pages that commits may take again, under
// the number of the transaction that freed them.
void PageWalker::TakeLeafValue(uint64_t page, Tree tree, const Node& node, std::string_view value) {
  if ((node.flags & kValueIsTree) != 0) {
    if (value.size() != sizeof(TreeRecord)) Damaged(page, "names a tree in a value of the wrong size");
    const auto record = LoadUnaligned<TreeRecord>(value.data());
    if (record.flags != kOrdinaryTree) Damaged(page, "names a tree of an unknown kind");
    recordTrees_.push_back(record);
    return;
  }
  if (tree != Tree::kFree) return;
  if (LoadUnaligned<uint64_t>(node.key.data()) > geometry_.transaction) Damaged(page, "frees pages in the future");
  if (value.size() < sizeof(uint64_t) || value.size() % sizeof(uint64_t) != 0) {
    Damaged(page, "lists free pages in a value of the wrong size");
  }
  const uint64_t listed = LoadUnaligned<uint64_t>(value.data());
  if (listed > value.size() / sizeof(uint64_t) - 1) Damaged(page, "lists more free pages than it holds");
  uint64_t previous = kNoPage;
  for (uint64_t index = 1; index <= listed; ++index) {
    const auto free = LoadUnaligned<uint64_t>(value.data() + index * sizeof(uint64_t));
    if (free >= previous) Damaged(page, "lists free pages out of order");
    freePages_.push_back(free);
    previous = free;
  }
}

bool PageWalker::Before(Tree tree, std::string_view left, std::string_view right) const {
  if (tree == Tree::kFree) return LoadUnaligned<uint64_t>(left.data()) < LoadUnaligned<uint64_t>(right.data());
  return left < right;
}

}  // namespace keldb::engine
