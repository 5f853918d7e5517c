// The in-memory table's life cycle: construction and destruction, field
// definitions, open and close over the framework's hooks, index choice, the
// acceptance test, progress and the store notifications. Fetching is in
// mem_table_fetch.cpp, field values in mem_table_fields.cpp, changes in
// mem_table_post.cpp.
#include "memtable/mem_table.h"

#include <algorithm>

#include "memtable/delta_handler.h"
#include "memtable/indexes.h"
#include "memtable/mem_table_errors.h"
#include "memtable/record_compare.h"

// The table starts on a store of its own, which ownStore_ owns and store_ points at, and attaches
// itself to it. It has the row-order index as current index, 8-byte bookmarks, and master-link
// events routed to MasterChanged and MasterDisabled.
TmtCustomMemTable::TmtCustomMemTable(TComponent* owner) : TDataSet(owner) {
  SetBookmarkSize(8);
  ownStore_ = std::make_unique<TmtCommon>(this);
  store_ = ownStore_.get();
  store_->AttachTable(this);
  indexes_ = std::make_unique<TmtIndexes>(this);
  currentIndex_ = indexes_->RowOrderIndex();
  masterLink_.OnMasterChange = [this](TObject*) { MasterChanged(); };
  masterLink_.OnMasterDisable = [this](TObject*) { MasterDisabled(); };
}

TmtCustomMemTable::~TmtCustomMemTable() {
  Destroying();
  // Close is tried at most twice. After a first failure, which is reported, persistent_ is cleared
  // so the second try skips the persistent save. A second failure is reported or swallowed, and
  // teardown goes on either way.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      Close();
      break;
    } catch (const std::exception& e) {
      ApplicationHandleException(this, e);
    } catch (...) {
      // Nothing may leave a destructor.
    }
    // The failure (a persistent save, an event) was reported; the table
    // still has to close, without trying the same save again.
    persistent_ = false;
  }
  // Teardown order matters: key buffers are freed and the table detached while store_ is still
  // valid. The owned store is released last, after the indexes.
  masterLink_.SetDataSource(nullptr);
  SetDeltaHandler(nullptr);
  FreeKeyBuffers();
  store_->DetachTable(this);
  indexes_.reset();
  ownStore_.reset();
}

// ------------------------------------------------------------ helpers

char* TmtCustomMemTable::BookmarkEntryOf(PMemRecord record) const {
  // The entry is found at record data + bookmark area start + slot × kBookmarkEntrySize, where a
  // negative attachIndex_ counts as slot 0. For example, attachIndex_ = 2 skips two entries.
  return TmtCommon::RecordData(record) + store_->BookmarkAreaStart() +
         std::max(attachIndex_, 0) * kBookmarkEntrySize;
}

PMemRecord TmtCustomMemTable::KeyBuffer(int which) {
  // Key buffers are allocated from the store on first use and kept until FreeKeyBuffers.
  if (!keyBuffers_[which]) keyBuffers_[which] = store_->NewRecordBlock();
  return keyBuffers_[which];
}

void TmtCustomMemTable::FreeKeyBuffers() {
  for (PMemRecord& buffer : keyBuffers_) {
    // Every slot is handed back and nulled, so the next KeyBuffer call allocates afresh.
    store_->FreeRecordBlock(buffer);
    buffer = nullptr;
  }
}

// Counts and positions come from the current index, so position i means the i-th record in the
// current order.
int TmtCustomMemTable::EntryCount() const { return currentIndex_->Entries().Count(); }

PMemRecord TmtCustomMemTable::EntryAt(int position) const {
  return currentIndex_->Entries().At(position);
}

void TmtCustomMemTable::ReportProgress(int percentage, TmtProgressCode code) {
  // The event fires only when a handler is set and the code is among progressFlags_.
  if (OnProgress && progressFlags_.Contains(code)) OnProgress(this, percentage, code);
}

// Picks the first data field of type ftAutoInc; a calculated or lookup auto-inc field is ignored.
// It stays null when there is none.
void TmtCustomMemTable::PickAutoIncField() {
  autoIncField_ = nullptr;
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = Fields()[i];
    if (field->DataType() == ftAutoInc && field->FieldKind() == fkData) {
      autoIncField_ = field;
      break;
    }
  }
}

