// The key pipeline and focus moves of forms, driven by real key and mouse
// events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/ext_controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/testing/gui_input.h"
#include "platform/gui/testing/gui_modal.h"
#include "platform/rtl/system.h"

namespace {

// An edit that wants every key for itself (as a multi-line edit does).
class GreedyEdit : public TEdit {
 public:
  using TEdit::TEdit;

 protected:
  // Claiming all keys, characters and arrows keeps the form from using Enter and Esc for the
  // default and cancel buttons while this edit has focus.
  int DialogCode() const override { return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS; }
};

// Each test gets a fresh form; log collects handler calls and errors collects messages given to
// Application->OnException.
struct FormFixture : ::testing::Test {
  TForm* form = nullptr;
  std::vector<std::string> log;
  std::vector<std::string> errors;

  void SetUp() override {
    form = NewForm<TForm>(Application);
    form->SetBounds(100, 100, 400, 300);
    // Exceptions from handlers are recorded instead of shown, so tests can count reports.
    Application->OnException = [this](TObject*, const std::exception& e) { errors.push_back(e.what()); };
  }
  void TearDown() override {
    // Cleared before the form goes, since the handler captures this fixture.
    Application->OnException = nullptr;
    delete form;
  }
  template <class T>
  T* Add(int left, int top, int width = 80, int height = 21, TWinControl* parent = nullptr) {
    auto* c = new T(form);
    c->SetParent(parent ? parent : form);
    c->SetBounds(left, top, width, height);
    return c;
  }
  void ShowForm() {
    form->Show();
    Application->ProcessMessages();
  }
};

using KeysGui = FormFixture;

TEST_F(KeysGui, PreviewRunsBeforeTheControlForKeysAndCharacters) {
  auto* edit = Add<TEdit>(10, 10);
  form->SetKeyPreview(true);
  form->OnKeyDown = [&](TObject*, Word& k, TShiftState) { log.push_back("form down " + std::to_string(k)); };
  edit->OnKeyDown = [&](TObject*, Word& k, TShiftState) { log.push_back("edit down " + std::to_string(k)); };
  form->OnKeyPress = [&](TObject*, char& c) { log.push_back(std::string("form press ") + c); };
  edit->OnKeyPress = [&](TObject*, char& c) { log.push_back(std::string("edit press ") + c); };
  edit->OnKeyUp = [&](TObject*, Word& k, TShiftState) { log.push_back("edit up " + std::to_string(k)); };
  ShowForm();
  KeyClick(edit, 'A');
  // With key preview the form sees each stage before the edit: key down, then the character
  // (lower-case 'a' for key 65 without Shift), then key up, which only the edit logs here.
  EXPECT_EQ(log, (std::vector<std::string>{"form down 65", "edit down 65", "form press a", "edit press a", "edit up 65"}));
  EXPECT_EQ(edit->Text(), "a");
}

TEST_F(KeysGui, EnterTurnedIntoTabMovesTheFocus) {
  auto* first = Add<TEdit>(10, 10);
  auto* second = Add<TEdit>(10, 40);
  // Rewriting k changes the key for the rest of the pipeline: Enter becomes Tab, moves the focus
  // and types nothing.
  first->OnKeyDown = [](TObject*, Word& k, TShiftState) {
    if (k == VK_RETURN) k = VK_TAB;
  };
  ShowForm();
  ASSERT_EQ(form->ActiveControl(), first);
  KeyClick(first, VK_RETURN);
  EXPECT_EQ(form->ActiveControl(), second);
  EXPECT_EQ(first->Text(), "");
}

TEST_F(KeysGui, KeyZeroStopsEverythingAfterIt) {
  auto* edit = Add<TEdit>(10, 10);
  form->SetKeyPreview(true);
  bool controlSaw = false;
  // Setting k to 0 in the form's preview keeps the key from the edit's OnKeyDown, its OnKeyPress
  // and its text.
  form->OnKeyDown = [](TObject*, Word& k, TShiftState) {
    if (k == 'X') k = 0;
  };
  edit->OnKeyDown = [&](TObject*, Word&, TShiftState) { controlSaw = true; };
  edit->OnKeyPress = [&](TObject*, char&) { controlSaw = true; };
  ShowForm();
  KeyClick(edit, 'X');
  EXPECT_FALSE(controlSaw);
  EXPECT_EQ(edit->Text(), "");
  KeyClick(edit, 'Y');
  EXPECT_TRUE(controlSaw);
  EXPECT_EQ(edit->Text(), "y");
}

TEST_F(KeysGui, ChangedCharacterIsWhatTheEditReceives) {
  auto* edit = Add<TEdit>(10, 10);
  // Rewriting c replaces the typed character and 0 drops it, so "1,5q" becomes "1.5".
  edit->OnKeyPress = [](TObject*, char& c) {
    if (c == ',') c = '.';
    if (c == 'q') c = 0;
  };
  ShowForm();
  TypeText(edit, "1,5q");
  EXPECT_EQ(edit->Text(), "1.5");
}

TEST_F(KeysGui, CzechCharactersArriveAsCp1250Bytes) {
  auto* edit = Add<TEdit>(10, 10);
  std::string seen;
  // The handler sees the typed characters as the same bytes the Cz string holds, and the edit's
  // text holds them too.
  edit->OnKeyPress = [&](TObject*, char& c) { seen += c; };
  ShowForm();
  TypeText(edit, Cz("Příjem"));
  EXPECT_EQ(seen, Cz("Příjem"));
  EXPECT_EQ(edit->Text(), Cz("Příjem"));
}

TEST_F(KeysGui, EnterAndEscClickDefaultAndCancelUnlessTheControlWantsThem) {
  auto* edit = Add<TEdit>(10, 10);
  auto* greedy = Add<GreedyEdit>(10, 40);
  auto* ok = Add<TButton>(10, 70);
  auto* cancel = Add<TButton>(100, 70);
  ok->SetDefault(true);
  cancel->SetCancel(true);
  ok->OnClick = [&](TObject*) { log.push_back("ok"); };
  cancel->OnClick = [&](TObject*) { log.push_back("cancel"); };
  ShowForm();
  // In a plain edit, Enter clicks the default button and Esc the cancel button.
  KeyClick(edit, VK_RETURN);
  KeyClick(edit, VK_ESCAPE);
  EXPECT_EQ(log, (std::vector<std::string>{"ok", "cancel"}));
  log.clear();
  greedy->SetFocus();
  // GreedyEdit keeps both keys, so neither button is clicked.
  KeyClick(greedy, VK_RETURN);
  KeyClick(greedy, VK_ESCAPE);
  EXPECT_TRUE(log.empty());
  // A focused button takes Enter itself instead of the default one.
  cancel->SetFocus();
  KeyClick(cancel, VK_RETURN);
  // Only "cancel": the focused button handled Enter and the default button did not act as well.
  EXPECT_EQ(log, (std::vector<std::string>{"cancel"}));
}

TEST_F(KeysGui, AKeyThatMovedTheFocusStopsThere) {
  // Enter in a check box moves the focus to "Storno" (by the check box's
  // handler or by the form's preview): neither the default button nor the
  // one the focus went to may act on that same press, and a typed key
  // whose handler moved the focus does not type into the new control.
  struct Case {
    bool preview;
    Word key;
  };
  for (Case c : {Case{false, VK_RETURN}, Case{true, VK_RETURN}, Case{false, 'X'}, Case{true, VK_ESCAPE}}) {
    SCOPED_TRACE(std::to_string(c.preview) + " " + std::to_string(c.key));
    // Each case rebuilds the fixture so handlers and focus start fresh; the test framework's own
    // TearDown deletes the last form.
    TearDown();
    SetUp();
    log.clear();
    auto* check = Add<TCheckBox>(10, 10);
    auto* edit = Add<TEdit>(10, 40);
    auto* ok = Add<TButton>(10, 70);
    auto* storno = Add<TButton>(100, 70);
    ok->SetDefault(true);
    storno->SetCancel(true);
    ok->OnClick = [&](TObject*) { log.push_back("ok"); };
    storno->OnClick = [&](TObject*) { log.push_back("storno"); };
    // 'X' moves the focus to the edit; Enter and Esc move it to storno.
    TWinControl* to = c.key == 'X' ? static_cast<TWinControl*>(edit) : storno;
    TKeyEvent move = [&](TObject*, Word& k, TShiftState) {
      if (k == c.key) to->SetFocus();
    };
    // The move runs either in the form's preview or in the check box's own handler.
    if (c.preview) {
      form->SetKeyPreview(true);
      form->OnKeyDown = move;
    } else {
      check->OnKeyDown = move;
    }
    ShowForm();
    check->SetFocus();
    KeyClick(check, c.key);
    // After the press, focus is on the target, no button was clicked and the edit got no 'x'.
    EXPECT_EQ(form->ActiveControl(), to);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(edit->Text(), "");
    // The next press is the new control's.
    KeyClick(to, c.key == 'X' ? 'Y' : VK_RETURN);
    // The following press is handled normally: Enter on storno clicks it, and 'Y' types into the
    // edit.
    EXPECT_EQ(log, c.key == 'X' ? std::vector<std::string>{} : std::vector<std::string>{"storno"});
    EXPECT_EQ(edit->Text(), c.key == 'X' ? "y" : "");
  }
}

TEST_F(KeysGui, AltF4ClosesWhileShiftF4ReachesKeyDown) {
  Add<TEdit>(10, 10);
  form->SetKeyPreview(true);
  std::vector<TShiftState> f4;
  form->OnKeyDown = [&](TObject*, Word& k, TShiftState s) {
    if (k == VK_F4) f4.push_back(s);
  };
  bool closed = false;
  form->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
  ShowForm();
  // Shift+F4 only reaches OnKeyDown; Alt+F4 closes the form through OnClose and hides it, and is
  // recorded in OnKeyDown as well.
  KeyClick(form, VK_F4, {ssShift});
  EXPECT_FALSE(closed);
  EXPECT_TRUE(form->Visible());
  KeyClick(form, VK_F4, {ssAlt});
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form->Visible());
  ASSERT_EQ(f4.size(), 2u);
  EXPECT_EQ(f4[0], TShiftState{ssShift});
}

