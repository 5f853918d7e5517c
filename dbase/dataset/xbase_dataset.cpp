// TXbaseDataSet: opening and closing, field definitions, fetching into the
// dataset's buffers, field values, bookmarks, the edit protocol with its
// record lock, record numbers and counts, then the index operations, seeks,
// ranges, filters, master/detail, Locate and Lookup.
#include "dbase/dataset/xbase_dataset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "dbase/dataset/xbase_aliases.h"
#include "dbase/dataset/xbase_blob_stream.h"
#include "dbase/base/dates.h"
#include "dbase/base/errors.h"
#include "dbase/expr/expression.h"
#include "dbase/base/os_layer.h"
#include "platform/rtl/floatconv.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/system.h"

namespace {

// Size of the info area after the calculated fields: StampRecord puts the int32 record number at
// its start and the bookmark flag at byte kFlagByte; the other bytes stay zero.
constexpr int kInfoSize = 8;
// Ten positions for right-aligned decimal digits plus a closing zero byte; ten digits hold any
// int32 record number.
constexpr int kBookmarkSize = 11;
constexpr int kFlagByte = 5;


// Whether the type letter keeps its number as text (not in machine form).
bool IsTextNumber(uint8_t version, char type) {
  return !(version == 0x30 && (type == 'B' || type == 'G' || type == 'I' || type == 'M' ||
                               type == 'T' || type == 'Y'));
}

// Digits with an optional sign, read without a detour through double.
bool ExactInteger(const AnsiString& text, int64_t& value) {
  // A sign is taken only when more text follows it, so a lone "-" or "+" fails the digit test
  // below. For "+123", i is 1 and the digits 123 are checked.
  std::size_t i = text.size() > 1 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // Nothing after the sign, or more than 19 digits, cannot be an int64. Nineteen digits can still
  // overflow (9999999999999999999), and TryStrToInt64 then rejects the text.
  if (i == text.size() || text.size() - i > 19) return false;
  for (std::size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return false;
  return TryStrToInt64(text, value);
}

// The length of a stored text without its trailing blanks and zero bytes.
// Character fields are mostly padding, and a walk reads every one of every
// record: the padding is passed eight bytes at a time (a byte is a blank
// or a zero exactly when it has no bit but 0x20).
std::size_t StoredTextLength(const char* text, std::size_t count) {
  // Every bit except 0x20 in each of the eight bytes. A word ANDed with this mask is zero only
  // when each byte is 0x20 or 0x00.
  constexpr uint64_t kOtherBits = ~0x2020202020202020ull;
  // Example: count 20 holding "Smith" and 15 blanks. Bytes 12..19 are all blanks, so count becomes
  // 12. Bytes 4..11 include the 'h', so the word loop stops. The byte loop below then drops bytes
  // 11 down to 5 and returns 5.
  while (count >= 8) {
    uint64_t word;
    // memcpy reads the word without an alignment requirement on text.
    std::memcpy(&word, text + count - 8, 8);
    if ((word & kOtherBits) != 0) break;
    count -= 8;
  }
  while (count > 0 && (text[count - 1] == ' ' || text[count - 1] == '\0')) --count;
  return count;
}

// Drops blanks and zero bytes from both ends, so a raw numeric field such as "   42" becomes "42"
// for ExactInteger and for error messages.
AnsiString TrimmedRaw(const AnsiString& raw) {
  std::size_t b = 0;
  std::size_t e = raw.size();
  while (b < e && (raw[b] == ' ' || raw[b] == '\0')) ++b;
  while (e > b && (raw[e - 1] == ' ' || raw[e - 1] == '\0')) --e;
  return raw.substr(b, e - b);
}

}  // namespace

// ---------------------------------------------------------------- life

TXbaseDataSet::TXbaseDataSet(TComponent* owner) : TDataSet(owner) {
  // Every bookmark the base class stores and compares is the 11-byte text that StampRecord writes.
  SetBookmarkSize(kBookmarkSize);
  // The master link calls back into this dataset; the destructor unhooks it by clearing the link's
  // source.
  masterLink_.OnMasterChange = [this](TObject*) { MasterChanged(); };
  masterLink_.OnMasterDisable = [this](TObject*) { MasterDisabled(); };
}

TXbaseDataSet::~TXbaseDataSet() {
  // Close runs inside a try because a failure while writing pending pages must not escape a
  // destructor. The reset then releases a handler that Close did not reach.
  Destroying();
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; closing the files below still happens.
  }
  table_.reset();
  masterLink_.SetDataSource(nullptr);
}

void TXbaseDataSet::CheckActive() const {
  // Beyond the base check, calls made while BuildIndexTag or a copy holds busy_ fail with a
  // message naming that operation.
  TDataSet::CheckActive();
  if (busy_ == Busy::BuildingIndex) DatabaseError(XbMessage(xbmBusyBuildingIndex));
  if (busy_ == Busy::Copying) DatabaseError(XbMessage(xbmBusyCopying));
}

// ---------------------------------------------------------- properties

void TXbaseDataSet::SetDatabaseName(const AnsiString& name) {
  CheckInactive();
  AnsiString value = name;
  if (!SameText(value, kDefaultDirectoryAlias)) {
    // One trailing separator is dropped, except from a one-character name. "C:\data\" becomes
    // "C:\data", while "/" stays as it is.
    if (value.size() > 1 && (value.back() == '\\' || value.back() == '/')) value.pop_back();
    AddXbaseAlias(value);
  }
  databaseName_ = value;
}

void TXbaseDataSet::SetTableName(const AnsiString& name) {
  CheckInactive();
  // A new table name drops the listed index files, since they index the old table. While the
  // component is being loaded, the list is kept, because its stored properties may be set in any
  // order.
  if (name != tableName_ && !IsLoading()) indexFiles_.Clear();
  tableName_ = name;
}

void TXbaseDataSet::SetEncryptionKey(const AnsiString& key) {
  CheckInactive();
  encryptionKey_ = key;
}

// Field numbers are 1-based header positions. Names are matched trimmed and case-insensitively.
// Returns false when the dataset is closed or no column matches, and leaves width and decimals
// untouched then.
bool TXbaseDataSet::FieldSize(const AnsiString& name, int& width, int& decimals) const {
  if (!table_) return false;
  for (int n = 1; n <= table_->FieldCount(); ++n) {
    if (!SameText(Trim(table_->FieldName(n)), Trim(name))) continue;
    width = table_->FieldLength(n);
    decimals = table_->FieldDecimals(n);
    return true;
  }
  return false;
}

bool TXbaseDataSet::ReadOnly() const { return readOnly_ || (table_ && !table_->ReadWrite()); }

void TXbaseDataSet::SetReadOnly(bool on) { readOnly_ = on; }

// The property setters here keep their value for the next open and also pass it to an open table
// right away.
void TXbaseDataSet::SetAutoFlush(bool on) {
  autoFlush_ = on;
  if (table_) table_->SetAutoFlush(on);
}

void TXbaseDataSet::SetUseDeleted(bool on) {
  useDeleted_ = on;
  if (table_) table_->SetShowDeleted(on);
}

void TXbaseDataSet::SetTranslateASCII(bool on) {
  translateAscii_ = on;
  if (table_) table_->SetTranslateOem(on);
}

void TXbaseDataSet::SetLockProtocol(TxbLokProtocol protocol) {
  lockProtocol_ = protocol;
  if (table_) table_->SetLockProtocol(protocol);
}

void TXbaseDataSet::SetUserID(int32_t id) {
  userId_ = id;
  if (table_) table_->SetUserId(id);
}

// Same test as ReadOnly, seen from the base class: an explicit read-only flag or a table opened
// without write access forbids changes.
bool TXbaseDataSet::GetCanModify() const { return !readOnly_ && (!table_ || table_->ReadWrite()); }

// ------------------------------------------------------------- opening

AnsiString TXbaseDataSet::DatabaseDirectory() const {
  // With no database name, table names are used as given, so a relative name is resolved against
  // the process's current directory.
  if (databaseName_.empty()) return AnsiString();
  AnsiString path;
  if (SameText(databaseName_, kDefaultDirectoryAlias)) {
    path = ProgramDirectory();
  } else {
    // An alias registered with AddXbaseAlias gives a directory; an unknown name is taken as a
    // directory path itself.
    path = XbaseAliasPath(databaseName_);
    if (path.empty()) path = databaseName_;
  }
  // Windows-form paths keep their separator; others use the platform's.
  if (!path.empty() && path.back() != '\\' && path.back() != '/')
    path += path.find('\\') != AnsiString::npos ? '\\' : PathDelim;
  return path;
}

