// The date edit with the Czech settings and the clock pinned to
// 8 December 2026: mask and format, the value both ways, keys, the
// calendar, the format-settings notice and the exit check.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/testing/gui_environment.h"
#include "platform/gui/testing/gui_input.h"
#include "platform/gui/testing/gui_modal.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format_settings.h"
#include "ui/common/date_util.h"
#include "ui/calendar/select_date_dialog.h"
#include "ui/date_edits/date_edit.h"

namespace {

// The fixture builds a form with the date edit, a second edit to take focus, and a default button
// whose clicks are counted. changes counts the edit's OnChange events.
struct DateEditGui : ::testing::Test {
  // The clock is pinned at midday, so "today" is 8 December 2026 and carries a time part that the
  // edit must drop.
  TPinnedClock pinned{EncodeDate(2026, 12, 8) + 0.5};
  TForm* form = nullptr;
  TDateEdit* edit = nullptr;
  TEdit* other = nullptr;
  TButton* ok = nullptr;
  int okClicks = 0, changes = 0;

  void SetUp() override {
    form = NewForm<TForm>(Application);
    form->SetBounds(100, 100, 320, 200);
    edit = new TDateEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 120, 21);
    edit->OnChange = [this](TObject*) { ++changes; };
    other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(10, 60, 100, 21);
    ok = new TButton(form);
    ok->SetParent(form);
    ok->SetBounds(10, 100, 75, 25);
    ok->SetDefault(true);
    ok->OnClick = [this](TObject*) { ++okClicks; };
    form->Show();
    Application->ProcessMessages();
    edit->SetFocus();
  }
  void TearDown() override { delete form; }
};

// The mask always uses '/' as its separator. The text shows the settings' '.' instead.
TEST_F(DateEditGui, MaskAndFormatFollowTheShortDateFormat) {
  EXPECT_EQ(edit->EditMask(), "!99/99/9999;1; ");
  EXPECT_EQ(edit->DateFormat(), "DD/MM/YYYY");
  EXPECT_EQ(edit->EditText(), "  .  .    ");
  EXPECT_EQ(edit->ButtonWidth(), 21);
  EXPECT_EQ(edit->NumGlyphs(), 2);
  EXPECT_EQ(edit->DialogTitle(), "Select a Date");
  edit->SetYearDigits(dyTwo);
  EXPECT_EQ(edit->EditMask(), "!99/99/99;1; ");
  EXPECT_EQ(edit->DateFormat(), "DD/MM/YY");
  edit->SetYearDigits(dyFour);
  // A control character is refused as the blanks character, and the space stays.
  edit->SetBlanksChar('\x05');
  EXPECT_EQ(edit->BlanksChar(), ' ');
  edit->SetBlanksChar('_');
  EXPECT_EQ(edit->EditMask(), "!99/99/9999;1;_");
}

// Each value comes back as its date alone; the 29 February value loses its 0.75 of a day.
TEST_F(DateEditGui, ValuesGoInAndComeBackWithoutTheirTime) {
  for (TDateTime d : {EncodeDate(2026, 12, 8), EncodeDate(2024, 2, 29) + 0.75, EncodeDate(1999, 1, 31),
                      EncodeDate(9999, 12, 31)}) {
    edit->SetDateValue(d);
    EXPECT_EQ(edit->GetDateValue(), std::floor(d)) << edit->Text();
  }
  edit->SetDateValue(EncodeDate(2026, 1, 2));
  EXPECT_EQ(edit->Text(), "02.01.2026");
  edit->SetModified(false);
  // Setting the same date with another time counts as no change, so Modified stays false.
  edit->SetDateValue(EncodeDate(2026, 1, 2) + 0.5);  // same date
  EXPECT_FALSE(edit->Modified());
  edit->SetDateValue(NullDate);
  EXPECT_TRUE(edit->Modified());
  EXPECT_EQ(edit->EditText(), "  .  .    ");
  EXPECT_EQ(edit->GetDateValue(), NullDate);
  // A value before year 1 is not shown and reads back as NullDate.
  edit->SetDateValue(-800000);  // before year 1
  EXPECT_EQ(edit->GetDateValue(), NullDate);
  // With DefaultToday on, an empty edit and text that is not a valid date both read as the pinned
  // today.
  edit->SetDefaultToday(true);
  EXPECT_EQ(edit->GetDateValue(), EncodeDate(2026, 12, 8));
  edit->SetDateValue(NullDate);
  EXPECT_EQ(edit->Text(), "08.12.2026");
  edit->SetText("31.02.2026");
  EXPECT_EQ(edit->GetDateValue(), EncodeDate(2026, 12, 8));
}

