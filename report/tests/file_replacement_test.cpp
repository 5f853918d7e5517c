// Report files are replaced whole or not at all: a report that fails or is
// cancelled while writing its page stream, and a damaged page met while
// converting to PDF or HTML, leave the files that were there byte for byte
// (and no temporary beside them), and say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "report/html_render.h"
#include "report/pdf_render.h"
#include "report/tests/renderer_fixtures.h"
#include "report/tests/support/sample_reports.h"
#include "testing/temp_dir.h"

namespace {

using FileReplacement = RendererTest;

// Every file of the folder with its bytes.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir.Path()))
    out[e.path().filename().string()] = dir.Read(e.path().filename().string());
  return out;
}

// The message of what run raised ("" when it ran through).
std::string Failure(const std::function<void()>& run) {
  try {
    run();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

void ThreePagesThenFail(TBaseReport* r) {
  PrintCashBookSample(r, 3);
  throw EReportError("the report data went away");
}

// A stream whose second page holds a record code that does not exist.
std::string DamagedOnPageTwo() {
  std::string s = MakeStream([](TBaseReport* r) { PrintCashBookSample(r, 3); });
  TMemoryStream m;
  m.WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
  rps::TPageStreamReader reader(m);
  reader.ReadHeader();
  // Page 2's record: code, two links, number and page size (19 bytes), then
  // its state records; the first one's code is replaced.
  std::size_t at = static_cast<std::size_t>(reader.Pages()[1].pos) + 19;
  s[at] = static_cast<char>(255);
  return s;
}

TEST_F(FileReplacement, FailedOrCancelledReportsAndDamagedPagesKeepTheOldFiles) {
  const std::string kOld = "the report printed yesterday\n";
  struct Case {
    const char* what;
    std::vector<std::string> files;  // present before, kept byte for byte
    std::function<void(const TempDir&)> run;
    std::string message;
  } cases[] = {
      {"page stream written to the file, report fails",
       {"book.rps"},
       [](const TempDir& d) {
         TReportFiler f;
         f.SetStreamMode(smFile);
         f.SetFileName(d.File("book.rps"));
         f.OnPrint = [&](TObject*) { ThreePagesThenFail(&f); };
         f.RunReport();
       },
       "the report data went away"},
      {"page stream kept in memory and saved at the end, report fails",
       {"book.rps"},
       [](const TempDir& d) {
         TReportFiler f;
         f.SetStreamMode(smMemory);
         f.SetFileName(d.File("book.rps"));
         f.OnPrint = [&](TObject*) { ThreePagesThenFail(&f); };
         f.RunReport();
       },
       "the report data went away"},
      {"page stream written to the file, report cancelled",
       {"book.rps"},
       [](const TempDir& d) {
         TReportFiler f;
         f.SetStreamMode(smFile);
         f.SetFileName(d.File("book.rps"));
         f.OnPrint = [&](TObject*) {
           PrintCashBookSample(&f, 2);
           f.AbortReport();
         };
         f.RunReport();
       },
       ""},
      {"PDF of a stream damaged on page 2",
       {"book.pdf"},
       [](const TempDir& d) {
         std::string s = DamagedOnPageTwo();
         TMemoryStream in;
         in.WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
         TRptRenderPDF pdf;
         pdf.RenderFile(&in, d.File("book.pdf"));
       },
       "Unexpected code found in report file."},
      {"HTML pages of a stream damaged on page 2",
       {"book1.html", "book2.html", "book3.html"},
       [](const TempDir& d) {
         std::string s = DamagedOnPageTwo();
         TMemoryStream in;
         in.WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
         TRptRenderHTML html;
         html.RenderFile(&in, d.File("book.html"));
       },
       "Unexpected code found in report file."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& f : c.files) dir.Write(f, kOld + f);
    std::map<std::string, std::string> before = Snapshot(dir);
    EXPECT_EQ(Failure([&] { c.run(dir); }), c.message) << c.what;
    // The same files with the same bytes: nothing replaced, nothing left over.
    EXPECT_EQ(Snapshot(dir), before) << c.what;
  }
}

TEST_F(FileReplacement, CompleteOutputsReplaceTheFilesAndMissingFoldersSaySo) {
  TempDir dir;
  dir.Write("book.rps", "old");
  dir.Write("book.pdf", "old");
  std::string stream = MakeStream([](TBaseReport* r) { PrintCashBookSample(r, 2); });
  TReportFiler f;
  f.SetStreamMode(smFile);
  f.SetFileName(dir.File("book.rps"));
  f.OnPrint = [&](TObject*) { PrintCashBookSample(&f, 2); };
  f.RunReport();
  EXPECT_EQ(dir.Read("book.rps").substr(0, 1), "Z");
  TMemoryStream in;
  in.WriteBuffer(stream.data(), static_cast<int64_t>(stream.size()));
  TRptRenderPDF pdf;
  pdf.RenderFile(&in, dir.File("book.pdf"));
  EXPECT_EQ(dir.Read("book.pdf").substr(0, 8), "%PDF-1.3");
  EXPECT_EQ(Snapshot(dir).size(), 2u);

  // A folder that does not exist: the error says so, with the system's reason.
  TReportFiler g;
  g.SetStreamMode(smFile);
  g.SetFileName(dir.File("missing/book.rps"));
  g.OnPrint = [&](TObject*) { PrintCashBookSample(&g, 1); };
  std::string message = Failure([&] { g.RunReport(); });
  EXPECT_EQ(message, "Cannot create file \"" + dir.File("missing/book.rps") + "\": No such file or directory");
}

}  // namespace
