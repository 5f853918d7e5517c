// The picking grid over a three-column dataset: locked columns, the
// highlighted title, check marks in the indicator column, its key events
// and the type picker's configuration.
#include <string>

#include <QApplication>
#include <QMouseEvent>

#include "platform/gui/testing/gui_environment.h"
#include "platform/gui/testing/gui_modal.h"
#include "platform/gui/testing/gui_pixels.h"
#include "ui/dbgrid/db_grid_kuvet.h"
#include "ui/tests/dbgrid_test_support.h"

namespace {

// Five rows hold ID 10..14, NAME "Row 0".."Row 4" and AMOUNT i*1.5. Grid row 0 holds the titles,
// so record i sits on grid row i+1. While dgIndicator is on, column 0 is the indicator and the
// fields start at column 1.
struct DbGridKuvetGui : ::testing::Test {
  TForm* form = nullptr;
  VectorDataSet* ds = nullptr;
  TDataSource* source = nullptr;
  TDbGridKuvet* grid = nullptr;
  TEdit* other = nullptr;

  void SetUp() override {
    form = NewForm<TForm>(Application);
    form->SetBounds(30, 30, 420, 260);
    ds = new VectorDataSet(form);
    ds->FieldDefs().Add("ID", ftInteger);
    ds->FieldDefs().Add("NAME", ftString, 20);
    ds->FieldDefs().Add("AMOUNT", ftFloat);
    for (int i = 0; i < 5; ++i)
      ds->AddRow({Variant(10 + i), Variant("Row " + IntToStr(i)), Variant(i * 1.5)});
    ds->Open();
    source = new TDataSource(form);
    source->SetDataSet(ds);
    grid = new TDbGridKuvet(form);
    grid->SetParent(form);
    grid->SetBounds(8, 8, 380, 180);
    grid->SetDataSource(source);
    other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(8, 200, 80, 21);
    form->Show();
    Application->ProcessMessages();
    grid->SetFocus();
  }
  void TearDown() override { delete form; }

