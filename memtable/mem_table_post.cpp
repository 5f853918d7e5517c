// Changes through the in-memory table: post, add, delete, cancel, the new
// record's defaults, key search and the events around them. Every change
// runs under the store lock and leaves the store as it was when it fails.
#include <algorithm>
#include <cstring>

#include "memtable/indexes.h"
#include "memtable/mem_table.h"
#include "memtable/mem_table_errors.h"
#include "platform/db/db_errors.h"
#include "platform/rtl/floatconv.h"

// Money fields hold a double in memory, but the binary format (and the
// currency type everywhere) keeps a 64-bit count of ten-thousandths: a
// value beyond it would be posted and then make every save fail.
void TmtCustomMemTable::CheckMoneyValues(PMemRecord record) {
  // Only stored data fields of currency type are checked; calculated or lookup fields and every
  // other data type are skipped.
  for (int i = 0; i < FieldCount(); ++i) {
    TField* f = Fields()[i];
    if (f->FieldKind() != fkData || f->DataType() != ftCurrency) continue;
    const char* slot = store_->FieldValuePtr(record, f);
    // A field without a slot, or whose first byte is zero, is skipped; otherwise the double
    // follows that leading byte.
    if (!slot || slot[0] == 0) continue;
    double value = 0;
    // Copying the bytes out avoids reading a double from slot + 1, which need not be aligned for
    // one.
    std::memcpy(&value, slot + 1, sizeof value);
    double scaled = value * 10000.0;
    // Both bounds are strict. 1e15 scales to 1e19, above the upper bound, so it is refused;
    // 922337203685.25 scales to about 9.2e15 and passes. A NaN fails both comparisons and is
    // refused too.
    if (scaled > -9223372036854775808.0 && scaled < 9223372036854775807.0) continue;
    MemTableError(Format(dbmsg::FieldRangeError, FloatToStr(value), f->DisplayName(), "-922337203685477.5808",
                         "922337203685477.5807"));
  }
}

void TmtCustomMemTable::InternalPost() {
  TCriticalSectionGuard guard(store_->Lock());
  PMemRecord buffer = Buf(ActiveBuffer());
  // The range check runs before any record, version or index is touched, so a refused value leaves
  // the store exactly as it was.
  CheckMoneyValues(buffer);
  PMemRecord written = nullptr;
  if (State() == dsEdit) {
    // The edit buffer carries the slot and unique number of the record it came from; if they no
    // longer resolve, the post fails before anything changes.
    PMemRecord stored = store_->ResolveBookmark(buffer->slot, buffer->uniqueNumber);
    if (!stored) DatabaseError(dbmsg::RecordNotFound);
    // The stored record is passed as the one being replaced, so an unchanged key does not clash
    // with the record itself.
    indexes_->CheckUniqueBeforePost(buffer, stored);
    // A previous version is kept only for a modified buffer, and then either for every post since
    // the checkpoint or, in the other mode, only for the first change, while the status is still
    // unmodified.
    if (store_->EnableVersioning() && Modified() &&
        (store_->VersioningMode() == mtvmAllSinceCheckPoint || buffer->updateStatus == usUnmodified)) {
      PMemRecord version = store_->CloneRecord(stored, true);
      version->stored = 1;
      version->position = -1;
      buffer->updateStatus = usModified;
      buffer->previousVersion = version;
    }
    int hint = buffer->position;
    // The indexes hear of the update while the stored record still holds the old values and the
    // buffer the new ones; the values move only afterwards.
    store_->NotifyIndexes(1, this, hint, buffer, stored);
    // From here on the stored record holds the posted values.
    store_->HandOverVarValues(buffer, stored);
    stored->stored = 1;
    stored->position = -1;
    stored->transactionLevel = store_->TransactionLevel();
    written = stored;
  } else {
    // An insert replaces nothing, so the uniqueness check gets no stored record.
    indexes_->CheckUniqueBeforePost(buffer, nullptr);
    PMemRecord clone = store_->CloneRecord(buffer, true);
    try {
      // Refuses at the counter limit before the record is anywhere.
      store_->StoreRecord(clone);
    } catch (...) {
      // The clone never reached the store, so it is disposed of before the error goes on.
      store_->DisposeRecord(clone, true, true);
      throw;
    }
    clone->transactionLevel = store_->TransactionLevel();
    clone->stored = 1;
    clone->position = -1;
    // An append at the end gives -1; otherwise the hint is the RecNo saved in DoBeforeInsert.
    int hint = GetBookmarkFlag(ActiveBuffer()) == bfEOF ? -1 : insertRecNo_;
    try {
      store_->NotifyIndexes(0, this, hint, clone, nullptr);
    } catch (...) {
      // Take it out of whatever index already holds it, then out of the store.
      store_->NotifyIndexes(2, this, -1, nullptr, clone);
      store_->DropRecord(clone);
      throw;
    }
    // The buffer's values are freed only after the clone is stored and indexed, so any failure
    // above leaves them for InternalCancel to free.
    store_->FreeVarValues(buffer);
    written = clone;
  }
  store_->SetDataModified(true);
  store_->ClearModifiedFlags();
  // The framework reads the written record back where the cursor stands.
  int position = lastChangedPosition_;
  // The remembered position is used only while it is in range and still holds the written record.
  // When an index sorts on a field the edit changed, the record may have moved, and it is searched
  // for instead.
  if (position < 0 || position >= EntryCount() || EntryAt(position) != written)
    position = currentIndex_->FindRecordPosition(written, true);
  // If the record is not found, the cursor stays where it was.
  if (position >= 0) cursor_ = position;
}