bool TmtCustomMemTable::FieldListFromText(const TDataSet& dataSet, TmtFieldList& list,
                                          const AnsiString& text) {
  // Raises CantIndexOnField for any field that is not a data or calculated field, or whose type
  // cannot be indexed. It returns true when at least one calculated field is listed.
  list.Clear();
  bool calculated = false;
  for (const TmtFieldListItem& item : SplitFieldListText(text)) {
    TField* field = dataSet.FieldByName(item.name);
    if ((field->FieldKind() != fkData && field->FieldKind() != fkCalculated) ||
        !IsIndexableType(field->DataType()))
      DatabaseErrorFmt(mtmsg::CantIndexOnField, field->DisplayName());
    if (field->FieldKind() == fkCalculated) calculated = true;
    list.Add(field, item.options);
  }
  return calculated;
}

namespace {

// Copies a field into a definition, with size only for the listed sized types and precision for
// BCD fields. An array field records its element count as size and one child definition built from
// its first element. Any other object field gets a child definition for each subfield.
void AddDefsFromField(TFieldDefs& defs, TField* field) {
  TFieldDef* def = defs.Add(field->FieldName(), field->DataType(), 0, field->Required());
  switch (field->DataType()) {
    case ftString: case ftFixedChar: case ftBytes: case ftVarBytes: case ftBlob: case ftMemo:
    case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary:
    case ftBCD:
      def->SetSize(field->Size());
      break;
    default:
      break;
  }
  if (auto* bcd = dynamic_cast<TBCDField*>(field)) def->SetPrecision(bcd->Precision());
  if (auto* object = dynamic_cast<TObjectField*>(field)) {
    if (field->DataType() == ftArray) {
      def->SetSize(object->FieldCount());
      if (object->FieldCount() > 0) AddDefsFromField(def->ChildDefs(), object->Fields(0));
    } else {
      for (int i = 0; i < object->FieldCount(); ++i)
        AddDefsFromField(def->ChildDefs(), object->Fields(i));
    }
  }
}

}  // namespace

void TmtCustomMemTable::ParseFieldList(TmtFieldList& list, const AnsiString& text) {
  // Remembers whether the index list uses a calculated field.
  recalcOnIndex_ = FieldListFromText(*this, list, text);
}

// --------------------------------------------------------- open and close

void TmtCustomMemTable::InternalOpen() {
  // A table sharing another table's store opens that owner first if it is closed.
  if (store_->Owner() != this && !store_->Owner()->Active()) store_->Owner()->Open();
  TCriticalSectionGuard guard(store_->Lock());
  cursor_ = -1;
  lastChangedPosition_ = -1;
}

void TmtCustomMemTable::InternalInitFieldDefs() {
  TCriticalSectionGuard guard(store_->Lock());
  // A table on a shared store copies the owner's definitions. The owner with persistent fields
  // rebuilds them from its data fields. Otherwise the stored definitions stay as they are.
  if (store_->Owner() != this) {
    TFieldDefs& own = FieldDefs();
    own.Clear();
    const TFieldDefs& theirs = store_->Owner()->FieldDefs();
    for (int i = 0; i < theirs.Count(); ++i) own.AddFieldDef()->Assign(theirs.Items(i));
  } else if (FieldCount() > 0) {
    // Persistent fields decide the columns; the stored definitions may
    // name fewer (a form keeps both).
    TFieldDefs& defs = FieldDefs();
    defs.Clear();
    for (int i = 0; i < FieldCount(); ++i)
      if (Fields()[i]->FieldKind() == fkData) AddDefsFromField(defs, Fields()[i]);
  }
  // No definitions at all raise NoFields.
  if (FieldDefs().Count() == 0) MemTableError(mtmsg::NoFields);
  // Field numbers follow the definitions' order, the order of the layout.
  if (!FieldDefs().HasChildDefs())
    for (int i = 0; i < FieldDefs().Count(); ++i) FieldDefs().Items(i)->SetFieldNo(i + 1);
  // Checked before the framework makes fields from the definitions, so an
  // unsupported type reports the table's own message.
  TmtCommon::CheckSupportedTypes(FieldDefs());
}