TEST_F(KeysGui, AcceleratorsClickButtonsAndFocusLabelTargets) {
  auto* edit = Add<TEdit>(100, 10);
  auto* other = Add<TEdit>(100, 40);
  auto* label = Add<TLabel>(10, 42);
  label->SetCaption("&Popis");
  label->SetFocusControl(other);
  auto* storno = Add<TButton>(10, 70);
  storno->SetCaption("&Storno");
  int clicks = 0;
  storno->OnClick = [&](TObject*) { ++clicks; };
  ShowForm();
  ASSERT_EQ(form->ActiveControl(), edit);
  // Alt+P matches the label's "&Popis" and moves the focus to its FocusControl.
  KeyClick(edit, 'P', {ssAlt});
  EXPECT_EQ(form->ActiveControl(), other);
  // Alt+S clicks the button captioned "&Storno" without typing 's' into the focused edit.
  KeyClick(other, 'S', {ssAlt});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(other->Text(), "");
  // A plain letter is an accelerator while the focused control takes no
  // characters.
  storno->SetFocus();
  KeyClick(storno, 'S');
  EXPECT_EQ(clicks, 2);
}

TEST_F(KeysGui, TabOrderWalksNestedPanelsAndSkipsWhatCannotTakeTheFocus) {
  auto* a = Add<TEdit>(10, 10);
  auto* panel = Add<TPanel>(10, 40, 300, 120);
  auto* p1 = Add<TEdit>(5, 5, 80, 21, panel);
  auto* disabled = Add<TEdit>(5, 30, 80, 21, panel);
  auto* hidden = Add<TEdit>(5, 55, 80, 21, panel);
  auto* noStop = Add<TEdit>(5, 80, 80, 21, panel);
  auto* inner = Add<TPanel>(100, 5, 150, 100, panel);
  auto* deep = Add<TEdit>(5, 5, 80, 21, inner);
  auto* b = Add<TEdit>(10, 200);
  disabled->SetEnabled(false);
  hidden->SetVisible(false);
  noStop->SetTabStop(false);
  ShowForm();
  // Starting at a, four Tabs must visit p1, the nested deep, b and wrap to a, skipping the
  // disabled, hidden and no-tab-stop edits and the panels themselves.
  std::vector<TWinControl*> order{form->ActiveControl()};
  for (int i = 0; i < 4; ++i) {
    KeyClick(form, VK_TAB);
    order.push_back(form->ActiveControl());
  }
  EXPECT_EQ(order, (std::vector<TWinControl*>{a, p1, deep, b, a}));
  // Shift+Tab from a wraps back to b.
  KeyClick(form, VK_TAB, {ssShift});
  EXPECT_EQ(form->ActiveControl(), b);
  // Tab order within a parent follows TabOrder, not creation.
  deep->SetFocus();
  // Tab order 4 puts p1 after inner, the fifth child of panel, so Tab from deep reaches p1, and
  // two Shift+Tabs go back through deep to a.
  p1->SetTabOrder(4);
  KeyClick(form, VK_TAB);
  EXPECT_EQ(form->ActiveControl(), p1);
  KeyClick(form, VK_TAB, {ssShift});
  KeyClick(form, VK_TAB, {ssShift});
  EXPECT_EQ(form->ActiveControl(), a);
}

