/*
 * Names result numbers as compile-time constants of one unsigned type. A constant either repeats a
 * KELDB_ macro, so that keldb.h decides its number, or carries its number here. The groups with
 * literals stand in rising blocks: 1 to 22, 250 and 251, 650 to 663, 700 to 714, 850 to 856, 2000
 * to 2045, and 2550 to 2555. ResultGloss finds a code's row in the documentation by its decimal
 * number, so a number changed here alone no longer finds its row. ResultCode is an alias of
 * uint32_t, so the compiler does not keep other numbers of that type out.
 */
#pragma once

#include <cstdint>

#include "keldb/keldb.h"

namespace keldb {

// What an operation answers and what an exception carries: 0, one of the codes below, or a system error number
// (platform/SystemError.h). The same type as the exports' SrvResult. docs/result-codes.md explains each code, and
// keldb.h names those that a client compares with.
using ResultCode = uint32_t;

// A namespace of their own lets enumerations elsewhere use the same names without shadowing these.
inline namespace codes {

// The type is unsigned, so a failure is tested with "!= kOk"; "< 0" would never be true, not even
// for kNoCode, which is the greatest value the type holds.
inline constexpr ResultCode kOk = KELDB_OK;

// The code of an exception that was built from a ready text. It prints as -1.
inline constexpr ResultCode kNoCode = 0xFFFFFFFF;

// General codes, which every exception class understands.
inline constexpr ResultCode kUnknownError = 1;
// The server's group has kOutOfMemory as a constant of its own, with its number from keldb.h. A
// handler that means both has to name both.
inline constexpr ResultCode kNotEnoughMemory = 2;
inline constexpr ResultCode kBadDataSize = 3;
inline constexpr ResultCode kIllegalOperation = 4;
inline constexpr ResultCode kNotImplemented = 5;
inline constexpr ResultCode kModuleLoadFailed = 6;
inline constexpr ResultCode kModuleUnloadFailed = 7;
// The literals around this one leave 8 free. A change of the macro in keldb.h moves the code
// without any change here, so its number must stay clear of the literals.
inline constexpr ResultCode kMissingObject = KELDB_MISSING_OBJECT;
inline constexpr ResultCode kInvalidObject = 9;
inline constexpr ResultCode kValueTooLarge = 10;
inline constexpr ResultCode kValueTooSmall = 11;
// The literals leave 12 free here. FormatSize raises this code for a size with too many gigabytes
// and passes the two halves of the number as arguments.
inline constexpr ResultCode kValueNotAllowed = KELDB_VALUE_NOT_ALLOWED;
inline constexpr ResultCode kInvalidParameter = 13;
inline constexpr ResultCode kIllegalConversion = 14;
inline constexpr ResultCode kObjectExists = 15;
inline constexpr ResultCode kDataExists = 16;
// Not the same constant as kNotFound in the server's group, so a comparison has to use the one
// that the called operation answers.
inline constexpr ResultCode kDataNotFound = 17;
inline constexpr ResultCode kInvalidData = 18;
inline constexpr ResultCode kDataTypeConflict = 19;
inline constexpr ResultCode kProgramFailed = 20;
// One of three constants about versions: kVersionMismatch and kDboVersionMismatch further down
// take their numbers from keldb.h.
inline constexpr ResultCode kInvalidVersion = 21;
inline constexpr ResultCode kMessageMissing = 22;
// The numbers jump from 22 to 250 within the general group. No literal here uses 23 to 249.
inline constexpr ResultCode kInitCancelled = 250;
inline constexpr ResultCode kCancelledByUser = 251;

// Dates and times (kelDate::KelExceptDateTime).
inline constexpr ResultCode kInvalidDateTime = 650;
// The literals of this group run from 650 to 663 without a gap, and 664 to 699 are used by no
// literal here. A new code at the end leaves the existing numbers, and the rows that ResultGloss
// looks for, as they are.
inline constexpr ResultCode kInvalidDate = 651;
inline constexpr ResultCode kInvalidTime = 652;
inline constexpr ResultCode kInvalidYear = 653;
inline constexpr ResultCode kInvalidMonth = 654;
inline constexpr ResultCode kInvalidDay = 655;
inline constexpr ResultCode kInvalidHour = 656;
inline constexpr ResultCode kInvalidMinute = 657;
inline constexpr ResultCode kInvalidSecond = 658;
inline constexpr ResultCode kInvalidDateMask = 659;
inline constexpr ResultCode kDateMaskMisaligned = 660;
inline constexpr ResultCode kDateMaskTooLong = 661;
inline constexpr ResultCode kDateLoadFailed = 662;
inline constexpr ResultCode kDateStoreFailed = 663;

// Files and folders (KelFileExcept).
inline constexpr ResultCode kPathOpenFailed = 700;
// The group runs from 700 to 714. These are the library's own numbers; the system's error number
// for the same failure is a different value and travels separately, as in EnsureFolder, which puts
// its text into the arguments.
inline constexpr ResultCode kPathReadFailed = 701;
inline constexpr ResultCode kPathWriteFailed = 702;
inline constexpr ResultCode kPathModifyFailed = 703;
inline constexpr ResultCode kPathExists = 704;
// FileExists and DirExists raise this when they are asked to throw and find nothing. DirExists
// raises it also for a path that exists but is no folder, so the code does not prove that the name
// is free.
inline constexpr ResultCode kPathMissing = 705;
inline constexpr ResultCode kPathNoSpace = 706;
inline constexpr ResultCode kPathNotWritable = 707;
// FileDelete raises this when the removal itself fails. A file that was not there counts as
// deleted and gives no error.
inline constexpr ResultCode kFileNotDeleted = 708;
// DirCreatePath raises this with the folder and the system's text as arguments. DirCreate raises
// KelExceptSys with the bare system number instead, so a handler for both functions has to expect
// both forms.
inline constexpr ResultCode kDirNotCreated = 709;
inline constexpr ResultCode kDirNotDeleted = 710;
inline constexpr ResultCode kNotADirectory = 711;
inline constexpr ResultCode kNotAFile = 712;
inline constexpr ResultCode kNotAFileName = 713;
inline constexpr ResultCode kNotADirectoryName = 714;

// Compressed blocks (KelZLibExcept).
inline constexpr ResultCode kZInputTooLarge = 850;
// These are not zlib's own results, which are signed. Z_DATA_ERROR, -3, would become 4294967293 as
// a ResultCode, and Z_ERRNO, -1, would become equal to kNoCode.
inline constexpr ResultCode kZBufferFailed = 851;
inline constexpr ResultCode kZInitFailed = 852;
inline constexpr ResultCode kZCompressFailed = 853;
inline constexpr ResultCode kZFinishFailed = 854;
inline constexpr ResultCode kZBlockDamaged = 855;
inline constexpr ResultCode kZUncompressFailed = 856;

// Tables and SQL (DbDescError).
inline constexpr ResultCode kTablespaceUnavailable = 2000;
// The literals leave 2001 free here, as they leave 2005 and 2040 for the two other constants of
// this group that keldb.h defines.
inline constexpr ResultCode kDataFileUnavailable = KELDB_DATA_FILE_UNAVAILABLE;
inline constexpr ResultCode kTableUnavailable = 2002;
inline constexpr ResultCode kFieldUnavailable = 2003;
inline constexpr ResultCode kBadFieldValue = 2004;
// The server's group has kBadDirection beside this one. Both come from keldb.h under different
// macros, so neither name can stand for the other in a comparison.
inline constexpr ResultCode kBadMoveDirection = KELDB_BAD_MOVE_DIRECTION;
inline constexpr ResultCode kBadFieldOperation = 2006;
inline constexpr ResultCode kNoSummableField = 2007;
inline constexpr ResultCode kMissingElement = 2008;
inline constexpr ResultCode kFieldNotIndexed = 2009;
inline constexpr ResultCode kObjectNotStorable = 2010;
inline constexpr ResultCode kObjectNotInitialized = 2011;
inline constexpr ResultCode kOperationNotAllowed = 2012;
inline constexpr ResultCode kNoMasterTable = 2013;
inline constexpr ResultCode kWriteCacheNotEmpty = 2014;
inline constexpr ResultCode kInvalidAlias = 2015;
inline constexpr ResultCode kInvalidView = 2016;
inline constexpr ResultCode kDuplicateFieldName = 2017;
inline constexpr ResultCode kBadKeyword = 2018;
inline constexpr ResultCode kBadObjectName = 2019;
inline constexpr ResultCode kBadStatementEnd = 2020;
inline constexpr ResultCode kBadCondition = 2021;
inline constexpr ResultCode kBadConditionValue = 2022;
inline constexpr ResultCode kMissingCondition = 2023;
inline constexpr ResultCode kUnknownOperator = 2024;
inline constexpr ResultCode kMainTableUnknown = 2025;
inline constexpr ResultCode kMissingFrom = 2026;
inline constexpr ResultCode kUnknownToken = 2027;
inline constexpr ResultCode kValueCountMismatch = 2028;
inline constexpr ResultCode kMissingInsertValues = 2029;
inline constexpr ResultCode kMissingSet = 2030;
inline constexpr ResultCode kFieldValueNotSettable = 2031;
inline constexpr ResultCode kMissingIdentifiedBy = 2032;
inline constexpr ResultCode kBadSqlStatement = 2033;
inline constexpr ResultCode kBookmarkUnavailable = 2034;
inline constexpr ResultCode kBadBookmarkOperation = 2035;
inline constexpr ResultCode kBookmarkExists = 2036;
inline constexpr ResultCode kCursorUnavailable = 2037;
inline constexpr ResultCode kCursorExists = 2038;
inline constexpr ResultCode kMissingFieldValue = 2039;
// A client can compare with this code through keldb.h, unlike its neighbours 2039 and 2041, whose
// numbers are written only here.
inline constexpr ResultCode kBadFieldSize = KELDB_BAD_FIELD_SIZE;
inline constexpr ResultCode kBadConnectParameters = 2041;
inline constexpr ResultCode kAmbiguousTableName = 2042;
inline constexpr ResultCode kAmbiguousFieldName = 2043;
inline constexpr ResultCode kBadCompressionMode = 2044;
// The last literal of the group; 2046 to 2549 are used by no literal here.
inline constexpr ResultCode kEmptyFrom = 2045;

// The decimal calculator (CalculatorException).
inline constexpr ResultCode kCalculatorNotSet = 2550;
// The group runs from 2550 to 2555 and is the last one with literals. A new calculator code can
// follow at 2556.
inline constexpr ResultCode kNumberTooLarge = 2551;
inline constexpr ResultCode kRoundingUndefined = 2552;
inline constexpr ResultCode kDivisionByZero = 2553;
inline constexpr ResultCode kMixedDataTypes = 2554;
inline constexpr ResultCode kInvalidPrecision = 2555;

// The server (DbDescError, and the results of the exports).
inline constexpr ResultCode kLockError = KELDB_LOCK_ERROR;
// From here to the end each number comes from keldb.h, so a new code needs its macro there first.
// Two macros with one number would show only where a switch lists both names, as a duplicate case
// label that does not compile.
inline constexpr ResultCode kBeginTransactionFailed = KELDB_BEGIN_TRANSACTION_FAILED;
inline constexpr ResultCode kNotFound = KELDB_NOT_FOUND;
inline constexpr ResultCode kNoSuchDatabase = KELDB_NO_SUCH_DATABASE;
inline constexpr ResultCode kDatabaseClosed = KELDB_DATABASE_CLOSED;
inline constexpr ResultCode kDuplicateKey = KELDB_DUPLICATE_KEY;
inline constexpr ResultCode kFileWriteError = KELDB_FILE_WRITE_ERROR;
inline constexpr ResultCode kTaskNotCreated = KELDB_TASK_NOT_CREATED;
inline constexpr ResultCode kTooManyUsers = KELDB_TOO_MANY_USERS;
inline constexpr ResultCode kSaveFailed = KELDB_SAVE_FAILED;
inline constexpr ResultCode kListError = KELDB_LIST_ERROR;
inline constexpr ResultCode kFileReadError = KELDB_FILE_READ_ERROR;
inline constexpr ResultCode kBadTableId = KELDB_BAD_TABLE_ID;
inline constexpr ResultCode kBadKeyId = KELDB_BAD_KEY_ID;
inline constexpr ResultCode kNoSuchUser = KELDB_NO_SUCH_USER;
inline constexpr ResultCode kBadConnection = KELDB_BAD_CONNECTION;
inline constexpr ResultCode kOutOfMemory = KELDB_OUT_OF_MEMORY;
inline constexpr ResultCode kBadDatabaseId = KELDB_BAD_DATABASE_ID;
inline constexpr ResultCode kDeleteFailed = KELDB_DELETE_FAILED;
inline constexpr ResultCode kAlreadyClosed = KELDB_ALREADY_CLOSED;
inline constexpr ResultCode kAlreadyOpen = KELDB_ALREADY_OPEN;
inline constexpr ResultCode kNoKeyDefined = KELDB_NO_KEY_DEFINED;
inline constexpr ResultCode kBadRelation = KELDB_BAD_RELATION;
inline constexpr ResultCode kTransactionActive = KELDB_TRANSACTION_ACTIVE;
inline constexpr ResultCode kLockActive = KELDB_LOCK_ACTIVE;
inline constexpr ResultCode kSystemRecord = KELDB_SYSTEM_RECORD;
inline constexpr ResultCode kLockMissing = KELDB_LOCK_MISSING;
inline constexpr ResultCode kBadQuery = KELDB_BAD_QUERY;
inline constexpr ResultCode kNoUniqueKey = KELDB_NO_UNIQUE_KEY;
inline constexpr ResultCode kBadDirection = KELDB_BAD_DIRECTION;
inline constexpr ResultCode kBadFieldType = KELDB_BAD_FIELD_TYPE;
inline constexpr ResultCode kDboRecordSizeMismatch = KELDB_DBO_RECORD_SIZE_MISMATCH;
inline constexpr ResultCode kTableCountMismatch = KELDB_TABLE_COUNT_MISMATCH;
inline constexpr ResultCode kDboVersionMismatch = KELDB_DBO_VERSION_MISMATCH;
inline constexpr ResultCode kDboMissing = KELDB_DBO_MISSING;
inline constexpr ResultCode kNoSuchTask = KELDB_NO_SUCH_TASK;
inline constexpr ResultCode kBadRecordSize = KELDB_BAD_RECORD_SIZE;
inline constexpr ResultCode kBadOpenMode = KELDB_BAD_OPEN_MODE;
inline constexpr ResultCode kFunctionUnavailable = KELDB_FUNCTION_UNAVAILABLE;
inline constexpr ResultCode kNoSuchService = KELDB_NO_SUCH_SERVICE;
inline constexpr ResultCode kLockTypeFixed = KELDB_LOCK_TYPE_FIXED;
inline constexpr ResultCode kAlreadyLocked = KELDB_ALREADY_LOCKED;
inline constexpr ResultCode kVersionMismatch = KELDB_VERSION_MISMATCH;
// Not kUnknownError, which is the literal 1 of the general group and which every exception class
// understands.
inline constexpr ResultCode kUnknownCode = KELDB_UNKNOWN_CODE;
inline constexpr ResultCode kNameTooLong = KELDB_NAME_TOO_LONG;
inline constexpr ResultCode kBadPointer = KELDB_BAD_POINTER;
inline constexpr ResultCode kMultipleTransactionTables = KELDB_MULTIPLE_TRANSACTION_TABLES;
inline constexpr ResultCode kTransactionTableNameClash = KELDB_TRANSACTION_TABLE_NAME_CLASH;
inline constexpr ResultCode kUserNameClash = KELDB_USER_NAME_CLASH;
inline constexpr ResultCode kTimeout = KELDB_TIMEOUT;
inline constexpr ResultCode kTransactionRequired = KELDB_TRANSACTION_REQUIRED;
inline constexpr ResultCode kServerWarning = KELDB_SERVER_WARNING;
inline constexpr ResultCode kServerError = KELDB_SERVER_ERROR;
inline constexpr ResultCode kBadDirectory = KELDB_BAD_DIRECTORY;
inline constexpr ResultCode kMissingParameter = KELDB_MISSING_PARAMETER;
inline constexpr ResultCode kNotInitialized = KELDB_NOT_INITIALIZED;
inline constexpr ResultCode kIdGenerationFailed = KELDB_ID_GENERATION_FAILED;
inline constexpr ResultCode kCurrentRecordMissing = KELDB_CURRENT_RECORD_MISSING;
inline constexpr ResultCode kRecordChanged = KELDB_RECORD_CHANGED;
// Kept apart from kUnknownError and kUnknownCode, so code that sorts failures has three constants
// to tell apart here.
inline constexpr ResultCode kUnhandledException = KELDB_UNHANDLED_EXCEPTION;
inline constexpr ResultCode kDatabaseDamaged = KELDB_DATABASE_DAMAGED;
inline constexpr ResultCode kAccessDenied = KELDB_ACCESS_DENIED;
inline constexpr ResultCode kUserDisabled = KELDB_USER_DISABLED;
inline constexpr ResultCode kWrongPassword = KELDB_WRONG_PASSWORD;
inline constexpr ResultCode kParameterReadOnly = KELDB_PARAMETER_READ_ONLY;
inline constexpr ResultCode kStructureDamaged = KELDB_STRUCTURE_DAMAGED;
inline constexpr ResultCode kRestructureSyntaxError = KELDB_RESTRUCTURE_SYNTAX_ERROR;
inline constexpr ResultCode kRestructureDataError = KELDB_RESTRUCTURE_DATA_ERROR;
inline constexpr ResultCode kEndOfList = KELDB_END_OF_LIST;
// The tablespace's dictionary changed since the caller opened it: whatever he built on the old one would be taken in
// the new. Opening it again gives the new dictionary.
inline constexpr ResultCode kLayoutChanged = KELDB_LAYOUT_CHANGED;
// An administrator ended the user's transaction (SrvKillUser): nothing of it was kept, and until the user ends it, the
// calls that would have worked inside it do nothing.
inline constexpr ResultCode kTransactionEnded = KELDB_TRANSACTION_ENDED;

}  // namespace codes
}  // namespace keldb