AnsiString TXbaseDataSet::FullTableName() const {
  AnsiString name = tableName_;
  // "ORDERS" becomes "ORDERS.DBF". A name that IsFullFileName accepts ignores the database
  // directory.
  if (ExtractFileExt(name).empty()) name += ".DBF";
  if (IsFullFileName(name)) return name;
  return DatabaseDirectory() + name;
}

void TXbaseDataSet::InternalOpen() {
  if (Trim(tableName_).empty()) DatabaseError(XbMessage(xbmMissingTableName));
  // The extension is added to tableName_ itself, so SetIndexFiles, error messages and later opens
  // see the completed name.
  if (ExtractFileExt(tableName_).empty()) tableName_ += ".DBF";
  const AnsiString full = FullTableName();
  if (!FileExists(full)) DatabaseError(XbFormat(xbmCannotFindFile, full));

  // The arguments tie the engine's sharing and write access to the exclusive_ and readOnly_
  // properties. Each property the dataset keeps is copied to the fresh handler before any record
  // is read.
  table_ = std::make_unique<DBFObject>(full, !exclusive_, !readOnly_, encryptionKey_);
  table_->SetTranslateOem(translateAscii_);
  table_->SetAutoFlush(autoFlush_);
  table_->SetShowDeleted(useDeleted_);
  table_->SetReadAhead(false);
  table_->SetLockProtocol(lockProtocol_);
  table_->SetUserId(userId_);
  // The engine asks AcceptHook about each record it would show, which is how OnFilterRecord takes
  // part in the engine's moves.
  table_->OnAcceptRecord = [this] { return AcceptHook(); };
  table_->OnStatusReport = [this](int status, int current, int total) {
    if (OnStatus) OnStatus(this, status, current, total);
  };
  recordLength_ = table_->RecordLength();
  editing_ = false;

  // The filter is set before any index work, so the first tag selection and master range already
  // move through filtered records.
  if (Filtered()) ApplyFilter();
  atFirst_ = true;
  atLast_ = false;
  // SetIndexFiles opens with this flag set: it replaces the index list itself, so the old list,
  // tag and master range are not set up here.
  if (skipIndexSetup_) return;
  OpenListedIndexFiles(false);
  UpdateIndexDefs();
  // The tag is selected only after UpdateIndexDefs, and the master range after the tag, because
  // BuildMasterKey needs the selected tag.
  if (!indexName_.empty()) table_->SelectTag(indexName_, false);
  ApplyMasterRange();
}

void TXbaseDataSet::InternalClose() {
  // The flags and buffers that point into the table are cleared before it goes, so nothing can
  // reach a closed handler.
  fieldsBound_ = false;
  editing_ = false;
  atFirst_ = atLast_ = false;
  filterRecord_ = nullptr;
  lookupRecord_ = nullptr;
  keyBuffer_.clear();
  // The table's pending pages and header are written here, where a failure
  // can still be reported; the handler's destructor only releases.
  std::unique_ptr<DBFObject> table = std::move(table_);
  // The member is already null while Close runs. If Close throws, the local unique_ptr still
  // destroys the handler on the way out.
  if (table) table->Close();
}

void TXbaseDataSet::InternalInitFieldDefs() {
  // An open dataset reads its definitions from the handler it has. A closed one opens a temporary
  // handler on the file below, which is released when this function returns.
  if (table_) {
    FillFieldDefs(*table_);
    return;
  }
  if (Trim(tableName_).empty()) DatabaseError(XbMessage(xbmMissingTableName));
  const AnsiString full = FullTableName();
  if (!FileExists(full)) DatabaseError(XbFormat(xbmCannotFindFile, full));
  XBO_dBaseFld table(full, true, false, encryptionKey_);
  FillFieldDefs(table);
}

// Size stays 0 for every type except character fields, which report their stored width.
TFieldType TXbaseDataSet::MapFieldType(const XBO_dBaseFld& table, int n, int& size) const {
  size = 0;
  const int32_t length = table.FieldLength(n);
  switch (table.FieldType(n)) {
    case 'C':
      size = length;
      return ftString;
    case 'N':
    case 'F':
      // Any decimals make the field a float. Without decimals, the width picks the integer type:
      // up to 4 characters fit a 16-bit integer, up to 9 fit a 32-bit one. N(10,0) and wider
      // depend on largeIntegerAs_.
      if (table.FieldDecimals(n) > 0) return ftFloat;
      if (length < 5) return ftSmallint;
      if (length < 10) return ftInteger;
      switch (largeIntegerAs_) {
        case TxbIntFields::asLargeInt: return ftLargeint;
        case TxbIntFields::asFloat: return ftFloat;
        default: return ftInteger;
      }
    case 'I': return ftInteger;
    case 'L': return ftBoolean;
    case 'D': return ftDate;
    case 'T': return ftDateTime;
    case 'Y': return ftCurrency;
    case 'M': return ftMemo;
    // Visual FoxPro keeps a double in B, not a memo block number.
    case 'B': return table.Version() == 0x30 ? ftFloat : ftBlob;
    case 'G': return ftBlob;
    // Unknown type letters become ftUnknown, and FillFieldDefs gives them no field.
    default: return ftUnknown;
  }
}

void TXbaseDataSet::FillFieldDefs(XBO_dBaseFld& table) {
  FieldDefs().Clear();
  for (int n = 1; n <= table.FieldCount(); ++n) {
    int size = 0;
    const TFieldType type = MapFieldType(table, n, size);
    if (type == ftUnknown) continue;
    // A damaged header may repeat a name or leave it empty; such columns
    // cannot be addressed by name and get no field.
    const AnsiString name = Trim(table.FieldName(n));
    if (name.empty() || FieldDefs().IndexOf(name) >= 0) continue;
    TFieldDef* def = FieldDefs().Add(name, type, size, false);
    // The field number is the column's header position, not its position among the fields, so a
    // skipped column leaves a gap. GetFieldData and SetFieldData address the engine with this
    // number.
    def->SetFieldNo(n);
  }
}

void TXbaseDataSet::InternalFieldsBound() {
  // Buffer layout: the record's bytes, one byte after them (InternalInitRecord puts 0x1A there),
  // the calculated fields, the info area, then the bookmark. Example: a record length of 100 and
  // 12 bytes of calculated fields give calcOffset_ 101, infoOffset_ 113 and bufferSize_ 132.
  calcOffset_ = recordLength_ + 1;
  infoOffset_ = calcOffset_ + CalcFieldsSize();
  bufferSize_ = infoOffset_ + kInfoSize + kBookmarkSize;
  // The SetKey buffer has the same layout as a record buffer, so field reads and writes work on it
  // unchanged.
  keyBuffer_.assign(static_cast<std::size_t>(bufferSize_), '\0');
  fieldsBound_ = true;
}

TRecordBuffer TXbaseDataSet::AllocRecordBuffer() {
  // At least one byte, so a buffer asked for before the fields are bound is still a valid
  // allocation. Every buffer starts zeroed.
  const std::size_t size = static_cast<std::size_t>(std::max(bufferSize_, 1));
  auto* buffer = new char[size];
  std::memset(buffer, 0, size);
  return buffer;
}

void TXbaseDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

// ------------------------------------------------------------ fetching

int32_t TXbaseDataSet::RecordNumberOf(TRecordBuffer buffer) const {
  return LoadBufferValue<int32_t>(InfoArea(buffer));
}

// Makes a freshly read buffer current: it records the engine's record number, sets the flag to
// bfCurrent and writes the matching bookmark.
void TXbaseDataSet::StampRecord(TRecordBuffer buffer, int32_t recordNumber) {
  char* info = InfoArea(buffer);
  std::memset(info, 0, kInfoSize);
  StoreBufferValue(info, recordNumber);
  info[kFlagByte] = static_cast<char>(bfCurrent);
  // Right-aligned digits, blank-padded (a record number has at most 10).
  char* mark = BookmarkArea(buffer);
  std::memset(mark, ' ', kBookmarkSize - 1);
  mark[kBookmarkSize - 1] = '\0';
  // Negative numbers are written as 0, which BookmarkRecord and every caller treat as no record.
  uint32_t value = recordNumber > 0 ? static_cast<uint32_t>(recordNumber) : 0;
  int at = kBookmarkSize - 2;
  // Example: record 42 leaves "        42" followed by the zero byte. The at >= 0 guard stops at
  // ten digits.
  do {
    mark[at--] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && at >= 0);
}

