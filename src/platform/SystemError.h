// System errors as callers of the server see them. The numbers are Windows' own, because they travel in result codes
// and log lines; this layer translates errno into them.
#pragma once

#include <cstdint>
#include <string_view>

namespace keldb::platform {

enum SystemError : uint32_t {
  kNoError = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteProtected = 19,
  kGeneralFailure = 31,
  kSharingViolation = 32,
  kLockViolation = 33,
  kEndOfFile = 38,
  kNotSupported = 50,
  kFileExists = 80,
  kInvalidParameter = 87,
  kBrokenPipe = 109,
  kDiskFull = 112,
  kInsufficientBuffer = 122,
  kInvalidName = 123,
  kModuleNotFound = 126,
  kProcedureNotFound = 127,
  kNoChildProcess = 128,
  kNegativeSeek = 131,
  kFolderNotEmpty = 145,
  kBusy = 170,
  kAlreadyExists = 183,
  kBadProgramFormat = 193,
  kNameTooLong = 206,
  kFileTooLarge = 223,
  kNotAFolder = 267,
  kMessageNotFound = 317,
  kArithmeticOverflow = 534,
  kInvalidFlags = 1004,
  kNoUnicodeTranslation = 1113,
  kDeviceError = 1117,
  kResourceTypeNotFound = 1813,
  kResourceNameNotFound = 1814,
  kResourceLanguageNotFound = 1815,
  kConnectionReset = 10054,
  kConnectionTimedOut = 10060,
  kConnectionRefused = 10061,
};

SystemError ErrorFromErrno(int errnoValue);

// The error that the calling thread's last failed platform call left. Success does not reset it.
uint32_t LastError();

// Both record the calling thread's last error and answer false, so that a failing call can end in
// `return Fail(kFileNotFound)`.
bool Fail(uint32_t error);
bool FailWithErrno();

// One English sentence without a line end; empty for a number that has no text.
std::string_view ErrorText(uint32_t error);

}  // namespace keldb::platform
