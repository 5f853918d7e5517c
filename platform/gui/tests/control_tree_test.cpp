// The control tree: inherited fonts and colours, bounds and resize
// notices, drawing outside Paint, hints, focus when controls go, pop-ups
// and their cancel-mode notices, edits and combo boxes in detail.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/ext_controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/testing/gui_environment.h"
#include "platform/gui/testing/gui_input.h"
#include "platform/gui/testing/gui_pixels.h"
#include "platform/gui/widget_bridge.h"
#include "platform/rtl/system.h"

namespace {

// Each test gets a new 400 by 300 form owned by Application and deleted in TearDown. Add makes the
// form the owner of each control, and also its parent unless another parent is given.
struct TreeGui : ::testing::Test {
  TForm* form = nullptr;
  void SetUp() override {
    form = NewForm<TForm>(Application);
    form->SetBounds(30, 30, 400, 300);
  }
  void TearDown() override { delete form; }
  template <class T>
  T* Add(int left, int top, int width, int height, TWinControl* parent = nullptr) {
    auto* c = new T(form);
    c->SetParent(parent ? parent : form);
    c->SetBounds(left, top, width, height);
    return c;
  }
  void ShowForm() {
    form->Show();
    // Messages are processed after Show so that events queued by showing are handled before a test
    // grabs pixels or sends input.
    Application->ProcessMessages();
  }
};

TEST_F(TreeGui, FontsAndColoursFollowTheParentUntilSetOwnValues) {
  auto* panel = Add<TPanel>(0, 0, 200, 100);
  auto* label = Add<TLabel>(5, 5, 50, 17, panel);
  auto* edit = Add<TEdit>(5, 30, 80, 21, panel);
  form->Font()->SetName("Arial");
  form->Font()->SetHeight(-13);
  // The panel, the label and the edit start with ParentFont set, so a change to the form's font
  // reaches the panel and, through it, the label and the edit.
  EXPECT_EQ(panel->Font()->Height(), -13);
  EXPECT_EQ(label->Font()->Name(), "Arial");
  EXPECT_TRUE(label->ParentFont());
  // An own font stops the inheritance for that control only.
  label->Font()->SetStyle({fsBold});
  EXPECT_FALSE(label->ParentFont());
  form->Font()->SetHeight(-11);
  EXPECT_EQ(label->Font()->Height(), -13);
  EXPECT_EQ(edit->Font()->Height(), -11);
  label->SetParentFont(true);
  EXPECT_EQ(label->Font()->Height(), -11);
  EXPECT_FALSE(label->Font()->Style().Contains(fsBold));
  // Labels take the parent's colour; edits and panels keep their own.
  panel->SetColor(clYellow);
  EXPECT_EQ(label->Color(), clYellow);
  EXPECT_EQ(edit->Color(), clWindow);
  edit->SetParentColor(true);
  EXPECT_EQ(edit->Color(), clYellow);
}

TEST_F(TreeGui, BoundsResizeNoticesAndScreenCoordinates) {
  auto* panel = Add<TPanel>(10, 20, 200, 100);
  auto* edit = Add<TEdit>(5, 6, 80, 21, panel);
  int resizes = 0;
  panel->OnResize = [&](TObject*) { ++resizes; };
  // Setting the same bounds again, or moving only the left edge, fires no OnResize. Only a size
  // change (width 200 to 220) fires it, and it fires once.
  panel->SetBounds(10, 20, 200, 100);
  EXPECT_EQ(resizes, 0);
  panel->SetLeft(15);
  EXPECT_EQ(resizes, 0);
  panel->SetWidth(220);
  EXPECT_EQ(resizes, 1);
  // Worked: left 15, top 20, width 220 and height 100 give right 235 and bottom 120.
  EXPECT_EQ(panel->BoundsRect(), Rect(15, 20, 235, 120));
  ShowForm();
  TPoint origin = form->ClientOrigin();
  // Worked: the edit's client origin is the form's client origin plus the panel's left 15, the
  // edit's left 5 and 2 for the edit's border. Downwards it is 20 + 6 + 2 in the same way.
  EXPECT_EQ(edit->ClientToScreen(Point(0, 0)), Point(origin.x + 15 + 5 + 2, origin.y + 20 + 6 + 2));
  EXPECT_EQ(edit->ScreenToClient(edit->ClientToScreen(Point(3, 4))), Point(3, 4));
  // The panel's width equals its client width here, but the edit's border takes 2 on each side. So
  // a client height of 17 gives a height of 21.
  panel->SetClientWidth(100);
  EXPECT_EQ(panel->Width(), 100);
  edit->SetClientHeight(17);
  EXPECT_EQ(edit->Height(), 21);
}

// Paints a red square; records paints.
class Square : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  int paints = 0;
  std::vector<TControl*> cancelled;

