// Writes the workbooks the independent readers check: through the
// in-process model, as the components drive it.
//   xls_fixture_writer DIR            basic.xls (every kind of cell and format),
//                                     alignments.xls, formats.xls (fonts,
//                                     rotation, borders, fills, row heights,
//                                     hyperlinks), charts.xls (every chart
//                                     type)
//   xls_fixture_writer --dump FILE    prints what our reader reads (JSON)
//   xls_fixture_writer DIR --large    also big.xls (65 000 x 12) and
//                                     strings.xls (40 000 distinct texts)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <charconv>

#include "excel/biff/biff_reader.h"
#include "excel/server/xl_app.h"
#include "platform/rtl/codepages.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/system.h"

using namespace xl;

namespace {

// Builds basic.xls on a second sheet, added by passing the first sheet to Add. It has a bold,
// centred header row and three outlined data rows. It also has a formatted cell with no value,
// cells with other alignments and fonts, column widths, date values in H2:H5 and B3 as the
// selected cell.
void WriteBasic(const std::string& dir) {
  auto app = CreateInProcessExcel();
  app->SetSheetsInNewWorkbook(1);
  auto book = app->Workbooks()->Add(Variant());
  auto first = book->Worksheets()->Item(1);
  auto sheet = book->Worksheets()->Add(first);
  sheet->SetName(Cz("Přehled"));
  sheet->Outline()->SetSummaryRow(xlSummaryAbove);
  auto a1 = sheet->Range("A1", "A1");
  // Resize(1, 4) from A1 covers A1:D1, and the four array items fill those cells from left to
  // right.
  a1->Resize(1, 4)->SetValue(Variant::Array({Variant(Cz("Číslo")), Variant("Datum"), Variant(Cz("Částka")), Variant("Pravda")}));
  a1->Resize(1, 4)->Font()->SetBold(true);
  a1->Resize(1, 4)->SetHorizontalAlignment(xlCenter);
  // The text and date go in as strings, not numbers or dates. So "0001", "31.12.2024" and the
  // string amounts "1234,5" and "-0" are written as text cells. The one amount built from a double
  // (-500.25) is written as a number.
  struct Row {
    const char* text;
    const char* date;
    Variant amount;
    bool flag;
    int level;
  } rows[] = {
      {"0001", "31.12.2024", Variant("1234,5"), true, 1},
      {"žluťoučký kůň", "28.02.1900", Variant(-500.25), false, 2},
      {"1 234,50", "01.03.1900", Variant("-0"), true, 2},
  };
  // n starts at 1, so the three rows land in A2:D2, A3:D3 and A4:D4, just below the header.
  int n = 1;
  for (const Row& row : rows) {
    auto r = a1->Offset(n, 0)->Resize(1, 4);
    r->SetValue(Variant::Array({Variant(Cz(row.text)), Variant(row.date), row.amount, Variant(row.flag)}));
    // Row 2 gets outline level 1 and rows 3 and 4 get level 2. Together with the summary-above
    // setting on the sheet, this gives a grouped block under row 2.
    r->EntireRow()->SetOutlineLevel(row.level);
    ++n;
  }
  // A formatted empty cell, other alignments and fonts.
  sheet->Range("F2", "F2")->SetHorizontalAlignment(xlRight);
  // Unlike F2, E2 holds a value as well as the right alignment, so the file has both a formatted
  // empty cell and a formatted filled one.
  sheet->Range("E2", "E2")->SetValue(Variant("vpravo"));
  sheet->Range("E2", "E2")->SetHorizontalAlignment(xlRight);
  sheet->Range("E3", "E3")->SetValue(Variant(Cz("nahoře")));
  sheet->Range("E3", "E3")->SetVerticalAlignment(xlTop);
  sheet->Range("E4", "E4")->SetValue(Variant("Times"));
  // Name and size go to the same cell's font, so E4 carries one font that differs from the default
  // in two properties.
  sheet->Range("E4", "E4")->Font()->SetName("Times New Roman");
  sheet->Range("E4", "E4")->Font()->SetSize(14);
  // Offset(0, c) for c = 0..3 walks A1, B1, C1 and D1, so only the four table columns are
  // auto-fitted. Column G gets a fixed width of 20 instead.
  for (int c = 0; c < 4; ++c) a1->Offset(0, c)->EntireColumn()->AutoFit();
  sheet->Range("G1", "G1")->EntireColumn()->SetColumnWidth(20);
  // Dates passed as dates, around the 29 February 1900 the date system
  // counts; one before 1900 it cannot hold.
  TDateTime dates[] = {EncodeDate(1900, 1, 1), EncodeDate(1900, 2, 28), EncodeDate(1900, 3, 1), EncodeDate(1899, 12, 31)};
  // Each date goes to H2 shifted down by i rows as a date value, not as text. For example, i = 3
  // writes 31 December 1899 into H5.
  for (int i = 0; i < 4; ++i) sheet->Range("H2", "H2")->Offset(i, 0)->SetValue(Variant::FromDateTime(dates[i]));
  // The selection is made just before saving, so B3 is the active cell the file records.
  sheet->Range("B3", "B3")->Select();
  // main has already made dir end in '/', so this writes DIR/basic.xls.
  book->SaveAs(dir + "basic.xls");
  // Each writer makes its own application and quits it after saving, so no state carries from one
  // workbook to the next.
  app->Quit();
}

// One cell per horizontal and vertical alignment, and a cell repeating
// an earlier format (which must share its XF).
void WriteAlignments(const std::string& dir) {
  // Builds alignments.xls in column A (h0..h6) and column B (v0..v4) of the only sheet.
  auto app = CreateInProcessExcel();
  app->SetSheetsInNewWorkbook(1);
  auto book = app->Workbooks()->Add(Variant());
  auto a1 = book->Worksheets()->Item(1)->Range("A1", "A1");
  const int horizontal[] = {xlGeneral, xlLeft, xlCenter, xlRight, xlFill, xlJustify, xlCenterAcrossSelection};
  const int vertical[] = {xlTop, xlCenter, xlBottom, xlJustify, xlDistributed};
  // The loop bounds 7 and 5 are the lengths of the two arrays; adding an alignment to an array
  // needs the bound changed too.
  for (int i = 0; i < 7; ++i) {
    a1->Offset(i, 0)->SetValue(Variant("h" + std::to_string(i)));
    a1->Offset(i, 0)->SetHorizontalAlignment(horizontal[i]);
  }
  for (int i = 0; i < 5; ++i) {
    a1->Offset(i, 1)->SetValue(Variant("v" + std::to_string(i)));
    a1->Offset(i, 1)->SetVerticalAlignment(vertical[i]);
  }
  // Offset(7, 0) is A8. It gets the same right alignment that A4 got at i = 3, with a different
  // text.
  a1->Offset(7, 0)->SetValue(Variant("again"));
  a1->Offset(7, 0)->SetHorizontalAlignment(xlRight);
  book->SaveAs(dir + "alignments.xls");
  app->Quit();
}

// Every formatting property the file holds, one case a cell (the checking
// script holds the same tables), row heights and hyperlinks of each kind.
void WriteFormats(const std::string& dir) {
  // Builds formats.xls on a sheet with a renamed title. Each column tests one group of properties,
  // and rows 30–32 and column H follow.
  auto app = CreateInProcessExcel();
  app->SetSheetsInNewWorkbook(1);
  auto book = app->Workbooks()->Add(Variant());
  auto sheet = book->Worksheets()->Item(1);
  sheet->SetName(Cz("Formáty"));
  // Every cell the lambda touches gets the value "x" before it is returned, so each formatted cell
  // also holds a value. For example, cell(4, 0) is A5 and cell(0, 7) is H1.
  auto cell = [&](int r, int c) {
    auto range = sheet->Range("A1", "A1")->Offset(r, c);
    range->SetValue(Variant("x"));
    return range;
  };
  // Column A: fonts.
  cell(0, 0)->Font()->SetItalic(true);
  cell(1, 0)->Font()->SetUnderline(true);
  cell(2, 0)->Font()->SetStrikethrough(true);
  cell(3, 0)->Font()->SetColor(0x0000FF);  // red
  // A5 is held in a variable so bold, italic and a colour all go to the font of one cell.
  auto a5 = cell(4, 0);
  a5->Font()->SetBold(true);
  a5->Font()->SetItalic(true);
  a5->Font()->SetColor(0x10F010);  // nearest: green
  // Column B: orientation.
  const int orientations[] = {xlHorizontal, xlUpward, xlDownward, xlVertical, 45, -45, -90, 0};
  // B1:B8 get the eight orientations in array order: the named constants first, then plain
  // numbers.
  for (int i = 0; i < 8; ++i) cell(i, 1)->SetOrientation(orientations[i]);
  // Column C: indent, wrap, shrink.
  cell(0, 2)->SetIndentLevel(3);
  cell(1, 2)->SetWrapText(true);
  cell(2, 2)->SetShrinkToFit(true);
  // Column D: every line style with every weight on the left edge.
  const int styles[] = {xlContinuous, xlDash, xlDashDot, xlDashDotDot, xlDot, xlDouble, xlSlantDashDot, xlLineStyleNone};
  const int weights[] = {xlHairline, xlThin, xlMedium, xlThick};
  // row runs over 8 styles × 4 weights, so D1:D32 each hold one pair. Each cell gets its weight
  // first, then its style.
  int row = 0;
  for (int style : styles) {
    for (int weight : weights) {
      auto border = cell(row++, 3)->Borders(xlEdgeLeft);
      border->SetWeight(weight);
      border->SetLineStyle(style);
    }
  }
  // Column E: four edges at once.
  auto e1 = cell(0, 4);
  e1->Borders(xlEdgeLeft)->SetLineStyle(xlDouble);
  e1->Borders(xlEdgeTop)->SetLineStyle(xlDot);
  e1->Borders(xlEdgeBottom)->SetWeight(xlThick);
  e1->Borders(xlEdgeRight)->SetLineStyle(xlDash);
  // Column F: fills.
  const int patterns[] = {xlPatternSolid, xlPatternGray50, xlPatternGray75, xlPatternGray25, xlPatternHorizontal,
                          xlPatternVertical, xlPatternDown, xlPatternUp, xlPatternChecker, xlPatternSemiGray75,
                          xlPatternLightHorizontal, xlPatternLightVertical, xlPatternLightDown, xlPatternLightUp,
                          xlPatternGrid, xlPatternCrissCross, xlPatternGray16, xlPatternGray8, xlPatternAutomatic,
                          xlPatternNone};
  // row restarts at 0, so the 20 patterns fill F1:F20, each with the same interior and pattern
  // colours. After the loop row is 20, so the colour-only case below lands in F21.
  row = 0;
  for (int pattern : patterns) {
    auto interior = cell(row++, 5)->Interior();
    interior->SetPattern(pattern);
    interior->SetColor(0x00FFFF);         // yellow
    interior->SetPatternColor(0x800000);  // navy
  }
  cell(row, 5)->Interior()->SetColor(0xFF0000);  // blue alone: solid
  // Row heights.
  sheet->Range("A30", "A30")->SetRowHeight(30);
  sheet->Range("A31", "A32")->SetRowHeight(7.5);
  // Hyperlinks.
  auto links = sheet->Hyperlinks();
  links->Add(cell(0, 7), "http://example.invalid/a?b=1", "");
  links->Add(cell(1, 7), "mailto:someone@example.invalid", "");
  links->Add(cell(2, 7), "..\\data\\kniha.xls", "");
  links->Add(cell(3, 7), Cz("C:\\Dokumenty\\účty.xls"), "List1!A1");
  links->Add(cell(4, 7), "", Cz("'Formáty'!B2"));
  // H7:I8 is added without the cell lambda, so this link spans two rows and two columns of cells
  // that hold no value.
  links->Add(sheet->Range("H7", "I8"), "https://example.invalid/", "");
  book->SaveAs(dir + "formats.xls");
  app->Quit();
}

// The chart types the object model names (and the default type 51 of a
// new chart), each on the same data, plus a chart on a second sheet; a
// formatted cell and a hyperlink show that the rest reads unchanged.
void WriteCharts(const std::string& dir) {
  // Builds charts.xls with two sheets. A1:D5 holds a header row whose A1 is empty and four month
  // rows; for r = 3 the values are 103, 66 and 37.
  auto app = CreateInProcessExcel();
  app->SetSheetsInNewWorkbook(2);
  auto book = app->Workbooks()->Add(Variant());
  auto sheet = book->Worksheets()->Item(1);
  auto a1 = sheet->Range("A1", "A1");
  a1->Resize(1, 4)->SetValue(Variant::Array({Variant(""), Variant(Cz("Příjem")), Variant(Cz("Výdej")), Variant("Zisk")}));
  const char* months[] = {"leden", "únor", "březen", "duben"};
  for (int r = 0; r < 4; ++r) {
    a1->Offset(r + 1, 0)->Resize(1, 4)->SetValue(
        Variant::Array({Variant(Cz(months[r])), Variant(100.0 + r), Variant(60.0 + 2 * r), Variant(40.0 - r)}));
  }
  // The italic goes to A1, the empty corner cell of the chart's source range.
  a1->Font()->SetItalic(true);
  // Offset(6, 0) is A7, one row below the table, so the link lies outside every chart's source.
  sheet->Hyperlinks()->Add(a1->Offset(6, 0), "http://example.invalid/", "");
  const int types[] = {1, 58, 4, 5, -4151, -4169, -4098, 61, -4101, -4102, -4100, -4120, 51};
  int i = 0;
  for (int type : types) {
    // Each chart is placed 10.5 further right and 20.25 lower than the one before, all at size 240
    // × 150. For i = 2 the top-left corner is at 321, 40.5.
    auto object = sheet->ChartObjects()->Add(300 + 10.5 * i, 20.25 * i, 240, 150);
    auto chart = object->Chart();
    chart->SetChartType(type);
    // The last ChartWizard argument alternates: 1 for even i and 0 for odd i, so both values occur
    // across the list of types.
    chart->ChartWizard(sheet->Range("A1", "D5"), 1, 1, i % 2 ? 0 : 1);
    ++i;
  }
  auto second = book->Worksheets()->Item(2);
  // A single value given to the three-cell range A1:A3 fills all three cells with 7.
  second->Range("A1", "A1")->Resize(3, 1)->SetValue(Variant(7.0));
  auto object = second->ChartObjects()->Add(50, 40, 200, 100);
  object->Chart()->ChartWizard(second->Range("A1", "A3"), 0, 0, 1);
  book->SaveAs(dir + "charts.xls");
  app->Quit();
}

// Builds big.xls: 65 000 rows of 12 cells starting at A1 on one sheet.
void WriteBig(const std::string& dir) {
  auto app = CreateInProcessExcel();
  app->SetSheetsInNewWorkbook(1);
  auto book = app->Workbooks()->Add(Variant());
  auto sheet = book->Worksheets()->Item(1);
  auto a1 = sheet->Range("A1", "A1")->Resize(1, 12);
  for (int r = 0; r < 65000; ++r) {
    std::vector<Variant> row;
    // Even columns get text, odd columns get numbers. The text is "t" plus r % 1000, so only 1000
    // distinct strings repeat down the sheet. The number is r·12 + c; for example r = 2, c = 3
    // gives 27.
    for (int c = 0; c < 12; ++c) row.push_back(c % 2 ? Variant(r * 12.0 + c) : Variant("t" + std::to_string(r % 1000)));
    a1->Offset(r, 0)->SetValue(Variant::Array(std::move(row)));
  }
  book->SaveAs(dir + "big.xls");
  app->Quit();
}

// Builds strings.xls with 40 000 texts in column A, each one distinct because it contains r.
void WriteStrings(const std::string& dir) {
  auto app = CreateInProcessExcel();
  app->SetSheetsInNewWorkbook(1);
  auto book = app->Workbooks()->Add(Variant());
  auto a1 = book->Worksheets()->Item(1)->Range("A1", "A1");
  for (int r = 0; r < 40000; ++r) {
    // Every fifth text needs 16-bit characters, so both forms cross records.
    std::string text = (r % 5 ? "řetězec " : "text ") + std::to_string(r) + std::string(static_cast<std::size_t>(r % 37), 'x');
    a1->Offset(r, 0)->SetValue(Variant(Cz(text)));
  }
  book->SaveAs(dir + "strings.xls");
  app->Quit();
}

}  // namespace

