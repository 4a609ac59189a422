/*
 * Checks how the exception classes turn a code into a message, place arguments in it, borrow the
 * system's text, and tell errors from mere outcomes. It also covers what Throw records and what
 * KelExceptTrans adds to an error it passes on. The messages are Hungarian and held in the ANSI
 * code page, so Message recodes them for comparison with UTF-8 literals.
 */
#include "utils/error/KelExcept.h"

#include <gmock/gmock.h>

#include "platform/SystemError.h"
#include "utils/error/Messages.h"
#include "utils/text/Recode.h"

namespace keldb {
namespace {

std::string Message(const KelExceptBase& error) { return AnsiToUtf8(error.what()); }

TEST(KelExceptTest, EachClassFindsItsMessages) {
  EXPECT_EQ(Message(KeMapExcept()), "Hiányzó objektum!");
  EXPECT_EQ(Message(KelExceptBase(kCancelledByUser)), "A felhasználó a műveletet megszakította");
  EXPECT_EQ(Message(KelExceptBase(kUnknownError)), "Ismeretlen hiba!");
  EXPECT_EQ(Message(KelExceptBase("")), "Ismeretlen hiba! (-1)");
  EXPECT_EQ(Message(KelZLibExcept(kZBlockDamaged, {})), "Sérült az állomány!");
  // The code is a general one, and the class still finds its text.
  EXPECT_EQ(Message(KelZLibExcept(kNotImplemented, {})), "Ez a funkció még nem működőképes!");
  EXPECT_EQ(Message(CalculatorException(kDivisionByZero, {})), "Nullával való osztás.");
  EXPECT_EQ(Message(kelDate::KelExceptDateTime(kInvalidDay, {})), "Érvénytelen nap!");
  EXPECT_EQ(Message(kelDate::KelExceptDateTime(kInvalidMinute, {})), "Érvénytelen perc!");
  EXPECT_EQ(Message(DbDescError(kNoSuchUser, {})), "Nem létező felhasználó!");
  EXPECT_EQ(Message(DbDescError(kEmptyFrom, {})), "Üres FROM utasítás!");
  // DbDescError does not know this code and says so, whereas KelExceptBase in the next test passes
  // on the loader's complaint.
  EXPECT_EQ(Message(DbDescError(kPathOpenFailed, {})), "Ismeretlen hibakód!");
}

TEST(KelExceptTest, ACodeWithoutTextShowsTheLoadersComplaint) {
  const std::string complaint = SysErrorText(platform::kResourceNameNotFound);
  EXPECT_EQ(Message(KelExceptBase(kPathOpenFailed)), complaint);
  EXPECT_EQ(Message(DbDescError(kAlreadyLocked + 1, {})), complaint);
}

TEST(KelExceptTest, ArgumentsFillPlaceholdersAndTheRestAreListed) {
  // Without a placeholder in the text, the arguments are listed in brackets on a line of their
  // own.
  EXPECT_EQ(Message(KelExceptBaseArg(kValueNotAllowed, StrVector(7, 3U))), "Az érték nem megengedett!\r\n (7, 3)");
  EXPECT_EQ(Message(DbDescError(kBadKeyword, StrVector("A", 'B'))), "Hibás kulcsszó: A!\r\n (B)");
  // The first argument is itself %s and stays so, because inserted text is not scanned again. %2
  // takes the second argument by its number, and the last %s takes the third.
  EXPECT_EQ(Message(KelExceptBaseArg("%s, %2, %s", StrVector("%s", 2.5, -1))), "%s, 2.5, -1");
  EXPECT_EQ(Message(KelFileExcept(kPathNoSpace, StrVector("/x", 2, 1))),
            "A /x útvonalon nincs elég hely!\r\nSzükséges: 2; Rendelkezésre áll: 1");
}

TEST(KelExceptTest, SystemAndSocketErrorsTakeTheSystemsText) {
  EXPECT_EQ(Message(KelExceptSys(platform::kFileNotFound, {})), SystemMessage(platform::kFileNotFound));
  // The system has no text for 99999, so its own complaint about that is shown and the code is
  // added as an argument.
  const KelExceptSys unknown(99999, {});
  const std::string expected = SystemMessage(platform::kMessageNotFound) + "\r\n (Original error code: 99999)";
  EXPECT_EQ(Message(unknown), expected);
  EXPECT_EQ(Message(unknown), expected) << "asking twice must not repeat the argument";

  // Socket errors are shifted by 10000, so -20061 stands for WSA-10061. -20001 is within that
  // range but has no system text, and -20000 is outside it.
  EXPECT_EQ(Message(DbDescError(-20061, {})), SystemMessage(platform::kConnectionRefused) + "Hibakód: WSA-10061.");
  EXPECT_EQ(Message(DbDescError(-20001, {})), "Unknown WSA error! Hibakód: WSA-10001.");
  EXPECT_EQ(Message(DbDescError(-20000, {})), "Ismeretlen hibakód!");
}

TEST(KelExceptTest, TellsErrorsFromOutcomes) {
  // The sum covers the whole range of server codes, so reclassifying a single code changes it.
  int serverErrors = 0;
  for (ResultCode code = kLockError; code <= kTransactionEnded; ++code) serverErrors += DbDescError(code, {}).IsError();
  EXPECT_EQ(serverErrors, 47);
  EXPECT_FALSE(DbDescError(kOk, {}).IsError());
  EXPECT_FALSE(DbDescError(kNotFound, {}).IsError());
  // The same code is an error for DbDescError but not for KelExceptBase, two lines below.
  EXPECT_TRUE(DbDescError(kNotImplemented, {}).IsError());
  EXPECT_TRUE(KelExceptBase(kMissingObject).IsError());
  EXPECT_FALSE(KelExceptBase(kNotImplemented).IsError());
  EXPECT_FALSE(KelExceptBase(kCancelledByUser).IsError());
  EXPECT_FALSE(KelZLibExcept(kZBlockDamaged, {}).IsError());
  EXPECT_TRUE(KelZLibExcept(kOk, {}).IsError());
}

TEST(KelExceptTest, ThrowRecordsTheCallersPositionWithinTheRepository) {
  // The expected number is that of the Throw line, so the distance of two must be kept up when
  // lines are added between here and there.
  const std::string line = std::to_string(__LINE__ + 2);
  try {
    Throw(kTableUnavailable, "T");
  } catch (const DbDescError& error) {
    // The path is given from the root of the repository, so the result doesn't depend on where the
    // sources lie.
    EXPECT_EQ(AnsiToUtf8(error.PositionText(false)),
              "Modul: tests/utils/error/KelExceptTest.cpp, Eljárás: NULL, Sor: " + line);
  }
  // This exception was built without Throw and so has no position to show.
  EXPECT_EQ(KeMapExcept().PositionText(true), "");
}

TEST(KelExceptTest, AHandedOnErrorKeepsItsTextAndGainsArguments) {
  // The new argument joins the old ones: A still fills the placeholder and B is left over for the
  // list. The second additional text goes on a new line after the first.
  const KelExceptTrans copy(DbDescError(kBadKeyword, StrVector("A"), "first"), StrVector("B"), "second");
  EXPECT_EQ(copy.GetCode(), kBadKeyword);
  EXPECT_EQ(Message(copy), "Hibás kulcsszó: A!\r\n (B)");
  EXPECT_STREQ(copy.GetAdditionalText(), "first\r\nsecond");
}

}  // namespace
}  // namespace keldb
