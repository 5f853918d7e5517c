#include "report/html_render.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/rtl/fileio.h"
#include "platform/rtl/paths.h"
#include "report/jpeg_writer.h"
#include "report/render_files.h"

namespace {

constexpr int kJpegQuality = 90;

AnsiString Hex2(int v) {
  static const char kDigits[] = "0123456789ABCDEF";
  return AnsiString{kDigits[(v >> 4) & 15], kDigits[v & 15]};
}

int Px(double inches) { return static_cast<int>(std::lround(std::clamp(inches, -1e6, 1e6) * 96)); }

AnsiString Pixels(double inches) { return IntToStr(Px(inches)) + "px"; }

// Inches with up to three decimals, for the page size.
AnsiString Inches(double inches) {
  long thousandths = std::lround(std::clamp(inches, 0.0, 1000.0) * 1000);
  AnsiString out = IntToStr(static_cast<int>(thousandths / 1000));
  if (long frac = thousandths % 1000) {
    char digits[4] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                      static_cast<char>('0' + frac % 10), 0};
    AnsiString f = digits;
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out + "in";
}

// A family name inside a CSS font value (between single quotes).
AnsiString CssFamily(const AnsiString& name) {
  AnsiString out = "'";
  for (char c : name) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

// The report's face names are those of the desktop it was made for
// ("ArialCE" is a code-page variant of Arial); a browser gets the name, then
// the families it has with the same metrics, then a generic family, so the
// page never falls back to a face of other widths. ascent: the part of the
// em above the baseline in those families, where a browser's line box puts
// the baseline below the top of a text's box.
struct FaceClass {
  const char* families;
  double ascent;
};

FaceClass ClassOf(const AnsiString& face) {
  AnsiString upper = UpperCase(face);
  if (upper == "ARIAL" || upper == "ARIALCE" || upper == "ARIAL CE" || upper == "MS SANS SERIF" ||
      upper == "HELVETICA" || upper == "LIBERATION SANS")
    return {"Arial, 'Liberation Sans', Helvetica, sans-serif", 0.905};
  if (upper == "TIMES NEW ROMAN" || upper == "TIMES NEW ROMAN CE" || upper == "TIMES" || upper == "LIBERATION SERIF")
    return {"'Times New Roman', 'Liberation Serif', Times, serif", 0.891};
  if (upper == "COURIER NEW" || upper == "COURIER NEW CE" || upper == "COURIER" || upper == "LIBERATION MONO")
    return {"'Courier New', 'Liberation Mono', Courier, monospace", 0.833};
  return {"sans-serif", 0.93};
}

AnsiString CssFamilies(const AnsiString& face) {
  const char* mapped = ClassOf(face).families;
  return face.empty() ? AnsiString(mapped) : CssFamily(face) + ", " + mapped;
}

// Text between tags.
AnsiString EscapeText(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out.push_back(c);
  }
  return out;
}

// An attribute value inside double quotes.
AnsiString EscapeAttribute(const AnsiString& text) {
  AnsiString out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else if (c == '<')
      out += "&lt;";
    else
      out.push_back(c);
  }
  return out;
}

// A JavaScript string inside double quotes, inside a script element.
AnsiString EscapeScript(const AnsiString& text) {
  AnsiString out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '<' || u < 0x20 || u == 0x7F) {
      out += "\\x" + Hex2(u);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void ReplaceNoCase(AnsiString& text, const AnsiString& marker, const AnsiString& value) {
  AnsiString upper = UpperCase(text), key = UpperCase(marker);
  std::size_t pos = 0;
  std::vector<std::size_t> at;
  while ((pos = upper.find(key, pos)) != std::string::npos) {
    at.push_back(pos);
    pos += key.size();
  }
  for (auto it = at.rbegin(); it != at.rend(); ++it) text.replace(*it, key.size(), value);
}

const char* const kScript[] = {
    "",
    "function GotoPage(APageNo) {",
    "  location.href = GPageURL.replace(/{%PAGENO%}/,APageNo);",
    "}",
    "",
    "function NextPage() {",
    "  if (GPageNo < GPageCount)",
    "    {GotoPage(GPageNo + 1);}",
    "  else",
    "    {window.alert(\"This is the last page.\")}",
    "}",
    "",
    "function PrevPage() {",
    "  if (GPageNo > 1)",
    "    {GotoPage(GPageNo - 1);}",
    "  else",
    "    {window.alert(\"This is the first page.\")}",
    "}",
    "",
    "</SCRIPT>",
};

// The page's style sheet: elements sit exactly where they print (no
// paragraph margins, texts on one line, pictures as blocks), the printed
// page has the report's paper and no browser margins, and the page links
// are not printed. {%PageSize%} is the report's paper.
const char* const kBodyStart[] = {
    "<HTML><HEAD>",
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1250\">",
    "<STYLE TYPE=\"text/css\">",
    "<!--",
    "DIV {position:absolute; margin:0; padding:0; white-space:pre}",
    "P {margin:0}",
    "IMG {display:block; border:0}",
    "BODY {margin:0}",
    "@page {size:{%PageSize%}; margin:0}",
    "@media print {.links {display:none}}",
    "-->",
    "</STYLE>",
    "</HEAD>",
    "<BODY>",
};

const char* const kFooter[] = {
    ("<DIV class=\"links\" style=\"COLOR: #000000; FONT: 10pt Arial, 'Liberation Sans', sans-serif; LEFT: 0px; "
     "TOP: {%MaxY%}px\">"),
    "<HR><P ALIGN=CENTER>",
    "<A HREF=\"{%PrevPageURL%}\">Previous Page</A>",
    " --------- ",
    "<A HREF=\"{%NextPageURL%}\">Next Page</A>",
    "</P></DIV></BODY></HTML>",
};

}  // namespace

