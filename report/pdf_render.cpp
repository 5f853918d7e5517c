/*
 * Turns a page stream into one PDF document held in memory. DocBegin builds the catalog, the pages
 * object, the first page, the outlines, the procedure set and the fonts, all owned by owned_; the
 * other lists and pointers only refer into it. Each drawing call goes to the current page through
 * Page(), which opens a document when none is open, and each later PageBegin adds a page. DocEnd
 * numbers the objects, writes them with their cross-reference table and trailer to OutputStream,
 * and then frees them. RenderFile sends this to a file; RenderToStream sends it to a caller's
 * stream.
 */
#include "report/pdf_render.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/paths.h"
#include "report/jpeg_writer.h"
#include "report/render_files.h"

TRptRenderPDF::TRptRenderPDF(TComponent* owner) : TRptRenderStream(owner) {
  SetDisplayName("Adobe Acrobat (PDF)");
  FileExtension = "*.pdf";
}

TRptRenderPDF::~TRptRenderPDF() = default;

// The quality goes to EncodeJpeg in AddImage and is kept in 1..100, so 0 becomes 1 and 150 becomes
// 100.
void TRptRenderPDF::SetImageQuality(int quality) { imageQuality_ = std::clamp(quality, 1, 100); }

// Without a converter a default pen is returned, so callers always get a reference.
const TPen& TRptRenderPDF::Pen() const {
  static const TPen none;
  return Converter ? Converter->Pen() : none;
}

const TBrush& TRptRenderPDF::Brush() const {
  static const TBrush none;
  return Converter ? Converter->Brush() : none;
}

// Assemble numbers the catalog, outlines and pages object 1 to 3, then gives each page and its
// content two numbers, so the procedure set follows them: with 2 pages it is 3 + 4 + 1 = 8 = 2 * 2
// + 4.
int TRptRenderPDF::ProcSetNumber() const { return 2 * static_cast<int>(pages_.size()) + 4; }

void TRptRenderPDF::RenderFile(TStream* stream, const AnsiString& fileName) {
  AnsiString name = fileName;
  if (ExtractFileExt(name).empty()) name += DefaultExtension(FileExtension);
  // The stream is checked before the output file is opened; the count itself is not used.
  CheckedPageCount(stream);
  OpenOutputFile(name);
  try {
    TRptConverter converter(stream, this);
    converter.Generate(0, 0);
    // The commit comes only after Generate has returned.
    CommitOutputFile();
  } catch (...) {
    // A damaged page stops the conversion: the old file stays.
    CloseOutputFile();
    throw;
  }
  CloseOutputFile();
}

void TRptRenderPDF::RenderToStream(TStream* stream, TStream* output) {
  CheckedPageCount(stream);
  // The renderer's own output is put back after the conversion, on success and on an exception
  // alike.
  TStream* saved = OutputStream;
  OutputStream = output;
  try {
    TRptConverter converter(stream, this);
    converter.Generate(0, 0);
  } catch (...) {
    OutputStream = saved;
    throw;
  }
  OutputStream = saved;
}

// The raw-pointer lists must be emptied along with owned_, since they point into it; a null
// catalog_ marks that no document is open, which Page and DocEnd test.
void TRptRenderPDF::Clear() {
  owned_.clear();
  pages_.clear();
  images_.clear();
  fonts_.clear();
  catalog_ = nullptr;
  outlines_ = nullptr;
  pagesObject_ = nullptr;
  procSet_ = nullptr;
}