// Leaving the edit reformats loose but valid text without firing OnChange. Invalid text shows one
// message box and keeps the focus. An empty edit may be left.
TEST_F(DateEditGui, CheckOnExitReformatsOrRefuses) {
  MessageBoxRecorder boxes;
  edit->SetCheckOnExit(true);
  edit->SetText(" 8.12.26  ");
  changes = 0;
  other->SetFocus();
  EXPECT_EQ(edit->Text(), "08.12.2026");
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(other->Focused());
  edit->SetFocus();
  edit->SetText("31.02.2026");
  other->SetFocus();
  EXPECT_TRUE(edit->Focused());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  // The message box ends the error's text with a full stop.
  EXPECT_EQ(boxes.Boxes()[0].Text, "'31.02.2026' is not a valid date.");
  edit->SetText("");
  other->SetFocus();
  EXPECT_TRUE(other->Focused());
}

// Each VK_ADD or VK_SUBTRACT moves the date one day, and 't' sets today. With the caret at the
// start, the typed '+' and '-' leave the date at today.
TEST_F(DateEditGui, KeysStepTheDateOrSetToday) {
  KeyClick(edit, VK_ADD);
  EXPECT_EQ(edit->Text(), "09.12.2026");
  KeyClick(edit, VK_ADD);
  KeyClick(edit, VK_SUBTRACT);
  KeyClick(edit, VK_SUBTRACT);
  EXPECT_EQ(edit->Text(), "08.12.2026");
  edit->SetDateValue(EncodeDate(2020, 5, 5));
  TypeText(edit, "t");
  EXPECT_EQ(edit->Text(), "08.12.2026");
  edit->SetSelStart(0);
  TypeText(edit, "+-");
  EXPECT_EQ(edit->Text(), "08.12.2026");
}

// In a read-only edit neither the step key nor 't' changes the text or sets Modified.
TEST_F(DateEditGui, AReadOnlyEditIgnoresTheDateKeys) {
  edit->SetDateValue(EncodeDate(2026, 3, 1));
  edit->SetModified(false);
  edit->SetReadOnly(true);
  KeyClick(edit, VK_ADD);
  TypeText(edit, "t");
  EXPECT_EQ(edit->Text(), "01.03.2026");
  EXPECT_FALSE(edit->Modified());
}

// Alt+Down opens the calendar at the edit's date. From then on, keys and typed characters change
// only the calendar. The text takes the calendar's date only on Enter, and that Enter does not
// reach the default button.
TEST_F(DateEditGui, TheDroppedDownCalendarTakesTheKeys) {
  edit->SetDateValue(EncodeDate(2026, 1, 31));
  KeyClick(edit, VK_DOWN, {ssAlt});
  ASSERT_TRUE(edit->PopupVisible());
  TUxCalendar* cal = edit->PopupCalendar()->Calendar();
  EXPECT_EQ(cal->CalendarDate(), EncodeDate(2026, 1, 31));
  KeyClick(edit, VK_NEXT);  // February has no 31st
  EXPECT_EQ(cal->CalendarDate(), EncodeDate(2026, 2, 28));
  KeyClick(edit, VK_NEXT, {ssCtrl});
  KeyClick(edit, VK_RIGHT);
  TypeText(edit, "+T");  // typed characters go to the calendar, not the text
  EXPECT_EQ(cal->CalendarDate(), EncodeDate(2026, 12, 8));
  KeyClick(edit, VK_SUBTRACT);
  EXPECT_EQ(cal->CalendarDate(), EncodeDate(2026, 12, 7));
  EXPECT_EQ(edit->Text(), "31.01.2026");
  KeyClick(edit, VK_RETURN);
  EXPECT_FALSE(edit->PopupVisible());
  EXPECT_EQ(edit->Text(), "07.12.2026");
  EXPECT_EQ(okClicks, 0);
  // An empty edit opens at today.
  edit->SetDateValue(NullDate);
  KeyClick(edit, VK_DOWN, {ssAlt});
  EXPECT_EQ(cal->CalendarDate(), EncodeDate(2026, 12, 8));
  KeyClick(edit, VK_ESCAPE);
  EXPECT_EQ(edit->Text(), "  .  .    ");
}

// 8 December 2026 is accepted and moved one day on by the handler, giving 09.12.2026. The Sunday
// is refused, and the text keeps it.
TEST_F(DateEditGui, OnAcceptDateMayChangeOrRefuse) {
  edit->OnAcceptDate = [](TObject*, TDateTime& d, bool& action) {
    if (DayOfWeek(d) == 1)
      action = false;  // no Sundays
    else
      d += 1;
  };
  edit->SetDateValue(EncodeDate(2026, 12, 8));
  edit->ButtonClick();
  KeyClick(edit, VK_RETURN);
  EXPECT_EQ(edit->Text(), "09.12.2026");
  edit->SetDateValue(EncodeDate(2026, 12, 13));  // a Sunday
  edit->ButtonClick();
  KeyClick(edit, VK_RETURN);
  EXPECT_EQ(edit->Text(), "13.12.2026");
}