  // Returns the centre of a cell in the grid's own coordinates, as mouse clicks need.
  TPoint Middle(int col, int row) const {
    TRect r = grid->CellRect(col, row);
    return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  void Click(int col, int row) {
    TPoint p = Middle(col, row);
    MouseClick(grid, p.x, p.y);
  }
  // Samples a point 2 pixels inside the indicator cell, clear of its border, after mapping the
  // cell rectangle onto the grabbed image.
  TColor IndicatorFill(const QImage& img, int row) const {
    TRect r = gridtest::GridFixture::OnImage(grid->CellRect(0, row));
    return PixelAt(img, r.Left + 2, r.Top + 2);
  }
  // Ink (black or navy) in the indicator cell of a row.
  int IndicatorInk(const QImage& img, int row) const {
    // Shrinking the rectangle by one pixel keeps the cell's border lines out of the count.
    TRect r = InflateRect(gridtest::GridFixture::OnImage(grid->CellRect(0, row)), -1, -1);
    return CountColor(img, r, clBlack) + CountColor(img, r, clNavy);
  }
};

// Out of the box, title clicks, check marks, the checked sign and Enter-as-Tab are all off, and no
// check images exist until checks are enabled.
TEST_F(DbGridKuvetGui, DefaultsMatchThePickingList) {
  EXPECT_EQ(grid->ActiveTitleIndex(), 0);
  EXPECT_EQ(grid->ActiveTitleBevel(), stbLowered);
  EXPECT_EQ(grid->ActiveTitleColor(), clBtnFace);
  EXPECT_EQ(grid->LockedCols(), 0);
  EXPECT_EQ(grid->LockedColor(), clSilver);
  EXPECT_EQ(grid->CheckedColor(), clGray);
  EXPECT_EQ(grid->KeyFieldType(), sktInteger);
  EXPECT_FALSE(grid->ClickTitleEnabled() || grid->CheckEnabled() || grid->CheckedSignum() || grid->EnterIsTab());
  EXPECT_EQ(grid->CheckImages(), nullptr);
}

// With the indicator, locking one column gives two fixed columns. Asking for two locked columns is
// not applied, so the fixed count stays at the indicator alone (1, or 0 without the indicator).
// Locking nothing leaves just the indicator.
TEST_F(DbGridKuvetGui, OneScrollingColumnMustRemain) {
  struct Case {
    bool indicator;
    int locked;
    int fixed;
  };
  for (Case c : {Case{true, 1, 2}, Case{true, 2, 1}, Case{false, 1, 1}, Case{false, 2, 0}, Case{true, 0, 1}}) {
    TDBGridOptions o = grid->Options();
    if (c.indicator)
      o.Include(dgIndicator);
    else
      o.Exclude(dgIndicator);
    // Each case starts unlocked before its options are applied.
    grid->SetLockedCols(0);
    grid->SetOptions(o);
    grid->SetLockedCols(c.locked);
    EXPECT_EQ(grid->FixedCols(), c.fixed) << c.indicator << " " << c.locked;
  }
}

// A locked column takes LockedColor and LockedFont, and changing LockedColor recolours it at once.
// Unlocking gives it back the grid's colour and a font without italic.
TEST_F(DbGridKuvetGui, LockedColumnsTakeTheirLookAndLoweringRestoresTheGrids) {
  grid->LockedFont()->SetStyle({fsItalic});
  grid->SetLockedCols(1);
  TColumn* first = grid->VisibleColumn(0);
  EXPECT_EQ(first->Color(), clSilver);
  EXPECT_TRUE(first->Font()->Style().Contains(fsItalic));
  grid->SetLockedColor(clYellow);
  EXPECT_EQ(first->Color(), clYellow);
  // The layout rebuilt by a column change keeps the lock.
  grid->VisibleColumn(2)->SetWidth(90);
  EXPECT_EQ(grid->FixedCols(), 2);
  grid->SetLockedCols(0);
  EXPECT_EQ(grid->FixedCols(), 1);
  EXPECT_EQ(first->Color(), grid->Color());
  EXPECT_FALSE(first->Font()->Style().Contains(fsItalic));
}

TEST_F(DbGridKuvetGui, ScrollingKeepsLockedColumnsAndJumpsBackLeft) {
  // Three columns of 160 pixels are wider than the 380-pixel grid, which forces horizontal
  // scrolling.
  for (int i = 0; i < 3; ++i) grid->VisibleColumn(i)->SetWidth(160);
  grid->SetLockedCols(1);
  ASSERT_EQ(grid->FixedCols(), 2);
  grid->SetSelectedIndex(2);
  EXPECT_GT(grid->LeftCol(), 2);
  EXPECT_FALSE(grid->CellRect(1, 1).IsEmpty());  // the locked column stays
  // The current column is the first scrolling one: a scroll snaps back left.
  grid->SetSelectedIndex(1);
  grid->SetLeftCol(3);
  EXPECT_EQ(grid->LeftCol(), 2);
  EXPECT_EQ(grid->Col(), 2);
}

// Title clicks do nothing until enabled. Once enabled, clicking grid column 2 highlights it, and
// OnClickTitle receives "NAME" with index 1, counted among the fields. The highlighted title takes
// ActiveTitleColor. OnChangeTitle may rewrite the index: a click on column 1 becomes 3 (AMOUNT),
// and NAME's title returns to FixedColor.
TEST_F(DbGridKuvetGui, TitleClicksMoveTheHighlightOnlyWhenEnabled) {
  int clicks = 0;
  AnsiString name;
  int index = -9;
  grid->OnClickTitle = [&](TObject*, const AnsiString& f, int i) {
    ++clicks;
    name = f;
    index = i;
  };
  Click(2, 0);
  EXPECT_EQ(grid->ActiveTitleIndex(), 0);
  EXPECT_EQ(clicks, 0);
  grid->SetClickTitleEnabled(true);
  Click(2, 0);
  EXPECT_EQ(grid->ActiveTitleIndex(), 2);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(name, "NAME");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(grid->VisibleColumn(1)->Title()->Color(), clBtnFace);
  grid->SetActiveTitleColor(clAqua);
  EXPECT_EQ(grid->VisibleColumn(1)->Title()->Color(), clAqua);
  // Redirected by OnChangeTitle.
  grid->OnChangeTitle = [](TObject*, int& i) { i = 3; };
  Click(1, 0);
  EXPECT_EQ(grid->ActiveTitleIndex(), 3);
  EXPECT_EQ(name, "AMOUNT");
  EXPECT_EQ(grid->VisibleColumn(1)->Title()->Color(), grid->FixedColor());
  grid->OnChangeTitle = nullptr;
  // A press in the sizing zone of a border changes nothing.
  TRect r = grid->CellRect(1, 0);
  // One pixel inside the right border is the column-sizing zone, so neither the highlight nor the
  // click count changes.
  MouseClick(grid, r.Right - 1, (r.Top + r.Bottom) / 2);
  EXPECT_EQ(grid->ActiveTitleIndex(), 3);
  EXPECT_EQ(clicks, 2);
}

// With index 1 highlighted, the first field column turns bold. Dragging ID's title from grid
// column 1 to column 3 moves ID to field position 2, and the highlight moves with it to 3.
TEST_F(DbGridKuvetGui, TheHighlightFollowsAMovedColumnAndBoldFollowsTheHighlight) {
  grid->SetActiveTitleIndex(1);
  grid->SetActiveColumnBold(true);
  EXPECT_TRUE(grid->VisibleColumn(0)->Font()->Style().Contains(fsBold));
  grid->SetOptions(grid->Options() + TDBGridOptions{dgColumnResize});
  TRect from = grid->CellRect(1, 0), to = grid->CellRect(3, 0);
  MouseDown(grid, (from.Left + from.Right) / 2, 6);
  // The move event carries a held left button, so the grid sees a drag between the press and the
  // release.
  QPointF at((to.Left + to.Right) / 2 + 2, 6);
  QMouseEvent move(QEvent::MouseMove, at, grid->Widget()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(grid->Widget(), &move);
  MouseUp(grid, (to.Left + to.Right) / 2, 6);
  ASSERT_EQ(grid->VisibleColumn(2)->FieldName(), "ID");
  EXPECT_EQ(grid->ActiveTitleIndex(), 3);
}

// Four pixels in from the left, on the top edge, a lowered bevel shows the dark shadow colour and
// a raised one the highlight colour. With no bevel, the fill reaches both the left and right edges
// inside the border.
TEST_F(DbGridKuvetGui, BevelOfTheHighlightedTitleByPixels) {
  grid->SetActiveTitleIndex(2);
  TRect cell = gridtest::GridFixture::OnImage(grid->CellRect(2, 0));
  TRect r = InflateRect(cell, -1, -1);
  struct Case {
    TKuvetActiveTitleBevel bevel;
    TColor topLeft;
  };
  for (Case c : {Case{stbLowered, cl3DDkShadow}, Case{stbRaised, clBtnHighlight}}) {
    grid->SetActiveTitleBevel(c.bevel);
    QImage img = Grab(grid);
    EXPECT_EQ(PixelAt(img, r.Left + 4, r.Top), ColorToRGB(c.topLeft)) << c.bevel;
  }
  grid->SetActiveTitleColor(clRed);
  grid->SetActiveTitleBevel(stbNone);
  QImage img = Grab(grid);
  EXPECT_EQ(PixelAt(img, r.Left, r.Top + 3), ColorToRGB(clRed));
  EXPECT_EQ(PixelAt(img, r.Right - 1, r.Top + 3), ColorToRGB(clRed));
}

// Enabling checks without a KeyField shows one message and leaves checks off. With a key field, an
// image list of 7 images, each 8×13, is created. Disabling checks drops it again.
TEST_F(DbGridKuvetGui, CheckMarksNeedAKeyField) {
  MessageBoxRecorder boxes;
  grid->SetCheckEnabled(true);
  EXPECT_FALSE(grid->CheckEnabled());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Text, Cz("Položka \"KeyField\" musí být definována"));
  grid->SetKeyField("ID");
  grid->SetCheckEnabled(true);
  EXPECT_TRUE(grid->CheckEnabled());
  ASSERT_NE(grid->CheckImages(), nullptr);
  EXPECT_EQ(grid->CheckImages()->Count(), 7);
  EXPECT_EQ(grid->CheckImages()->Width(), 8);
  EXPECT_EQ(grid->CheckImages()->Height(), 13);
  grid->SetCheckEnabled(false);
  EXPECT_EQ(grid->CheckImages(), nullptr);
}

// With checks off, an indicator click only moves: row 3 is ID 12. With checks on, each click
// toggles the row's key and fires OnCheckRow. IsRowChecked takes a zero-based record index, so 1
// is ID 11. Switching the key type clears the integer list, and string keys compare
// case-sensitively.
TEST_F(DbGridKuvetGui, IndicatorClicksToggleChecksByIntegerOrStringKey) {
  int checks = 0;
  grid->OnCheckRow = [&](TObject*) { ++checks; };
  Click(0, 3);  // off: only moves
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 12);
  EXPECT_EQ(checks, 0);
  grid->SetKeyField("ID");
  grid->SetCheckEnabled(true);
  Click(0, 2);
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(grid->CheckedList()->Contains(11));
  EXPECT_TRUE(grid->IsRowChecked(1));
  EXPECT_FALSE(grid->IsRowChecked(2));
  Click(0, 2);
  EXPECT_FALSE(grid->CheckedList()->Contains(11));
  // ID 13 is checked, so the clear that follows has something to remove.
  Click(0, 4);
  grid->SetKeyFieldType(sktString);  // clears
  EXPECT_EQ(grid->CheckedList()->Count(), 0);
  grid->SetKeyField("NAME");
  Click(0, 5);
  EXPECT_TRUE(grid->CheckedStringList()->GetChecked("Row 4"));
  EXPECT_FALSE(grid->CheckedStringList()->GetChecked("row 4"));
}

TEST_F(DbGridKuvetGui, IndicatorPictureAndFillPerRowStateAndCheck) {
  grid->SetKeyField("ID");
  grid->SetCheckEnabled(true);
  // IDs 10 and 12 sit on grid rows 1 and 3. Row 2 (ID 11) stays unchecked.
  grid->CheckedList()->Toggle(10);  // row 1 (current)
  grid->CheckedList()->Toggle(12);  // row 3
  // Insert puts a blank record on top (key 0, not checked): the others move down.
  struct Case {
    bool signum;
    TDataSetState state;
    int checkedOther, unchecked;
    TColor currentFill;
  };
  // A checked row that is not current gets a gray fill, with ink only when CheckedSignum is set.
  // An unchecked row gets FixedColor and no ink. The current row always has ink, from its
  // indicator mark.
  for (Case c : {Case{false, dsBrowse, 3, 2, clGray}, Case{true, dsBrowse, 3, 2, clGray},
                 Case{true, dsEdit, 3, 2, clGray}, Case{true, dsInsert, 4, 3, grid->FixedColor()}}) {
    grid->SetCheckedSignum(c.signum);
    if (c.state == dsEdit) ds->Edit();
    if (c.state == dsInsert) ds->Insert();
    QImage img = Grab(grid);
    EXPECT_EQ(IndicatorFill(img, c.checkedOther), ColorToRGB(clGray)) << c.signum;
    EXPECT_EQ(IndicatorInk(img, c.checkedOther) > 0, c.signum) << "checked, not current";
    EXPECT_EQ(IndicatorFill(img, c.unchecked), ColorToRGB(grid->FixedColor()));
    EXPECT_EQ(IndicatorInk(img, c.unchecked), 0);
    EXPECT_EQ(IndicatorFill(img, 1), ColorToRGB(c.currentFill));
    EXPECT_GT(IndicatorInk(img, 1), 0);
    // Cancel drops the inserted record and returns to browse before the next case.
    ds->Cancel();
  }
}

// A lock larger than the column count has no effect. The first two grabs, with that lock and with
// a closed dataset, are not inspected.
TEST_F(DbGridKuvetGui, LockedTitlesAndEmptyRowsPaintSafely) {
  grid->SetLockedCols(5);  // more than exist: no effect, paints
  EXPECT_EQ(grid->FixedCols(), 1);
  QImage a = Grab(grid);
  grid->SetLockedCols(1);
  ds->Close();
  QImage b = Grab(grid);
  ds->Open();
  // A check on key 0, then an empty dataset: its blank row shows nothing.
  grid->SetKeyField("ID");
  grid->SetCheckEnabled(true);
  grid->CheckedList()->Toggle(0);
  ds->Close();
  ds->ClearRows();
  ds->Open();
  QImage img = Grab(grid);
  EXPECT_EQ(IndicatorFill(img, 1), ColorToRGB(grid->FixedColor()));
  EXPECT_EQ(IndicatorInk(img, 1), 0);
}

// Without handlers, Insert starts an insert even without dgEditing, but not when the grid is
// read-only, and Esc cancels. Once a handler is set, each of the four keys fires its own event
// once and does nothing more. No button is clicked, no editor opens, no record is added or
// deleted, and the dataset stays in browse with 5 records.
TEST_F(DbGridKuvetGui, KeysFireTheirEventsOrDoTheDefault) {
  int enter = 0, esc = 0, ins = 0, del = 0;
  KeyClick(grid, VK_INSERT);  // no handler, dgEditing on: one insert
  EXPECT_EQ(ds->State(), dsInsert);
  KeyClick(grid, VK_ESCAPE);  // no handler: the link resets
  EXPECT_EQ(ds->State(), dsBrowse);
  grid->SetOptions(grid->Options() - TDBGridOptions{dgEditing});
  KeyClick(grid, VK_INSERT);  // also without dgEditing
  EXPECT_EQ(ds->State(), dsInsert);
  ds->Cancel();
  grid->SetReadOnly(true);
  KeyClick(grid, VK_INSERT);
  EXPECT_EQ(ds->State(), dsBrowse);
  grid->SetReadOnly(false);
  grid->OnClickEnter = [&](TObject*) { ++enter; };
  grid->OnClickEsc = [&](TObject*) { ++esc; };
  grid->OnClickIns = [&](TObject*) { ++ins; };
  grid->OnClickDel = [&](TObject*) { ++del; };
  // The form's default and cancel buttons leave a key the grid's event
  // handled alone, and Enter opens no editor after it.
  int buttons = 0;
  for (bool isDefault : {true, false}) {
    auto* b = new TButton(form);
    b->SetParent(form);
    b->SetBounds(isDefault ? 10 : 100, 230, 75, 25);
    if (isDefault)
      b->SetDefault(true);
    else
      b->SetCancel(true);
    b->OnClick = [&](TObject*) { ++buttons; };
  }
  for (Word k : {VK_ESCAPE, VK_INSERT, VK_DELETE, VK_RETURN}) KeyClick(grid, k);
  EXPECT_EQ(enter, 1);
  EXPECT_EQ(esc, 1);
  EXPECT_EQ(ins, 1);
  EXPECT_EQ(del, 1);
  EXPECT_EQ(buttons, 0);
  EXPECT_FALSE(grid->EditorMode());
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->RecordCount(), 5);
}

