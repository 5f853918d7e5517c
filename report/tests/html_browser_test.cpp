// The HTML pages as a browser shows them: a headless browser prints a
// breakdown-like report's pages, and every word lands where the same page
// stream prints it (amounts on their rows, no page shrunk, the report's
// paper); pages copied elsewhere with their picture folder keep their lines.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "platform/gui/testing/fake_printers.h"
#include "platform/rtl/system.h"
#include "report/file_printer.h"
#include "report/html_render.h"
#include "report/tests/renderer_fixtures.h"
#include "report/tests/support/pdf_tools.h"
#include "testing/browser.h"
#include "testing/temp_dir.h"

namespace {

constexpr double kPageWidth = 8.2677;  // the office printer's A4

// Types with their receipts and expenses, as the breakdown by type prints
// them: a centred heading, boxed tab cells, names left, amounts right.
void PrintBreakdownSample(TBaseReport* r) {
  r->SelectFont("ArialCE", 14);
  r->SetFontCharset(238);
  r->SetBold(true);
  r->SetYPos(1);
  r->TextCenterAt(Cz("Rozložení příjmů a výdajů"), kPageWidth / 2);
  r->SelectFont("ArialCE", 10);
  r->SetFontCharset(238);
  r->ClearAllTabs();
  r->AddTab(0.8, pjLeft, 0.6, 5, BOXLINEALL, 0);
  r->AddTab(-1, pjLeft, 3.2, 5, BOXLINEALL, 0);
  r->AddTab(-1, pjRight, 1.4, 5, BOXLINEALL, 0);
  r->AddTab(-1, pjRight, 1.4, 5, BOXLINEALL, 0);
  const char* names[] = {"Tržby za zboží", "Nákup materiálu", "Mzdy a odměny", "Poštovné", "Vklad na účet",
                         "Úhrada faktury", "Drobný nákup", "Ostatní příjmy"};
  r->SetYPos(1.6);
  for (int i = 0; i < 8; ++i) {
    double in = i % 2 == 0 ? 1234.5 * (i + 1) + 0.25 : 0, out = i % 2 ? 87.3 * (i + 3) : 0;
    r->PrintText(Format("\tP%02d\t", i + 1) + Cz(names[i]) + "\t" + Format("%10.2f", in) + "\t" +
                 Format("%10.2f", out));
    r->NewLine();
  }
  r->SetBold(true);
  r->PrintText(Cz("\t\tCelkem\t") + Format("%10.2f", 19754.0) + "\t" + Format("%10.2f", 2095.2));
  r->NewLine();
}

class HtmlBrowserCrosscheck : public ::testing::Test {
 protected:
  void SetUp() override { printers_ = InstallFakePrinters({{"Office", OfficePrinterCaps(), true}}, 0); }
  void TearDown() override { SetPrinterBackend(nullptr); }

  // The stream printed through the printer: the job's PDF.
  std::string Printed(const std::string& stream, const TempDir& dir) {
    TMemoryStream in;
    in.WriteBuffer(stream.data(), static_cast<int64_t>(stream.size()));
    TFilePrinter p;
    p.SetStreamMode(smUser);
    p.SetStream(&in);
    p.PrintPages(0, 0, 0);
    std::string path = dir.File("printed.pdf");
    dir.Write("printed.pdf", printers_->jobs.back().pdf);
    return path;
  }