// Runs after fields exist. Only the store's owner resets the auto-inc high mark, to one below
// AutoIncMinValue (0 for a minimum of 1), and builds the record layout. The master field list is
// parsed only when an active master and MasterFields are both present.
void TmtCustomMemTable::InternalFieldsBound() {
  TCriticalSectionGuard guard(store_->Lock());
  PickAutoIncField();
  if (store_->Owner() == this) {
    store_->SetAutoIncHighMark(store_->AutoIncMinValue() - 1);
    store_->BuildRecordLayout();
  }
  cursorOpen_ = true;
  cursor_ = -1;
  MakeIndexesFromDefs();
  masterFieldList_.Clear();
  detailFieldList_.Clear();
  TDataSet* master = MasterSource() ? MasterSource()->DataSet() : nullptr;
  if (master && master->Active() && !MasterFields().empty())
    FieldListFromText(*master, masterFieldList_, MasterFields());
  if (!detailFieldNames_.empty()) FieldListFromText(*this, detailFieldList_, detailFieldNames_);
  beforeCloseDone_ = false;
}

void TmtCustomMemTable::MakeIndexesFromDefs() {
  // The index set is rebuilt from IndexDefs with row order current and no index fields. The
  // remembered index name or field names are applied later, in DoAfterOpen.
  indexes_->RemoveAllButRowOrder();
  for (int i = 0; i < IndexDefs().Count(); ++i) indexes_->CreateFromDef(*IndexDefs().Items(i));
  currentIndex_ = indexes_->RowOrderIndex();
  indexFields_.Clear();
}

void TmtCustomMemTable::DoAfterOpen() {
  // inAfterOpen_ blocks re-entry: a nested call goes straight to the base DoAfterOpen. Field names
  // win over an index name when both are remembered. If any step throws, the flag is reset and the
  // base DoAfterOpen does not run.
  if (!inAfterOpen_) {
    inAfterOpen_ = true;
    try {
      store_->MarkAllIndexesDirty();
      CheckIndexDefinitions();
      if (!indexFieldNames_.empty())
        SetIndexFieldNames(indexFieldNames_);
      else if (!indexName_.empty())
        SetIndexName(indexName_);
      LoadFormData();
      try {
        LoadPersistentFile();
      } catch (...) {
        // A file that did not load whole is not the table's content: the
        // table closes without saving (it would write the records read so
        // far over the file), so the file stays as it was.
        persistentSaved_ = true;
        inAfterOpen_ = false;
        try {
          Close();
        } catch (...) {
          // The load's failure is the one to report.
        }
        throw;
      }
      ParseFilterText();
      ParseDetailFields();
    } catch (...) {
      inAfterOpen_ = false;
      throw;
    }
    inAfterOpen_ = false;
  }
  TDataSet::DoAfterOpen();
}

void TmtCustomMemTable::CheckIndexDefinitions() {
  TCriticalSectionGuard guard(store_->Lock());
  bool refresh = false;
  // Walks backwards so Remove does not shift indexes not yet visited. Indexes no longer named in
  // IndexDefs are dropped, except row order. If the current index is dropped, its field names are
  // cleared and a resync is set off.
  for (int i = indexes_->Count() - 1; i >= 0; --i) {
    TmtIndex* index = indexes_->Items(i);
    if (index->RowOrder() || IndexDefs().IndexOf(index->Name()) >= 0) continue;
    if (index == currentIndex_) {
      indexFieldNames_.clear();
      refresh = true;
    }
    indexes_->Remove(index);
  }
  for (int i = 0; i < IndexDefs().Count(); ++i)
    if (!indexes_->FindByName(IndexDefs().Items(i)->Name()))
      indexes_->CreateFromDef(*IndexDefs().Items(i));
  // Unsorted indexes are rebuilt. The visible records are resynced only in browse state, and only
  // when the current index changed.
  for (int i = 0; i < indexes_->Count(); ++i) {
    TmtIndex* index = indexes_->Items(i);
    if (index->Sorted()) continue;
    index->Rebuild();
    if (index == currentIndex_ && Active()) refresh = true;
  }
  if (refresh && Active() && State() == dsBrowse) Resync({});
}