 protected:
  void Paint() override {
    ++paints;
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(ClientRect());
  }
  // Records each sender of a cancel-mode notice, in order, for the pop-up test.
  void CancelMode(TControl* sender) override { cancelled.push_back(sender); }
};

TEST_F(TreeGui, DrawingOutsidePaintStaysUntilTheAreaIsInvalidated) {
  auto* sq = Add<Square>(10, 10, 40, 40);
  ShowForm();
  // Repaint runs first, so the baseline paint count is taken after the form's first paints.
  sq->Repaint();
  int paints = sq->paints;
  sq->Canvas()->Brush()->SetColor(clBlue);
  sq->Canvas()->FillRect(Rect(0, 0, 10, 10));
  // Drawing on the canvas outside Paint must stay. Processing messages runs no paint, and the blue
  // corner shows both in the grab and through Pixels. Only Invalidate runs Paint again, which
  // fills the corner red.
  Application->ProcessMessages();
  QImage img = Grab(sq);
  EXPECT_EQ(sq->paints, paints);
  EXPECT_EQ(PixelAt(img, 5, 5), clBlue);
  EXPECT_EQ(PixelAt(img, 20, 20), clRed);
  EXPECT_EQ(sq->Canvas()->Pixels(5, 5), clBlue);
  sq->Invalidate();
  img = Grab(sq);
  EXPECT_GT(sq->paints, paints);
  EXPECT_EQ(PixelAt(img, 5, 5), clRed);
}

TEST_F(TreeGui, HintsShowAsToolTipsWhenShowHintHolds) {
  auto* panel = Add<TPanel>(0, 0, 200, 100);
  auto* edit = Add<TEdit>(5, 5, 80, 21, panel);
  edit->SetHint(Cz("Datum dokladu|Datum, kdy byl doklad vystaven"));
  // Only the text before the '|' becomes the tool tip, and only while ShowHint holds. ShowHint
  // follows the panel until it is set on the edit, and setting it clears ParentShowHint.
  EXPECT_TRUE(edit->Widget()->toolTip().isEmpty());
  panel->SetShowHint(true);
  EXPECT_TRUE(edit->ShowHint());
  EXPECT_EQ(edit->Widget()->toolTip().toStdString(), "Datum dokladu");
  edit->SetShowHint(false);
  EXPECT_TRUE(edit->Widget()->toolTip().isEmpty());
  EXPECT_FALSE(edit->ParentShowHint());
}