// With EnterIsTab, Enter moves from field 0 to field 1. In the editor, End then "x" appends, and
// Enter stores "Row 0x" and moves on to AMOUNT. Row 0's AMOUNT is 0, so typing ".5" gives "0,5".
// After Esc, Space reports the current field's name.
TEST_F(DbGridKuvetGui, EnterAsTabSpaceAndDecimalComma) {
  grid->SetEnterIsTab(true);
  ASSERT_EQ(grid->SelectedIndex(), 0);
  KeyClick(grid, VK_RETURN);
  EXPECT_EQ(grid->SelectedIndex(), 1);
  // With the editor shown Enter stores the value and moves on.
  KeyClick(grid, VK_F2);
  ASSERT_TRUE(grid->EditorMode());
  KeyClick(grid->InplaceEditor(), VK_END);
  TypeText(grid->InplaceEditor(), "x");
  KeyClick(grid->InplaceEditor(), VK_RETURN);
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Row 0x");
  EXPECT_EQ(grid->SelectedIndex(), 2);
  // A point typed into the float column becomes the decimal comma.
  KeyClick(grid->InplaceEditor(), VK_F2);
  ASSERT_TRUE(grid->EditorMode());
  KeyClick(grid->InplaceEditor(), VK_END);
  TypeText(grid->InplaceEditor(), ".5");
  EXPECT_EQ(grid->InplaceEditor()->Text(), "0,5");
  KeyClick(grid->InplaceEditor(), VK_ESCAPE);
  AnsiString spaced = "-";
  grid->OnClickSpace = [&](TObject*, const AnsiString& f) { spaced = f; };
  KeyClick(grid, VK_SPACE);
  EXPECT_EQ(spaced, "AMOUNT");
}