void TRptRenderPDF::DocBegin() {
  Clear();
  // Keeps ownership in owned_ and hands back the raw pointer for the lists.
  auto add = [this](auto object) {
    auto* raw = object.get();
    owned_.push_back(std::move(object));
    return raw;
  };
  catalog_ = add(std::make_unique<TRptPDFCatalog>(this));
  pagesObject_ = add(std::make_unique<TRptPDFPages>(this));
  // The first page has no previous page; PageBegin uses it for the report's first page through
  // firstPage_.
  TRptPDFPage* first = add(std::make_unique<TRptPDFPage>(this, nullptr));
  first->Name = "P1";
  pages_.push_back(first);
  outlines_ = add(std::make_unique<TRptPDFOutlines>(this));
  procSet_ = add(std::make_unique<TRptPDFProcSet>(this));
  for (int i = 0; i < kPdfFontCount; ++i) fonts_.push_back(add(std::make_unique<TRptPDFFont>(this, i)));
  // These settings hold until FontChanged reads the converter's font.
  font_ = 10;  // Times-Italic
  fontSize_ = 12;
  underline_ = strikeOut_ = false;
  rotation_ = 0;
  fontColor_ = clBlack;
  firstPage_ = true;
}

void TRptRenderPDF::PageBegin() {
  if (firstPage_) {
    firstPage_ = false;
  } else {
    // Each later page is created with the page before it.
    auto page = std::make_unique<TRptPDFPage>(this, pages_.back());
    // Names follow the count: with two pages already, the new one is "P3".
    page->Name = "P" + IntToStr(static_cast<int>(pages_.size()) + 1);
    pages_.push_back(page.get());
    owned_.push_back(std::move(page));
  }
  TRptPDFPage* page = pages_.back();
  // A stream that gives no paper size leaves the page at its own size.
  if (PageWidth > 0 && PageHeight > 0) {
    page->Width = PageWidth;
    page->Height = PageHeight;
  }
}

void TRptRenderPDF::PageEnd() {}

void TRptRenderPDF::DocEnd() {
  // Without an open document nothing is written.
  if (!catalog_) return;
  TPdfText doc;
  Assemble(doc);
  // The bytes are already in doc, so the objects can be freed before the write.
  Clear();
  if (OutputStream) OutputStream->WriteBuffer(doc.Bytes.data(), static_cast<int64_t>(doc.Bytes.size()));
}

