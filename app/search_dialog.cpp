// Layout of the search dialog (pixels at 96 dpi) and the search itself.
#include "app/search_dialog.h"

#include "app/data_module.h"
#include "app/main_window.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/system.h"

namespace {

// Pairs a radio button's caption with the journal index tag its search selects; BitBtn1Click picks
// the entry by Mode() - 1.
struct SearchMode {
  const char* caption;
  const char* tag;
};

// Ordered as RadioButton1 to RadioButton6, so Mode() values 1 to 6 map to entries 0 to 5. Entries
// 4 and 5 share the HOD tag; BitBtn1Click tells them apart by putting a minus sign before the key
// for mode 5.
const SearchMode kModes[] = {
    {"Hledej dle čísla dokladu", "DO1"},      {"Hledej datum vystavení dokladu", "DAT"},
    {"Hledej popis finanční operace", "KOM"}, {"Hledej částku příjmu", "HOD"},
    {"Hledej částku výdeje", "HOD"},          {"Hledej jméno příjemce", "KDO"},
};

}  // namespace

TPlatebnaHledej::TPlatebnaHledej(TComponent* owner) : TForm(owner) {
  SetName("PlatebnaHledej");
  SetCaption(Cz("Hledej položku databáze"));
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);
  Font()->SetCharset(EASTEUROPE_CHARSET);
  SetBorderStyle(bsSingle);
  SetBorderIcons({});
  SetKeyPreview(true);
  SetPosition(poMainFormCenter);
  SetClientWidth(255);
  SetClientHeight(193);

  // Addresses of the member pointers, so the loop can create each button and store it into its own
  // field.
  TRadioButton** buttons[] = {&RadioButton1, &RadioButton2, &RadioButton3,
                              &RadioButton4, &RadioButton5, &RadioButton6};
  for (int i = 0; i < 6; ++i) {
    auto* b = new TRadioButton(this);
    b->SetName(AnsiString("RadioButton") + IntToStr(i + 1));
    b->SetParent(this);
    // Stacked 16 px apart from y 8: the sixth button sits at 88 and ends at 105, above the label
    // at 130.
    b->SetBounds(40, 8 + 16 * i, 177, 17);
    b->SetCaption(Cz(kModes[i].caption));
    // Tab orders 0 to 5 go to the buttons, then 6 to the edit and 7 and 8 to the two push buttons.
    b->SetTabOrder(i);
    b->OnClick = [this](TObject* s) { RadioButtonClick(s); };
    // All six buttons share one click handler and one key handler; both recompute the edit type
    // from whichever button is checked.
    b->OnKeyDown = [this](TObject* s, Word& key, TShiftState shift) { RadioButton1KeyDown(s, key, shift); };
    *buttons[i] = b;
  }
  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(this);
  Label1->SetLeft(16);
  Label1->SetTop(130);
  Label1->SetCaption("Hledej tento text");

  VEdit1 = new TVEdit(this);
  VEdit1->SetName("VEdit1");
  VEdit1->SetParent(this);
  VEdit1->SetBounds(104, 128, 129, 21);
  VEdit1->SetEditType(ttString);
  VEdit1->SetFloatPrecision(10);
  VEdit1->SetFloatDigits(2);
  VEdit1->SetTabOrder(6);
  VEdit1->OnKeyDown = [this](TObject* s, Word& key, TShiftState shift) { VEdit1KeyDown(s, key, shift); };
  VEdit1->OnExit = [this](TObject* s) { VEdit1Exit(s); };

  BitBtn2 = new TBitBtn(this);
  BitBtn2->SetName("BitBtn2");
  BitBtn2->SetParent(this);
  BitBtn2->SetKind(bkAbort);
  BitBtn2->SetCaption("Storno");
  BitBtn2->SetBounds(56, 160, 75, 25);
  BitBtn2->SetTabOrder(7);
  BitBtn1 = new TBitBtn(this);
  BitBtn1->SetName("BitBtn1");
  BitBtn1->SetParent(this);
  BitBtn1->SetCaption("&Hledej");
  // mrOk closes the modal dialog after OnClick has run the search.
  BitBtn1->SetModalResult(mrOk);
  BitBtn1->SetBounds(136, 160, 75, 25);
  BitBtn1->SetTabOrder(8);
  // Stays disabled until a key is pressed in the edit (VEdit1KeyDown).
  BitBtn1->SetEnabled(false);
  BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };

  // Checking fires OnClick, which sets the edit's type.
  RadioButton1->SetChecked(true);
  SetActiveControl(RadioButton1);
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnKeyDown = [this](TObject* s, Word& key, TShiftState shift) { FormKeyDown(s, key, shift); };
}