// Returns 0 for anything that is not blanks followed only by digits. That covers an all-blank
// text, a blank between digits, any other character, and a value above the int32 range. Only the
// first ten bytes are read.
int32_t TXbaseDataSet::BookmarkRecord(const void* bookmark) {
  const char* p = static_cast<const char*>(bookmark);
  int64_t value = 0;
  bool digits = false;
  for (int i = 0; i < kBookmarkSize - 1; ++i) {
    const char c = p[i];
    if (c == ' ' && !digits) continue;
    if (c < '0' || c > '9') return 0;
    digits = true;
    value = value * 10 + (c - '0');
  }
  if (!digits || value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(value);
}

TGetResult TXbaseDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool check) {
  TGetResult result = grOK;
  try {
    // While redirect lives, the engine reads into the dataset's buffer instead of its own record,
    // so a move fills the buffer directly.
    TxbRecordBufferRedirect redirect(*table_, buffer);
    switch (mode) {
      case gmCurrent:
        // atFirst_ and atLast_ mark the cursor as standing before the first or after the last
        // record, which InternalFirst and InternalLast set without moving the engine. The first
        // gmNext or gmPrior from there moves the engine to the first or last record.
        if (atFirst_) {
          result = grBOF;
        } else if (atLast_) {
          result = grEOF;
        } else if (table_->RecordNumber() < 1) {
          // No record to re-read: the cursor has not stood on one yet.
          result = grError;
        } else {
          table_->GoRecord(xbmoCurrent);
        }
        break;
      case gmNext:
        if (atFirst_) {
          atFirst_ = false;
          table_->GoRecord(xbmoFirst);
        } else if (atLast_) {
          result = grEOF;
        } else {
          table_->GoRecord(xbmoNext);
        }
        break;
      case gmPrior:
        if (atFirst_) {
          result = grBOF;
        } else if (!atLast_) {
          table_->GoRecord(xbmoPrevious);
        } else {
          atLast_ = false;
          table_->GoRecord(xbmoLast);
        }
        break;
    }
    if (result == grOK) {
      // A move can run off either end even from a record, for example past the last record or the
      // last one a range or filter shows. That becomes grEOF or grBOF instead of a stamped buffer.
      if (table_->Eof()) {
        result = grEOF;
      } else if (table_->Bof()) {
        result = grBOF;
      } else {
        StampRecord(buffer, table_->RecordNumber());
        CalculateFields(buffer);
      }
    }
  } catch (const EXbaseError&) {
    // The engine's own message says more than a generic one.
    if (check) throw;
    result = grError;
  }
  if (result == grError && check) DatabaseError(XbMessage(xbmRecordBeyondRange));
  return result;
}

void TXbaseDataSet::InternalFirst() {
  atFirst_ = true;
  atLast_ = false;
}

void TXbaseDataSet::InternalLast() {
  atFirst_ = false;
  atLast_ = true;
}

// Reports whether the engine now stands exactly on record n, not at either end.
bool TXbaseDataSet::ReadPhysical(int32_t n) {
  table_->GoRecord(n);
  return !table_->Eof() && !table_->Bof() && table_->RecordNumber() == n;
}

void TXbaseDataSet::InternalGotoBookmark(const void* bookmark) {
  // An unreadable bookmark gives 0, which skips the read and ends in the invalid-bookmark error,
  // as a failed read does.
  const int32_t n = BookmarkRecord(bookmark);
  atFirst_ = atLast_ = false;
  bool read = false;
  if (n >= 1) {
    try {
      read = ReadPhysical(n);
    } catch (const EXbaseError&) {
      read = false;
    }
  }
  if (!read) DatabaseError(XbMessage(xbmBookmarkInvalid) + tableName_);
}

void TXbaseDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  // An inserted buffer carries the bookmark of the record it stands before.
  InternalGotoBookmark(BookmarkArea(buffer));
}

void TXbaseDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) const {
  std::memcpy(data, BookmarkArea(buffer), kBookmarkSize);
}

void TXbaseDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(BookmarkArea(buffer), data, kBookmarkSize);
}

TBookmarkFlag TXbaseDataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
  // A buffer that StampRecord never filled, such as one for an inserted record, keeps whatever
  // flag the base class set with SetBookmarkFlag.
  return static_cast<TBookmarkFlag>(InfoArea(buffer)[kFlagByte]);
}

void TXbaseDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  InfoArea(buffer)[kFlagByte] = static_cast<char>(flag);
}

bool TXbaseDataSet::BookmarkValid(const TBookmark& bookmark) {
  // Only the size and the number's range are tested. A deleted or filtered-out record inside that
  // range still counts as valid here.
  if (!table_ || bookmark.size() != static_cast<std::size_t>(kBookmarkSize)) return false;
  const int32_t n = BookmarkRecord(bookmark.data());
  return n >= 1 && n <= table_->RecordCount();
}

int TXbaseDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks are left to the base class's ordering.
  if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
  // The right-aligned texts order as their numbers do; comparing the
  // numbers keeps that order whatever a collation does with blanks.
  const int32_t na = a.size() == kBookmarkSize ? BookmarkRecord(a.data()) : 0;
  const int32_t nb = b.size() == kBookmarkSize ? BookmarkRecord(b.data()) : 0;
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

// ------------------------------------------------------- record numbers

void TXbaseDataSet::RestoreEngineRecord(int32_t n) {
  // Numbers outside 1..RecordCount, including the 0 of a table that stood on no record, leave the
  // engine where it is.
  if (n >= 1 && n <= table_->RecordCount()) ReadPhysical(n);
}

int TXbaseDataSet::GetRecordCount() const {
  CheckActive();
  // Without exactCount_, the engine's count is returned as is, without a walk. With it, each
  // record the current order, range, filter and deleted setting shows is visited once, so the cost
  // grows with the table.
  if (!exactCount_) return table_->RecordCount();
  // The walk moves the shared engine, so the const method casts its constness away and puts the
  // engine back on the former record on both the normal and the failing path.
  auto* self = const_cast<TXbaseDataSet*>(this);
  DBFObject& table = *self->table_;
  const int32_t former = table.RecordNumber();
  int count = 0;
  try {
    table.GoRecord(xbmoFirst);
    while (!table.Eof() && !table.Bof()) {
      ++count;
      table.GoRecord(xbmoNext);
    }
  } catch (...) {
    self->RestoreEngineRecord(former);
    throw;
  }
  self->RestoreEngineRecord(former);
  return count;
}

int TXbaseDataSet::GetRecNo() const {
  if (!Active() || BufferedRecordCount() == 0) return -1;
  TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  // Inserted and appended buffers carry another flag and report -1. The value returned is the
  // physical record number, not the record's position in the current order.
  if (!buffer || GetBookmarkFlag(buffer) != bfCurrent) return -1;
  return RecordNumberOf(buffer);
}

bool TXbaseDataSet::EngineRecordVisible() {
  // A record is visible only if it lies inside the current order and range, is not deleted while
  // deleted records are hidden, and passes OnFilterRecord.
  if (table_->OutOfOrder()) return false;
  if (!table_->ShowDeleted() && table_->IsDeleted()) return false;
  return AcceptHook();
}

void TXbaseDataSet::SetRecNo(int recNo) {
  TDataSet::SetRecNo(recNo);
  // Numbers outside the table, and the record already current, change nothing and raise no scroll
  // events.
  if (recNo < 1 || recNo > table_->RecordCount() || recNo == GetRecNo()) return;
  DoBeforeScroll();
  atFirst_ = atLast_ = false;
  bool shown = ReadPhysical(recNo) && EngineRecordVisible();
  // Example: record 7 is deleted and deleted records are hidden. The engine moves on to the next
  // shown record, say 8. Past the end it steps back to the last shown one.
  if (!shown && !table_->Eof()) {
    // A record the order would skip is never made current: the next one
    // the order shows takes its place, at the end the one before it.
    table_->GoRecord(xbmoNext);
    if (table_->Eof() || table_->Bof()) table_->GoRecord(xbmoPrevious);
    shown = !table_->Eof() && !table_->Bof();
  }
  if (shown) {
    Resync({rmExact, rmCenter});
  } else {
    // No shown record was found: the dataset is placed past the end, and Resync rebuilds the
    // window from there.
    atLast_ = true;
    Resync({});
  }
  DoAfterScroll();
}