void TRptRenderPDF::Assemble(TPdfText& doc) {
  int n = static_cast<int>(pages_.size());
  // This order fixes the object numbers, and ProcSetNumber depends on it.
  std::vector<TRptPDFObject*> order = {catalog_, outlines_, pagesObject_};
  for (TRptPDFPage* page : pages_) {
    order.push_back(page);
    order.push_back(&page->Content);
  }
  order.push_back(procSet_);
  for (TRptPDFFont* f : fonts_) order.push_back(f);
  for (TRptPDFXObject* g : images_) order.push_back(g);
  // Numbers start at 1 because entry 0 of the cross-reference table is the free head written
  // below.
  for (std::size_t k = 0; k < order.size(); ++k) order[k]->Number = static_cast<int>(k) + 1;
  (void)n;

  doc.PrintLn("%PDF-1.3");
  doc.PrintLn("%\xE2\xE3\xCF\xD3");
  doc.PrintLn();
  std::vector<std::size_t> offsets;
  for (TRptPDFObject* object : order) {
    // Each object's byte offset is taken before it is written, for its xref entry.
    offsets.push_back(doc.Bytes.size());
    object->WriteObject(doc);
  }
  std::size_t xref = doc.Bytes.size();
  // The size counts entry 0 as well as every object.
  int size = static_cast<int>(order.size()) + 1;
  doc.PrintLn("xref");
  doc.PrintLnF("0 %d", size);
  doc.PrintLn("0000000000 65535 f");
  for (std::size_t offset : offsets) {
    AnsiString digits = IntToStr(static_cast<int64_t>(offset));
    // Offsets are padded to ten digits: 1234 gives "0000001234 00000 n".
    doc.PrintLnF("%s 00000 n", AnsiString(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits);
  }
  doc.PrintLn();
  doc.PrintLn("trailer");
  doc.PrintLn("<<");
  doc.PrintLnF("/Size %d", size);
  doc.PrintLnF("/Root %d 0 R", catalog_->Number);
  doc.PrintLn(">>");
  doc.PrintLn();
  doc.PrintLn("startxref");
  // The reader finds the table through this byte offset of the "xref" line.
  doc.PrintLn(IntToStr(static_cast<int64_t>(xref)));
  doc.PrintLn("%%EOF");
}

std::string TRptRenderPDF::CompressContent(const std::string& operators, AnsiString& filter) {
  // With compression off or no handler the filter stays empty and the returned data is empty. The
  // handler may rename the filter; an empty name falls back to FlateDecode.
  filter.clear();
  if (!UseCompression || !OnCompress) return {};
  TMemoryStream source, dest;
  source.WriteBuffer(operators.data(), static_cast<int64_t>(operators.size()));
  source.SetPosition(0);
  filter = "FlateDecode";
  OnCompress(&source, &dest, filter);
  if (filter.empty()) filter = "FlateDecode";
  return std::string(static_cast<const char*>(dest.Memory()), static_cast<std::size_t>(dest.Size()));
}

TRptPDFPage* TRptRenderPDF::Page() {
  if (!catalog_) DocBegin();  // drawing outside a conversion still has a page
  return pages_.back();
}

void TRptRenderPDF::FontChanged() {
  // Without a converter the previous font settings stay.
  if (!Converter) return;
  const TFont& f = Converter->Font();
  TFontStyles style = f.Style();
  font_ = PdfFontIndex(f.Name(), style.Contains(fsBold), style.Contains(fsItalic));
  underline_ = style.Contains(fsUnderline);
  strikeOut_ = style.Contains(fsStrikeOut);
  fontSize_ = Converter->FontPoints();
  fontColor_ = f.Color();
  rotation_ = Converter->Rotation();
}

void TRptRenderPDF::Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  // Arc, Chord and Pie share one page method; the first argument tells the three apart.
  Page()->Arc(0, x1, y1, x2, y2, x3, y3, x4, y4);
}
void TRptRenderPDF::Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  Page()->Arc(1, x1, y1, x2, y2, x3, y3, x4, y4);
}
void TRptRenderPDF::Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  Page()->Arc(2, x1, y1, x2, y2, x3, y3, x4, y4);
}
void TRptRenderPDF::Ellipse(double x1, double y1, double x2, double y2) { Page()->Ellipse(x1, y1, x2, y2); }
void TRptRenderPDF::MoveTo(double x, double y) { Page()->MoveTo(x, y); }
void TRptRenderPDF::LineTo(double x, double y) { Page()->LineTo(x, y); }
void TRptRenderPDF::Polyline(const std::vector<TPoint>& points, int last) { Page()->Poly(points, last, false); }
void TRptRenderPDF::Polygon(const std::vector<TPoint>& points, int last) { Page()->Poly(points, last, true); }
void TRptRenderPDF::Rectangle(double x1, double y1, double x2, double y2) {
  Page()->Rectangle(x1, y1, x2, y2, false);
}
void TRptRenderPDF::FillRect(const TRect& r) {
  Page()->Rectangle(r.Left / 72.0, r.Top / 72.0, r.Right / 72.0, r.Bottom / 72.0, true);
}
void TRptRenderPDF::RoundRect(double x1, double y1, double x2, double y2, double cornerW, double cornerH) {
  Page()->RoundRect(x1, y1, x2, y2, cornerW, cornerH);
}

void TRptRenderPDF::TextAt(const AnsiString& text, double x, double y, double back) {
  // Degrees to radians; back moves the start against the text's direction: at 0 degrees x - back,
  // at 90 degrees y + back.
  double a = rotation_ * 3.14159265358979323846 / 180;
  Page()->Text(text, x - back * std::cos(a), y + back * std::sin(a));
}

void TRptRenderPDF::TextLeftAt(const AnsiString& text, double x, double y) { TextAt(text, x, y, 0); }
void TRptRenderPDF::TextCenterAt(const AnsiString& text, double x, double y) {
  // The start is moved back by half the text's width in the current font and size.
  TextAt(text, x, y, PdfTextWidth(font_, text, fontSize_) / 2);
}
void TRptRenderPDF::TextRightAt(const AnsiString& text, double x, double y) {
  TextAt(text, x, y, PdfTextWidth(font_, text, fontSize_));
}
// The block width is not used; the text starts at x.
void TRptRenderPDF::TextBlockAt(const AnsiString& text, double x, double, double y) { TextAt(text, x, y, 0); }
void TRptRenderPDF::TextRect(const TRect& r, const AnsiString& text, double x, double y) {
  Page()->TextRect(r.Left / 72.0, r.Top / 72.0, r.Right / 72.0, r.Bottom / 72.0, text, x, y);
}

void TRptRenderPDF::AddImage(const TBitmap& bitmap, double x1, double y1, double x2, double y2) {
  if (bitmap.Empty()) return;
  auto image = std::make_unique<TRptPDFXObject>(this);
  // Images are named G1, G2, ... in the order they are added.
  image->Name = "G" + IntToStr(static_cast<int>(images_.size()) + 1);
  image->Width = bitmap.Width();
  image->Height = bitmap.Height();
  image->Jpeg = EncodeJpeg(bitmap, imageQuality_);
  // Page() may open a document and clear images_, so it runs before the new image is listed.
  TRptPDFPage* page = Page();
  images_.push_back(image.get());
  owned_.push_back(std::move(image));
  page->Image(images_.back()->Name, x1, y1, x2, y2);
}

void TRptRenderPDF::PrintBitmapRect(TBitmap* bitmap, double x1, double y1, double x2, double y2) {
  if (bitmap) AddImage(*bitmap, x1, y1, x2, y2);
}

void TRptRenderPDF::PrintBitmap(TBitmap* bitmap, double x, double y, double scaleX, double scaleY) {
  if (!bitmap) return;
  // Scales come from the stream: kept finite so every number stays one.
  scaleX = std::clamp(scaleX, -1000.0, 1000.0);
  scaleY = std::clamp(scaleY, -1000.0, 1000.0);
  // The bitmap is taken at 72 pixels per inch: 144 pixels at scale 1 span 2 inches.
  AddImage(*bitmap, x, y, x + bitmap->Width() / 72.0 * scaleX, y + bitmap->Height() / 72.0 * scaleY);
}

void TRptRenderPDF::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (!graphic) return;
  double w = std::abs(rect.Right - rect.Left) / 72.0, h = std::abs(rect.Bottom - rect.Top) / 72.0;
  // The graphic is drawn into a bitmap of MetafileDPI pixels per inch of the rectangle.
  auto bitmap = DrawnBitmap(graphic, w * MetafileDPI, h * MetafileDPI);
  AddImage(*bitmap, rect.Left / 72.0, rect.Top / 72.0, rect.Right / 72.0, rect.Bottom / 72.0);
}

void TRptRenderPDF::Draw(TGraphic* graphic, double x, double y) {
  if (!graphic || graphic->Empty()) return;
  auto bitmap = DrawnBitmap(graphic, graphic->Width(), graphic->Height());
  AddImage(*bitmap, x, y, x + graphic->Width() / 72.0, y + graphic->Height() / 72.0);
}

void TRptRenderPDF::PrintImageRect(TStream* image, const AnsiString& extension, double x1, double y1, double x2,
                                   double y2) {
  // Without a decode handler or an image nothing is drawn; a bitmap left empty is skipped by
  // AddImage.
  if (!OnDecodeImage || !image) return;
  TBitmap bitmap;
  OnDecodeImage(this, image, extension, &bitmap);
  AddImage(bitmap, x1, y1, x2, y2);
}
