// Relation groups.
#include <algorithm>
#include <cstring>
#include <utility>

#include "server/task/DavTask.h"
#include "server/task/RecordCursor.h"
#include "server/task/SlotBounds.h"
#include "utils/container/Bytes.h"

namespace keldb {
namespace {

// Stands before each list in the buffer that ReadRecEx builds. `length` counts the list's bytes
// without the header, so the next section begins 8 + `length` bytes after the start of this one.
struct SectionHeader {
  int16_t db;
  int16_t recType;
  uint32_t length;
};
// The layout is copied out byte for byte, so a wider field or any padding would shift everything a
// reader of the buffer expects.
static_assert(sizeof(SectionHeader) == 8);

}  // namespace

// Appends an empty group without selecting it. AddParent and AddChild then fill this last group
// until another one is appended.
ResultCode DavTask::NewRelationGroup(int32_t db, int32_t recType) {
  RecordCursor cursor;
  if (const ResultCode result = CheckListed(db, recType, Access::kAny, cursor); result != kOk) return result;
  // AddRelationGroup answers a group's number or a result code, and the two must not meet.
  if (cursor.entry().groups.size() + 1 >= kLockError) return kOutOfMemory;
  cursor.entry().groups.emplace_back();
  return kOk;
}

// Creates no group itself: it selects the last one appended and answers its number. After three
// calls of NewRelationGroup it selects group 3 and returns 3, and with no groups it selects none
// and returns 0.
uint32_t DavTask::AddRelationGroup(int32_t db, int32_t recType) {
  RecordCursor cursor;
  if (const ResultCode result = CheckListed(db, recType, Access::kAny, cursor); result != kOk) return result;
  const auto count = static_cast<uint16_t>(cursor.entry().groups.size());
  SetRelationGroup(db, recType, count);
  return count;
}

// `list` is a pointer to member that chooses between a group's parents and its children, so both
// kinds share the same checks.
ResultCode DavTask::AddReference(std::vector<RelationRef> RecTypeGroup::*list, int32_t db, int32_t recType,
                                 RelationRef reference) {
  RecordCursor cursor;
  if (const ResultCode result = CheckListed(db, recType, Access::kAny, cursor); result != kOk) return result;
  if (reference.db < 0 || reference.db >= kMaxDatabases) return kNoSuchDatabase;
  if (cursor.entry().groups.empty()) return kListError;
  size_t references = 0;
  // The limit applies to the record type as a whole, so the references of all its groups are added
  // up, not just those of the last.
  for (const RecTypeGroup& group : cursor.entry().groups) references += group.parents.size() + group.children.size();
  if (references >= kMaxKeptObjects) return kOutOfMemory;
  // The related database need not be open yet. If it is, its dictionary is noted, so that
  // FollowReference can tell when the slot holds a database with another one.
  if (const DavDbSlot* related = OpenSlot(reference.db)) reference.dictionary = related->dictionaryId;
  (cursor.entry().groups.back().*list).push_back(std::move(reference));
  return kOk;
}

bool DavTask::FollowReference(const RelationRef& reference, RecordCursor& related) const {
  return CheckDbSlot(reference.db, reference.recType, Access::kAny, related) == kOk &&
         related.slot().dictionaryId == reference.dictionary;
}

// The related side comes first in the parameters and the owner of the group after it, with its own
// field last.
ResultCode DavTask::AddParent(int32_t relatedDb, int32_t relatedType, int32_t relatedField, int32_t db, int32_t recType,
                              int32_t ownField) {
  return AddReference(&RecTypeGroup::parents, db, recType, {relatedDb, relatedType, relatedField, ownField});
}

ResultCode DavTask::AddChild(int32_t relatedDb, int32_t relatedType, int32_t relatedField, int32_t db, int32_t recType,
                             int32_t ownField) {
  return AddReference(&RecTypeGroup::children, db, recType, {relatedDb, relatedType, relatedField, ownField});
}

ResultCode DavTask::SetRelationGroup(int32_t db, int32_t recType, uint16_t group) {
  RecordCursor cursor;
  if (const ResultCode result = CheckListed(db, recType, Access::kAny, cursor); result != kOk) return result;
  RecTypeListEntry& entry = cursor.entry();
  // Each group keeps a current record of its own, so the position is stored in the group being
  // left. Group numbers start at 1, and group 1 sits at index 0.
  if (entry.selectedGroup() != nullptr) entry.groups[entry.currentGroup - 1U].savedAddr = entry.currentAddr;

  // The number is stored before it is checked. While it names no group, LoadRelated does nothing
  // and ReadRecEx answers kListError.
  entry.currentGroup = group;
  if (group == 0) return kOk;
  const RecTypeGroup* selected = entry.selectedGroup();
  if (selected == nullptr) return kListError;
  // A saved address of 0 means that the group has no position yet, and the current record then
  // carries over.
  if (selected->savedAddr != 0) entry.currentAddr = selected->savedAddr;
  return kOk;
}

void DavTask::LoadRelated(const RecTypeListEntry& entry, const uint8_t* record) {
  const RecTypeGroup* group = entry.selectedGroup();
  if (group == nullptr) return;
  // The lists belong to the related record types and not to the references. When two references
  // name the same type, the one filled later replaces the other's list, and children come after
  // parents.
  for (const RelationRef& parent : group->parents) FillRelatedList(parent, entry, record);
  for (const RelationRef& child : group->children) FillRelatedList(child, entry, record);
}

// A reference that cannot be followed leaves an empty list, and does not fail the find that asked for it.
void DavTask::FillRelatedList(const RelationRef& reference, const RecTypeListEntry& owner, const uint8_t* record) {
  RecordCursor related;
  if (!FollowReference(reference, related)) return;
  std::vector<uint8_t>& list = related.entry().relList;
  // Emptied before anything below can fail, so the records related to an earlier record don't stay
  // behind.
  list.clear();
  const KeyDescriptor* ownField = owner.FindField(reference.ownField);
  const KeyDescriptor* relatedField = related.entry().FindField(reference.relatedField);
  if (ownField == nullptr || relatedField == nullptr) return;

  // The value's bytes are cut, or padded with zeros, to the length of the related field.
  KeyDescriptor::KeyBuffer buffer;
  const uint8_t* ownValue = ownField->BuildKeyValue(record, buffer);
  std::vector<uint8_t> value(ownValue, ownValue + ownField->entry().length);
  // With an own field of 4 bytes and a related one of 2, the first two bytes are kept. The other
  // way round, two zero bytes are appended.
  value.resize(static_cast<size_t>(relatedField->entry().length));
  // FindList takes its values as whole record images, so the value is stored at the related
  // field's place in an otherwise zeroed image.
  std::vector<uint8_t> image(related.imageSize());
  relatedField->StoreKeyValue(value.data(), image.data());

  MallocBuffer found;
  // FindList does not pass through ReadAt, so related records don't load their own relations in
  // turn. If the related field is no key, each record the owner reads costs a full scan here.
  if (FindList(reference.db, reference.recType, reference.relatedField, image, found) == kOk) {
    list.assign(found.data(), found.data() + found.size());
  }
}

ResultCode DavTask::GetList(int32_t db, int32_t recType, MallocBuffer& records) const {
  RecordCursor cursor;
  if (const ResultCode result = CheckListed(db, recType, Access::kOrdinary, cursor); result != kOk) return result;
  if (cursor.entry().relList.empty()) return kNotFound;
  // Handed out as a copy, so the kept list can be asked for again until the next find refills it.
  records = MallocBuffer::Copy(cursor.entry().relList);
  return kOk;
}

// Packs the lists kept by the last find and reads no records itself. Sections follow the order in
// which references were added, parents before children. Without a selected group it answers kOk
// and leaves `lists` alone.
ResultCode DavTask::ReadRecEx(int32_t db, int32_t recType, MallocBuffer& lists) const {
  RecordCursor cursor;
  if (const ResultCode result = CheckListed(db, recType, Access::kAny, cursor); result != kOk) return result;
  if (cursor.entry().currentGroup == 0) return kOk;
  const RecTypeGroup* group = cursor.entry().selectedGroup();
  if (group == nullptr) return kListError;

  MallocBuffer sections(0);
  for (const auto* references : {&group->parents, &group->children}) {
    for (const RelationRef& reference : *references) {
      RecordCursor related;
      // One reference that can't be followed fails the whole call, whereas FillRelatedList merely
      // passes over it.
      if (!FollowReference(reference, related)) return kListError;
      const std::vector<uint8_t>& list = related.entry().relList;
      const size_t offset = sections.size();
      // An empty list still gets its header, so the sections match the references one for one.
      // Lists of 100 and 0 bytes make sections of 108 and 8, 116 in all.
      const size_t end = offset + sizeof(SectionHeader) + list.size();
      if (end > UINT32_MAX) return kOutOfMemory;
      sections.Resize(end);
      // Lists can have any length, so a header may begin at an address that doesn't suit its type
      // and can't be written through a plain pointer.
      StoreUnaligned<SectionHeader>(sections.data() + offset,
                                    {static_cast<int16_t>(reference.db), static_cast<int16_t>(reference.recType),
                                     static_cast<uint32_t>(list.size())});
      std::ranges::copy(list, sections.data() + offset + sizeof(SectionHeader));
    }
  }
  lists = std::move(sections);
  return kOk;
}

}  // namespace keldb
