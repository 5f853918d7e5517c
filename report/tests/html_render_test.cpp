// The HTML renderer: one file per page with its script and footer, file
// names, elements and colour blocks, pictures in the cache folder, escaping
// and the declared encoding; the pages are read back by html5lib and PIL.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/rtl/paths.h"
#include "platform/rtl/system.h"
#include "report/html_render.h"
#include "report/tests/renderer_fixtures.h"
#include "report/tests/support/sample_reports.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

using HtmlCrosscheck = RendererTest;

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The stream is copied into memory and rewound to its start before the renderer reads it. setup
// runs on the renderer before RenderFile, so options such as CacheDir or ServerMode apply to every
// page it writes.
void RenderHtml(const std::string& stream, const std::string& name, const std::function<void(TRptRenderHTML&)>& setup = {}) {
  TMemoryStream in;
  in.WriteBuffer(stream.data(), static_cast<int64_t>(stream.size()));
  in.SetPosition(0);
  TRptRenderHTML html;
  if (setup) setup(html);
  html.RenderFile(&in, name);
}

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory iteration order is unspecified, so the names are sorted to keep the list comparisons
  // stable.
  std::sort(out.begin(), out.end());
  return out;
}

// The fixed part of every page after its page number and count.
const char kScriptTail[] =
    "\r\n"
    "function GotoPage(APageNo) {\r\n"
    "  location.href = GPageURL.replace(/{%PAGENO%}/,APageNo);\r\n"
    "}\r\n"
    "\r\n"
    "function NextPage() {\r\n"
    "  if (GPageNo < GPageCount)\r\n"
    "    {GotoPage(GPageNo + 1);}\r\n"
    "  else\r\n"
    "    {window.alert(\"This is the last page.\")}\r\n"
    "}\r\n"
    "\r\n"
    "function PrevPage() {\r\n"
    "  if (GPageNo > 1)\r\n"
    "    {GotoPage(GPageNo - 1);}\r\n"
    "  else\r\n"
    "    {window.alert(\"This is the first page.\")}\r\n"
    "}\r\n"
    "\r\n"
    "</SCRIPT>\r\n"
    "<HTML><HEAD>\r\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1250\">\r\n"
    "<STYLE TYPE=\"text/css\">\r\n"
    "<!--\r\n"
    "DIV {position:absolute; margin:0; padding:0; white-space:pre}\r\n"
    "P {margin:0}\r\n"
    "IMG {display:block; border:0}\r\n"
    "BODY {margin:0}\r\n"
    "@page {size:8.268in 11.693in; margin:0}\r\n"
    "@media print {.links {display:none}}\r\n"
    "-->\r\n"
    "</STYLE>\r\n"
    "</HEAD>\r\n"
    "<BODY>\r\n";

TEST_F(HtmlCrosscheck, OneFilePerPageWithItsScriptAndFooter) {
  TempDir dir;
  RenderHtml(MakeStream([](TBaseReport* r) { PrintCashBookSample(r, 3); }), dir.Path() + "/out.html");
  // The page number goes between the base name and the extension, giving one file for each page of
  // the three-page sample.
  EXPECT_EQ(Files(dir.Path()), (std::vector<std::string>{"out1.html", "out2.html", "out3.html"}));
  for (int i = 1; i <= 3; ++i) {
    std::string page = Read(dir.Path() + "/out" + std::to_string(i) + ".html");
    // Each page starts with its own script header. The URL pattern holds only the file name with a
    // {%PAGENO%} slot, then come the page's own number and the total count, then the fixed tail
    // that all pages share.
    std::string head = "\r\n<SCRIPT Language=Javascript>\r\nvar GPageURL = \"out{%PAGENO%}.html\";\r\nvar GPageNo = " +
                       std::to_string(i) + ";\r\nvar GPageCount = 3;\r\n" + kScriptTail;
    EXPECT_EQ(page.substr(0, head.size()), head);
    // The HTML standard's encoding prescan looks only at the first 1024 bytes, so the charset meta
    // tag must sit inside them.
    EXPECT_LT(page.find("windows-1250"), 1024u);
    std::smatch m;
    // The footer with the Previous/Next links must close the file, as the $ anchor requires; its
    // top is captured for the check below.
    ASSERT_TRUE(std::regex_search(page, m, std::regex("\r\n<DIV class=\"links\" style=\"COLOR: #000000; FONT: 10pt Arial, "
                                                      "'Liberation Sans', sans-serif; LEFT: 0px; TOP: ([0-9]+)px\">\r\n<HR><P ALIGN=CENTER>\r\n<A HREF=\""
                                                      "javascript:PrevPage\\(\\);\">Previous Page</A>\r\n --------- \r\n"
                                                      "<A HREF=\"javascript:NextPage\\(\\);\">Next Page</A>\r\n"
                                                      "</P></DIV></BODY></HTML>\r\n$")));
    // The footer sits an inch below the lowest element (the total at 10 in,
    // its box's top the face's ascent above it).
    EXPECT_EQ(std::stoi(m[1]), std::lround((10 - 0.905 * 10 / 72 + 1) * 96));
  }
}

