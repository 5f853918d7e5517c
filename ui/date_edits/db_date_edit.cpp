/*
 * Binds a date edit to a dataset field through a TFieldDataLink. The link's events call DataChange
 * to show the field, EditingChange and UpdateData to handle edit mode and write-back, and focus
 * requests to focus the edit. Changes from keys, the clipboard or the calendar first ask the link
 * to put the record into edit mode; they are dropped when it refuses. Every write keeps the time
 * of day the field already holds and replaces only the date part.
 */
#include "ui/date_edits/db_date_edit.h"

#include <cmath>

#include "platform/db/dataset.h"
#include "platform/db/fields.h"
#include "platform/gui/application.h"
#include "platform/rtl/format_settings.h"
#include "ui/common/date_util.h"

namespace {

// The part after floor is the time of day: 45000.75 gives 0.75, which is 18:00. A missing or null
// field gives 0, which is midnight.
TDateTime TimeOfDay(const TField* field) {
  if (!field || field->IsNull()) return 0;
  TDateTime value = field->AsDateTime();
  return value - std::floor(value);
}

}  // namespace

TDBDateEdit::TDBDateEdit(TComponent* owner) : TCustomDateEdit(owner), link_(std::make_unique<TFieldDataLink>()) {
  link_->SetControl(this);
  link_->OnDataChange = [this](TObject*) { DataChange(); };
  link_->OnEditingChange = [this](TObject*) { EditingChange(); };
  link_->OnUpdateData = [this](TObject*) { UpdateData(); };
  link_->OnActiveChange = [this](TObject*) { DataChange(); };
  link_->OnFocusControl = [this](TObject*) {
    if (CanFocus()) SetFocus();
  };
  SetAlwaysEnable(true);
  // A date from the calendar counts only when the record can take it.
  OnAcceptDate = [this](TObject*, TDateTime&, bool& action) {
    TDataSource* source = DataSource();
    action = source && source->DataSet() && source->DataSet()->CanModify() && link_->Edit();
  };
  UpdateWindowReadOnly();
}

// The handlers capture this, so they are cleared before the link, which the edit owns, can call
// them again.
TDBDateEdit::~TDBDateEdit() {
  link_->OnDataChange = nullptr;
  link_->OnEditingChange = nullptr;
  link_->OnUpdateData = nullptr;
  link_->OnActiveChange = nullptr;
  link_->OnFocusControl = nullptr;
}

void TDBDateEdit::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  DataChange();
}

void TDBDateEdit::SetDataField(const AnsiString& name) {
  link_->SetFieldName(name);
  DataChange();
}

void TDBDateEdit::SetReadOnly(bool on) {
  link_->SetReadOnly(on);
  TCustomDateEdit::SetReadOnly(on);
}

bool TDBDateEdit::TextReadOnly() const {
  return TCustomDateEdit::TextReadOnly() || !link_ || !link_->Editing();
}

bool TDBDateEdit::CanChangeDate() { return TCustomDateEdit::CanChangeDate() && link_->CanModify(); }

// ---- field to edit and back

void TDBDateEdit::DataChange() {
  if (!link_) return;
  // showingField_ marks the writes done here as coming from the field, so Change does not report
  // them to the link as typing. The previous value is restored on both the normal and the
  // exception path, which allows nested calls.
  bool saved = showingField_;
  showingField_ = true;
  try {
    // With no mask set yet, the format and mask are built before the first value is shown.
    if (EditMask().empty()) UpdateFormat();
    TField* field = link_->Field();
    if (field)
      SetDateValue(field->IsNull() ? NullDate : field->AsDateTime());
    else
      SetDateValue(DefaultToday() ? Date() : NullDate);
    // A value just taken from the field does not count as a user change.
    SetModified(false);
  } catch (...) {
    showingField_ = saved;
    throw;
  }
  showingField_ = saved;
  UpdateWindowReadOnly();
}

void TDBDateEdit::EditingChange() {
  UpdateWindowReadOnly();
  TField* field = link_->Field();
  // With DefaultToday, a null field entering edit mode gets the current date and time.
  if (link_->Editing() && DefaultToday() && field && field->IsNull()) field->SetAsDateTime(Now());
}