TRptRenderHTML::TRptRenderHTML(TComponent* owner) : TRptRenderStream(owner) {
  SetDisplayName("Web Page (HTML)");
  FileExtension = "*.html;*.htm";
}

std::string TRptRenderHTML::ColorGif(TColor color) {
  TColor rgb = ColorToRGB(color);
  std::string gif("GIF89a\x02\x00\x02\x00\xB3\x00\x00", 13);
  gif.push_back(static_cast<char>(GetRValue(rgb)));
  gif.push_back(static_cast<char>(GetGValue(rgb)));
  gif.push_back(static_cast<char>(GetBValue(rgb)));
  gif.append(45, '\0');
  gif.append("\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00\x04\x03\x10\x48\x10\x00\x3B", 17);
  return gif;
}

AnsiString TRptRenderHTML::ColorText(TColor color) {
  TColor rgb = ColorToRGB(color);
  return Hex2(GetRValue(rgb)) + Hex2(GetGValue(rgb)) + Hex2(GetBValue(rgb));
}

void TRptRenderHTML::RenderFile(TStream* stream, const AnsiString& fileName) {
  AnsiString ext = ExtractFileExt(fileName);
  AnsiString base = fileName.substr(0, fileName.size() - ext.size());
  if (ext.empty() || ext == ".") ext = DefaultExtension(FileExtension);
  int count = CheckedPageCount(stream);
  // Pictures go beside the pages, in a folder named after the report, and
  // are linked relative to the pages, so the pages can be copied elsewhere
  // with it. A chosen cache folder is linked relative to the pages when it
  // lies below them.
  AnsiString folder, link;
  if (CacheDir.empty()) {
    link = ExtractFileName(base) + "_files/";
    folder = ExtractFilePath(base) + link;
  } else {
    folder = CacheFolder();
    AnsiString pages = IncludeTrailingPathDelimiter(ExpandFileName(ExtractFilePath(ExpandFileName(base))));
    AnsiString full = IncludeTrailingPathDelimiter(ExpandFileName(folder));
    link = full.compare(0, pages.size(), pages) == 0 ? full.substr(pages.size()) : folder;
  }
  // Every page is written beside its file first; the pages take their
  // places only when all of them were converted, so a damaged page keeps
  // the old files.
  std::vector<std::unique_ptr<TReplacingFileStream>> files;
  for (int i = 1; i <= count; ++i) {
    stream->SetPosition(0);
    TRptRenderHTML page;
    page.CacheDir = CacheDir;
    page.ServerMode = ServerMode;
    page.pictureFolder_ = folder;
    page.pictureLink_ = link;
    page.pictureFolderMade_ = !CacheDir.empty();  // a chosen folder must exist
    page.PageURL = ExtractFileName(base) + "{%PAGENO%}" + ext;
    page.OpenOutputFile(base + IntToStr(i) + ext);
    TRptConverter converter(stream, &page);
    converter.Generate(i, 0);
    files.push_back(page.ReleaseOutputFile());
  }
  for (auto& file : files) file->Commit();
}

AnsiString TRptRenderHTML::Expand(const AnsiString& text) const {
  AnsiString out = text;
  int page = Converter ? Converter->CurrentPage() : 1;
  int total = Converter ? Converter->PageCount() : 1;
  ReplaceNoCase(out, "{%PageNo%}", IntToStr(page));
  ReplaceNoCase(out, "{%TotalPages%}", IntToStr(total));
  ReplaceNoCase(out, "{%MaxY%}", IntToStr(Px(maxY_ + 1) + topOffset_));
  ReplaceNoCase(out, "{%PrevPageURL%}", "javascript:PrevPage();");
  ReplaceNoCase(out, "{%NextPageURL%}", "javascript:NextPage();");
  ReplaceNoCase(out, "{%PageSize%}", Inches(PageWidth) + " " + Inches(PageHeight));
  return out;
}