void TmtCustomMemTable::DoBeforeClose() {
  if (State() == dsEdit || State() == dsInsert) Cancel();
  // beforeCloseDone_ makes the base event and the save run once, even when Close is tried again.
  // InternalClose and InternalFieldsBound clear it.
  if (!beforeCloseDone_) {
    TDataSet::DoBeforeClose();
    SavePersistentFile();
    beforeCloseDone_ = true;
  }
}

void TmtCustomMemTable::InternalClose() {
  TCriticalSectionGuard guard(store_->Lock());
  cursorOpen_ = false;
  // Only the store's owner closes the other tables on the store and discards the records, with
  // progress 0 before and 100 after. A table sharing the store leaves its records in place.
  if (store_->Owner() == this) {
    ReportProgress(0, mtpcEmpty);
    store_->CloseAllTablesBut(this);
    store_->DiscardAllRecords(true);
    ReportProgress(100, mtpcEmpty);
  }
  indexes_->RemoveAllButRowOrder();
  // A closed table holds no entries: nothing of it can point at records
  // the store drops while it is closed.
  indexes_->EmptyAll();
  currentIndex_ = indexes_->RowOrderIndex();
  indexFields_.Clear();
  cursor_ = -1;
  lastChangedPosition_ = -1;
  FreeKeyBuffers();
  beforeCloseDone_ = false;
}

