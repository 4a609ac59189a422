#pragma once

#include <cstdint>

namespace keldb {

// What an operation answers and what an exception carries: 0, one of the codes below, or a system error number
// (platform/SystemError.h). The same type as the exports' SrvResult. docs/result-codes.md explains each code.
using ResultCode = uint32_t;

// A namespace of their own lets enumerations elsewhere use the same names without shadowing these.
inline namespace codes {

inline constexpr ResultCode kOk = 0;

// The code of an exception that was built from a ready text. It prints as -1.
inline constexpr ResultCode kNoCode = 0xFFFFFFFF;

// General codes, which every exception class understands.
inline constexpr ResultCode kUnknownError = 1;
inline constexpr ResultCode kNotEnoughMemory = 2;
inline constexpr ResultCode kBadDataSize = 3;
inline constexpr ResultCode kIllegalOperation = 4;
inline constexpr ResultCode kNotImplemented = 5;
inline constexpr ResultCode kModuleLoadFailed = 6;
inline constexpr ResultCode kModuleUnloadFailed = 7;
inline constexpr ResultCode kMissingObject = 8;
inline constexpr ResultCode kInvalidObject = 9;
inline constexpr ResultCode kValueTooLarge = 10;
inline constexpr ResultCode kValueTooSmall = 11;
inline constexpr ResultCode kValueNotAllowed = 12;
inline constexpr ResultCode kInvalidParameter = 13;
inline constexpr ResultCode kIllegalConversion = 14;
inline constexpr ResultCode kObjectExists = 15;
inline constexpr ResultCode kDataExists = 16;
inline constexpr ResultCode kDataNotFound = 17;
inline constexpr ResultCode kInvalidData = 18;
inline constexpr ResultCode kDataTypeConflict = 19;
inline constexpr ResultCode kProgramFailed = 20;
inline constexpr ResultCode kInvalidVersion = 21;
inline constexpr ResultCode kMessageMissing = 22;
inline constexpr ResultCode kInitCancelled = 250;
inline constexpr ResultCode kCancelledByUser = 251;

// Dates and times (kelDate::KelExceptDateTime).
inline constexpr ResultCode kInvalidDateTime = 650;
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
inline constexpr ResultCode kPathReadFailed = 701;
inline constexpr ResultCode kPathWriteFailed = 702;
inline constexpr ResultCode kPathModifyFailed = 703;
inline constexpr ResultCode kPathExists = 704;
inline constexpr ResultCode kPathMissing = 705;
inline constexpr ResultCode kPathNoSpace = 706;
inline constexpr ResultCode kPathNotWritable = 707;
inline constexpr ResultCode kFileNotDeleted = 708;
inline constexpr ResultCode kDirNotCreated = 709;
inline constexpr ResultCode kDirNotDeleted = 710;
inline constexpr ResultCode kNotADirectory = 711;
inline constexpr ResultCode kNotAFile = 712;
inline constexpr ResultCode kNotAFileName = 713;
inline constexpr ResultCode kNotADirectoryName = 714;

// Compressed blocks (KelZLibExcept).
inline constexpr ResultCode kZInputTooLarge = 850;
inline constexpr ResultCode kZBufferFailed = 851;
inline constexpr ResultCode kZInitFailed = 852;
inline constexpr ResultCode kZCompressFailed = 853;
inline constexpr ResultCode kZFinishFailed = 854;
inline constexpr ResultCode kZBlockDamaged = 855;
inline constexpr ResultCode kZUncompressFailed = 856;

// Tables and SQL (DbDescError).
inline constexpr ResultCode kTablespaceUnavailable = 2000;
inline constexpr ResultCode kDataFileUnavailable = 2001;
inline constexpr ResultCode kTableUnavailable = 2002;
inline constexpr ResultCode kFieldUnavailable = 2003;
inline constexpr ResultCode kBadFieldValue = 2004;
inline constexpr ResultCode kBadMoveDirection = 2005;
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
inline constexpr ResultCode kBadFieldSize = 2040;
inline constexpr ResultCode kBadConnectParameters = 2041;
inline constexpr ResultCode kAmbiguousTableName = 2042;
inline constexpr ResultCode kAmbiguousFieldName = 2043;
inline constexpr ResultCode kBadCompressionMode = 2044;
inline constexpr ResultCode kEmptyFrom = 2045;

// The decimal calculator (CalculatorException).
inline constexpr ResultCode kCalculatorNotSet = 2550;
inline constexpr ResultCode kNumberTooLarge = 2551;
inline constexpr ResultCode kRoundingUndefined = 2552;
inline constexpr ResultCode kDivisionByZero = 2553;
inline constexpr ResultCode kMixedDataTypes = 2554;
inline constexpr ResultCode kInvalidPrecision = 2555;

// The server (DbDescError, and the results of the exports).
inline constexpr ResultCode kLockError = 10000;
inline constexpr ResultCode kBeginTransactionFailed = 10001;
inline constexpr ResultCode kNotFound = 10002;
inline constexpr ResultCode kNoSuchDatabase = 10003;
inline constexpr ResultCode kDatabaseClosed = 10004;
inline constexpr ResultCode kDuplicateKey = 10005;
inline constexpr ResultCode kFileWriteError = 10006;
inline constexpr ResultCode kTaskNotCreated = 10007;
inline constexpr ResultCode kTooManyUsers = 10008;
inline constexpr ResultCode kSaveFailed = 10009;
inline constexpr ResultCode kListError = 10010;
inline constexpr ResultCode kFileReadError = 10011;
inline constexpr ResultCode kBadTableId = 10012;
inline constexpr ResultCode kBadKeyId = 10013;
inline constexpr ResultCode kNoSuchUser = 10014;
inline constexpr ResultCode kBadConnection = 10015;
inline constexpr ResultCode kOutOfMemory = 10016;
inline constexpr ResultCode kBadDatabaseId = 10017;
inline constexpr ResultCode kDeleteFailed = 10018;
inline constexpr ResultCode kAlreadyClosed = 10019;
inline constexpr ResultCode kAlreadyOpen = 10020;
inline constexpr ResultCode kNoKeyDefined = 10021;
inline constexpr ResultCode kBadRelation = 10022;
inline constexpr ResultCode kTransactionActive = 10023;
inline constexpr ResultCode kLockActive = 10024;
inline constexpr ResultCode kSystemRecord = 10025;
inline constexpr ResultCode kLockMissing = 10026;
inline constexpr ResultCode kBadQuery = 10027;
inline constexpr ResultCode kNoUniqueKey = 10028;
inline constexpr ResultCode kBadDirection = 10029;
inline constexpr ResultCode kBadFieldType = 10030;
inline constexpr ResultCode kDboRecordSizeMismatch = 10031;
inline constexpr ResultCode kTableCountMismatch = 10032;
inline constexpr ResultCode kDboVersionMismatch = 10033;
inline constexpr ResultCode kDboMissing = 10034;
inline constexpr ResultCode kNoSuchTask = 10035;
inline constexpr ResultCode kBadRecordSize = 10036;
inline constexpr ResultCode kBadOpenMode = 10037;
inline constexpr ResultCode kFunctionUnavailable = 10038;
inline constexpr ResultCode kNoSuchService = 10039;
inline constexpr ResultCode kLockTypeFixed = 10040;
inline constexpr ResultCode kAlreadyLocked = 10041;
inline constexpr ResultCode kVersionMismatch = 10043;
inline constexpr ResultCode kUnknownCode = 10044;
inline constexpr ResultCode kNameTooLong = 10049;
inline constexpr ResultCode kBadPointer = 10050;
inline constexpr ResultCode kMultipleTransactionTables = 10051;
inline constexpr ResultCode kTransactionTableNameClash = 10052;
inline constexpr ResultCode kUserNameClash = 10053;
inline constexpr ResultCode kTimeout = 10054;
inline constexpr ResultCode kTransactionRequired = 10055;
inline constexpr ResultCode kServerWarning = 10056;
inline constexpr ResultCode kServerError = 10057;
inline constexpr ResultCode kBadDirectory = 10058;
inline constexpr ResultCode kMissingParameter = 10059;
inline constexpr ResultCode kNotInitialized = 10060;
inline constexpr ResultCode kIdGenerationFailed = 10061;
inline constexpr ResultCode kCurrentRecordMissing = 10062;
inline constexpr ResultCode kRecordChanged = 10063;
inline constexpr ResultCode kUnhandledException = 10064;
inline constexpr ResultCode kDatabaseDamaged = 10065;
inline constexpr ResultCode kAccessDenied = 10066;
inline constexpr ResultCode kUserDisabled = 10067;
inline constexpr ResultCode kWrongPassword = 10068;
inline constexpr ResultCode kParameterReadOnly = 10069;
inline constexpr ResultCode kStructureDamaged = 10070;
inline constexpr ResultCode kRestructureSyntaxError = 10071;
inline constexpr ResultCode kRestructureDataError = 10072;
inline constexpr ResultCode kEndOfList = 10073;
// The tablespace's dictionary changed since the caller opened it: whatever he built on the old one would be taken in
// the new. Opening it again gives the new dictionary.
inline constexpr ResultCode kLayoutChanged = 10074;
// An administrator ended the user's transaction (SrvKillUser): nothing of it was kept, and until the user ends it, the
// calls that would have worked inside it do nothing.
inline constexpr ResultCode kTransactionEnded = 10075;

}  // namespace codes
}  // namespace keldb