void TRptRenderHTML::PageBegin() {
  maxY_ = 0;
  PrintLn(Expand(""));
  PrintLn("<SCRIPT Language=Javascript>");
  AnsiString url = PageURL;
  std::replace(url.begin(), url.end(), '\\', '/');
  PrintLn("var GPageURL = \"" + EscapeScript(url) + "\";");
  PrintLn("var GPageNo = " + IntToStr(Converter ? Converter->CurrentPage() : 1) + ";");
  PrintLn("var GPageCount = " + IntToStr(Converter ? Converter->PageCount() : 1) + ";");
  for (const char* line : kScript) PrintLn(line);
  for (const char* line : kBodyStart) PrintLn(Expand(line));
}

void TRptRenderHTML::PageEnd() {
  for (const char* line : kFooter) PrintLn(Expand(line));
}

AnsiString TRptRenderHTML::FontStyle() const {
  if (!Converter) return "";
  const TFont& f = Converter->Font();
  AnsiString out = AnsiString("font:") + (f.Style().Contains(fsItalic) ? "italic " : "normal ") +
                   (f.Style().Contains(fsBold) ? "bold " : "normal ") + IntToStr(static_cast<int>(Converter->FontPoints())) +
                   "pt " + EscapeAttribute(CssFamilies(f.Name()));
  bool underline = f.Style().Contains(fsUnderline), strike = f.Style().Contains(fsStrikeOut);
  if (underline || strike)
    out += AnsiString(";text-decoration:") + (underline ? "underline" : "") + (underline && strike ? " " : "") +
           (strike ? "line-through" : "");
  if (f.Color() != clBlack) out += ";color:#" + ColorText(f.Color());
  return out;
}

void TRptRenderHTML::Element(double x, double y, double w, double h, const AnsiString& content, bool fontStyle,
                             const AnsiString& extra) {
  AnsiString line = "<DIV STYLE=\"left:" + IntToStr(Px(x) + leftOffset_) + "px;top:" + IntToStr(Px(y) + topOffset_) +
                    "px;";
  if (w > 0) line += "width:" + Pixels(w) + ";";
  if (h > 0) line += "height:" + Pixels(h) + ";";
  line += extra;
  if (fontStyle) line += FontStyle();
  line += "\">" + content + "</DIV>";
  PrintLn(line);
  maxY_ = std::max(maxY_, y + std::max(h, 0.0));
}

// Texts: the box's top lies the face's ascent above the baseline, where a
// browser's line box puts the baseline back; a box is never wider than the
// text or the page, and keeps its spaces.
double TRptRenderHTML::TextTop(double y) const {
  if (!Converter) return y;
  return y - Converter->FontSizeInches() * ClassOf(Converter->Font().Name()).ascent;
}

void TRptRenderHTML::TextLeftAt(const AnsiString& text, double x, double y) {
  Element(x, TextTop(y), 0, 0, EscapeText(text), true);
}

void TRptRenderHTML::TextCenterAt(const AnsiString& text, double x, double y) {
  // The box is as wide as its text and moved back by half of it.
  Element(x, TextTop(y), 0, 0, "<P ALIGN=CENTER>" + EscapeText(text), true, "transform:translateX(-50%);");
}

void TRptRenderHTML::TextRightAt(const AnsiString& text, double x, double y) {
  Element(0, TextTop(y), x, 0, "<P ALIGN=RIGHT>" + EscapeText(text), true);
}

void TRptRenderHTML::TextBlockAt(const AnsiString& text, double x, double width, double y) {
  // On paper a block text spans exactly [x, x + width]. An amount padded
  // with leading spaces keeps its right edge there (numbers line up by it,
  // whatever the browser's face); other texts start at x.
  if (!text.empty() && text.front() == ' ' && width > 0) {
    Element(x, TextTop(y), width, 0, "<P ALIGN=RIGHT>" + EscapeText(text), true);
    return;
  }
  TextLeftAt(text, x, y);
}

AnsiString TRptRenderHTML::CacheFolder() const {
  AnsiString dir = CacheDir.empty() ? GetCurrentDir() : CacheDir;
  if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += "/";
  std::replace(dir.begin(), dir.end(), '\\', '/');
  return dir;
}

AnsiString TRptRenderHTML::PictureFolder() {
  if (pictureFolder_.empty()) return CacheFolder();
  if (!pictureFolderMade_ && !DirectoryExists(pictureFolder_)) {
    if (!CreateDir(pictureFolder_)) throw EFCreateError(Format("Cannot create folder \"%s\"", pictureFolder_));
  }
  pictureFolderMade_ = true;
  return pictureFolder_;
}

AnsiString TRptRenderHTML::PictureSource(const AnsiString& name) const {
  if (pictureFolder_.empty()) return CacheFolder() + name;
  // A relative link: only what would end or redirect a URL path is escaped.
  AnsiString out;
  for (char c : pictureLink_ + name) {
    if (c == ' ' || c == '#' || c == '?' || c == '%')
      out += "%" + Hex2(static_cast<unsigned char>(c));
    else
      out.push_back(c == '\\' ? '/' : c);
  }
  return out;
}

void TRptRenderHTML::ColorBlock(TColor color, double x, double y, double w, double h) {
  AnsiString src;
  if (ServerMode) {
    src = "/Color/" + ColorText(color) + ".gif";
  } else {
    AnsiString name = ColorText(color) + ".gif";
    std::string gif = ColorGif(color);
    TFileStream file(PictureFolder() + name, fmCreate);
    file.WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
    src = PictureSource(name);
  }
  Element(x, y, w, h,
          "<IMG SRC=\"" + EscapeAttribute(src) + "\" WIDTH=" + IntToStr(std::max(Px(w), 1)) +
              " HEIGHT=" + IntToStr(std::max(Px(h), 1)) + ">",
          false);
}

void TRptRenderHTML::Rectangle(double x1, double y1, double x2, double y2) {
  double l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  double w = r - l, h = b - t, line = 1.0 / 96;
  // A clear brush or pen paints nothing, as on paper.
  if (Converter && Converter->Brush().Style() != bsClear) ColorBlock(Converter->Brush().Color(), l, t, w, h);
  if (Converter && Converter->Pen().Style() == psClear) return;
  TColor pen = Converter ? Converter->Pen().Color() : clBlack;
  ColorBlock(pen, l, t, line, h);
  ColorBlock(pen, l, b - line, w, line);
  ColorBlock(pen, r - line, t, line, h);
  ColorBlock(pen, l, t, w, line);
}

void TRptRenderHTML::FillRect(const TRect& r) { Rectangle(r.Left / 72.0, r.Top / 72.0, r.Right / 72.0, r.Bottom / 72.0); }

void TRptRenderHTML::MoveTo(double x, double y) {
  moveX_ = x;
  moveY_ = y;
}

void TRptRenderHTML::LineTo(double x, double y) {
  if (Converter && Converter->Pen().Style() == psClear) return;
  TColor pen = Converter ? Converter->Pen().Color() : clBlack;
  double thick = std::max(PenWidth, 1.0 / 96);
  if (y == moveY_)
    ColorBlock(pen, std::min(x, moveX_), y, std::abs(x - moveX_), thick);
  else if (x == moveX_)
    ColorBlock(pen, x, std::min(y, moveY_), thick, std::abs(y - moveY_));
}

AnsiString TRptRenderHTML::NewCacheFile(const AnsiString& suffix) {
  AnsiString folder = PictureFolder();
  std::optional<std::string> disk = ExistingDiskPath(folder);
  if (!disk) throw EReportError("NewCacheFile error.");
  std::string path = *disk;
  if (path.empty() || path.back() != '/') path += "/";
  path += "jpgXXXXXX" + suffix;
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) throw EReportError("NewCacheFile error.");
  ::close(fd);
  std::string made(name.data());
  return folder + made.substr(made.rfind('/') + 1);
}

void TRptRenderHTML::Picture(const TBitmap& bitmap, const AnsiString& suffix, double x1, double y1, double x2,
                             double y2) {
  if (bitmap.Empty()) return;
  AnsiString file = NewCacheFile(suffix);
  std::string jpeg = EncodeJpeg(bitmap, kJpegQuality);
  {
    TFileStream out(file, fmCreate);
    out.WriteBuffer(jpeg.data(), static_cast<int64_t>(jpeg.size()));
  }
  AnsiString src = ServerMode ? "/Cache/" + ExtractFileName(file) : PictureSource(ExtractFileName(file));
  double l = std::min(x1, x2), t = std::min(y1, y2), w = std::abs(x2 - x1), h = std::abs(y2 - y1);
  Element(l, t, w, h,
          "<IMG Src=\"" + EscapeAttribute(src) + "\" width=" + IntToStr(Px(w)) + " height=" + IntToStr(Px(h)) + ">",
          false);
}

void TRptRenderHTML::PrintBitmapRect(TBitmap* bitmap, double x1, double y1, double x2, double y2) {
  if (bitmap) Picture(*bitmap, "", x1, y1, x2, y2);
}

void TRptRenderHTML::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (!graphic) return;
  double x1 = rect.Left / 72.0, y1 = rect.Top / 72.0, x2 = rect.Right / 72.0, y2 = rect.Bottom / 72.0;
  auto bitmap = DrawnBitmap(graphic, std::abs(x2 - x1) * 300, std::abs(y2 - y1) * 300);
  Picture(*bitmap, ServerMode ? "" : ".jpg", x1, y1, x2, y2);
}
