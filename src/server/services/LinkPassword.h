// The password of a data link, which the server needs in the clear to log in elsewhere.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/DbStruct.h"
#include "keldb/keldb.h"

namespace keldb {

// DATABASELINK.DBL_PSW is stored as DBUSER.PSW is: upper-cased and scrambled. The TABLESPACE row of SYSDB says from
// which version of SYSDB on every stored link password has that form; rows of an older SYSDB are sealed when the
// database is opened.
inline constexpr int32_t kSealedLinksVersionSub = 2;

inline constexpr std::string_view kLinkTable = "DATABASELINK";

// Seals the link passwords that an older SYSDB holds in the clear, and marks it as sealed, in one transaction. Throws
// DbDescError.
void SealStoredLinkPasswords(SrvSlot sessionSlot);

std::string SealLinkPassword(std::string_view text);
std::string UnsealLinkPassword(std::string_view stored);

// The password field of an image of `recType`, or an empty span when that is not SYSDB's table of links.
std::span<uint8_t> LinkPasswordField(const DbStruct& sysDb, int32_t recType, std::span<uint8_t> image);

// The text of a field, up to its terminator.
std::string FieldText(std::span<const uint8_t> field);
// Writes the text, cut to leave room for the terminator, and pads with zeros.
void SetFieldText(std::span<uint8_t> field, std::string_view text);

// While it lives, the password in a client's image of a link has the stored form; afterwards the client's own bytes
// are back, so that the stored form never reaches him.
class LinkPasswordSeal {
 public:
  LinkPasswordSeal() = default;
  // `replacement` is already in the stored form.
  LinkPasswordSeal(std::span<uint8_t> field, std::string_view replacement);
  LinkPasswordSeal(LinkPasswordSeal&& other) noexcept;
  LinkPasswordSeal& operator=(LinkPasswordSeal&&) = delete;
  ~LinkPasswordSeal();

 private:
  std::span<uint8_t> field_;
  std::vector<uint8_t> original_;
};

}  // namespace keldb