bool TXbaseDataSet::IsSequenced() const {
  // When closed, a stored index name stands for the tag that would be selected. Only physical
  // order without a filter makes record numbers equal positions.
  const bool tag = table_ ? table_->MasterTag() != nullptr : !indexName_.empty();
  return !tag && !Filtered();
}

// --------------------------------------------------------- field values

TRecordBuffer TXbaseDataSet::GetActiveRecordBuffer() const {
  switch (State()) {
    // Under a filter test, fields read the engine's current record, which AcceptHook exposes
    // through filterRecord_.
    case dsFilter: return filterRecord_;
    case dsSetKey: return keyBuffer_.empty() ? nullptr : const_cast<char*>(keyBuffer_.data());
    case dsCalcFields:
      // While Lookup reads result fields, calculated-field state serves its scratch buffer instead
      // of a dataset buffer.
      if (lookupRecord_) return lookupRecord_;
      break;
    default: break;
  }
  return TDataSet::GetActiveRecordBuffer();
}

void TXbaseDataSet::ClearCalcFields(TRecordBuffer buffer) {
  // Only the calculated area is zeroed; the record bytes and the info area stay intact.
  if (CalcFieldsSize() > 0) std::memset(buffer + calcOffset_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

bool TXbaseDataSet::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer record = GetActiveRecordBuffer();
  if (!record || !table_) return false;
  // Calculated and lookup fields live in the buffer's calculated area, after the record bytes.
  if (field->FieldKind() != fkData) {
    // The engine's record under a filter test has no calculated area.
    if (State() == dsFilter) return false;
    return GetCalcFieldValue(record + calcOffset_, field, buffer);
  }
  const int n = field->FieldNo();
  // A field number outside the table's columns, such as 0 for a field with no column, reads as
  // null.
  if (n < 1 || n > table_->FieldCount()) return false;
  TxbRecordBufferRedirect redirect(*table_, record);
  return ReadField(field, n, buffer);
}

bool TXbaseDataSet::ReadField(TField* field, int n, void* buffer) {
  const TFieldType type = field->DataType();
  // Text fields are copied without conversion; a blank field returns false and so reads as null.
  if (type == ftString || type == ftFixedChar) {
    // The stored (OEM) text without its trailing blanks, straight from the
    // record: the string field translates it once.
    const char* text = table_->Record() + table_->FieldOffset(n);
    const std::size_t count =
        StoredTextLength(text, static_cast<std::size_t>(std::min(table_->FieldLength(n), field->Size())));
    if (count == 0) return false;
    if (buffer) {
      std::memcpy(buffer, text, count);
      static_cast<char*>(buffer)[count] = '\0';
    }
    return true;
  }
  if (IsIntegerType(type)) {
    int64_t value = 0;
    const bool textNumber = IsTextNumber(table_->Version(), table_->FieldType(n));
    // A large integer in a text field is read from its digits first, which keeps values beyond
    // 2^53 exact; for example 9007199254740993 is not rounded to ...992. Other integers, and text
    // that is not plain digits, go through the double below.
    if (!(type == ftLargeint && textNumber && ExactInteger(TrimmedRaw(table_->GetRawN(n)), value))) {
      // nearbyint rounds a stored fraction to an integer in the current rounding mode before the
      // range test.
      const double number = std::nearbyint(table_->GetNumberN(n));
      int64_t lo = std::numeric_limits<int32_t>::min();
      int64_t hi = std::numeric_limits<int32_t>::max();
      if (type == ftSmallint) {
        lo = std::numeric_limits<int16_t>::min();
        hi = std::numeric_limits<int16_t>::max();
      } else if (type == ftWord) {
        lo = 0;
        hi = std::numeric_limits<uint16_t>::max();
      } else if (type == ftLargeint) {
        lo = std::numeric_limits<int64_t>::min();
        hi = std::numeric_limits<int64_t>::max();
      }
      // A stored value the field's integer cannot hold is an error, never a
      // wrapped number. (2^63 is the first double beyond any int64.)
      const bool fits = std::isfinite(number) && number >= static_cast<double>(lo) &&
                        number <= static_cast<double>(hi) && number < 9223372036854775808.0;
      // Example: a 20-digit text in a large-integer field fails ExactInteger. Its double is about
      // 1.2e19, beyond 2^63, so the read raises the too-big error naming the field and its raw
      // text.
      if (!fits)
        DatabaseError(XbFormat(xbmNumericTooBig,
                               table_->FieldName(n) + " - " +
                                   (textNumber ? TrimmedRaw(table_->GetRawN(n)) : FloatToStr(number))));
      value = static_cast<int64_t>(number);
    }
    if (buffer) {
      switch (type) {
        case ftSmallint: StoreBufferValue(buffer, static_cast<int16_t>(value)); break;
        case ftWord: StoreBufferValue(buffer, static_cast<uint16_t>(value)); break;
        case ftLargeint: StoreBufferValue(buffer, value); break;
        default: StoreBufferValue(buffer, static_cast<int32_t>(value)); break;
      }
    }
    return true;
  }
  switch (type) {
    case ftBoolean:
      // Logical values are handed over as a 16-bit 0 or 1.
      if (buffer) StoreBufferValue(buffer, static_cast<int16_t>(table_->GetLogicalN(n) ? 1 : 0));
      return true;
    case ftFloat:
    case ftCurrency:
      if (buffer) StoreBufferValue(buffer, table_->GetNumberN(n));
      return true;
    case ftDate: {
      // "yyyymmdd"; blanks, zeros, other lengths and impossible days are
      // no date.
      const char* raw = table_->Record() + table_->FieldOffset(n);
      std::size_t length = static_cast<std::size_t>(table_->FieldLength(n));
      while (length > 0 && raw[length - 1] == ' ') --length;
      // Anything other than eight digits after trailing blanks is null, and so is the all-zero
      // text. A month of 13 or a day of 0 is caught by TryEncodeDate.
      if (length != 8 || std::memcmp(raw, "00000000", 8) == 0) return false;
      int digits[8];
      for (int i = 0; i < 8; ++i) {
        if (raw[i] < '0' || raw[i] > '9') return false;
        digits[i] = raw[i] - '0';
      }
      const int year = ((digits[0] * 10 + digits[1]) * 10 + digits[2]) * 10 + digits[3];
      const int month = digits[4] * 10 + digits[5];
      const int day = digits[6] * 10 + digits[7];
      TDateTime date = 0;
      if (!TryEncodeDate(year, month, day, date)) return false;
      // The buffer holds the day number of the date's timestamp, which WriteField turns back into
      // digits.
      if (buffer) StoreBufferValue(buffer, DateTimeToTimeStamp(date).Date);
      return true;
    }
    case ftDateTime: {
      const double ms = table_->GetNumberN(n);
      // 0 is no value; so is a stamp outside 1.1.0001 - 31.12.9999, which
      // only a damaged field can hold.
      if (!(ms >= 86400000.0 && ms < 3652060.0 * 86400000.0)) return false;
      if (buffer) StoreBufferValue(buffer, ms);
      return true;
    }
    default:
      // A memo or blob counts as non-null exactly when its block number is nonzero; the contents
      // come only through CreateBlobStream.
      if (IsBlobType(type)) return table_->MemoBlock(n) != 0;
      return false;
  }
}

void TXbaseDataSet::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsCalcFields &&
      state != dsFilter && state != dsNewValue && state != dsInternalCalc)
    DatabaseError(dbmsg::NotEditing);
  TRecordBuffer record = GetActiveRecordBuffer();
  if (!record || !table_) DatabaseError(dbmsg::NotEditing);
  // In SetKey state, only data fields named by the selected tag's key expression may be given
  // values.
  if (state == dsSetKey && (field->FieldKind() != fkData || !IsIndexField(field)))
    DatabaseErrorFmt(dbmsg::NotIndexField, field->DisplayName());
  if (field->FieldKind() != fkData) {
    if (state == dsFilter) DatabaseError(dbmsg::NotEditing);
    SetCalcFieldValue(record + calcOffset_, field, buffer);
  } else {
    if (state == dsCalcFields) DatabaseError(dbmsg::NotEditing);
    // SetKey and filter states may write read-only fields, since those writes fill search buffers
    // and never post a record.
    if (field->ReadOnly() && state != dsSetKey && state != dsFilter)
      DatabaseErrorFmt(dbmsg::FieldReadOnly, field->DisplayName());
    // Validation runs before the engine's record changes, so a rejected value leaves the buffer as
    // it was.
    field->Validate(buffer);
    const int n = field->FieldNo();
    if (n < 1 || n > table_->FieldCount()) DatabaseErrorFmt(dbmsg::FieldNotFound, field->FieldName());
    TxbRecordBufferRedirect redirect(*table_, record);
    WriteField(field, n, buffer);
  }
  // Only edits of a real record notify the field-change event; key, filter, calculated and
  // new-value writes do not.
  if (state != dsSetKey && state != dsCalcFields && state != dsFilter && state != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

void TXbaseDataSet::WriteField(TField* field, int n, const void* buffer) {
  const TFieldType type = field->DataType();
  switch (type) {
    case ftString:
    case ftFixedChar: {
      const char* text = static_cast<const char*>(buffer);
      // strnlen stops at the field's size, so an unterminated buffer is read no further than that.
      // A null buffer writes an empty, blank-padded text.
      const std::size_t length = text ? strnlen(text, static_cast<std::size_t>(field->Size())) : 0;
      table_->PutTextN(n, std::string_view(text ? text : "", length));
      return;
    }
    case ftSmallint: table_->PutNumberN(n, buffer ? LoadBufferValue<int16_t>(buffer) : 0); return;
    case ftWord: table_->PutNumberN(n, buffer ? LoadBufferValue<uint16_t>(buffer) : 0); return;
    case ftInteger:
    case ftAutoInc: table_->PutNumberN(n, buffer ? LoadBufferValue<int32_t>(buffer) : 0); return;
    case ftLargeint: {
      const int64_t value = buffer ? LoadBufferValue<int64_t>(buffer) : 0;
      const TxbDBFFields* f = table_->FieldDescriptor(table_->FieldName(n));
      // The exact text path is used only for text fields without decimals. Anything else goes
      // through PutNumberN as a double.
      if (f && IsTextNumber(table_->Version(), f->type) && f->decimals == 0) {
        // Exact digits: a double would round values beyond 2^53.
        const AnsiString digits = IntToStr(value);
        // Example: -1234567890 is 11 characters and raises the too-big error for N(10,0), so the
        // value is never cut or rounded.
        if (static_cast<int32_t>(digits.size()) > f->length)
          throw EXbaseError(XbFormat(xbmNumericTooBig, f->name + " - " + digits));
        table_->PutRawN(n, digits);
      } else {
        table_->PutNumberN(n, static_cast<double>(value));
      }
      return;
    }
    case ftBoolean: table_->PutLogicalN(n, buffer && LoadBufferValue<int16_t>(buffer) != 0); return;
    case ftFloat:
    case ftCurrency: table_->PutNumberN(n, buffer ? LoadBufferValue<double>(buffer) : 0.0); return;
    case ftDate: {
      // Eight blanks are the stored form of no date; a null buffer or a day number outside the
      // range below writes them.
      AnsiString text = "        ";
      if (buffer) {
        const int32_t day = LoadBufferValue<int32_t>(buffer);
        // 1 January 0001 to 31 December 9999; anything else is no date.
        if (day >= 1 && day <= 3652059) {
          int year = 0;
          int month = 0;
          int dayOfMonth = 0;
          DecodeDate(TimeStampToDateTime({day, 0}), year, month, dayOfMonth);
          char digits[16];
          // Four-digit year, two-digit month, two-digit day: eight digits, the form ReadField
          // accepts.
          std::snprintf(digits, sizeof digits, "%04d%02d%02d", year, month, dayOfMonth);
          text = digits;
        }
      }
      table_->PutRawN(n, text);
      return;
    }
    case ftDateTime: table_->PutNumberN(n, buffer ? LoadBufferValue<double>(buffer) : 0.0); return;
    default:
      // Memos and blobs change only through their streams.
      DatabaseError(dbmsg::NotSupported);
  }
}

std::unique_ptr<TStream> TXbaseDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  // A field without a column (field number below 1) has no memo block to stream.
  if (!table_ || field->FieldNo() < 1) DatabaseError(dbmsg::NotSupported);
  return std::make_unique<THCBlobStream>(this, field, mode);
}