// OnSelectCell refuses grid column 2, so Right from column 1 stays on column 1. Focusing the grid
// again asks the handler once.
TEST_F(DbGridKuvetGui, SelectCellVetoesMovesAndFiresOnFocus) {
  int asked = 0;
  grid->OnSelectCell = [&](TObject*, int col, int, bool& can) {
    ++asked;
    can = col != 2;
  };
  KeyClick(grid, VK_RIGHT);
  EXPECT_EQ(grid->Col(), 1);
  other->SetFocus();
  asked = 0;
  grid->SetFocus();
  EXPECT_EQ(asked, 1);
}

// The picker has row select, is read-only, has no indicator or titles and shows only the two added
// columns. Its offsets are therefore 0 and ColCount is 2. Enter reaches OnKeyDown, and a
// double-click fires OnDblClick. With no title row, grid row 1 is the second record, ID 11.
TEST_F(DbGridKuvetGui, TypePickerConfiguration) {
  grid->SetOptions({dgRowSelect, dgAlwaysShowSelection});
  grid->SetReadOnly(true);
  TColumn* typ = grid->Columns()->Add();
  typ->SetFieldName("ID");
  typ->SetWidth(180);
  TColumn* nac = grid->Columns()->Add();
  nac->SetFieldName("NAME");
  nac->SetWidth(180);
  int dbl = 0, keys = 0;
  grid->OnDblClick = [&](TObject*) { ++dbl; };
  grid->OnKeyDown = [&](TObject*, Word& k, TShiftState) {
    if (k == VK_RETURN) ++keys;
  };
  EXPECT_EQ(grid->TitleOffset(), 0);
  EXPECT_EQ(grid->IndicatorOffset(), 0);
  EXPECT_EQ(grid->ColCount(), 2);
  KeyClick(grid, VK_RETURN);
  TPoint p = Middle(1, 1);
  DoubleClick(grid, p.x, p.y);
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(dbl, 1);
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 11);
}

}  // namespace