TEST_F(TreeGui, HidingDisablingOrFreeingTheFocusedControlLeavesNoDanglingFocus) {
  auto* a = Add<TEdit>(5, 5, 80, 21);
  auto* b = Add<TEdit>(5, 35, 80, 21);
  auto* c = Add<TEdit>(5, 65, 80, 21);
  ShowForm();
  b->SetFocus();
  // Hiding the focused edit leaves the form with no active control. Tab then moves to the first
  // edit in tab order.
  b->SetVisible(false);
  EXPECT_EQ(form->ActiveControl(), nullptr);
  KeyClick(form, VK_TAB);
  EXPECT_EQ(form->ActiveControl(), a);
  // Disabling or freeing the focused control also clears the active control. After that, SetFocus
  // on the disabled edit throws.
  a->SetEnabled(false);
  EXPECT_EQ(form->ActiveControl(), nullptr);
  c->SetFocus();
  delete c;
  EXPECT_EQ(form->ActiveControl(), nullptr);
  EXPECT_THROW(a->SetFocus(), EInvalidOperation);
  // A windowed control freed while it has a parent leaves its tab order
  // (a walk would read it after it is gone).
  std::vector<TWinControl*> order;
  form->GetTabOrderList(order);
  // The hidden edit b stays in the tab order; only the freed c has left it.
  EXPECT_EQ(order, (std::vector<TWinControl*>{a, b}));
  b->SetVisible(true);
  // With a disabled, Tab from no active control lands on b once b is visible again.
  KeyClick(form, VK_TAB);
  EXPECT_EQ(form->ActiveControl(), b);
  // A form that is not shown cannot take the focus for a control.
  auto* hidden = NewForm<TForm>(Application);
  auto* e = new TEdit(hidden);
  e->SetParent(hidden);
  // Naming e with SetActiveControl before Show is allowed where SetFocus throws. Showing the form
  // then gives e the focus.
  EXPECT_THROW(e->SetFocus(), EInvalidOperation);
  // ...but the control to focus may be named before showing.
  hidden->SetActiveControl(e);
  hidden->Show();
  Application->ProcessMessages();
  EXPECT_EQ(hidden->ActiveControl(), e);
  EXPECT_TRUE(e->Focused());
  delete hidden;
}

TEST_F(TreeGui, PopupsHearCancelModeForOutsidePressesAndFocusLeavingTheOwner) {
  auto* owner = Add<TEdit>(5, 5, 80, 21);
  auto* other = Add<TEdit>(5, 100, 80, 21);
  auto* popup = Add<Square>(0, 0, 60, 60);
  popup->SetVisible(false);
  ShowForm();
  owner->SetFocus();
  // ShowPopup makes the square its own top-level window below the owner edit, while the form's
  // active control stays the owner.
  popup->ShowPopup(owner->ClientToScreen(Point(0, owner->Height())), owner);
  EXPECT_TRUE(popup->PopupShowing());
  EXPECT_TRUE(popup->Widget()->isWindow());
  EXPECT_TRUE(popup->Widget()->isVisible());
  EXPECT_EQ(form->ActiveControl(), owner);
  // A press inside the pop-up is no cancel.
  MouseClick(popup, 5, 5);
  EXPECT_TRUE(popup->cancelled.empty());
  // A press on another control brings two notices, and the first names the pressed control as
  // sender. HidePopup turns the square back into a child widget.
  MouseClick(other, 5, 5);
  ASSERT_EQ(popup->cancelled.size(), 2u);
  EXPECT_EQ(popup->cancelled[0], other);
  popup->HidePopup();
  EXPECT_FALSE(popup->Widget()->isWindow());
  EXPECT_FALSE(popup->PopupShowing());
}

TEST_F(TreeGui, EditSelectionModifiedAndChangeNotices) {
  auto* edit = Add<TEdit>(5, 5, 120, 21);
  auto* next = Add<TEdit>(5, 35, 120, 21);
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  // SetText fires OnChange but leaves Modified false; only the user's typing sets Modified.
  edit->SetText("12345");
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(edit->Modified());
  ShowForm();
  // Entering by keyboard selects all; typing replaces it.
  next->SetFocus();
  // Shift+Tab from next enters edit by keyboard, so AutoSelect selects all five characters and
  // typing "9" replaces them. That typing fires a second OnChange.
  KeyClick(next, VK_TAB, {ssShift});
  EXPECT_EQ(edit->SelLength(), 5);
  TypeText(edit, "9");
  EXPECT_EQ(edit->Text(), "9");
  EXPECT_TRUE(edit->Modified());
  EXPECT_EQ(changes, 2);
  edit->SetText("abcdef");
  // Worked: in "abcdef", start 2 with length 3 selects "cde". SetSelText("X") replaces it, giving
  // "ab" + "X" + "f".
  edit->SetSelStart(2);
  edit->SetSelLength(3);
  EXPECT_EQ(edit->SelText(), "cde");
  edit->SetSelText("X");
  EXPECT_EQ(edit->Text(), "abXf");
  // Read-only edits take no typing; password edits hide their text.
  edit->SetReadOnly(true);
  TypeText(edit, "zz");
  EXPECT_EQ(edit->Text(), "abXf");
  edit->SetPasswordChar('*');
  EXPECT_EQ(static_cast<QLineEdit*>(edit->Widget())->echoMode(), QLineEdit::Password);
  // Entering by mouse keeps the caret where the press put it.
  next->SetFocus();
  // Entry by mouse does no AutoSelect, so the selection length stays 0 at the caret.
  MouseClick(edit, 3, 5);
  EXPECT_EQ(edit->SelLength(), 0);
}

TEST_F(TreeGui, ComboBoxStylesAndUserChanges) {
  auto* combo = Add<TComboBox>(5, 5, 150, 21);
  combo->Items()->SetCommaText("HP,Canon,Epson");
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  // SetItemIndex sets the text but fires no OnChange. Down from the user moves from index 1 to 2
  // and fires it once.
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->Text(), "Canon");
  EXPECT_EQ(changes, 0);
  ShowForm();
  combo->SetFocus();
  KeyClick(combo, VK_DOWN);
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(changes, 1);
  combo->SetStyle(csDropDownList);
  // In csDropDownList style, SetText selects the item with that text, or index -1 when no item
  // matches.
  combo->SetText("HP");
  EXPECT_EQ(combo->ItemIndex(), 0);
  combo->SetText("Xerox");
  EXPECT_EQ(combo->ItemIndex(), -1);
  combo->Items()->Delete(0);
  EXPECT_EQ(combo->Items()->Count(), 2);
  // After deleting index 0 two items remain, so index 5 is out of range and throws.
  EXPECT_THROW(combo->Items()->Strings(5), EStringListError);
  int object = 7;
  // AddObject appends at index 2 and keeps the pointer it is given.
  combo->Items()->AddObject("Brother", &object);
  EXPECT_EQ(combo->Items()->Objects(2), &object);
  combo->SetDropDownCount(3);
  // DropDownCount shows up as the native combo's maxVisibleItems.
  EXPECT_EQ(static_cast<QComboBox*>(combo->Widget())->maxVisibleItems(), 3);
}

TEST_F(TreeGui, LabelsSizeToTheirCaptionAndKeepTheRightEdgeWhenRightAligned) {
  auto* label = Add<TLabel>(100, 10, 65, 17);
  label->SetCaption(Cz("Přijatá nebo vydaná částka"));
  TCanvas measure;
  measure.Font()->Assign(label->Font());
  // AutoSize fits the width to the caption's text width and the height to one line of "X", both in
  // the label's font.
  EXPECT_EQ(label->Width(), measure.TextWidth(Cz("Přijatá nebo vydaná částka")));
  EXPECT_EQ(label->Height(), measure.TextHeight("X"));
  int right = label->Left() + label->Width();
  label->SetAlignment(taRightJustify);
  label->SetCaption("Typ");
  // With right alignment a shorter caption shrinks the label leftwards, so left plus width stays
  // at the old right edge.
  EXPECT_EQ(label->Left() + label->Width(), right);
  label->SetCaption("");
  // An empty caption keeps the height of one line rather than collapsing to zero.
  EXPECT_EQ(label->Height(), measure.TextHeight("X"));
  ShowForm();
  label->SetCaption("&Datum");
  QImage img = Grab(label);
  // Black pixels in the grab show that a caption holding '&' is still drawn.
  EXPECT_GT(CountColor(img, Rect(0, 0, label->Width(), label->Height()), clBlack), 0);
}