bool TXbaseDataSet::GetFieldText(TField* field, bool translate, AnsiString& text) {
  if (!table_ || field->FieldKind() != fkData) return false;
  const TFieldType type = field->DataType();
  if (type != ftString && type != ftFixedChar) return false;
  const int n = field->FieldNo();
  if (n < 1 || n > table_->FieldCount()) return false;
  const char* record = GetActiveRecordBuffer();
  if (!record) return false;
  // What ReadField copies (the stored bytes without trailing blanks and
  // zero bytes), then what the field keeps of it: the text up to a zero
  // byte, translated when the field transliterates.
  const char* stored = record + table_->FieldOffset(n);
  std::size_t count =
      StoredTextLength(stored, static_cast<std::size_t>(std::min(table_->FieldLength(n), field->Size())));
  // A zero byte inside the text ends it, as the field would cut it at the terminator.
  if (const void* zero = std::memchr(stored, '\0', count))
    count = static_cast<std::size_t>(static_cast<const char*>(zero) - stored);
  if (translate && translateAscii_) {
    // Translated on the way in: one pass over the bytes instead of a copy
    // and a second pass.
    text.resize(count);
    OemToAnsiBytes(stored, text.data(), count);
  } else {
    text.assign(stored, count);
  }
  return true;
}

// Copies src to dst (memmove allows the two to overlap or be the same), then converts in place
// when translation is on. Returns the length without the terminator; a null src gives an empty dst
// and 0.
int TXbaseDataSet::Translate(const char* src, char* dst, bool toOem) {
  if (!src) {
    if (dst) *dst = '\0';
    return 0;
  }
  const std::size_t n = std::strlen(src);
  if (dst != src) std::memmove(dst, src, n + 1);
  if (translateAscii_) {
    if (toOem)
      AnsiToOemBytes(dst, dst, n);
    else
      OemToAnsiBytes(dst, dst, n);
  }
  return static_cast<int>(n);
}

// -------------------------------------------------------------- editing

void TXbaseDataSet::PositionOnActive() {
  // Buffers without a record number (0) leave the engine where it is.
  const int32_t n = RecordNumberOf(ActiveBuffer());
  if (n >= 1 && table_->RecordNumber() != n) ReadPhysical(n);
}

void TXbaseDataSet::InternalInitRecord(TRecordBuffer buffer) {
  std::memset(buffer, 0, static_cast<std::size_t>(bufferSize_));
  TxbRecordBufferRedirect redirect(*table_, buffer);
  // Through the redirect, the engine's blank record fills the record bytes of the new buffer.
  table_->BlankRecord();
  // The byte after the record bytes gets the 0x1A marker, as the probe record in BuildMasterKey
  // does.
  buffer[recordLength_] = 0x1A;
}

void TXbaseDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
  // dBase tables only grow at the end.
  TxbRecordBufferRedirect redirect(*table_, buffer);
  table_->AppendRecord();
  atFirst_ = atLast_ = false;
}

void TXbaseDataSet::InternalEdit() {
  const int32_t n = RecordNumberOf(ActiveBuffer());
  // The engine is put on the edited record before the lock, because LockCurrentRecord locks
  // whatever record the engine stands on.
  if (table_->RecordNumber() != n) ReadPhysical(n);
  // Lock first, then read: a copy read before the lock may already be older
  // than what another program posted, and this edit would overwrite it.
  if (!table_->LockCurrentRecord()) throw ERecordLocked(XbMessage(xbmRecordLocked));
  try {
    TxbRecordBufferRedirect redirect(*table_, ActiveBuffer());
    // The reread replaces the active buffer with the locked record's current contents.
    if (!ReadPhysical(n)) DatabaseError(XbMessage(xbmRecordBeyondRange));
  } catch (...) {
    try {
      table_->ReleaseLock();
    } catch (const EXbaseError&) {
      // The failure of the read is the one to report.
    }
    throw;
  }
  // editing_ records that this dataset holds the record lock, so Post, Cancel and Delete release
  // it exactly once.
  editing_ = true;
}