void TmtCustomMemTable::InternalAddRecord(TRecordBuffer buffer, bool append) {
  TCriticalSectionGuard guard(store_->Lock());
  CheckMoneyValues(Buf(buffer));
  PMemRecord clone = store_->CloneRecord(Buf(buffer), true);
  try {
    store_->StoreRecord(clone);
  } catch (...) {
    store_->DisposeRecord(clone, true, true);
    throw;
  }
  clone->transactionLevel = store_->TransactionLevel();
  clone->stored = 1;
  clone->position = -1;
  try {
    // Append adds at the end; otherwise the record goes in at the cursor.
    store_->NotifyIndexes(0, this, append ? -1 : cursor_, clone, nullptr);
  } catch (...) {
    store_->NotifyIndexes(2, this, -1, nullptr, clone);
    store_->DropRecord(clone);
    throw;
  }
  store_->SetDataModified(true);
}

void TmtCustomMemTable::InternalDelete() {
  TCriticalSectionGuard guard(store_->Lock());
  // An out-of-range cursor fails before any change.
  if (cursor_ < 0 || cursor_ >= EntryCount()) DatabaseError(dbmsg::RecordNotFound);
  PMemRecord stored = EntryAt(cursor_);
  PMemRecord version = nullptr;
  if (store_->EnableVersioning()) version = store_->CloneRecord(stored, true);
  // A deleted version stays stored and in the indexes (a rebuild would put
  // it back anyway): the acceptance test hides it, a status filter that
  // asks for deleted records shows it.
  if (!version) store_->NotifyIndexes(2, this, cursor_, nullptr, stored);
  if (version) {
    version->stored = 1;
    version->position = -1;
    // The copy is put at the head of the record's version chain, with the older versions behind
    // it.
    version->previousVersion = stored->previousVersion;
    stored->previousVersion = version;
    // The live record keeps its slot and its index entries and is only marked deleted.
    stored->updateStatus = usDeleted;
    stored->transactionLevel = store_->TransactionLevel();
    store_->AddDeletedVersion();
  } else {
    store_->DropRecord(stored);
  }
  store_->SetDataModified(true);
}

void TmtCustomMemTable::InternalCancel() {
  TCriticalSectionGuard guard(store_->Lock());
  // Values written during the edit were never posted.
  if (PMemRecord buffer = Buf(ActiveBuffer())) store_->FreeVarValues(buffer);
  store_->ClearModifiedFlags();
}

void TmtCustomMemTable::DoBeforeInsert() {
  // RecNo is saved before the framework inserts, because InternalPost uses it as the position
  // hint.
  insertRecNo_ = RecNo();
  TDataSet::DoBeforeInsert();
}