void TmtCustomMemTable::ClearAllRecords() {
  // Controls are enabled again on both the normal and the failing path. The lock is held only for
  // the discard, and progress 100 is reported only when it succeeded.
  ReportProgress(0, mtpcEmpty);
  DisableControls();
  try {
    TCriticalSectionGuard guard(store_->Lock());
    store_->DiscardAllRecords();
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  ReportProgress(100, mtpcEmpty);
}

void TmtCustomMemTable::ResetAfterClear() {
  // Does nothing on a closed cursor. An emptied index counts as sorted, so no rebuild follows.
  if (!cursorOpen_) return;
  if (State() == dsEdit || State() == dsInsert) Cancel();
  indexes_->EmptyAll();
  for (int i = 0; i < indexes_->Count(); ++i) indexes_->Items(i)->SetSorted(true);
  cursor_ = -1;
  lastChangedPosition_ = -1;
  // The buffers show records that are about to go: read again (nothing).
  if (State() == dsBrowse || State() == dsBlockRead) {
    InternalFirst();
    Resync({});
  }
  DataEvent(deDataSetChange, 0);
}

// ------------------------------------------------------------ index choice

void TmtCustomMemTable::SwitchIndex(TmtIndex* index) {
  // A null index means row order, and the current index means no change.
  if (!index) index = indexes_->RowOrderIndex();
  if (index == currentIndex_) return;
  int rememberedSlot = -1;
  if (Active()) {
    CheckBrowseMode();
    // The active record's slot is remembered so the cursor can find the same record in the new
    // order.
    if (PMemRecord active = Buf(ActiveBuffer()); active && BufferedRecordCount() > 0)
      rememberedSlot = active->slot;
  }
  TCriticalSectionGuard guard(store_->Lock());
  if (Active() && currentIndex_) UpdateCursorPos();
  // An index of Kind 1 leaves no names or field list behind; any other kind records its name and
  // parses its fields.
  if (index->Kind() == 1) {
    indexFieldNames_.clear();
    indexName_.clear();
  } else {
    indexFieldNames_ = index->FieldNames();
    indexName_ = index->Name();
  }
  currentIndex_ = index;
  try {
    if (index->Kind() == 1)
      indexFields_.Clear();
    else
      ParseFieldList(indexFields_, index->FieldNames());
    if (!index->Sorted() && cursorOpen_) index->Rebuild();
    // The cursor is clamped to the new entry count; for example, 9 with 5 entries becomes 4.
    if (cursor_ >= EntryCount()) cursor_ = EntryCount() - 1;
    if (Active() && cursor_ >= 0) {
      int position = -1;
      if (rememberedSlot >= 0) {
        for (int i = 0; i < EntryCount(); ++i)
          if (EntryAt(i)->slot == rememberedSlot) {
            position = i;
            break;
          }
      }
      // The cursor stays on the remembered record only if it is found and AcceptRecord passes it;
      // otherwise the table goes to the first record.
      if (position >= 0 && AcceptRecord(EntryAt(position), false)) {
        cursor_ = position;
        Resync({});
      } else {
        First();
      }
    } else if (Active()) {
      First();
    }
  } catch (...) {
    // The table cannot show the new order: it closes and says why.
    try {
      Close();
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
}

void TmtCustomMemTable::SetIndexName(const AnsiString& name) {
  // While closed, the name is only remembered, and a non-empty name clears the remembered field
  // names. While open, an empty name means row order and an unknown name changes nothing.
  if (!cursorOpen_) {
    indexName_ = name;
    if (!name.empty()) indexFieldNames_.clear();
    return;
  }
  if (name.empty()) {
    SwitchIndex(indexes_->RowOrderIndex());
    return;
  }
  if (TmtIndex* index = indexes_->FindByName(name)) SwitchIndex(index);
}

void TmtCustomMemTable::SetIndexFieldNames(const AnsiString& names) {
  // Mirrors SetIndexName: a non-empty list clears the remembered index name. An unknown list is
  // ignored once the table is open.
  if (!cursorOpen_) {
    indexFieldNames_ = names;
    if (!names.empty()) indexName_.clear();
    return;
  }
  if (names.empty()) {
    SwitchIndex(indexes_->RowOrderIndex());
    return;
  }
  if (TmtIndex* index = indexes_->FindByFieldNames(names)) SwitchIndex(index);
}

void TmtCustomMemTable::SetIndexDefs(const TIndexDefs& defs) { IndexDefs().Assign(&defs); }

void TmtCustomMemTable::SetPerformance(TmtPerformance performance) {
  // Raises TableMustBeClosed while the table is active.
  if (Active()) MemTableError(mtmsg::TableMustBeClosed);
  store_->SetPerformance(performance);
}

void TmtCustomMemTable::SetStandalone(bool on) { store_->SetStandalone(on); }

void TmtCustomMemTable::SetEnableIndexes(bool on) {
  if (on == enableIndexes_) return;
  enableIndexes_ = on;
  // Turning indexes on while open brings the index set back in line with IndexDefs.
  if (on && cursorOpen_) CheckIndexDefinitions();
}

void TmtCustomMemTable::RecalculateRecord(PMemRecord record) {
  // Calculated fields are computed only when the table has any.
  if (CalcFieldsSize() > 0) CalculateFields(reinterpret_cast<TRecordBuffer>(record));
}

// ---------------------------------------------------------- notifications

void TmtCustomMemTable::RefreshIfBrowsing() {
  if (State() == dsBrowse) Refresh();
}

void TmtCustomMemTable::UpdateIndexesFor(int operation, int positionHint, PMemRecord newRecord,
                                         PMemRecord oldRecord) {
  indexes_->Update(operation, positionHint, newRecord, oldRecord);
}

void TmtCustomMemTable::DataEvent(TDataEvent event, intptr_t info) {
  // Nothing reaches the framework while the store mutes events.
  if (store_->EventsMuted()) return;
  TDataSet::DataEvent(event, info);
}

void TmtCustomMemTable::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // A removed component is cleared from the master source and attachedTo_, so neither keeps a
  // pointer to it.
  if (MasterSource() == component) SetMasterSource(nullptr);
  if (attachedTo_ == component) attachedTo_ = nullptr;
}

bool TmtCustomMemTable::IsIndexField(TField* field) const {
  // Checks the field against the current index's field list, which is empty for row order.
  return indexFields_.IndexOf(field) >= 0;
}