TEST_F(KeysGui, ExitVetoByRefocusingSwallowsPressReleaseAndDoubleClick) {
  auto* edit = Add<TEdit>(10, 10);
  auto* button = Add<TButton>(10, 50);
  int clicks = 0, doubles = 0, exits = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  button->OnDblClick = [&](TObject*) { ++doubles; };
  // OnExit puts the focus back on the edit, vetoing every move away.
  edit->OnExit = [&](TObject*) {
    ++exits;
    edit->SetFocus();
  };
  ShowForm();
  // The press that would move the focus is swallowed: one exit, no click.
  MouseClick(button, 10, 10);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(form->ActiveControl(), edit);
  // A double-click also does nothing while the veto holds.
  DoubleClick(button, 10, 10);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(doubles, 0);
  EXPECT_EQ(form->ActiveControl(), edit);
  // Once the exit lets go, the same click clicks.
  edit->OnExit = nullptr;
  MouseClick(button, 10, 10);
  // Without the handler the same click focuses and clicks the button.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(form->ActiveControl(), button);
}

TEST_F(KeysGui, ExitHandlerThatRaisesKeepsTheFocusAndReportsOnce) {
  auto* edit = Add<TEdit>(10, 10);
  auto* next = Add<TEdit>(10, 50);
  int enters = 0;
  next->OnEnter = [&](TObject*) { ++enters; };
  // OnExit throws, which blocks the focus move.
  edit->OnExit = [](TObject*) { throw EConvertError("'abc' is not a valid floating point value"); };
  ShowForm();
  // Tab leaves the focus on edit, next gets no OnEnter, and the message reaches OnException once.
  KeyClick(edit, VK_TAB);
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_EQ(enters, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "'abc' is not a valid floating point value");
  // A later click tries to leave again, raising and reporting a second time.
  MouseClick(next, 5, 5);
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(KeysGui, TheTargetReportsTheFocusWhileTheOldControlExits) {
  auto* edit = Add<TEdit>(10, 10);
  auto* storno = Add<TButton>(10, 50);
  // editFocused starts true, so a handler that never ran would fail the check below.
  bool stornoFocused = false, editFocused = true;
  // Inside OnExit, Focused already reports the target as focused and the old control as not.
  edit->OnExit = [&](TObject*) {
    stornoFocused = storno->Focused();
    editFocused = edit->Focused();
  };
  ShowForm();
  MouseClick(storno, 5, 5);
  EXPECT_TRUE(stornoFocused);
  EXPECT_FALSE(editFocused);
  EXPECT_EQ(form->ActiveControl(), storno);
}

TEST_F(KeysGui, ModalBoxOpenedInsideTheExitSwallowsThePress) {
  auto* edit = Add<TEdit>(10, 10);
  auto* button = Add<TButton>(10, 50);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  edit->OnExit = [&](TObject*) {
    // OnNextModal presses Enter in the next modal form, closing the box ShowMessage opens inside
    // the exit.
    OnNextModal([](TCustomForm* box) { KeyClick(box, VK_RETURN); });
    ShowMessage("Chyba");
  };
  ShowForm();
  MouseClick(button, 10, 10);
  // The box swallowed the press, so the button was not clicked.
  EXPECT_EQ(clicks, 0);
  // The move itself went through: the box did not veto it.
  EXPECT_EQ(form->ActiveControl(), button);
}

TEST_F(KeysGui, ArrowsMoveAmongSiblingsOfButtons) {
  auto* b1 = Add<TButton>(10, 10);
  auto* b2 = Add<TButton>(100, 10);
  auto* edit = Add<TEdit>(10, 50);
  ShowForm();
  b1->SetFocus();
  // Right arrow on a button moves to the next sibling: b2, then the edit.
  KeyClick(b1, VK_RIGHT);
  EXPECT_EQ(form->ActiveControl(), b2);
  KeyClick(b2, VK_RIGHT);
  EXPECT_EQ(form->ActiveControl(), edit);
  // An edit keeps its arrows.
  KeyClick(edit, VK_LEFT);
  EXPECT_EQ(form->ActiveControl(), edit);
}

}  // namespace