void TXbaseDataSet::InternalPost() {
  TRecordBuffer buffer = ActiveBuffer();
  if (State() == dsEdit) {
    const int32_t n = RecordNumberOf(buffer);
    PositionOnActive();
    {
      TxbRecordBufferRedirect redirect(*table_, buffer);
      // Every key is recomputed: what changed is in the buffer, whatever the
      // engine's flags say after other reads.
      table_->SetRecordModified(true);
      // The record is written in place by number. If the write throws, editing_ stays set and the
      // lock stays held, so a later Cancel releases it.
      table_->WriteRecord(n);
    }
    if (editing_) {
      editing_ = false;
      table_->ReleaseLock();
    }
  } else {
    TxbRecordBufferRedirect redirect(*table_, buffer);
    // Inserts and appends both end here as an append at the end of the table.
    table_->AppendRecord();
  }
  atFirst_ = atLast_ = false;
}

void TXbaseDataSet::InternalCancel() {
  // Cancelling an insert holds no lock and has nothing to release.
  if (!editing_) return;
  editing_ = false;
  table_->ReleaseLock();
}

void TXbaseDataSet::InternalDelete() {
  const int32_t n = RecordNumberOf(ActiveBuffer());
  if (table_->RecordNumber() != n) ReadPhysical(n);
  const bool shown = table_->ShowDeleted();
  // Deleted records are shown while DeleteRecord runs; the caller's setting comes back on every
  // path.
  table_->SetShowDeleted(true);
  bool deleted = false;
  try {
    deleted = table_->DeleteRecord();
  } catch (...) {
    table_->SetShowDeleted(shown);
    throw;
  }
  table_->SetShowDeleted(shown);
  if (!deleted) DatabaseError(XbMessage(xbmCannotDelete));
  if (editing_) {
    // The edit's lock goes with the record it was taken for.
    editing_ = false;
    table_->ReleaseLock();
  }
  atFirst_ = atLast_ = false;
  // The record again, or the next one shown when it is now hidden; past the
  // end the one before it.
  table_->GoRecord(xbmoCurrent);
  if (table_->Eof()) table_->GoRecord(xbmoPrevious);
}

void TXbaseDataSet::RecallRecord() {
  // Only in browse mode, on a table that may change and that has a current record, can a deleted
  // mark be cleared.
  CheckBrowseMode();
  CheckCanModify();
  if (IsEmpty()) DatabaseError(dbmsg::DataSetEmpty);
  // UpdateCursorPos brings the engine to the record the active buffer stands for, before its
  // number is read.
  UpdateCursorPos();
  const int32_t n = RecordNumberOf(ActiveBuffer());
  if (table_->RecordNumber() != n) ReadPhysical(n);
  if (!table_->RecallRecord()) DatabaseError(XbMessage(xbmCannotRecall));
  atFirst_ = atLast_ = false;
  Resync({});
}

void TXbaseDataSet::InternalRefresh() {
  // The engine's filter set is rebuilt first, so the reread below and later moves see records that
  // changed since.
  table_->RebuildFilterSet();
  if (BufferedRecordCount() > 0) {
    atFirst_ = atLast_ = false;
    RestoreEngineRecord(RecordNumberOf(ActiveBuffer()));
  }
}

// ------------------------------------------------------------ index files

