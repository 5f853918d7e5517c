// The in-process spreadsheet model: addresses, typed entry, sheet rules,
// events and saving.
#include <gtest/gtest.h>

#include "excel/server/xl_app.h"
#include "excel/server/xl_range.h"
#include "excel/server/xl_typed_entry.h"

using namespace xl;

TEST(XlAddress, ParsesCellsAreasColumnsAndRows) {
  // Each row lists the text, whether ParseA1 accepts it, the CellRect it gives as {row0, col0,
  // row1, col1} from 0, and what FormatA1 prints without dollars.
  struct Row {
    const char* text;
    bool ok;
    CellRect rect;
    const char* back;
  } rows[] = {
      {"A1", true, {0, 0, 0, 0}, "A1"},
      {"$B$2", true, {1, 1, 1, 1}, "B2"},
      {"b$3", true, {2, 1, 2, 1}, "B3"},
      {"A1:D4", true, {0, 0, 3, 3}, "A1:D4"},
      {"D4:A1", true, {0, 0, 3, 3}, "A1:D4"},
      {"IV65536", true, {65535, 255, 65535, 255}, "IV65536"},
      {"A:C", true, {0, 0, 65535, 2}, "A:C"},
      {"$B:$B", true, {0, 1, 65535, 1}, "B:B"},
      {"3:5", true, {2, 0, 4, 255}, "3:5"},
      {"IW1", false, {}, ""},
      {"A0", false, {}, ""},
      {"A65537", false, {}, ""},
      {"A01", false, {}, ""},
      {"", false, {}, ""},
      {"$", false, {}, ""},
      {"A$", false, {}, ""},
      {"A1:B", false, {}, ""},
      {"A1:", false, {}, ""},
      {"ABC1", false, {}, ""},
      {"1A", false, {}, ""},
      {"A1 ", false, {}, ""},
      {"A", false, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CellRect rect;
    // ASSERT stops the loop when acceptance is wrong, so the rect of a refused text is never
    // compared.
    ASSERT_EQ(ParseA1(row.text, rect), row.ok);
    if (!row.ok) continue;
    // Reversed corners are normalised: "D4:A1" gives the same rect as "A1:D4". Whole columns span
    // rows 0-65535, and whole rows span columns 0-255.
    EXPECT_EQ(rect, row.rect);
    EXPECT_EQ(FormatA1(rect, false, false), row.back);
  }
  // With both flags set, every part of both corners carries a dollar.
  EXPECT_EQ(FormatA1({1, 1, 2, 2}, true, true), "$B$2:$C$3");
}

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "excel/server/xl_autofit.h"
#include "platform/rtl/codepages.h"
#include "platform/rtl/documents_folder.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/system.h"
#include "testing/error_message.h"
#include "testing/temp_dir.h"

namespace {

std::shared_ptr<IWorksheet> NewSheet(const std::shared_ptr<IApplication>& app) {
  // Setting one sheet per new workbook before Add makes Item(1), which is one-based, the only
  // sheet.
  app->SetSheetsInNewWorkbook(1);
  return app->Workbooks()->Add(Variant())->Worksheets()->Item(1);
}

// Records the events a server fires.
struct EventRecorder : IEventSink {
  std::vector<int> ids;
  bool cancelSave = false;
  bool cancelClose = false;
  // Each dispatch id is recorded in arrival order. Setting the first argument's byRef to true
  // answers BeforeSave or BeforeClose with a cancel.
  void Invoke(int dispId, const std::vector<OleArg>& args, const NamedArgs&) override {
    ids.push_back(dispId);
    if (dispId == kWorkbookBeforeSave && cancelSave) *args.front().byRef = true;
    if (dispId == kWorkbookBeforeClose && cancelClose) *args.front().byRef = true;
  }
};

// Sets an environment variable for the scope of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Remembers whether the variable existed and its old value, so that the destructor either
    // restores it or unsets it.
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace

TEST(XlServer, OffsetAndResizeStayOnTheSheet) {
  auto app = CreateInProcessExcel();
  auto sheet = NewSheet(app);
  auto a1 = sheet->Range("A1", "A1");
  // Offsetting A1 by 65535 rows and 255 columns reaches IV65536, the last cell. Resizing to 65536
  // by 256 covers the sheet and prints as the rows 1:65536.
  EXPECT_EQ(a1->Offset(65535, 255)->Address(false, false), "IV65536");
  EXPECT_EQ(a1->Resize(65536, 256)->Address(false, false), "1:65536");
  // A Range taken from a range is relative to it: A1:B2 under C5 is C5:D6.
  EXPECT_EQ(sheet->Range("C5", "C5")->Range("A1", "B2")->Address(true, true), "$C$5:$D$6");
  // Each call would leave the sheet or be empty. These are: a row above 1, a row or column past
  // the last, 65536 rows starting from row 2, zero rows, and IV1 counted from B2 (column 257).
  for (auto call : std::vector<std::function<void()>>{
           [&] { a1->Offset(-1, 0); }, [&] { a1->Offset(65536, 0); }, [&] { a1->Offset(0, 256); },
           [&] { a1->Offset(1, 1)->Resize(65536, 1); }, [&] { a1->Resize(0, 1); },
           [&] { sheet->Range("B2", "B2")->Range("IV1", "IV1"); }}) {
    EXPECT_THROW(call(), EOleException);
  }
}

TEST(XlServer, TypedEntryKeepsTextsThatAreNotExactlyNumbersOrDates) {
  auto app = CreateInProcessExcel();
  auto sheet = NewSheet(app);
  auto cell = sheet->Range("A1", "A1");
  struct Row {
    const char* entered;
    TVarType type;
    const char* shown;
  } rows[] = {
      {"1234,5", varDouble, "1234,5"},   {"-500", varDouble, "-500"},
      {"0", varDouble, "0"},             {"0001", varString, "0001"},
      {"31.12.2024", varDate, "31.12.2024"}, {"01.03.1900", varDate, "01.03.1900"},
      {"28.02.1900", varString, "28.02.1900"}, {"31.02.2024", varString, "31.02.2024"},
      {"1 234,50", varString, "1 234,50"}, {"12.5.2024", varString, "12.5.2024"},
      {"-0", varString, "-0"},           {"1234.5", varString, "1234.5"},
      {"1,50", varString, "1,50"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entered);
    cell->SetValue(Variant(row.entered));
    EXPECT_EQ(cell->Value().VarType(), row.type);
    EXPECT_EQ(VariantDisplayText(cell->Value()), row.shown);
  }
  cell->SetValue(Variant(true));
  EXPECT_EQ(cell->Value().VarType(), varBoolean);
  // 32767 characters is the cell's limit. One more throws, and the cell keeps its previous
  // 32767-character text, as the next line checks.
  EXPECT_NO_THROW(cell->SetValue(Variant(AnsiString(32767, 'x'))));
  EXPECT_THROW(cell->SetValue(Variant(AnsiString(32768, 'x'))), EOleException);
  EXPECT_EQ(cell->Value().AsString().size(), 32767u);
  // A1:B2 reads back as an array, whose Element(1).Element(1) is A1. The whole array is refused as
  // display text.
  EXPECT_EQ(VariantDisplayText(sheet->Range("A1", "B2")->Value().Element(1).Element(1)), AnsiString(32767, 'x'));
  EXPECT_THROW(VariantDisplayText(sheet->Range("A1", "B2")->Value()), EOleException);
}

TEST(XlServer, SheetNamesFollowTheFileFormatsRules) {
  auto app = CreateInProcessExcel();
  app->SetSheetsInNewWorkbook(2);
  auto book = app->Workbooks()->Add(Variant());
  EXPECT_EQ(book->Name(), Cz("Sešit1"));
  auto first = book->Worksheets()->Item(1);
  EXPECT_EQ(first->Name(), "List1");
  EXPECT_EQ(book->Worksheets()->Item(2)->Name(), "List2");
  // "list2" clashes with List2 despite the case, and the 32-character name is one too long. Names
  // with an apostrophe at either end are refused.
  for (const char* bad : {"", "a:b", "a\\b", "a/b", "a?b", "a*b", "a[b", "a]b", "list2", "0123456789012345678901234567890X",
                          "'a", "a'", "'"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(first->SetName(bad), EOleException);
  }
  first->SetName("a'b");
  first->SetName(Cz("Přehled 2024"));
  EXPECT_EQ(first->Name(), Cz("Přehled 2024"));
  // The added sheet takes the next free default name, ends up third and becomes the active sheet.
  auto added = book->Worksheets()->Add(book->Worksheets()->Item(2));
  EXPECT_EQ(added->Name(), "List3");
  EXPECT_EQ(added->Index(), 3);
  EXPECT_EQ(app->ActiveSheet()->Name(), "List3");
  added->Delete();
  book->Worksheets()->Item(2)->Delete();
  // Once two of the three sheets are deleted, deleting the last one throws.
  EXPECT_THROW(book->Worksheets()->Item(1)->Delete(), EOleException);
  // The deleted sheet's object still exists, but every call through it throws.
  EXPECT_THROW(added->Name(), EOleException);
  EXPECT_THROW(app->Workbooks()->Open("x.xls"), EOleException);
}

TEST(XlServer, DatesNumbersAndFormatsTheFileCannotHoldAreRefusedOrWrittenAsText) {
  auto app = CreateInProcessExcel();
  auto sheet = NewSheet(app);
  auto cell = sheet->Range("A1", "A1");
  // Dates passed as dates: serials of the 1900 date system, which counts a
  // 29 February 1900 that never was; what it cannot hold stays the date's text.
  struct Row {
    TDateTime when;
    TVarType type;
    const char* shown;
  } rows[] = {{EncodeDate(1900, 1, 1), varDate, "01.01.1900"}, {EncodeDate(1900, 2, 28), varDate, "28.02.1900"},
              {EncodeDate(1900, 3, 1), varDate, "01.03.1900"}, {EncodeDate(1899, 12, 31), varString, "31.12.1899"},
              {EncodeDate(1850, 6, 1), varString, "01.06.1850"}, {EncodeDate(9999, 12, 31), varDate, "31.12.9999"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    cell->SetValue(Variant::FromDateTime(row.when));
    EXPECT_EQ(cell->Value().VarType(), row.type);
    EXPECT_EQ(VariantDisplayText(cell->Value()), row.shown);
    if (row.type == varDate) {
      EXPECT_EQ(cell->Value().AsDouble(), row.when);
    }
  }
  double serial = 0;
  EXPECT_TRUE(DateSerial(EncodeDate(1900, 1, 1), serial));
  EXPECT_EQ(serial, 1);
  // Noon of 28 February 1900 is one serial behind its day number, 59.5. From 1 March the serial
  // equals the day number, 61.
  EXPECT_TRUE(DateSerial(EncodeDate(1900, 2, 28) + 0.5, serial));
  EXPECT_EQ(serial, 59.5);
  EXPECT_TRUE(DateSerial(EncodeDate(1900, 3, 1), serial));
  EXPECT_EQ(serial, 61);
  EXPECT_EQ(DateFromSerial(60), EncodeDate(1900, 2, 28));  // the day that never was
  // NaN and both infinities are refused when passed as plain numbers and when passed as dates.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_THROW(cell->SetValue(Variant(bad)), EOleException);
    EXPECT_THROW(cell->SetValue(Variant::FromDateTime(bad)), EOleException);
  }

  // Cell formats are shared; a sheet takes 4000, the workbook's file too.
  // Columns of one indent, each cell of them turned by its own angle.
  auto spread = [](const std::shared_ptr<IWorksheet>& s, int columns, bool wrap) {
    auto top = s->Range("A1", "A1");
    for (int c = 0; c < columns; ++c) {
      auto column = top->Offset(0, c)->Resize(181, 1);
      column->SetIndentLevel(c % 16);
      if (wrap || c >= 16) column->SetWrapText(true);
      for (int r = 0; r < 181; ++r) column->Offset(r, 0)->Resize(1, 1)->SetOrientation(r - 90);
    }
  };
  auto book = app->Workbooks()->Add(Variant());
  auto crowded = book->Worksheets()->Item(1);
  try {
    spread(crowded, 32, false);
    ADD_FAILURE() << "more than 4000 formats on a sheet";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), "A sheet holds at most 4000 different cell formats");
  }
  auto fresh = app->Workbooks()->Add(Variant());
  // Sixteen columns stay under the sheet limit. The second sheet repeats them with wrap, so each
  // sheet passes on its own, but the workbook holds 5792 distinct formats.
  spread(fresh->Worksheets()->Item(1), 16, false);  // 2896 turned cells
  spread(fresh->Worksheets()->Add(fresh->Worksheets()->Item(1)), 16, true);
  TempDir dir;
  dir.Write("kept.xls", "old bytes");
  try {
    fresh->SaveAs(dir.File("kept.xls"));
    ADD_FAILURE() << "saved";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message(), "The workbook uses more than 4000 different cell formats, more than the file format holds");
  }
  // The refused save leaves the existing file's bytes unchanged.
  EXPECT_EQ(dir.Read("kept.xls"), "old bytes");
}

TEST(XlServer, EventsFireOnlyWhileEnabled) {
  auto app = CreateInProcessExcel();
  auto* container = static_cast<IConnectionPointContainer*>(app->QueryInterface(IID_IConnectionPointContainer));
  ASSERT_NE(container, nullptr);
  // The server offers a connection point only for application events.
  EXPECT_EQ(container->FindConnectionPoint(IID_Range), nullptr);
  EventRecorder recorder;
  uint32_t cookie = container->FindConnectionPoint(DIID_AppEvents)->Advise(&recorder);
  app->SetSheetsInNewWorkbook(1);
  auto book = app->Workbooks()->Add(Variant());
  auto sheet = book->Worksheets()->Item(1);
  sheet->Range("A1", "A1")->SetValue(Variant(1));
  sheet->Range("A1", "A1")->Select();
  book->Worksheets()->Add(sheet);
  // Expected order: workbook creation and activation, the cell change, the selection, then the
  // sheet switch around the new sheet.
  EXPECT_EQ(recorder.ids, (std::vector<int>{kNewWorkbook, kWorkbookActivate, kSheetChange, kSheetSelectionChange,
                                            kSheetDeactivate, kWorkbookNewSheet, kSheetActivate}));
  recorder.ids.clear();
  app->SetEnableEvents(false);
  // With events disabled, clearing contents fires nothing.
  sheet->Range("A1", "A1")->ClearContents();
  EXPECT_TRUE(recorder.ids.empty());
  container->FindConnectionPoint(DIID_AppEvents)->Unadvise(cookie);
}

TEST(XlServer, ACancelledSaveWritesNothing) {
  TempDir dir;
  dir.Write("kept.xls", "old bytes");
  auto app = CreateInProcessExcel();
  auto* container = static_cast<IConnectionPointContainer*>(app->QueryInterface(IID_IConnectionPointContainer));
  EventRecorder recorder;
  recorder.cancelSave = true;
  container->FindConnectionPoint(DIID_AppEvents)->Advise(&recorder);
  auto book = app->Workbooks()->Add(Variant());
  // A cancelled BeforeSave neither overwrites an existing file nor creates a new one.
  EXPECT_EQ(ErrorMessage([&] { book->SaveAs(dir.File("kept.xls")); }), "Saving was cancelled");
  EXPECT_EQ(ErrorMessage([&] { book->SaveAs(dir.File("new.xls")); }), "Saving was cancelled");
  EXPECT_EQ(dir.Read("kept.xls"), "old bytes");
  EXPECT_FALSE(FileExists(dir.File("new.xls")));
  recorder.cancelSave = false;
  book->SaveAs(dir.File("kept.xls"));
  // Once saving is allowed, the file's first four bytes are compared with a fixed signature, and
  // the workbook takes the file's name.
  EXPECT_EQ(dir.Read("kept.xls").substr(0, 4), "\xD0\xCF\x11\xE0");
  EXPECT_EQ(book->Name(), "kept.xls");
}

TEST(XlServer, DocumentsFolderLookupAndSavingANewWorkbookThere) {
  TempDir dir;
  TempDir bin;
  // HOME and the XDG configuration directory are pointed into the temporary folder, so the lookup
  // never reads the real user's settings.
  ScopedEnv home("HOME", dir.Path() + "home");
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path() + "config");
  mkdir((dir.Path() + "home").c_str(), 0755);
  mkdir((dir.Path() + "config").c_str(), 0755);
  // Debian's xdg-user-dir when installed, else a stand-in that behaves as
  // it does: the configured directory, else the home directory.
  if (access("/usr/bin/xdg-user-dir", X_OK) == 0) {
    ASSERT_EQ(symlink("/usr/bin/xdg-user-dir", bin.File("xdg-user-dir").c_str()), 0);
  } else {
    std::ofstream tool(bin.File("xdg-user-dir"));
    // The script sources user-dirs.dirs when present and prints XDG_<name>_DIR, or HOME when that
    // is unset.
    tool << "#!/bin/sh\n. \"$XDG_CONFIG_HOME/user-dirs.dirs\" 2>/dev/null\n"
            "eval echo \\${XDG_${1}_DIR:-$HOME}\n";
    tool.close();
    chmod(bin.File("xdg-user-dir").c_str(), 0755);
  }
  struct Row {
    const char* name;
    std::string path;
    bool userDirs;
    std::string expected;
  } rows[] = {
      {"no tool on PATH", dir.Path() + "empty", false, dir.Path() + "home/Documents/"},
      {"tool without a user-dirs file answers home", bin.Path(), false, dir.Path() + "home/Documents/"},
      {"configured folder", bin.Path(), true, dir.Path() + "home/Dokumenty/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedEnv path("PATH", row.path);
    if (row.userDirs) {
      std::ofstream f(dir.Path() + "config/user-dirs.dirs");
      f << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n";
    }
    EXPECT_EQ(DocumentsFolder(), row.expected);
    // Nothing in the test creates these folders, so DocumentsFolder must create them.
    EXPECT_TRUE(DirectoryExists(row.expected));
  }
  ScopedEnv path("PATH", dir.Path() + "empty");
  auto app = CreateInProcessExcel();
  auto book = app->Workbooks()->Add(Variant());
  // Saving a workbook that was never saved writes its default name with .xls into the documents
  // folder.
  book->Save();
  EXPECT_TRUE(FileExists(dir.Path() + "home/Documents/" + Cz("Sešit1.xls")));
  EXPECT_TRUE(std::ifstream(dir.Path() + "home/Documents/Sešit1.xls").good());
}

TEST(XlServer, AutoFitMeasuresTheShownTextAndColumnWidthRoundTrips) {
  auto app = CreateInProcessExcel();
  auto sheet = NewSheet(app);
  auto a = sheet->Range("A1", "A1");
  // The four digits are entered as a text, and AutoFit measures the shown text: four characters
  // wide. The shorter "00" below does not widen it.
  a->SetValue(Variant("0000"));  // a text of four digits: 28 px + 5
  a->Offset(1, 0)->SetValue(Variant("00"));
  a->EntireColumn()->AutoFit();
  EXPECT_DOUBLE_EQ(a->ColumnWidth(), 4.0);
  a->Font()->SetBold(true);
  EXPECT_EQ(TextWidthPixels("W", true), 13);
  sheet->Range("B1", "B1")->EntireColumn()->AutoFit();
  // An empty column fitted keeps the standard width of 8.
  EXPECT_DOUBLE_EQ(sheet->Range("B1", "B1")->ColumnWidth(), 8.0);  // empty: standard
  sheet->Range("C1", "C1")->SetColumnWidth(20);
  EXPECT_DOUBLE_EQ(sheet->Range("C1", "C1")->ColumnWidth(), 20.0);
  EXPECT_EQ(ColumnWidthFromCharacters(20), 5303);  // (140 + 5) px
}

TEST(XlServer, ACancelledCloseKeepsTheWorkbookExceptWhenQuitting) {
  auto app = CreateInProcessExcel();
  auto* container = static_cast<IConnectionPointContainer*>(app->QueryInterface(IID_IConnectionPointContainer));
  EventRecorder recorder;
  recorder.cancelClose = true;
  container->FindConnectionPoint(DIID_AppEvents)->Advise(&recorder);
  auto book = app->Workbooks()->Add(Variant());
  auto cell = book->Worksheets()->Item(1)->Range("A1", "A1");
  // The BeforeClose handler cancels, so the workbook stays open. Quit still closes it, after which
  // the workbook, its cells and the selection are gone.
  book->Close(false);
  EXPECT_EQ(app->Workbooks()->Count(), 1);
  app->Quit();
  EXPECT_EQ(app->Workbooks()->Count(), 0);
  EXPECT_THROW(book->Name(), EOleException);
  EXPECT_THROW(cell->SetValue(Variant(1)), EOleException);  // a closed workbook's cells are gone
  EXPECT_EQ(app->Selection(), nullptr);
}
