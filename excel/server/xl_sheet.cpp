// Worksheets of the in-process model.
#include "excel/server/xl_sheet.h"

#include "excel/server/xl_app.h"
#include "excel/server/xl_book.h"
#include "excel/server/xl_sheet_objects.h"
#include "excel/server/xl_typed_entry.h"
#include "platform/rtl/codepages.h"

namespace xl {

namespace {

// Holds the sheet through a shared_ptr, so the sheet outlives this object. Each call first runs
// CheckAlive, so it throws once the sheet is deleted or its workbook closed. The only state is the
// sheet's summaryBelow flag, reported as xlSummaryBelow or xlSummaryAbove.
class XlOutline : public IOutline {
 public:
  explicit XlOutline(std::shared_ptr<XlSheet> sheet) : sheet_(std::move(sheet)) {}
  int SummaryRow() override {
    sheet_->CheckAlive();
    return sheet_->Data().summaryBelow ? xlSummaryBelow : xlSummaryAbove;
  }
  void SetSummaryRow(int where) override {
    sheet_->CheckAlive();
    // Only the two summary constants are accepted; any other value throws before summaryBelow
    // changes.
    if (where != xlSummaryAbove && where != xlSummaryBelow) throw EOleException("Summary rows lie above (0) or below (1)");
    sheet_->Data().summaryBelow = where == xlSummaryBelow;
  }

 private:
  std::shared_ptr<XlSheet> sheet_;
};

}  // namespace

// The length limit is 1 to 31 characters, so a 32-character name fails. An apostrophe inside the
// name, as in "a'b", passes; only one at either end fails.
bool ValidSheetName(const AnsiString& name) {
  if (name.empty() || name.size() > 31) return false;
  // Spreadsheet programs rename a sheet whose name begins or ends with an
  // apostrophe (it quotes sheet names in formulas).
  if (name.front() == '\'' || name.back() == '\'') return false;
  // npos means none of the seven characters occurs anywhere in the name.
  return name.find_first_of(":\\/?*[]") == AnsiString::npos;
}

// The workbook is held weakly, so a sheet never keeps its workbook alive; Book() locks it on each
// use.
XlSheet::XlSheet(std::weak_ptr<XlBook> book, const AnsiString& name) : book_(std::move(book)) { data_.name = name; }

void* XlSheet::QueryInterface(TGUID iid) { return iid == IID__Worksheet ? static_cast<IWorksheet*>(this) : nullptr; }

void XlSheet::CheckAlive() const {
  // deleted_ is only set through MarkDeleted, and nothing here clears it, so a deleted sheet stays
  // unusable.
  if (deleted_) throw EOleException("The sheet has been deleted or its workbook closed");
}

// The order of checks picks the message: a sheet marked deleted throws first, and a sheet whose
// workbook object is gone throws second.
std::shared_ptr<XlBook> XlSheet::Book() const {
  CheckAlive();
  std::shared_ptr<XlBook> book = book_.lock();
  if (!book) throw EOleException("The sheet's workbook has been closed");
  return book;
}

XlApp& XlSheet::App() const { return Book()->App(); }

AnsiString XlSheet::Name() {
  CheckAlive();
  return data_.name;
}

void XlSheet::SetName(const AnsiString& name) {
  // Book() runs before the name checks, so a deleted sheet throws its own error rather than a
  // naming one.
  std::shared_ptr<XlBook> book = Book();
  if (!ValidSheetName(name)) {
    throw EOleException("A sheet name has 1 to 31 characters, none of : \\ / ? * [ ], and no apostrophe at either end");
  }
  // Names are compared after AnsiUpperCase, so "list2" clashes with "List2". The sheet itself is
  // skipped, so it can be renamed to a different casing of its own name.
  for (const auto& other : book->Sheets()) {
    if (other.get() != this && AnsiUpperCase(other->data_.name) == AnsiUpperCase(name)) {
      throw EOleException("Another sheet of the workbook already has that name");
    }
  }
  // The name is assigned only after every check has passed, so a refused name leaves the old one
  // in place.
  data_.name = name;
}

void XlSheet::Activate() { Book()->ActivateSheet(*this); }

void XlSheet::Delete() { Book()->DeleteSheet(*this); }

std::shared_ptr<IRange> XlSheet::Range(const AnsiString& cell1, const AnsiString& cell2) {
  CheckAlive();
  // The two addresses are resolved by XlRange::Range, on a range built over a default CellRect of
  // this sheet.
  return XlRange(shared_from_this(), CellRect{}).Range(cell1, cell2);
}

std::shared_ptr<IOutline> XlSheet::Outline() {
  CheckAlive();
  // A new XlOutline is made on each call; all of them act on the same data_.
  return std::make_shared<XlOutline>(shared_from_this());
}

std::shared_ptr<IHyperlinks> XlSheet::Hyperlinks() {
  CheckAlive();
  return MakeHyperlinks(shared_from_this());
}

std::shared_ptr<IChartObjects> XlSheet::ChartObjects() {
  CheckAlive();
  return MakeChartObjects(shared_from_this());
}

std::shared_ptr<IWorkbook> XlSheet::Workbook() { return Book(); }

// IndexOf's result plus one gives the one-based position, so the third sheet gives 3.
int XlSheet::Index() { return Book()->IndexOf(*this) + 1; }

bool XlSheet::IsDate(const biff::Cell& cell) const {
  // A number is a date only when its style's number format is exactly kDateFormat. cell.style must
  // be a valid index into styles.
  return cell.kind == biff::CellKind::Number && data_.styles[cell.style].numberFormat == kDateFormat;
}

uint16_t XlSheet::StyleOf(const biff::CellFormat& format) {
  // Formats are shared; a new one beyond what the file format's readers
  // take is refused before anything changes.
  if (int found = data_.FindStyle(format); found >= 0) return static_cast<uint16_t>(found);
  // The size check runs before StyleIndex adds anything, so a refused format leaves styles and
  // styleLookup untouched.
  if (data_.styles.size() >= biff::kMaxCellFormats) {
    throw EOleException(Format("A sheet holds at most %d different cell formats", static_cast<int>(biff::kMaxCellFormats)));
  }
  return data_.StyleIndex(format);
}

void XlSheet::ChangeFormat(biff::Cell& cell, const std::function<void(biff::CellFormat&)>& change) {
  // The cell's format is copied and change edits the copy. The copy is then mapped back to a
  // shared style. If StyleOf throws, cell.style keeps its old value, and styles is never shrunk
  // here.
  biff::CellFormat f = data_.styles[cell.style];
  change(f);
  cell.style = StyleOf(f);
}

void XlSheet::ChangeColumnFormat(int column, const std::function<void(biff::CellFormat&)>& change) {
  // column must lie in 0..kMaxColumns-1, since it indexes columnStyles directly. New cells of the
  // column start from this style.
  auto& style = data_.columnStyles[static_cast<std::size_t>(column)];
  biff::CellFormat f = data_.styles[style];
  change(f);
  style = StyleOf(f);
}

}  // namespace xl