TEST_F(HtmlCrosscheck, FileNamesAndEmptyReports) {
  TempDir dir;
  ASSERT_TRUE(CreateDir(dir.Path() + "/reports.v2"));
  std::string stream = MakeStream([](TBaseReport* r) { PrintCashBookSample(r, 3); });
  // A folder name with a dot is not taken as an extension: "out" gets ".html" added, and the page
  // URL still names only the file.
  RenderHtml(stream, dir.Path() + "/reports.v2/out");
  // An existing ".htm" extension is kept for every page file.
  RenderHtml(stream, dir.Path() + "/a.htm");
  // A name ending in a bare dot gets ".html" in place of the empty extension.
  RenderHtml(stream, dir.Path() + "/b.");
  EXPECT_EQ(Files(dir.Path()), (std::vector<std::string>{"a1.htm", "a2.htm", "a3.htm", "b1.html", "b2.html",
                                                          "b3.html", "reports.v2"}));
  EXPECT_EQ(Files(dir.Path() + "/reports.v2"), (std::vector<std::string>{"out1.html", "out2.html", "out3.html"}));
  EXPECT_NE(Read(dir.Path() + "/reports.v2/out1.html").find("var GPageURL = \"out{%PAGENO%}.html\";"),
            std::string::npos);

  // No page selected: no file and no error.
  TempDir empty;
  // The filer's selection names page 7 of a three-page report, so no page reaches the stream and
  // the renderer writes nothing.
  RenderHtml(MakeStream([](TBaseReport* r) { PrintCashBookSample(r, 3); }, unInch,
                        [](TReportFiler& f) { f.SetSelection("7"); }),
             empty.Path() + "/out.html");
  EXPECT_TRUE(Files(empty.Path()).empty());
}

// Elements of one page of the fixture below, without the script and footer.
std::vector<std::string> Elements(const std::string& page) {
  std::vector<std::string> out;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("<DIV STYLE=", 0) == 0) out.push_back(line.substr(0, line.size() - 1));
  return out;
}