void TDBDateEdit::UpdateData() {
  ValidateEdit();
  TField* field = link_->Field();
  if (!field) return;
  // Blank text clears the field. With DefaultToday it writes today instead, keeping the field's
  // time of day.
  if (TextIsBlank()) {
    if (DefaultToday())
      field->SetAsDateTime(Date() + TimeOfDay(field));
    else
      field->Clear();
    return;
  }
  // Strict: a text that is not a date is refused rather than written as
  // "no date".
  TDateTime date = StrToDateFmt(DateFormat(), Text());
  // floor drops any time the reading gave. With a field holding 45000.75 and a typed date of
  // 45010, the field becomes 45010.75.
  field->SetAsDateTime(std::floor(date) + TimeOfDay(field));
}

void TDBDateEdit::ApplyDate(TDateTime date) {
  TField* field = link_->Field();
  if (!field) {
    TCustomDateEdit::ApplyDate(date);
    return;
  }
  if (!link_->Edit()) return;
  // An invalid date is treated like the null date: the field is cleared, or set to today with
  // DefaultToday.
  if (date == NullDate || !IsValidDate(date)) {
    if (!DefaultToday()) {
      field->Clear();
      return;
    }
    date = Date();
  }
  field->SetAsDateTime(std::floor(date) + TimeOfDay(field));
}

void TDBDateEdit::Change() {
  // Only changes that do not come from showing the field mark the link modified.
  if (!showingField_) link_->Modified();
  TCustomDateEdit::Change();
}

// ---- keys and clipboard

void TDBDateEdit::KeyDown(Word& key, TShiftState shift) {
  // Esc with a change typed restores the field's value and stops there;
  // with nothing to restore it stays the form's (its Cancel button).
  if (key == VK_ESCAPE && shift.Empty() && !PopupVisible() && (Modified() || link_->IsModified())) {
    // The form's OnKeyDown sees the key first and may consume or replace it. The field is restored
    // only when Esc is still the key afterwards.
    if (OnKeyDown) OnKeyDown(this, key, shift);
    if (key != VK_ESCAPE) return;
    link_->Reset();
    SelectAll();
    key = 0;
    return;
  }
  TCustomDateEdit::KeyDown(key, shift);
  if ((key == VK_DELETE || (key == VK_INSERT && shift.Contains(ssShift))) && !ReadOnly()) {
    if (!link_->Edit()) key = 0;
  }
}

void TDBDateEdit::KeyPress(char& key) {
  // Esc as a character always restores the field, even when nothing was changed.
  if (key == 27) {
    link_->Reset();
    SelectAll();
    key = 0;
    return;
  }
  TCustomDateEdit::KeyPress(key);
  unsigned char k = static_cast<unsigned char>(key);
  if (k == 0 || !link_->Field()) return;
  bool digit = k >= '0' && k <= '9';
  // In a field-bound edit, printable characters other than digits and the date separator are
  // refused with a beep.
  if (k >= 32 && !digit && key != FormatSettings().DateSeparator) {
    MessageBeep(0);
    key = 0;
    return;
  }
  // Backspace (8), Ctrl+V (22), Ctrl+X (24) and digits change the text, so the record must go into
  // edit mode first; when it cannot, the key is dropped.
  if (k == 8 || k == 22 || k == 24 || digit) {
    if (!link_->Edit()) key = 0;
  }
}

void TDBDateEdit::Paste() {
  if (ReadOnly() || !link_->Edit()) return;
  TCustomDateEdit::Paste();
}

void TDBDateEdit::Cut() {
  if (ReadOnly() || !link_->Edit()) return;
  TCustomDateEdit::Cut();
}

// ---- leaving

void TDBDateEdit::DoExit() {
  // On failure the text is selected so the rejected entry is shown, and the exception propagates,
  // skipping the base exit and OnExit.
  try {
    if (CheckOnExit()) CheckValidDate();
    link_->UpdateRecord();
  } catch (...) {
    SelectAll();
    throw;
  }
  // Checked above; what remains is the combo edit's exit and OnExit.
  TCustomComboEdit::DoExit();
}

// Runs the same checks as DoExit, but reports a std::exception through the application and returns
// false instead of throwing.
bool TDBDateEdit::ExitCheck() {
  try {
    if (CheckOnExit()) CheckValidDate();
    link_->UpdateRecord();
  } catch (const std::exception& e) {
    SelectAll();
    Application->HandleException(this, e);
    return false;
  }
  return true;
}
