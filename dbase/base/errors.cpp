// The engine's message table. The texts are written here in UTF-8 and
// turned into CP1250 once, on the first request, so that the Czech texts
// read naturally in the source and reach the user as the program's own
// encoding. The table is immutable after it is built.
#include "dbase/base/errors.h"

#include <unordered_map>

#include "platform/rtl/system.h"

namespace {

// Pairs a message id with its source text; the table below is built from an array of these, read
// in array order.
struct MessageText {
  // Key of the map; each value should be one of the XbMessageId constants. Because the map is
  // filled with emplace, a repeated id keeps the text of its first entry and the later one is
  // silently dropped.
  int id;
  // Points at a string literal, which lives for the whole program, so keeping only the pointer
  // here is enough until the table is built.
  const char* utf8;
};

// The English texts are kept exactly as other programs sharing these files
// show them, including their spelling.
constexpr MessageText kMessages[] = {
    {xbmFieldIncorrectType, "Field %s is the incorrect type"},
    {xbmMemoRecordBad, "Memo record is bad in %s"},
    {xbmRecordNotInTable, "Record number %d is not in table %s"},
    {xbmTableHeaderInvalid, "Table Header for %s is invalid"},
    {xbmIndexCorrupted, "Index file %s is corrupted"},
    {xbmCannotFindTag, "Cannot find index tag %s"},
    {xbmCannotLockIndexes, "Could not lock indexes for Table %s"},
    {xbmNoIndexForFind, "No index is assigned for Find operation"},
    {xbmPasswordForPlainFile, "A Password is included for unencrypted file %s"},
    {xbmNoPassword, "No Password for encrypted file %s"},
    {xbmInvalidPassword, "Invalid Password for encrypted file %s"},
    {xbmExprCannotEvaluate, "Expression cannot be evaluated"},
    {xbmMissingClosingParen, "Missing closing parentheses"},
    {xbmMissingClosingPeriod, "Missing closing period"},
    {xbmMissingClosingQuote, "Missing closing \"%s\" on literal"},
    {xbmExpectingLogical, "Expecting \".T.\" or \".F.\""},
    {xbmSyntaxError, "Syntax Error in expression \"%s\""},
    {xbmVariantNotAppendable, "Variant type is not valid for append"},
    {xbmVariantMismatch, "Variant types mismatch for compare"},
    {xbmVariantNotSortable, "Variant type cannot be sorted"},
    {xbmSortKeyLength, "Sort key length must be 1-%d bytes, is %d"},
    {xbmSortKeysAfterRetrieval, "Cannot add sort keys after beginning retrieval"},
    {xbmInvalidNumericValue, "Invalid numeric value in field %s"},
    {xbmNumericTooBig, "numeric value too big in field %s"},
    {xbmInvalidDate, "Invalid date in field %s"},
    {xbmNoFieldName, "There is no field name %s"},
    {xbmInvalidValueForField, "Invalid %s value for field %s"},
    {xbmRenameError, "Error on Rename of file %s"},
    {xbmAccessDenied, "Access denied to file %s"},
    {xbmCouldNotCreate, "Could not create file %s"},
    {xbmRequiresFullAccess, "%s requires full access to file %s"},
    {xbmTruncateError, "Error in Truncate of file %s"},
    {xbmUnlockError, "Error in Unlock of file %s"},
    {xbmWriteError, "Error writing to %s"},
    {xbmNoFunction, "There is no function for %s"},
    {xbmArgumentNeeded, "%s needed for Argument %d of %s"},
    {xbmArgumentMustBe, "Argument for %s must be %s"},
    {xbmTargetValueMissing, "Target value missing for %s operation"},
    {xbmSidesDoNotMatch, "The two sides of an operation do not match"},
    {xbmValueRequiredInvalid, "A %s value is required but invalid"},
    {xbmValueRequiredFor, "A value is required for %s"},
    {xbmArgumentsSameType, "All arguments for %s must be of the same type"},
    {xbmUnknownVariable, "Field/variable %s is unknown"},
    {xbmCannotRecall, "Cannot recall the record"},
    {xbmBookmarkInvalid, "Bookmark is invalid for table "},
    {xbmRecordLocked, "Record is locked by another user"},
    {xbmBusyBuildingIndex, "Table is busy building an index"},
    {xbmBusyCopying, "Table is busy copying"},
    {xbmFilterNotBoolean, "Filter expression must return boolean result"},
    {xbmNotInEditMode, "Dataset not in edit or insert mode"},
    {xbmMasterNoIndex, "Master/Detail relation failed, no index open for %s"},
    {xbmMasterFieldMismatch, "Master/Detail relation failed, field missmatch for %s"},
    {xbmFileSizeError, "Error getting FileSize for file %s"},
    {xbmFlushError, "Error on Flush for file %s"},
    {xbmCannotLockFile, "Can not Lock file %s"},
    {xbmFileNotFound, "File %s could not be found"},
    {xbmFileReadError, "Chyba při čtení souboru %s"},
    {xbmRecordReadError, "Chyba při čtení záznamu v souboru %s"},
    {xbmCloseError, "Error in Close of file %s"},
    {xbmMissingTableName, "Chybí jméno tabulky"},
    {xbmCannotFindFile, "Nemohu najít soubor %s"},
    {xbmErrorGetting, "Error getting %s"},
    {xbmIndexAlreadyOpen, "Indexový soubor %s je již otevřen"},
    {xbmRecordBeyondRange, "Record request beyond range of table"},
    {xbmCannotDelete, "Cannot delete the record"},
    // Ids beyond the original table, in order of need.
    {xbmIndexExpressionTooLong, "Index expression too long for %s"},
    {xbmTooManyIndexFiles, "Too many index files open for table %s"},
    {xbmTooManyTags, "Too many tags in index file %s"},
    {xbmIndexFileFull, "Index file %s is full"},
    {xbmExprDivisionByZero, "Division by zero in expression %s"},
    {xbmExprNumericOverflow, "Numeric overflow in expression %s"},
    {xbmExprInvalidNumber, "Invalid numeric operation in expression %s"},
    {xbmIndexExpressionInvalid, "Expression %s of index tag %s in %s cannot be used: %s"},
    {xbmTagOrderUnknown,
     "Index tag %s in %s keeps its keys in an order this program cannot keep (%s): nothing was written"},
};

// Never destroyed: the engine's shutdown runs from atexit, possibly after
// the destructors of function statics, and may still raise a message.
const std::unordered_map<int, AnsiString>& MessageTable() {
  // A function-local static, so the lambda runs exactly once, on the first call to MessageTable,
  // and C++ makes that first initialization thread-safe. Every later call only reads the finished
  // map.
  static const auto* table = [] {
    // Allocated with new and held through a pointer, so no destructor runs for the map at exit.
    auto* t = new std::unordered_map<int, AnsiString>();
    // Converts each text once, here, so callers never repeat the conversion.
    for (const MessageText& m : kMessages) t->emplace(m.id, Cz(m.utf8));
    // Inserted after the loop, so this entry stays in the map and XbMessage can fall back to it
    // for any id the map does not hold.
    t->emplace(0, AnsiString());  // the text of every unknown id
    return t;
  }();
  // The reference stays valid until the process ends, because the map is never freed.
  return *table;
}

}  // namespace

// Returns a reference into the permanent table rather than a copy, so callers may keep it for as
// long as the process runs.
const AnsiString& XbMessage(int id) {
  const auto& table = MessageTable();
  auto it = table.find(id);
  // On a miss, at(0) cannot throw, because the entry for 0 is always inserted when the table is
  // built. For example, 65150 lies in the gap between 65146 and 65152, so it gives the empty text,
  // and XbFormat(65150, ...) then formats an empty string.
  return it == table.end() ? table.at(0) : it->second;
}