TEST_F(HtmlCrosscheck, ElementsBlocksAndPictures) {
  TempDir dir;
  std::string stream = MakeStream([](TBaseReport* r) {
    r->SelectFont("Arial", 12);
    r->SetYPos(1);
    r->TextLeftAt("Left", 1);
    r->SetBold(true);
    r->SetItalic(true);
    r->SetUnderline(true);
    r->SetFontColor(clRed);
    r->TextRightAt("Right", 4);
    r->SetPen(clBlue, psSolid, 1, pmCopy);
    r->SetBrush(clYellow, bsSolid, nullptr);
    r->Rectangle(1, 2, 3, 2.5);
    r->Rectangle(1, 3, 2, 3.5);
    r->MoveTo(1, 4);
    r->LineTo(3, 5);  // diagonal: nothing
    r->LineTo(3, 6);  // vertical
    TBitmap bmp;
    bmp.SetSize(8, 4);
    bmp.Canvas()->Brush()->SetColor(clGreen);
    bmp.Canvas()->FillRect(Rect(0, 0, 8, 4));
    r->PrintBitmapRect(1, 7, 2, 7.5, &bmp);
    r->StretchDraw(Rect(0, 0, 600, 300), &bmp);  // printer pixels: 1 x 0.5 in
  });
  RenderHtml(stream, dir.Path() + "/p.html", [&](TRptRenderHTML& h) { h.CacheDir = dir.Path(); });
  std::vector<std::string> e = Elements(Read(dir.Path() + "/p1.html"));
  ASSERT_EQ(e.size(), 15u);  // 2 texts, 2 x 5 blocks, 2 pictures, 1 line (flushed last)
  const std::string arial = "'Arial', Arial, 'Liberation Sans', Helvetica, sans-serif";
  // A text box's top lies the face's ascent (0.905 of the em) above the baseline.
  const std::string top = std::to_string(std::lround((1 - 0.905 * 12 / 72) * 96));
  // Left at 1 in is 96 px; the top is (1 − 0.905·12/72) × 96 = 81.5, which rounds to 82.
  EXPECT_EQ(e[0], "<DIV STYLE=\"left:96px;top:" + top + "px;font:normal normal 12pt " + arial + "\">Left</DIV>");
  // Right-aligned text gets a box from the page's left edge to its right edge at 4 in = 384 px,
  // with a right-aligned paragraph inside. Bold, italic, underline and red all go into the style.
  EXPECT_EQ(e[1], "<DIV STYLE=\"left:0px;top:" + top + "px;width:384px;font:italic bold 12pt " + arial +
                      ";text-decoration:underline;color:#FF0000\"><P ALIGN=RIGHT>Right</DIV>");
  // Brush, then the pen's left, bottom, right and top edges; the cache folder
  // is the pages' own, so the pictures are linked by their names.
  const char* blocks[] = {"left:96px;top:192px;width:192px;height:48px;\"><IMG SRC=\"FFFF00.gif\" WIDTH=192 HEIGHT=48>",
                          "left:96px;top:192px;width:1px;height:48px;\"><IMG SRC=\"0000FF.gif\" WIDTH=1 HEIGHT=48>",
                          "left:96px;top:239px;width:192px;height:1px;\"><IMG SRC=\"0000FF.gif\" WIDTH=192 HEIGHT=1>",
                          "left:287px;top:192px;width:1px;height:48px;\"><IMG SRC=\"0000FF.gif\" WIDTH=1 HEIGHT=48>",
                          "left:96px;top:192px;width:192px;height:1px;\"><IMG SRC=\"0000FF.gif\" WIDTH=192 HEIGHT=1>"};
  std::string folder = IncludeTrailingPathDelimiter(dir.Path());
  // Rectangle(1, 2, 3, 2.5) gives left 96, top 192, width 192 and height 48 px. The one-pixel pen
  // edges on the bottom and right sit at 192+48−1 = 239 and 96+192−1 = 287, so they stay inside
  // the box.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e[static_cast<std::size_t>(2 + i)], "<DIV STYLE=\"" + std::string(blocks[i]) + "</DIV>");
  // This is the second rectangle's brush block, which links the yellow picture already written for
  // the first.
  EXPECT_NE(e[7].find("\"FFFF00.gif"), std::string::npos);  // the same file for the same colour
  // The vertical line from (3,5) to (3,6) becomes a one-pixel-wide block at 288, 480 that is 96 px
  // tall.
  EXPECT_NE(e[14].find("left:288px;top:480px;width:1px;height:96px;"), std::string::npos) << e[14];
  // Colour pictures are fixed-size 78-byte GIFs, and the file written to the cache for blue holds
  // exactly what ColorGif returns.
  EXPECT_EQ(TRptRenderHTML::ColorGif(clRed).size(), 78u);
  EXPECT_EQ(Read(folder + "0000FF.gif"), TRptRenderHTML::ColorGif(clBlue));
  // Pictures: a cache file for the bitmap, a ".jpg" one for the stretched draw.
  std::smatch m;
  // The bitmap at (1,7)-(2,7.5) becomes 96 × 48 px placed 672 px down. Its cache name is "jpg"
  // plus six characters with no extension, and the file begins with the JPEG start-of-image marker
  // FF D8.
  ASSERT_TRUE(std::regex_search(e[12], m, std::regex("left:96px;top:672px;width:96px;height:48px;\"><IMG Src=\""
                                                     "(jpg[^\"]*)\" width=96 height=48>")));
  EXPECT_EQ(m[1].str().size(), 9u);
  EXPECT_EQ(Read(folder + m[1].str()).substr(0, 2), "\xFF\xD8");
  // The stretched draw gets the same size, but its cache name ends in ".jpg".
  ASSERT_TRUE(std::regex_search(e[13], m, std::regex("IMG Src=\"(jpg[^\"]*\\.jpg)\" width=96 height=48>")));

  // The same through html5lib and PIL.
  std::ofstream(folder + "expected.txt") << "text:Left\ntext:Right\njpeg:8 4 0 128 0\njpeg:300 150 0 128 0\n";
  // The skip comes only after expected.txt is written. html_check.py reads the folder, parses the
  // pages with html5lib, opens the pictures with PIL and compares the results with the expected
  // lines.
  if (!PythonHas({"html5lib", "PIL"})) GTEST_SKIP() << "python3-html5lib or python3-pil is not installed";
  ToolRun check = RunTool({"/usr/bin/python3", REPORT_TESTS_DIR "/crosscheck/html_check.py", dir.Path()});
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(HtmlCrosscheck, ServerModeAndCacheFailures) {
  TempDir dir;
  std::string stream = MakeStream([](TBaseReport* r) {
    r->SetBrush(clYellow, bsSolid, nullptr);
    r->Rectangle(1, 2, 3, 2.5);
    TBitmap bmp;
    bmp.SetSize(2, 2);
    r->PrintBitmapRect(1, 7, 2, 7.5, &bmp);
  });
  // In server mode, pages link colour pictures under /Color/ and cached pictures under /Cache/
  // instead of by bare file name.
  RenderHtml(stream, dir.Path() + "/s.html", [&](TRptRenderHTML& h) {
    h.CacheDir = dir.Path();
    h.ServerMode = true;
  });
  std::string page = Read(dir.Path() + "/s1.html");
  EXPECT_NE(page.find("<IMG SRC=\"/Color/FFFF00.gif\" WIDTH=192 HEIGHT=48>"), std::string::npos);
  EXPECT_TRUE(std::regex_search(page, std::regex("<IMG Src=\"/Cache/jpg[A-Za-z0-9]{6}\" width=96 height=48>")));
  std::vector<std::string> files = Files(dir.Path());
  // No colour GIFs are written in this mode: the folder holds only the page and the bitmap's
  // picture.
  EXPECT_EQ(files.size(), 2u);  // the page and the picture, no colour file
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](auto& f) { return f.ends_with(".gif"); }), 0);

  // This report holds only a picture, so rendering first needs the cache folder when the picture's
  // cache file is created.
  std::string picture = MakeStream([](TBaseReport* r) {
    TBitmap bmp;
    bmp.SetSize(2, 2);
    r->PrintBitmapRect(1, 7, 2, 7.5, &bmp);
  });
  try {
    // CacheDir names a folder that does not exist, so RenderFile must throw rather than write the
    // page.
    RenderHtml(picture, dir.Path() + "/t.html", [&](TRptRenderHTML& h) { h.CacheDir = dir.Path() + "/missing"; });
    ADD_FAILURE() << "no error";
  } catch (const EReportError& e) {
    EXPECT_STREQ(e.what(), "NewCacheFile error.");
  }
}