// A CP1250 text as a JSON string.
std::string Json(const AnsiString& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    char32_t u = Cp1250ToUnicode(c);
    if (u == '"' || u == '\\') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
      out += buf;
    } else if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out + "\"";
}

// Prints what our reader makes of a workbook: sheets, cell values with
// their number formats, and what it did not keep.
int Dump(const char* path) {
  // Returns 1 without a message when the file cannot be opened.
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 1;
  std::string bytes;
  char buf[65536];
  // The whole file is read in 64 KiB chunks until fread returns 0, then handed to the reader in
  // one string.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  biff::ReadWorkbookResult read = biff::ReadXlsFile(bytes);
  std::string out = "{\"sheets\": [";
  for (std::size_t s = 0; s < read.sheets.size(); ++s) {
    const biff::SheetData& sheet = read.sheets[s];
    // Sheets are separated by ", " from the second one on. The same pattern is used for cells
    // (first), charts and notKept entries.
    out += (s ? ", " : "") + std::string("{\"name\": ") + Json(sheet.name) + ", \"cells\": [";
    bool first = true;
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
      for (std::size_t c = 0; c < sheet.rows[r].cells.size(); ++c) {
        const biff::Cell& cell = sheet.rows[r].cells[c];
        std::string value;
        // Only text, number and boolean cells are printed. Any other kind hits continue, which
        // skips the cell and leaves first unchanged, so no stray separator appears.
        switch (cell.kind) {
          case biff::CellKind::Text: value = Json(cell.text); break;
          case biff::CellKind::Number: {
            char n[64];
            // to_chars without a format gives the shortest text that reads back to the same
            // double; for example 1234.5 prints as 1234.5.
            auto res = std::to_chars(n, n + sizeof n, cell.number);
            value.assign(n, res.ptr);
            break;
          }
          case biff::CellKind::Boolean: value = cell.boolean ? "true" : "false"; break;
          default: continue;
        }
        // Each cell prints as [row, column, value, number format]. Row and column are the
        // positions in the reader's rows and cells vectors.
        out += (first ? "" : ", ") + std::string("[") + std::to_string(r) + ", " + std::to_string(c) + ", " + value + ", " +
               Json(sheet.styles[cell.style].numberFormat) + "]";
        first = false;
      }
    }
    out += "], \"charts\": [";
    for (std::size_t i = 0; i < sheet.charts.size(); ++i) {
      const biff::Chart& c = *sheet.charts[i];
      out += (i ? ", " : "") + std::string("{\"type\": ") + std::to_string(c.type) +
             ", \"legend\": " + (c.hasLegend ? "true" : "false") + "}";
    }
    out += "]}";
  }
  out += "], \"not_kept\": [";
  for (std::size_t i = 0; i < read.notKept.size(); ++i) out += (i ? ", " : "") + Json(read.notKept[i]);
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}

int main(int argc, char** argv) {
  // The dump mode needs exactly three arguments; otherwise the first argument is the output
  // directory.
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
    try {
      return Dump(argv[2]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "xls_fixture_writer: %s\n", e.what());
      return 1;
    }
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: xls_fixture_writer DIR [--large]\n");
    return 2;
  }
  std::string dir = argv[1];
  // A slash is appended when missing, so the writers can join dir and a file name directly.
  if (dir.back() != '/') dir += '/';
  try {
    // The writers run in order, and an exception stops the later ones. The exit codes are 0 for
    // success, 1 for an exception and 2 for usage.
    WriteBasic(dir);
    WriteAlignments(dir);
    WriteFormats(dir);
    WriteCharts(dir);
    // --large is recognised only as the second argument, and it adds the two big files after the
    // four standard ones.
    if (argc > 2 && std::strcmp(argv[2], "--large") == 0) {
      WriteBig(dir);
      WriteStrings(dir);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xls_fixture_writer: %s\n", e.what());
    return 1;
  }
  return 0;
}