// Returns 1 to 6 for the first checked button, or 0 when none is checked; BitBtn1Click stops on 0.
int TPlatebnaHledej::Mode() const {
  const TRadioButton* buttons[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5, RadioButton6};
  for (int i = 0; i < 6; ++i)
    if (buttons[i]->Checked()) return i + 1;
  return 0;
}

void TPlatebnaHledej::TypeFromMode() {
  const int mode = Mode();
  // Mode 2 edits a date, modes 4 and 5 edit a float, and every other mode edits plain text.
  VEdit1->SetEditType(mode == 2 ? ttDate : (mode == 4 || mode == 5) ? ttFloat : ttString);
}

// Each activation clears the text, disables the search button and resets the edit to text type,
// then leaves focus on RadioButton1; the type follows the checked mode again on the next click or
// key on a radio button.
void TPlatebnaHledej::FormActivate(TObject* Sender) {
  (void)Sender;
  VEdit1->SetText("");
  if (VEdit1->CanFocus()) VEdit1->SetFocus();
  BitBtn1->SetEnabled(false);
  VEdit1->SetEditType(ttString);
  if (RadioButton1->CanFocus()) RadioButton1->SetFocus();
}

void TPlatebnaHledej::RadioButton1KeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  (void)Sender;
  (void)Shift;
  TypeFromMode();
  // Enter on a radio button moves the caret into the edit; other keys only refresh the type.
  if (Key == VK_RETURN && VEdit1->CanFocus()) VEdit1->SetFocus();
}

void TPlatebnaHledej::RadioButtonClick(TObject* Sender) {
  (void)Sender;
  TypeFromMode();
}

void TPlatebnaHledej::VEdit1KeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  (void)Sender;
  (void)Key;
  (void)Shift;
  // Any key, even one that changes no text, enables the search button.
  BitBtn1->SetEnabled(true);
}

void TPlatebnaHledej::VEdit1Exit(TObject* Sender) { (void)Sender; }

void TPlatebnaHledej::BitBtn1Click(TObject* Sender) {
  (void)Sender;
  const int mode = Mode();
  if (mode == 0) return;
  TXbaseDataSet* journal = Data->Platebna;
  AnsiString key = VEdit1->Text();
  // Mode 5 searches the same HOD tag as mode 4, with a minus sign before the typed amount.
  if (mode == 5) key = "-" + key;
  if (mode == 6) key = Trim(key);
  journal->SelectTag(kModes[mode - 1].tag);
  // Only the name search (mode 6) passes false as the third argument; its key is also trimmed
  // above.
  journal->SeekKey(key, false, mode != 6);
}

void TPlatebnaHledej::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {
  (void)Sender;
  (void)Shift;
  // Escape cancels the dialog and discards a pending edit or insert on the journal before hiding.
  if (Key == VK_ESCAPE) {
    SetModalResult(mrCancel);
    TDataSet* journal = Data->Platebna;
    if (journal->Active() && (journal->State() == dsEdit || journal->State() == dsInsert)) journal->Cancel();
    Hide();
  }
}

// ------------------------------------------------------------- command

void TPlatebna::Button1Click(TObject* Sender) {
  (void)Sender;
  // Returns without showing the dialog when the data module does not allow reading.
  if (!Data->DataAllows(TData::TDataNeed::Read)) return;
  auto* dialog = new TPlatebnaHledej(this);
  // The dialog is deleted on both paths; an exception from ShowModal is rethrown after the delete.
  try {
    dialog->ShowModal();
  } catch (...) {
    delete dialog;
    throw;
  }
  delete dialog;
  // Returns focus to the grid once the dialog is gone.
  if (DBGrid1->CanFocus()) DBGrid1->SetFocus();
}