void TmtCustomMemTable::DoBeforePost() {
  TDataSet::DoBeforePost();
  if (!autoIncField_) return;
  TCriticalSectionGuard guard(store_->Lock());
  int32_t value;
  // Example: with a high mark of 10 and a posted value of 50, the mark becomes 50, so DoNewRecord
  // proposes 51 next.
  if (store_->ReadField(Buf(ActiveBuffer()), autoIncField_, &value) &&
      value > store_->AutoIncHighMark())
    store_->SetAutoIncHighMark(value);
}

void TmtCustomMemTable::DoAfterPost() {
  if (attachedAutoRefresh_) store_->RefreshOthers(this);
  // The position the post left is used once and then reset to -1.
  if (autoReposition_ && lastChangedPosition_ >= 0) {
    {
      TCriticalSectionGuard guard(store_->Lock());
      // The position is checked against the entry count under the lock; if it is out of range, the
      // cursor does not move.
      if (lastChangedPosition_ < EntryCount()) cursor_ = lastChangedPosition_;
    }
    lastChangedPosition_ = -1;
    Resync({});
  }
  TDataSet::DoAfterPost();
}

void TmtCustomMemTable::DoAfterDelete() {
  if (attachedAutoRefresh_) store_->RefreshOthers(this);
  TDataSet::DoAfterDelete();
}

void TmtCustomMemTable::DoNewRecord() {
  PMemRecord buffer = Buf(ActiveBuffer());
  // Master values go in first and then defaults. The auto-increment value comes last, after the
  // framework's own new-record step, so it overrides anything written earlier.
  ApplyMasterValues(buffer);
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = Fields()[i];
    if (!field->DefaultExpression().empty() && field->FieldKind() == fkData)
      field->SetAsString(field->DefaultExpression());
  }
  TDataSet::DoNewRecord();
  if (autoIncField_ && !autoIncDeclaredByLoad_) {
    // With a high mark of 10 the new record gets 11.
    int32_t next = store_->AutoIncHighMark() + 1;
    WriteFieldFromVariant(buffer, autoIncField_, Variant(static_cast<int64_t>(next)));
  }
}

// ------------------------------------------------------------ key search

bool TmtCustomMemTable::SeekKeyValues(const std::vector<Variant>& values) {
  return SeekKeyValues(values.data(), static_cast<int>(values.size()));
}

bool TmtCustomMemTable::SeekKeyValues(const Variant* values, int count) {
  CheckBrowseMode();
  // The key buffer's values are freed and its header reset, so no value from an earlier search
  // takes part in this one.
  PMemRecord key = KeyBuffer(0);
  currentKeyBuffer_ = 0;
  store_->FreeVarValues(key);
  store_->ResetRecordHeader(key);
  TDataSetState saved = SetTempState(dsSetKey);
  try {
    if (!indexFieldNames_.empty()) ParseFieldList(indexFields_, indexFieldNames_);
    // Values beyond the index fields are ignored; with fewer values, the trailing key fields stay
    // unset. Example: three values for a two-field index use two of them.
    int n = std::min(count, indexFields_.Count());
    for (int i = 0; i < n; ++i) WriteFieldFromVariant(key, indexFields_.FieldAt(i), values[i]);
  } catch (...) {
    // The previous state is restored on both paths before the search runs.
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return SeekKeyBuffer();
}

bool TmtCustomMemTable::SeekKeyBuffer() {
  CheckBrowseMode();
  CursorPosChanged();
  currentKeyBuffer_ = 0;
  bool found = false;
  DisableControls();
  try {
    int position = -1;
    {
      TCriticalSectionGuard guard(store_->Lock());
      // An unsorted index is rebuilt first, because the key search runs over its order.
      if (!currentIndex_->Sorted()) currentIndex_->Rebuild();
      TmtFindResult result = currentIndex_->FindRecordByKey(nullptr, KeyBuffer(0), true, false);
      // The search counts as found only for result code 0 with a position inside the current
      // entries.
      if (result.result == 0 && result.position >= 0 && result.position < EntryCount())
        position = result.position;
    }
    if (position >= 0) {
      cursor_ = position;
      found = true;
      Resync({rmExact, rmCenter});
    }
  } catch (...) {
    // Controls are enabled again on failure too, so DisableControls stays balanced.
    EnableControls();
    throw;
  }
  EnableControls();
  SetFound(found);
  return found;
}
