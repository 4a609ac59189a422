#include "server/services/LinkPassword.h"

#include <algorithm>
#include <utility>

#include "server/services/SysDb.h"
#include "tablelib/DbUser.h"
#include "utils/error/KelExcept.h"
#include "utils/text/KelScrambler.h"
#include "utils/text/Strings.h"

namespace keldb {

void SealStoredLinkPasswords(SrvSlot sessionSlot) {
  SysDb sysDb(sessionSlot);
  DavTable tablespace = sysDb.Table("tablespace");
  tablespace.FieldByName("name").SetText(kSysDbName);
  if (!tablespace.FindRecByKey("name") || tablespace.FieldByName("versub").AsLong() >= kSealedLinksVersionSub) return;
  sysDb.InOneTransaction([&] {
    std::vector<int32_t> ids;
    for (DavTable links = sysDb.AllRows(kLinkTable); links.ListNext();)
      ids.push_back(links.FieldByName("dbl_id").AsLong());
    DavTable link = sysDb.Table(kLinkTable);
    for (const int32_t id : ids) {
      link.FieldByName("dbl_id").SetLong(id);
      if (!link.FindRecByKey("dbl_id")) Throw(kNotFound, kLinkTable);
      DavFld& password = link.FieldByName("dbl_psw");
      password.SetText(SealLinkPassword(password.AsString()));
      link.ModRec(IfMissing::kThrow);
    }
    tablespace.FieldByName("versub").SetLong(kSealedLinksVersionSub);
    tablespace.ModRec(IfMissing::kThrow);
  });
}

std::string SealLinkPassword(std::string_view text) { return ScrambleUserText(ToUpper(text)); }

std::string UnsealLinkPassword(std::string_view stored) { return KelScrambler().Unscrambled(stored); }

std::span<uint8_t> LinkPasswordField(const DbStruct& sysDb, int32_t recType, std::span<uint8_t> image) {
  if (sysDb.GetRecordName(recType) != kLinkTable) return {};
  const RecordEntry& record = sysDb.GetRecordEntry(recType);
  const FieldEntry& password = sysDb.GetFieldEntryByName(kLinkTable, "DBL_PSW");
  return image.subspan(password.imageOffset(record), static_cast<size_t>(password.length));
}

std::string FieldText(std::span<const uint8_t> field) {
  const auto end = std::ranges::find(field, 0);
  return {field.begin(), end};
}

void SetFieldText(std::span<uint8_t> field, std::string_view text) {
  std::ranges::fill(field, 0);
  if (field.empty()) return;
  std::copy_n(text.begin(), std::min(text.size(), field.size() - 1), field.begin());
}

LinkPasswordSeal::LinkPasswordSeal(std::span<uint8_t> field, std::string_view replacement)
    : field_(field), original_(field.begin(), field.end()) {
  SetFieldText(field, replacement);
}

LinkPasswordSeal::LinkPasswordSeal(LinkPasswordSeal&& other) noexcept
    : field_(std::exchange(other.field_, {})), original_(std::move(other.original_)) {}

LinkPasswordSeal::~LinkPasswordSeal() { std::ranges::copy(original_, field_.begin()); }

}  // namespace keldb