  FakePrinterBackend* printers_ = nullptr;
};

// Words drawn glyph by glyph (the printer spreads a block text that way)
// come out of pdftotext one glyph a word: glyphs that touch on one line are
// joined into one run, on both pages alike.
std::vector<PdfWord> Runs(std::vector<PdfWord> words) {
  std::vector<PdfWord> runs;
  for (const PdfWord& w : words) {
    if (!runs.empty()) {
      PdfWord& last = runs.back();
      if (std::abs(last.yMin - w.yMin) < 0.5 && w.xMin >= last.xMax - 0.5 && w.xMin - last.xMax < 1) {
        last.text += w.text;
        last.xMax = w.xMax;
        continue;
      }
    }
    runs.push_back(w);
  }
  return runs;
}

std::string Describe(const PdfWord& w) {
  std::ostringstream s;
  s << w.text << " [" << w.xMin << ", " << w.yMin << " - " << w.xMax << ", " << w.yMax << "]";
  return s.str();
}

TEST_F(HtmlBrowserCrosscheck, EveryWordLiesWhereThePageStreamPrintsIt) {
  if (!BrowserMissing().empty()) GTEST_SKIP() << BrowserMissing();
  if (!PdfToolMissing().empty()) GTEST_SKIP() << PdfToolMissing();
  TempDir dir;
  std::string stream = MakeStream(PrintBreakdownSample, unInch, [](TReportFiler& f) { f.SetAccuracyMethod(amPositioning); });
  std::string printed = Printed(stream, dir);
  TMemoryStream in;
  in.WriteBuffer(stream.data(), static_cast<int64_t>(stream.size()));
  TRptRenderHTML html;
  html.RenderFile(&in, dir.File("breakdown.html"));
  ToolRun run = BrowserPrintToPdf(dir.File("breakdown1.html"), dir.File("browser.pdf"));
  ASSERT_TRUE(std::filesystem::exists(dir.File("browser.pdf"))) << run.output;

  // The report's paper, one page (the page links are not printed).
  auto [width, height] = PdfPageSize(dir.File("browser.pdf"));
  EXPECT_NEAR(width, kPageWidth * 72, 1);
  EXPECT_NEAR(height, 11.6929 * 72, 1);
  EXPECT_EQ(PdfPageCount(dir.File("browser.pdf")), 1);

  std::vector<PdfWord> want = Runs(PdfWords(printed, 1)), got = Runs(PdfWords(dir.File("browser.pdf"), 1));
  ASSERT_GE(want.size(), 40u);
  EXPECT_EQ(got.size(), want.size());
  // Each printed word has its twin in the browser's page within a point and
  // a half on every side (a pixel of the page is three quarters of a point).
  constexpr double kTolerance = 1.5;
  for (const PdfWord& w : want) {
    const PdfWord* nearest = nullptr;
    double distance = 1e9;
    for (const PdfWord& g : got) {
      if (g.text != w.text) continue;
      double d = std::max({std::abs(g.xMin - w.xMin), std::abs(g.xMax - w.xMax), std::abs(g.yMin - w.yMin),
                           std::abs(g.yMax - w.yMax)});
      if (d < distance) distance = d, nearest = &g;
    }
    ASSERT_NE(nearest, nullptr) << "not in the browser's page: " << Describe(w);
    EXPECT_LE(distance, kTolerance) << "printed " << Describe(w) << ", browser " << Describe(*nearest);
  }
}

TEST_F(HtmlBrowserCrosscheck, PagesCopiedWithTheirFolderKeepTheirLines) {
  if (!BrowserMissing().empty()) GTEST_SKIP() << BrowserMissing();
  if (!PdfToolMissing().empty()) GTEST_SKIP() << PdfToolMissing();
  TempDir dir;
  std::string stream = MakeStream(PrintBreakdownSample);
  std::filesystem::create_directory(dir.File("made"));
  TMemoryStream in;
  in.WriteBuffer(stream.data(), static_cast<int64_t>(stream.size()));
  TRptRenderHTML html;
  html.RenderFile(&in, dir.File("made/kniha.html"));
  // Pictures sit in a folder named after the report and are linked by
  // relative names; nothing was written where the program runs.
  EXPECT_TRUE(std::filesystem::exists(dir.File("made/kniha_files/000000.gif")));
  std::string page = dir.Read("made/kniha1.html");
  EXPECT_NE(page.find("SRC=\"kniha_files/000000.gif\""), std::string::npos);
  EXPECT_EQ(page.find(dir.Path()), std::string::npos);
  std::filesystem::rename(dir.File("made"), dir.File("copied"));

  ToolRun run = BrowserPrintToPdf(dir.File("copied/kniha1.html"), dir.File("browser.pdf"));
  ASSERT_TRUE(std::filesystem::exists(dir.File("browser.pdf"))) << run.output;
  std::string printed = Printed(stream, dir);
  QImage browser = PdfPageImage(dir.File("browser.pdf"), 1, 96), paper = PdfPageImage(printed, 1, 96);
  ASSERT_FALSE(browser.isNull());
  ASSERT_FALSE(paper.isNull());
  // Along each horizontal box line of the table, in the middle of the name
  // cell, both pages are dark.
  auto dark = [](const QImage& image, int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
      if (qGray(image.pixel(x, y + dy)) < 128) return true;
    return false;
  };
  int x = static_cast<int>((1.4 + 1.6) * 96);
  int lines = 0;
  for (int y = static_cast<int>(1.4 * 96); y < static_cast<int>(3.8 * 96); ++y) {
    if (!dark(paper, x, y) || dark(paper, x, y - 3)) continue;  // the top of a line on paper
    ++lines;
    EXPECT_TRUE(dark(browser, x, y)) << "no line at " << y << " px in the browser's page";
  }
  EXPECT_GE(lines, 9);
}

}  // namespace