TEST_F(TreeGui, KeypadKeysHaveTheirOwnVirtualKeys) {
  auto* edit = Add<TEdit>(5, 5, 80, 21);
  std::vector<Word> keys;
  edit->OnKeyDown = [&](TObject*, Word& k, TShiftState) { keys.push_back(k); };
  ShowForm();
  // The keypad's plus, minus and digit keys reach OnKeyDown with codes that differ from the
  // main-row plus, minus and '5'.
  for (Word k : std::vector<Word>{VK_ADD, VK_SUBTRACT, VK_OEM_PLUS, VK_OEM_MINUS, Word(VK_NUMPAD0 + 5), Word('5'), VK_F2, VK_INSERT})
    KeyClick(edit, k);
  EXPECT_EQ(keys, (std::vector<Word>{VK_ADD, VK_SUBTRACT, VK_OEM_PLUS, VK_OEM_MINUS, Word(VK_NUMPAD0 + 5), '5', VK_F2,
                                     VK_INSERT}));
  EXPECT_EQ(ShortCutToText(ShortCut(VK_DELETE, {ssCtrl})), "Ctrl+Del");
  EXPECT_EQ(ShortCutToText(ShortCut(VK_F4, {ssShift})), "Shift+F4");
  Word key;
  TShiftState shift;
  ShortCutToKey(ShortCut('S', {ssAlt, ssCtrl}), key, shift);
  EXPECT_EQ(key, 'S');
  EXPECT_EQ(shift, (TShiftState{ssAlt, ssCtrl}));
}

}  // namespace

namespace {

// An edit that draws its own text right-aligned while it is not focused.
class RightEdit : public TEdit {
 public:
  using TEdit::TEdit;
  int paints = 0;