// Switching to the dialog style frees the drop-down calendar. The dialog's caption is DialogTitle,
// the keys sent in it move the date to 08.01.2027, and focus returns to the edit. No dialog is
// left alive afterwards.
TEST_F(DateEditGui, TheDialogStyleRunsTheDateDialog) {
  edit->SetCalendarStyle(csDialog);
  EXPECT_EQ(edit->PopupCalendar(), nullptr);
  // The freed drop-down calendar is out of the tab order: a walk over the
  // form's controls passes the edit safely.
  KeyClick(edit, VK_TAB);
  EXPECT_TRUE(other->Focused());
  KeyClick(other, VK_TAB, {ssShift});
  EXPECT_TRUE(edit->Focused());
  edit->SetDialogTitle("Datum");
  edit->SetDateValue(EncodeDate(2026, 12, 8));
  AnsiString caption;
  OnNextModal([&](TCustomForm* f) {
    caption = f->Caption();
    auto* d = dynamic_cast<TSelectDateDlg*>(f);
    ASSERT_NE(d, nullptr);
    KeyClick(d->Calendar(), VK_TAB);
    KeyClick(d->Calendar(), VK_RETURN);
  });
  other->SetFocus();
  edit->ButtonClick();
  EXPECT_EQ(caption, "Datum");
  EXPECT_EQ(edit->Text(), "08.01.2027");
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(TSelectDateDlg::LiveCount(), 0);
}

// Changing FormatSettings in memory alone leaves the edit as it was. Only FormatSettingsChanged,
// with UpdateFormatSettings on, rebuilds the format and mask and rewrites the same date. The
// settings and the flag are restored after the test, and the text shows the restored format.
TEST_F(DateEditGui, TheFormatNoticeReformatsAndKeepsTheDate) {
  edit->SetDateValue(EncodeDate(2026, 12, 8));
  TFormatSettings saved = FormatSettings();
  // A swap that announces nothing (as the in-memory table's) changes nothing.
  FormatSettings().ShortDateFormat = "yyyy-MM-dd";
  FormatSettings().DateSeparator = '-';
  EXPECT_EQ(edit->EditMask(), "!99/99/9999;1; ");
  bool wasOn = Application->UpdateFormatSettings();
  Application->SetUpdateFormatSettings(true);
  Application->FormatSettingsChanged();
  EXPECT_EQ(edit->DateFormat(), "YYYY/MM/DD");
  EXPECT_EQ(edit->EditMask(), "!9999/99/99;1; ");
  EXPECT_EQ(edit->Text(), "2026-12-08");
  EXPECT_EQ(edit->GetDateValue(), EncodeDate(2026, 12, 8));
  FormatSettings() = saved;
  Application->FormatSettingsChanged();
  Application->SetUpdateFormatSettings(wasOn);
  EXPECT_EQ(edit->Text(), "08.12.2026");
}

// The cancel button is added at run time to check that the first Esc undoes the typed change in
// the edit and stops there. A second Esc, with nothing left to undo, clicks the cancel button.
TEST_F(DateEditGui, EscUndoesAChangeBeforeItReachesTheCancelButton) {
  auto* cancel = new TButton(form);
  cancel->SetParent(form);
  cancel->SetBounds(100, 100, 75, 25);
  cancel->SetCancel(true);
  int cancels = 0;
  cancel->OnClick = [&](TObject*) { ++cancels; };
  edit->SetDateValue(EncodeDate(2026, 12, 8));
  other->SetFocus();
  edit->SetFocus();
  TypeText(edit, "1");
  ASSERT_NE(edit->Text(), "08.12.2026");
  KeyClick(edit, VK_ESCAPE);
  EXPECT_EQ(edit->Text(), "08.12.2026");
  EXPECT_EQ(cancels, 0);
  // With nothing left to undo Esc is the form's.
  KeyClick(edit, VK_ESCAPE);
  EXPECT_EQ(cancels, 1);
}

// With CheckOnExit on, Enter on an invalid date shows the message and keeps the focus, and the
// default button is not clicked. Enter on a valid date clicks it. Esc never runs the check, so no
// second message box appears.
TEST_F(DateEditGui, EnterReachesTheDefaultButtonOnlyWithAValidDate) {
  MessageBoxRecorder boxes;
  edit->SetCheckOnExit(true);
  edit->SetText("31.02.2026");
  KeyClick(edit, VK_RETURN);
  EXPECT_EQ(okClicks, 0);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_TRUE(edit->Focused());
  edit->SetText("28.02.2026");
  KeyClick(edit, VK_RETURN);
  EXPECT_EQ(okClicks, 1);
  // Esc is never checked.
  edit->SetText("31.02.2026");
  KeyClick(edit, VK_ESCAPE);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

}  // namespace
