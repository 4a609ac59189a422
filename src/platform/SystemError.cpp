/*
 * Keeps one error number per thread and maps between three forms of an error: errno, the
 * SystemError number and an English sentence. A failing call records its error through Fail or
 * FailWithErrno, the latter translating errno first; the caller then reads the number with
 * LastError and can pass it to ErrorText. Both tables are searched from the front, so their order
 * matters only if a key occurs twice.
 */
#include "platform/SystemError.h"

#include <algorithm>
#include <cerrno>

namespace keldb::platform {
namespace {

struct Description {
  SystemError error;
  std::string_view text;
};

// Keyed by the translated numbers, not by errno: on Linux EACCES is 13, which has no row here,
// while its translation kAccessDenied, 5, has one.
constexpr Description kDescriptions[] = {
    {kNoError, "No error."},
    {kFileNotFound, "The file was not found."},
    {kPathNotFound, "The path was not found."},
    {kTooManyOpenFiles, "Too many files are open."},
    {kAccessDenied, "Access is denied."},
    {kInvalidHandle, "The handle is not valid."},
    {kNotEnoughMemory, "There is not enough memory."},
    {kNotSameDevice, "The file cannot be moved to another device."},
    {kNoMoreFiles, "There are no more files."},
    {kWriteProtected, "The file system is read-only."},
    {kGeneralFailure, "The system call failed."},
    {kSharingViolation, "The file is in use by another process."},
    {kLockViolation, "A range of the file is locked by another handle."},
    {kEndOfFile, "The end of the file was reached."},
    {kNotSupported, "The request is not supported."},
    {kFileExists, "The file exists."},
    {kInvalidParameter, "A parameter is not valid."},
    {kBrokenPipe, "The other end of the pipe is closed."},
    {kDiskFull, "The disk is full."},
    {kInsufficientBuffer, "The value does not fit the buffer."},
    {kInvalidName, "The name is not valid."},
    {kModuleNotFound, "The module was not found."},
    {kProcedureNotFound, "The function was not found."},
    {kNoChildProcess, "There is no child process to wait for."},
    {kNegativeSeek, "The position lies before the start of the file."},
    {kFolderNotEmpty, "The folder is not empty."},
    {kBusy, "The resource is in use."},
    {kAlreadyExists, "A file or folder of that name already exists."},
    {kBadProgramFormat, "The file is not a valid program."},
    {kNameTooLong, "The name is too long."},
    {kFileTooLarge, "The file is too large."},
    {kNotAFolder, "The name is not that of a folder."},
    {kMessageNotFound, "The system has no text for this error."},
    {kArithmeticOverflow, "The result does not fit 32 bits."},
    {kInvalidFlags, "The flags are not valid."},
    {kNoUnicodeTranslation, "A character does not exist in the code page."},
    {kDeviceError, "The device reported an input/output error."},
    {kResourceTypeNotFound, "The module has no resource of that type."},
    {kResourceNameNotFound, "The module has no resource of that name."},
    {kResourceLanguageNotFound, "The module has no resource in that language."},
    {kConnectionReset, "The other side closed the connection."},
    {kConnectionTimedOut, "The other side did not answer in time."},
    {kConnectionRefused, "The other side refused the connection."},
};

struct Translation {
  int errnoValue;
  SystemError error;
};

// Several errno values share one error, as EACCES, EISDIR and EPERM do, so the way back to errno
// is lost. On Linux EWOULDBLOCK equals EAGAIN and EOPNOTSUPP equals ENOTSUP, so these rows serve
// them too.
constexpr Translation kTranslations[] = {
    {0, kNoError},
    {EACCES, kAccessDenied},
    {EAGAIN, kLockViolation},
    {EBADF, kInvalidHandle},
    {EBUSY, kBusy},
    {ECHILD, kNoChildProcess},
    {EDQUOT, kDiskFull},
    {EEXIST, kAlreadyExists},
    {EFBIG, kFileTooLarge},
    {EILSEQ, kNoUnicodeTranslation},
    {EINVAL, kInvalidParameter},
    {EIO, kDeviceError},
    {EISDIR, kAccessDenied},
    {ELOOP, kPathNotFound},
    {EMFILE, kTooManyOpenFiles},
    {ENAMETOOLONG, kNameTooLong},
    {ENFILE, kTooManyOpenFiles},
    {ENOENT, kFileNotFound},
    {ENOEXEC, kBadProgramFormat},
    {ENOMEM, kNotEnoughMemory},
    {ENOSPC, kDiskFull},
    {ENOSYS, kNotSupported},
    {ENOTDIR, kPathNotFound},
    {ENOTEMPTY, kFolderNotEmpty},
    {ENOTSUP, kNotSupported},
    {EOVERFLOW, kArithmeticOverflow},
    {EPERM, kAccessDenied},
    {EPIPE, kBrokenPipe},
    {EROFS, kWriteProtected},
    {ETXTBSY, kSharingViolation},
    {EXDEV, kNotSameDevice},
};

// One per thread, so a failure in one thread does not overwrite the number that another is about
// to read. A new thread starts with kNoError.
thread_local uint32_t lastError = kNoError;

}  // namespace

// Zero has a row of its own and stays kNoError. A value without a row, such as EINTR, becomes
// kGeneralFailure, so an unlisted failure is not taken for success.
SystemError ErrorFromErrno(int errnoValue) {
  const auto* found = std::ranges::find(kTranslations, errnoValue, &Translation::errnoValue);
  return found == std::end(kTranslations) ? kGeneralFailure : found->error;
}

uint32_t LastError() { return lastError; }

bool Fail(uint32_t error) {
  lastError = error;
  return false;
}

// Call it right after the failing system call: a close or a write in between may change errno, and
// the wrong error would be recorded.
bool FailWithErrno() { return Fail(ErrorFromErrno(errno)); }

std::string_view ErrorText(uint32_t error) {
  const auto* found = std::ranges::find(kDescriptions, error, &Description::error);
  // The view points into a string literal, so it stays valid after the call and needs no copy.
  return found == std::end(kDescriptions) ? std::string_view() : found->text;
}

}  // namespace keldb::platform