TEST_F(HtmlCrosscheck, TextsAndNamesAreEscaped) {
  TempDir dir;
  std::string stream = MakeStream([](TBaseReport* r) {
    // The font name holds single quotes and a backslash, which the CSS font list must escape.
    r->SelectFont("Times 'New'\\", 10);
    r->SetYPos(1);
    r->TextLeftAt(Cz("Opravy <kanceláře> & úklid"), 1);
    r->TextLeftAt(Cz("Příjem ŘÍŠE ŤŮŇ ĎĚČ"), 3);
  });
  TMemoryStream in, out;
  in.WriteBuffer(stream.data(), static_cast<int64_t>(stream.size()));
  in.SetPosition(0);
  TRptRenderHTML page;
  // The page URL holds a double quote, a closing script tag, a backslash and a control byte, and
  // none of them may break the JavaScript string.
  page.PageURL = "x\"</SCRIPT>\\y\x01{%PAGENO%}.html";
  // With OutputStream set, the converter writes the page into memory instead of into files.
  page.OutputStream = &out;
  TRptConverter converter(&in, &page);
  converter.Generate(1, 0);
  std::string html(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
  // In the script the quote becomes \", the "<" of "</SCRIPT>" becomes \x3C so the script element
  // is not closed early, the backslash turns into "/", and the control byte is written as \x01.
  EXPECT_NE(html.find("var GPageURL = \"x\\\"\\x3C/SCRIPT>/y\\x01{%PAGENO%}.html\";"), std::string::npos);
  // In CSS the quotes and the backslash inside the font name are escaped with backslashes. In the
  // text, <, > and & become entities.
  EXPECT_NE(html.find(Cz("font:normal normal 10pt 'Times \\'New\\'\\\\', sans-serif\">Opravy &lt;kanceláře&gt; &amp; úklid</DIV>")),
            std::string::npos);
  // The page is saved as e1.html for the checker. The noelement line asserts that html5lib finds
  // no kanceláře element, and the url line gives the value GPageURL must hold once the string is
  // read.
  std::ofstream(dir.Path() + "/e1.html", std::ios::binary) << html;
  std::ofstream(dir.Path() + "/expected.txt")
      << "text:Opravy <kanceláře> & úklid\ntext:Příjem ŘÍŠE ŤŮŇ ĎĚČ\nnoelement:kanceláře\nurl:x\"</SCRIPT>/y\x01{%PAGENO%}.html\n";
  if (!PythonHas({"html5lib", "PIL"})) GTEST_SKIP() << "python3-html5lib or python3-pil is not installed";
  ToolRun check = RunTool({"/usr/bin/python3", REPORT_TESTS_DIR "/crosscheck/html_check.py", dir.Path()});
  EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace
