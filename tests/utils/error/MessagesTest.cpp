/*
 * Checks the table of messages compiled into the program, the ways of looking a text up, and the
 * English meanings of result codes. A lookup that finds nothing gives a fallback or raises, as the
 * caller asks. The last tests cover the helpers that find modules and wait for handles.
 */
#include "utils/error/Messages.h"

#include <gmock/gmock.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/Process.h"
#include "platform/StringTable.h"
#include "platform/SystemError.h"
#include "support/Raised.h"
#include "utils/error/KelWinUtils.h"
#include "utils/error/ResultGloss.h"
#include "utils/text/Recode.h"

namespace keldb {
namespace {

using test::Raised;

TEST(MessagesTest, TheWholeTableIsCompiledInAsCodePage1250) {
  // The total covers every id below 30000, so adding or removing a message there means changing
  // it.
  int count = 0;
  for (uint32_t id = 0; id < 30000; ++id) count += platform::FindString(id).has_value();
  EXPECT_EQ(count, 207);
  // The letter d is written as an escape because a plain d would be read as one more hex digit of
  // the escape before it.
  EXPECT_EQ(GetResString(kErrorCodeLabelId), "Hibak\xF3\x64:");
  EXPECT_EQ(AnsiToUtf8(ErrnoTextOf(ENOSPC)), "Nincs hely az eszközön!");
  EXPECT_EQ(ErrnoTextOf(0), "Ismeretlen hiba!");
  // A doubled ampersand stands for one real character; single ones are dropped, even at the end.
  EXPECT_EQ(RemoveAmpersands("&File && Exit&"), "File & Exit");
}

// The codes that the lower layers hand on have their meaning in English on the page of result codes, as the server's
// have, which the command prints beside the message.
TEST(MessagesTest, EveryCodeOfTheLowerLayersHasItsMeaningInEnglish) {
  const std::pair<ResultCode, ResultCode> ranges[] = {{kUnknownError, kMessageMissing},
                                                      {kInvalidDateTime, kDateStoreFailed},
                                                      {kPathOpenFailed, kNotADirectoryName},
                                                      {kZInputTooLarge, kZUncompressFailed},
                                                      {kCalculatorNotSet, kInvalidPrecision}};
  // Both ends belong to their range, and a new code inside one fails here until it has a meaning.
  for (const auto& [first, last] : ranges) {
    for (ResultCode code = first; code <= last; ++code) EXPECT_NE(ResultGloss(code), "") << code;
  }
  EXPECT_EQ(ResultGloss(kInvalidDay), "A bad day.");
}

TEST(MessagesTest, AMissingTextFailsAsTheCallerChose) {
  EXPECT_EQ(GetResString(1), "");
  EXPECT_EQ(GetResStringOrError(1, "fallback"), "fallback");
  EXPECT_EQ(GetResStringOrError(1, ""), SysErrorText(platform::kResourceNameNotFound) + " (1814)");
  // The last argument turns a missing text into an exception carrying the system's code.
  EXPECT_EQ(Raised<KelExceptSys>([] { GetResString(1, "", true); }), platform::kResourceNameNotFound);
}

TEST(MessagesTest, AModuleWithoutTableFallsBackToTheHosts) {
  // stdout points to an object inside the C library, so its address leads to a module that has no
  // message table.
  const platform::ModuleHandle libc = ModuleHandleByObject(stdout);
  std::string text;
  // LoadResString reports the missing table, while GetResString goes on to the table of the
  // program itself.
  EXPECT_EQ(LoadResString(kLineLabelId, libc, text), platform::kResourceTypeNotFound);
  EXPECT_EQ(GetResString(kLineLabelId, libc), "Sor:");
}

TEST(KelWinUtilsTest, FindsModules) {
  EXPECT_EQ(ModuleFileNameByObject(nullptr), platform::ExecutablePath());
  EXPECT_EQ(ModuleHandleByName("absent"), platform::kNoModule);
  EXPECT_EQ(Raised<KelExceptSys>([] { ModuleHandleByName("absent", true); }), platform::kModuleNotFound);
}

TEST(KelWinUtilsTest, AWaitSkipsEmptyPlaces) {
  // An eventfd is ready when its counter is above zero, so the second one is ready and the first
  // is not.
  const platform::WaitHandle handles[] = {platform::kNoWaitHandle, eventfd(0, 0), platform::kNoWaitHandle,
                                          eventfd(1, 0)};
  // The ready handle is at place 3 of the array but counts as 1, because empty places are left out
  // of the numbering.
  EXPECT_EQ(WaitForHandles(handles, false, {}), 1U);
  EXPECT_EQ(WaitForHandles(handles, true, {}), platform::kWaitTimeout);
  // The span holds nothing but an empty place, and with nothing to wait for the call fails instead
  // of timing out.
  EXPECT_EQ(WaitForHandles(std::span(handles, 1), false, {}), platform::kWaitFailed);
  close(handles[1]);
  close(handles[3]);
}

}  // namespace
}  // namespace keldb