 protected:
  // Paint runs only while the edit is not focused; while it is focused, the native edit draws.
  bool PaintsItself() const override { return !Focused(); }
  void Paint() override {
    ++paints;
    TCanvas* c = Canvas();
    c->Brush()->SetColor(clYellow);
    c->FillRect(ClientRect());
    c->Font()->Assign(Font());
    // Worked: x = ClientWidth - text width - 1 ends the text one pixel inside the right edge.
    c->TextOut(ClientWidth() - c->TextWidth(Text()) - 1, 1, Text());
  }
};

TEST_F(TreeGui, EditPaintsItselfWhileItAsksAndNativelyOtherwise) {
  auto* edit = Add<RightEdit>(5, 5, 100, 21);
  auto* other = Add<TEdit>(5, 40, 100, 21);
  edit->SetText("12,50");
  ShowForm();
  other->SetFocus();
  QImage img = Grab(edit);
  EXPECT_GT(edit->paints, 0);
  // Inside the sunken border: the control's own background and its text
  // ending at the right.
  EXPECT_EQ(PixelAt(img, 5, 10), clYellow);
  int last = LastInkColumn(img, Rect(2, 2, 98, 19), clYellow);
  // A last ink column of at least 95 in a 100-wide edit shows the text ends at the right.
  EXPECT_GE(last, 95);
  // The corner pixel is the sunken border's shadow, so the border is still drawn around the custom
  // paint.
  EXPECT_EQ(PixelAt(img, 0, 0), ColorToRGB(clBtnShadow));
  edit->SetFocus();
  int paints = edit->paints;
  img = Grab(edit);
  // Once the edit has the focus, no Paint runs and no yellow is left in the grab.
  EXPECT_EQ(edit->paints, paints);
  EXPECT_EQ(CountColor(img, Rect(0, 0, 100, 21), clYellow), 0);
}

TEST_F(TreeGui, PanelBevelsAndCaption) {
  auto* panel = Add<TPanel>(5, 5, 120, 41);
  panel->SetBevelOuter(bvLowered);
  panel->SetCaption("Stav");
  panel->SetBorderWidth(2);
  auto* inner = Add<TPanel>(0, 0, 10, 10, panel);
  inner->SetAlign(alClient);
  // Worked: a 1-pixel bevel plus a border width of 2 insets the client area by 3. A client-aligned
  // child of the 120 by 41 panel therefore spans 3 to 117 across and 3 to 38 down.
  EXPECT_EQ(inner->BoundsRect(), Rect(3, 3, 117, 38));
  inner->SetVisible(false);
  ShowForm();
  QImage img = Grab(panel);
  // Lowered bevel: shadow on the top and left edges, highlight on the bottom and right.
  EXPECT_EQ(PixelAt(img, 10, 0), ColorToRGB(clBtnShadow));
  EXPECT_EQ(PixelAt(img, 0, 20), ColorToRGB(clBtnShadow));
  EXPECT_EQ(PixelAt(img, 10, 40), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(PixelAt(img, 119, 20), ColorToRGB(clBtnHighlight));
  TCanvas m;
  m.Font()->Assign(panel->Font());
  int w = m.TextWidth("Stav");
  int first = FirstInkColumn(img, Rect(3, 3, 117, 38), clBtnFace);
  // The caption is centred: its first ink column lies within 2 pixels of (120 - w) / 2.
  EXPECT_NEAR(first, (120 - w) / 2, 2);
}

TEST_F(TreeGui, AltLetterOpensTheMainMenuWhenNoControlTakesIt) {
  auto* menu = new TMainMenu(form);
  auto* doklad = new TMenuItem(form);
  doklad->SetCaption("&Doklad");
  auto* novy = new TMenuItem(form);
  novy->SetCaption(Cz("Nový doklad"));
  doklad->Add(novy);
  auto* konec = new TMenuItem(form);
  konec->SetCaption("&Konec");
  int ends = 0;
  konec->OnClick = [&](TObject*) { ++ends; };
  menu->Items()->Add(doklad);
  menu->Items()->Add(konec);
  form->SetMenu(menu);
  auto* edit = Add<TEdit>(5, 5, 80, 21);
  ShowForm();
  // Alt+K clicks the "&Konec" title, which has no items, at once. Alt+D highlights the "&Doklad"
  // title, and any pop-up it opened is closed. The edit's empty text shows that neither letter was
  // typed into it.
  KeyClick(edit, 'K', {ssAlt});
  EXPECT_EQ(ends, 1);
  KeyClick(edit, 'D', {ssAlt});
  EXPECT_EQ(menu->Bar()->activeAction(), doklad->Action());
  if (QWidget* open = QApplication::activePopupWidget()) open->close();
  EXPECT_EQ(edit->Text(), "");
}

TEST_F(TreeGui, F10AndAltAloneActivateTheMenuBarForTheKeyboard) {
  auto* menu = new TMainMenu(form);
  std::vector<TMenuItem*> titles;
  int runs = 0;
  for (const char* caption : {"Doklad", "Hledej", "Konec"}) {
    auto* title = new TMenuItem(form);
    title->SetCaption(caption);
    menu->Items()->Add(title);
    titles.push_back(title);
  }
  auto* novy = new TMenuItem(form);
  novy->SetCaption(Cz("Nový doklad"));
  novy->OnClick = [&](TObject*) { ++runs; };
  titles[0]->Add(novy);
  form->SetMenu(menu);
  auto* edit = Add<TEdit>(5, 5, 80, 21);
  ShowForm();
  QMenuBar* bar = menu->Bar();
  struct Case {
    const char* how;
    std::function<void()> press;
  };
  const Case cases[] = {
      {"F10", [&] { KeyClick(edit, VK_F10); }},
      {"Alt", [&] { KeyDown(edit, VK_MENU); KeyUp(edit, VK_MENU); }},
  };
  // For each way of entering the menu bar, the first title is highlighted without opening, Right
  // moves to the next title, and Escape leaves the bar with the focus back on the edit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    c.press();
    ASSERT_EQ(bar->activeAction(), titles[0]->Action()) << "the first title is highlighted";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "and not opened";
    KeyClick(edit, VK_RIGHT);
    EXPECT_EQ(bar->activeAction(), titles[1]->Action());
    KeyClick(edit, VK_ESCAPE);
    EXPECT_EQ(bar->activeAction(), nullptr);
    EXPECT_TRUE(edit->Widget()->hasFocus()) << "the keys are the form's again";
    EXPECT_EQ(edit->Text(), "");
  }
  // Down opens the highlighted title; Enter runs the item.
  KeyClick(edit, VK_F10);
  KeyClick(edit, VK_DOWN);
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  // If the pop-up opened with no item highlighted, Down highlights the first item so that Return
  // runs it.
  if (qobject_cast<QMenu*>(popup)->activeAction() == nullptr) QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  Application->ProcessMessages();
  EXPECT_EQ(runs, 1);
  // Alt with another key between is no menu key.
  KeyClick(edit, 'X', {ssAlt});
  EXPECT_EQ(bar->activeAction(), nullptr);
  TypeText(edit, "a");
  EXPECT_EQ(edit->Text(), "a");
}

}  // namespace