namespace {

// The fields a tag's key expression names, upper-cased, in their order.
std::vector<AnsiString> KeyFieldNames(const XBobjIndexTag& tag) {
  std::vector<AnsiString> names;
  if (!tag.KeyHandler()) return names;
  // The key handler lists the table fields it reads as ";"-separated names. For "CUST.NAME; CITY"
  // the result is NAME, CITY.
  const AnsiString list = tag.KeyHandler()->VariableNames(XBO_dBaseFld::kFieldSourceId);
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(';', start);
    if (end == AnsiString::npos) end = list.size();
    AnsiString name = UpperCase(Trim(std::string_view(list).substr(start, end - start)));
    // "TABLE.FIELD" names the same field.
    const std::size_t dot = name.rfind('.');
    if (dot != AnsiString::npos) name = name.substr(dot + 1);
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

// A key as the text SetTagRange reads back into the tag's key form.
AnsiString KeyText(const TxbVariant& key) {
  switch (key.Kind()) {
    // Dates become dBase text, logicals T or F, and everything else its own text.
    case xbvDate: return DbfDate().JulianToDbfText(key.AsDate());
    // Always a "." decimal point, whatever the C library's locale.
    case xbvNumber: return FloatToStrF(key.AsNumber(), TFloatFormat::ffGeneral, 15, 0, DotDecimalSettings());
    case xbvLogical: return key.AsLogical() ? "T" : "F";
    default: return key.AsText();
  }
}

}  // namespace

AnsiString TXbaseDataSet::CompleteListedName(const AnsiString& name) const {
  AnsiString full = Trim(name);
  // A name without an extension gets ".ndx", and a name without a directory is put in the database
  // directory, or in the table's own when no database is named. Example: "orders" becomes
  // "<dir>orders.ndx".
  if (ExtractFileExt(full).empty()) full += ".ndx";
  if (ExtractFilePath(full).empty()) {
    const AnsiString dir = DatabaseDirectory();
    full = (dir.empty() ? ExtractFilePath(FullTableName()) : dir) + full;
  }
  return full;
}

void TXbaseDataSet::OpenListedIndexFiles(bool strict) {
  for (int i = 0; i < indexFiles_.Count(); ++i) {
    if (Trim(indexFiles_[i]).empty()) continue;
    const AnsiString full = CompleteListedName(indexFiles_[i]);
    // A listed file that does not exist is always an error, in either mode.
    if (!FileExists(full)) DatabaseError(XbFormat(xbmCannotFindFile, full));
    if (!strict) {
      table_->OpenIndexFile(full);  // one already open is simply kept
      continue;
    }
    int result = 0;
    try {
      // In strict mode, an engine failure becomes an error naming the file, and the engine's -1
      // result means the file was already open.
      result = table_->OpenIndexFile(full);
    } catch (const EXbaseError&) {
      DatabaseError(XbFormat(xbmErrorGetting, full));
    }
    if (result == -1) DatabaseError(XbFormat(xbmIndexAlreadyOpen, full));
  }
}

void TXbaseDataSet::SetIndexFiles(const TStrings& files) {
  // While loading, only the list is stored; InternalOpen opens it later.
  if (IsLoading()) {
    indexFiles_.Assign(files);
    return;
  }
  const bool wasActive = Active();
  if (!wasActive) {
    // Opened only for the change: the old list and tag are not set up.
    skipIndexSetup_ = true;
    try {
      // A closed dataset is opened only for this change and closed again on every path below.
      Open();
    } catch (...) {
      skipIndexSetup_ = false;
      throw;
    }
    skipIndexSetup_ = false;
  }
  try {
    CheckBrowseMode();
    UpdateCursorPos();
    indexFiles_.Assign(files);
    // Every index file is closed, not just the listed ones, so the new list fully replaces what
    // was open.
    table_->CloseIndexFiles();
    IndexDefs().SetUpdated(false);
    // An empty list leaves no tag to select, so the stored index name goes too.
    if (indexFiles_.Count() == 0) indexName_.clear();
    OpenListedIndexFiles(true);
    UpdateIndexDefs();
    // A closed dataset keeps its index name for the next open; an open one selects it again at
    // once.
    if (wasActive) {
      if (!indexName_.empty()) {
        try {
          table_->SelectTag(indexName_, true);
        } catch (...) {
          // The dataset never reports an order it does not have.
          indexName_.clear();
          throw;
        }
      }
      atFirst_ = atLast_ = false;
      Resync({});
    }
  } catch (...) {
    if (!wasActive) Close();
    throw;
  }
  if (!wasActive) Close();
}

void TXbaseDataSet::SetIndexName(const AnsiString& name) {
  if (!Active()) {
    indexName_ = name;
    return;
  }
  CheckBrowseMode();
  UpdateCursorPos();
  // SelectTag throws before indexName_ changes, so a failed selection leaves the old name and
  // order in place.
  table_->SelectTag(name, true);
  indexName_ = name;
  try {
    // The master range is built from the new tag's key, then the window is rebuilt from where the
    // engine stands, or from the first record when that spot is outside the new order.
    ApplyMasterRange();
    if (table_->OutOfOrder() || table_->Eof() || table_->Bof() || table_->RecordNumber() < 1) {
      First();
    } else {
      atFirst_ = atLast_ = false;
      Resync({});
    }
  } catch (const Exception&) {
    // The order is selected; a window that could not be refilled is read
    // again by the next move.
  }
  DoAfterScroll();
}

void TXbaseDataSet::SelectTag(const AnsiString& tagName) {
  CheckActive();
  SetIndexName(tagName);
}

int TXbaseDataSet::AttachIndexFile(const AnsiString& fileName) {
  CheckActive();
  // Returns the engine's result unchanged; OpenListedIndexFiles reads -1 as the file already being
  // open. The index definitions are marked stale for the next read.
  const int result = table_->OpenIndexFile(fileName);
  IndexDefs().SetUpdated(false);
  return result;
}

void TXbaseDataSet::DetachIndexFile(const AnsiString& fileName) {
  CheckActive();
  CheckBrowseMode();
  const bool hadTag = table_->MasterTag() != nullptr;
  table_->CloseIndexFile(fileName);
  // If the closed file held the selected tag, the stored index name is cleared so it matches the
  // physical order the engine fell back to.
  if (hadTag && !table_->MasterTag()) indexName_.clear();
  IndexDefs().SetUpdated(false);
}

int TXbaseDataSet::IndexTagCount() const {
  CheckActive();
  return table_->TagCount();
}

AnsiString TXbaseDataSet::IndexTagName(int tagNumber) const {
  CheckActive();
  const XBobjIndexTag* tag = table_->TagByNumber(tagNumber);
  return tag ? tag->TagName() : AnsiString();
}

AnsiString TXbaseDataSet::IndexExpression(int tagNumber) const {
  CheckActive();
  const XBobjIndexTag* tag = table_->TagByNumber(tagNumber);
  return tag ? tag->KeyExpression() : AnsiString();
}

bool TXbaseDataSet::IndexesHoldRecord(int32_t recordNumber) {
  CheckActive();
  return table_->IndexesHoldRecord(recordNumber);
}

void TXbaseDataSet::UpdateIndexDefs() {
  TIndexDefs& defs = IndexDefs();
  defs.Clear();
  if (table_) {
    // Tags are numbered from 1. Each one becomes a definition named after the tag, with its unique
    // and descending flags.
    for (int i = 1; i <= table_->TagCount(); ++i) {
      const XBobjIndexTag* tag = table_->TagByNumber(i);
      if (!tag) continue;
      TIndexOptions options;
      if (tag->Unique()) options.Include(ixUnique);
      if (!tag->Ascending()) options.Include(ixDescending);
      const AnsiString expression = tag->KeyExpression();
      TIndexDef* def = defs.AddIndexDef();
      def->SetName(tag->TagName());
      // A key expression with a call in it is an expression index. Otherwise its names become a
      // field list: "+" and "-" turn into ";" and blanks are dropped, so "LAST + FIRST" gives
      // "LAST;FIRST".
      if (expression.find('(') != AnsiString::npos) {
        options.Include(ixExpression);
        def->SetExpression(expression);
      } else {
        AnsiString fields;
        for (char c : expression) {
          if (c == '+' || c == '-')
            fields += ';';
          else if (c != ' ')
            fields += c;
        }
        def->SetFields(fields);
      }
      def->SetOptions(options);
    }
  }
  defs.SetUpdated(true);
}

bool TXbaseDataSet::IsIndexField(TField* field) const {
  if (!table_ || !table_->MasterTag() || field->FieldKind() != fkData) return false;
  // Names are compared upper-cased against the key names of the selected tag; an alias prefix was
  // already cut off by KeyFieldNames.
  const AnsiString wanted = UpperCase(field->FieldName());
  for (const AnsiString& name : KeyFieldNames(*table_->MasterTag()))
    if (name == wanted) return true;
  return false;
}

void TXbaseDataSet::BuildIndexTag(const AnsiString& fileName, const AnsiString& tagName, int orderCode,
                                  int uniquenessCode, const AnsiString& forExpression,
                                  const AnsiString& keyExpression) {
  CheckActive();
  CheckBrowseMode();
  // While busy_ is set, CheckActive rejects other calls on the dataset.
  busy_ = Busy::BuildingIndex;
  DisableControls();
  std::exception_ptr failure;
  try {
    table_->CreateIndexTag(fileName, tagName, orderCode, uniquenessCode, forExpression, keyExpression);
  } catch (...) {
    // The failure is kept so the busy state, index name and controls can be restored before it is
    // rethrown.
    failure = std::current_exception();
  }
  busy_ = Busy::None;
  // The build closed every index file: the dataset is in physical order
  // and says so.
  indexName_.clear();
  IndexDefs().SetUpdated(false);
  EnableControls();
  if (failure) {
    try {
      First();
    } catch (...) {
      // The build's failure is the one to report.
    }
    std::rethrow_exception(failure);
  }
  First();
}

// --------------------------------------------------------- seeks, ranges

bool TXbaseDataSet::SeekKey(const AnsiString& key, bool exact, bool nearKey) {
  CheckActive();
  CheckBrowseMode();
  atLast_ = false;
  // A seek needs a selected tag. An empty table or dataset returns false without moving.
  if (!table_->MasterTag()) DatabaseError(XbMessage(xbmNoIndexForFind));
  if (table_->RecordCount() == 0 || IsEmpty()) return false;
  DoBeforeScroll();
  // Keys are stored in OEM form when translation is on, so the search text is converted to match.
  const AnsiString text = translateAscii_ ? AnsiToOem(key) : key;
  const bool savedExact = table_->ExactMatch();
  const bool savedNear = table_->Near();
  // The caller's exact and near modes apply only to this seek; the engine's own settings come back
  // on every path.
  table_->SetExactMatch(exact);
  table_->SetNear(nearKey);
  bool found = false;
  try {
    found = table_->SeekKey(text);
  } catch (...) {
    table_->SetExactMatch(savedExact);
    table_->SetNear(savedNear);
    CursorPosChanged();
    throw;
  }
  table_->SetExactMatch(savedExact);
  table_->SetNear(savedNear);
  CursorPosChanged();
  // A near seek that lands short of the end counts as a position even when nothing matched. A miss
  // otherwise leaves the dataset after the last record.
  if (found || (nearKey && !table_->Eof())) {
    atFirst_ = atLast_ = false;
    Resync({rmExact, rmCenter});
    DoAfterScroll();
  } else {
    Last();
  }
  return found;
}

void TXbaseDataSet::SetKeyRange(const AnsiString& low, const AnsiString& high) {
  CheckActive();
  CheckBrowseMode();
  if (!table_->MasterTag()) return;
  const AnsiString lowKey = translateAscii_ ? AnsiToOem(low) : low;
  const AnsiString highKey = translateAscii_ ? AnsiToOem(high) : high;
  // The keys are translated like a seek's. Both bounds are included, with no prefix match on the
  // high bound. First runs only when the engine accepted the range.
  if (table_->SetTagRange(lowKey, highKey, false, true, true)) First();
}

void TXbaseDataSet::SetKeyRangeWithOptions(const AnsiString& low, const AnsiString& high, bool prefixHigh,
                                           bool includeHigh, bool includeLow) {
  CheckActive();
  CheckBrowseMode();
  // The keys are passed on untranslated and unchecked. The low and high inclusion flags reach the
  // engine in its own argument order.
  table_->SetTagRange(low, high, prefixHigh, includeLow, includeHigh);
  First();
}

// ---------------------------------------------------------------- filter

void TXbaseDataSet::ApplyFilter() {
  // The engine's filter is enabled before the expression is set. The case-insensitive option and
  // the absence of foNoPartialCompare become its two flags.
  table_->EnableFilter(true);
  const AnsiString text = translateAscii_ ? AnsiToOem(Filter()) : Filter();
  table_->SetFilterExpression(text, FilterOptions().Contains(foCaseInsensitive),
                              !FilterOptions().Contains(foNoPartialCompare));
}

void TXbaseDataSet::SetFilterText(const AnsiString& text) {
  // Without an active, filtered dataset, the text is only stored; InternalOpen or SetFiltered
  // applies it later.
  if (!Active() || !Filtered()) {
    TDataSet::SetFilterText(text);
    return;
  }
  CheckBrowseMode();
  TDataSet::SetFilterText(text);
  ApplyFilter();
  First();
}

void TXbaseDataSet::SetFilterOptions(TFilterOptions options) {
  TDataSet::SetFilterOptions(options);
  if (!Active() || !Filtered()) return;
  ApplyFilter();
  First();
}

void TXbaseDataSet::SetFiltered(bool on) {
  TDataSet::SetFiltered(on);
  if (!Active()) return;
  if (on)
    ApplyFilter();
  else
    table_->EnableFilter(false);
  First();
}

bool TXbaseDataSet::AcceptHook() {
  // With no filter, no handler, or fields not yet bound (during InternalOpen), every record is
  // accepted.
  if (!Filtered() || !OnFilterRecord || !fieldsBound_) return true;
  // For the handler's run, filterRecord_ points at the engine's current record, so field reads in
  // filter state see the record being tested.
  TTempRecordScope scope(*this, filterRecord_, table_->Record());
  bool accept = true;
  OnFilterRecord(this, accept);
  return accept;
}

// --------------------------------------------------------- master/detail

void TXbaseDataSet::SetMasterSource(TDataSource* source) {
  // A source that leads back to this dataset would make master changes call each other without
  // end.
  if (source && IsLinkedTo(source)) DatabaseError(dbmsg::CircularDataLink);
  masterLink_.SetDataSource(source);
}

AnsiString TXbaseDataSet::BuildMasterKey(bool& allStrings, int& stringSize) {
  const XBobjIndexTag* tag = table_->MasterTag();
  if (!tag) DatabaseError(XbFormat(xbmMasterNoIndex, tableName_));
  const std::vector<TField*>& fields = masterLink_.Fields();
  const std::vector<AnsiString> keyFields = KeyFieldNames(*tag);
  // The i-th master field gives the value of the i-th field named by the tag's key; a key with
  // fewer fields than the link cannot take them all.
  if (keyFields.size() < fields.size()) DatabaseError(XbFormat(xbmMasterFieldMismatch, tableName_));
  std::vector<Variant> values;
  AnsiString list;
  allStrings = true;
  stringSize = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    values.push_back(Variant(fields[i]->AsString()));
    list += (i ? ";" : "") + keyFields[i];
    // The key can be cut to the master's text only when every master field is text; stringSize
    // adds up their widths.
    if (fields[i]->DataType() == ftString || fields[i]->DataType() == ftFixedChar)
      stringSize += fields[i]->Size();
    else
      allStrings = false;
  }
  // A blank probe record with the 0x1A terminator receives the master values, so the tag's own key
  // expression turns them into a key exactly as it would for a stored record.
  std::vector<char> probe(static_cast<std::size_t>(recordLength_) + 1, ' ');
  probe.back() = 0x1A;
  table_->FillProbeRecord(probe.data(), list, values);
  XBobjIndexKeyData key;
  {
    TxbRecordBufferRedirect redirect(*table_, probe.data());
    const_cast<XBobjIndexTag*>(tag)->EvaluateKey(key);
  }
  AnsiString text = KeyText(key);
  // Example: a tag on LAST+FIRST with ten characters each, linked to a master LAST of size 10. The
  // evaluated 20-character key is cut to 10, and ApplyMasterRange then matches it as a prefix.
  if (allStrings && text.size() > static_cast<std::size_t>(stringSize))
    text.resize(static_cast<std::size_t>(stringSize));
  return text;
}

void TXbaseDataSet::ApplyMasterRange() {
  if (!table_ || !masterLink_.Active() || masterLink_.Fields().empty()) return;
  TDataSet* master = masterLink_.DataSet();
  // An empty master shows no detail records at all, through an empty range.
  if (master->IsEmpty()) {
    SetEmptyRange();
    return;
  }
  bool allStrings = true;
  int stringSize = 0;
  const AnsiString key = BuildMasterKey(allStrings, stringSize);
  // The key is still built, so a missing tag or too short a key is reported, but a master being
  // inserted leaves the detail range unchanged.
  if (master->State() == dsInsert) return;
  // A key shorter than the tag's key length is matched as a prefix of the stored keys.
  const bool prefix = static_cast<int>(key.size()) != table_->MasterTag()->KeyLength();
  table_->SetTagRange(key, key, prefix, true, true);
}

void TXbaseDataSet::SetEmptyRange() {
  const XBobjIndexTag* tag = table_->MasterTag();
  if (!tag) return;
  // Moves through a tag count a key equal to either bound as inside, so a
  // range from one value to itself with both ends excluded would still show
  // the records holding that value. A low bound after the high bound leaves
  // no key between them, whatever the table holds.
  AnsiString before = "A";
  AnsiString after = "B";
  // The bounds have the tag's key type: text, digits, or eight-digit dBase date text.
  if (tag->KeyType() == 'N') {
    before = "0";
    after = "1";
  } else if (tag->KeyType() == 'D') {
    before = "19000101";
    after = "19000102";
  }
  // A tag that keeps its keys negated compares the bounds the other way
  // round.
  if (tag->KeysDescending()) std::swap(before, after);
  // Both ends included: a seek then tests a key against both bounds.
  table_->SetTagRange(after, before, false, true, true);
}

void TXbaseDataSet::MasterChanged() {
  // Each master move rebuilds the detail range and shows its first record.
  if (!Active()) return;
  CheckBrowseMode();
  ApplyMasterRange();
  First();
}

void TXbaseDataSet::MasterDisabled() {
  if (!Active()) return;
  CheckBrowseMode();
  // Empty bounds lift the detail range when the link is disabled; with no tag, nothing is to lift.
  if (table_->MasterTag()) table_->SetTagRange("", "", false, true, true);
  First();
}

// ----------------------------------------------------- Locate and Lookup

std::vector<Variant> TXbaseDataSet::KeyValues(const Variant& values) {
  std::vector<Variant> list;
  // An array gives one value per element, from its low bound to its high bound; any other value is
  // a single key value.
  if (values.IsArray()) {
    for (int i = values.ArrayLowBound(); i <= values.ArrayHighBound(); ++i) list.push_back(values.Element(i));
  } else {
    list.push_back(values);
  }
  return list;
}

bool TXbaseDataSet::Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  UpdateCursorPos();
  // The engine's record is noted so that a failed search can put it back.
  const int32_t former = table_->RecordNumber();
  bool found = false;
  try {
    found = table_->LocateRecord(AnsiString(keyFields), KeyValues(keyValues), 0,
                                 options.Contains(loPartialKey), options.Contains(loCaseInsensitive));
  } catch (...) {
    CursorPosChanged();
    throw;
  }
  SetFound(found);
  // On a miss, the engine returns to its former record and the window is left untouched;
  // CursorPosChanged runs only after a find or a failure.
  if (!found) {
    RestoreEngineRecord(former);
    return false;
  }
  CursorPosChanged();
  DoBeforeScroll();
  atFirst_ = atLast_ = false;
  Resync({rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

Variant TXbaseDataSet::Lookup(std::string_view keyFields, const Variant& keyValues,
                              std::string_view resultFields) {
  CheckBrowseMode();
  UpdateCursorPos();
  const int32_t former = table_->RecordNumber();
  // The search reads into the scratch buffer through the redirect, so the records on screen are
  // never overwritten.
  TRecordBuffer scratch = TempBuffer();
  Variant result = Variant::Null();
  try {
    bool found = false;
    {
      TxbRecordBufferRedirect redirect(*table_, scratch);
      found = table_->LocateRecord(AnsiString(keyFields), KeyValues(keyValues), 0, false, false);
      // The found record is stamped so its record number and bookmark read correctly, and
      // CalculateFields fills its calculated area.
      if (found) StampRecord(scratch, table_->RecordNumber());
    }
    SetFound(found);
    if (found) {
      CalculateFields(scratch);
      // Under dsCalcFields, GetActiveRecordBuffer serves lookupRecord_, so the result fields are
      // read from the scratch buffer. The state and the pointer are restored on every path.
      lookupRecord_ = scratch;
      const TDataSetState state = SetTempState(dsCalcFields);
      try {
        result = FieldValues(resultFields);
      } catch (...) {
        RestoreState(state);
        lookupRecord_ = nullptr;
        throw;
      }
      RestoreState(state);
      lookupRecord_ = nullptr;
    }
  } catch (...) {
    CursorPosChanged();
    RestoreEngineRecord(former);
    throw;
  }
  // The engine always goes back to its former record; the dataset itself never moves. A miss
  // returns Null.
  RestoreEngineRecord(former);
  return result;
}
