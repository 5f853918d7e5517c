/*
 * Keeps a process-wide list of renderers and replays a stored page stream into calls on one of
 * them. Each renderer joins the list under its display name when constructed and leaves it when
 * destroyed; its drawing hooks do nothing until a subclass overrides them. The stream renderer
 * adds text output to OutputStream, which may be a replacing file it owns. The converter reads the
 * stream header and page chain through reader_, points the renderer's Converter back at itself,
 * and turns each record of a page into renderer calls. Along the way it tracks font, brush, pen,
 * current point and named values, and expands macro markers inside text.
 */
#include "report/rpt_render.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/resources.h"
#include "platform/rtl/fileio.h"
#include "platform/rtl/floatconv.h"
#include "platform/rtl/sysutils.h"
#include "report/rpt_font_manager.h"

using namespace rps;

namespace {

// The measuring resolution of formatted runs.
constexpr int kMeasureDpi = 1248;
// Every coordinate read from the stream is clamped to plus or minus this many inches before use.
constexpr double kMaxInches = 1000;

// The list is heap-allocated behind a static pointer: it is created by the first Register and
// deleted when its last entry leaves.
std::vector<std::pair<AnsiString, TRptRender*>>*& List() {
  static std::vector<std::pair<AnsiString, TRptRender*>>* list = nullptr;
  return list;
}

// Appends under the current display name; duplicate names are kept as separate entries.
void Register(TRptRender* r) {
  if (!List()) List() = new std::vector<std::pair<AnsiString, TRptRender*>>();
  List()->emplace_back(r->DisplayName(), r);
}

// Removes every entry pointing at r, and frees the list once it is empty.
void Unregister(TRptRender* r) {
  auto* list = List();
  if (!list) return;
  std::erase_if(*list, [r](const auto& e) { return e.second == r; });
  if (list->empty()) {
    delete list;
    List() = nullptr;
  }
}

// Pt converts clamped inches to points at 72 per inch; 1.5 in gives 108.
double C(double v) { return std::clamp(v, -kMaxInches, kMaxInches); }
int Pt(double inches) { return static_cast<int>(std::lround(C(inches) * 72)); }

}  // namespace

// --------------------------------------------------------------- renderer

TRptRender::TRptRender(TComponent* owner) : TRptComponent(owner) { Register(this); }
TRptRender::~TRptRender() { Unregister(this); }

// Re-registering makes the listed name follow the change, and moves the entry to the end of the
// list.
void TRptRender::SetDisplayName(const AnsiString& name) {
  Unregister(this);
  displayName_ = name;
  Register(this);
}

// The default hooks do nothing, so records reaching a renderer that does not override them are
// dropped.
void TRptRender::Arc(double, double, double, double, double, double, double, double) {}
void TRptRender::Chord(double, double, double, double, double, double, double, double) {}
void TRptRender::TextCenterAt(const AnsiString&, double, double) {}
void TRptRender::Ellipse(double, double, double, double) {}
void TRptRender::FontChanged() {}
void TRptRender::TextLeftAt(const AnsiString&, double, double) {}
void TRptRender::LineTo(double, double) {}
void TRptRender::MoveTo(double, double) {}
void TRptRender::Pie(double, double, double, double, double, double, double, double) {}
void TRptRender::Polyline(const std::vector<TPoint>&, int) {}
void TRptRender::Polygon(const std::vector<TPoint>&, int) {}
void TRptRender::TextRightAt(const AnsiString&, double, double) {}
void TRptRender::PrintImageRect(TStream*, const AnsiString&, double, double, double, double) {}
void TRptRender::PrintBitmapRect(TBitmap*, double, double, double, double) {}
void TRptRender::PrintBitmap(TBitmap*, double, double, double, double) {}
void TRptRender::StretchDraw(const TRect&, TGraphic*) {}
void TRptRender::Draw(TGraphic*, double, double) {}
void TRptRender::TextBlockAt(const AnsiString&, double, double, double) {}
void TRptRender::Rectangle(double, double, double, double) {}
void TRptRender::FillRect(const TRect&) {}
void TRptRender::TextRect(const TRect&, const AnsiString&, double, double) {}
void TRptRender::RoundRect(double, double, double, double, double, double) {}
void TRptRender::DocBegin() {}
void TRptRender::DocEnd() {}
void TRptRender::PageBegin() {}
void TRptRender::PageEnd() {}
void TRptRender::RenderFile(TStream*, const AnsiString&) {}

TRptRenderStream::~TRptRenderStream() = default;

// Nothing is written for empty text or when no output stream is set.
void TRptRenderStream::Print(const AnsiString& text) {
  if (!text.empty() && OutputStream) OutputStream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TRptRenderStream::PrintLn(const AnsiString& text) { Print(text + "\r\n"); }

// Any file owned before is closed first; the new replacing file then becomes the output stream.
void TRptRenderStream::OpenOutputFile(const AnsiString& fileName) {
  CloseOutputFile();
  ownFile_ = std::make_unique<TReplacingFileStream>(fileName);
  OutputStream = ownFile_.get();
}

void TRptRenderStream::CommitOutputFile() {
  if (ownFile_) ownFile_->Commit();
}

// Hands the owned file to the caller after sealing it, and clears OutputStream if it pointed
// there. Returns null when no file is owned.
std::unique_ptr<TReplacingFileStream> TRptRenderStream::ReleaseOutputFile() {
  if (OutputStream == ownFile_.get()) OutputStream = nullptr;
  if (ownFile_) ownFile_->Seal();
  return std::move(ownFile_);
}

// OutputStream is cleared before the file is freed so it never points at a destroyed stream; a
// stream the caller set is left in place.
void TRptRenderStream::CloseOutputFile() {
  if (OutputStream == ownFile_.get()) OutputStream = nullptr;
  ownFile_.reset();
}

// Lists only active renderers, in registration order, each with its renderer attached as the
// object.
void RendererNames(TStringList* list) {
  if (!List()) return;
  for (auto& [name, r] : *List())
    if (r->Active) list->AddObject(name, r);
}

// Builds "name|extension" pairs joined by '|'; active renderers A with ext1 and B with ext2 give
// "A|ext1|B|ext2".
AnsiString RendererFilter() {
  AnsiString out;
  if (!List()) return out;
  for (auto& [name, r] : *List()) {
    if (!r->Active) continue;
    if (!out.empty()) out += "|";
    out += name + "|" + r->FileExtension;
  }
  return out;
}

// Returns every registered renderer, active or not.
std::vector<TRptRender*> RegisteredRenderers() {
  std::vector<TRptRender*> out;
  if (List())
    for (auto& e : *List()) out.push_back(e.second);
  return out;
}

// -------------------------------------------------------------- converter

TRptConverter::TRptConverter(TStream* input, TRptRender* renderer)
    : input_(input), renderer_(renderer), reader_(*input) {
  // The font height is negative pixels at the measuring resolution; 12 pt gives -(12 x 1248 / 72)
  // = -208.
  font_.SetName("Arial");
  font_.SetColor(clBlack);
  font_.SetHeight(-static_cast<int>(std::lround(fontPoints_ * kMeasureDpi / 72)));
}

// Clears the renderer's back-pointer only if it still points at this converter.
TRptConverter::~TRptConverter() {
  if (renderer_ && renderer_->Converter == this) renderer_->Converter = nullptr;
}

// Keys are stored upper-cased, so the lookup ignores case; an unknown name yields an empty string.
AnsiString TRptConverter::NamedValue(const AnsiString& name) const {
  AnsiString key = UpperCase(name);
  for (auto& [n, v] : named_)
    if (n == key) return v;
  return "";
}

// Ids 0 to 7 format the report time with the matching pattern, 8 to 15 give page numbers and
// printer names, and 16 to 35 index the renderer's MacroData. Any other id, or an index past
// MacroData's count, gives an empty string.
AnsiString TRptConverter::MacroValue(int id) const {
  static const char* const kFormats[] = {"ddddd", "dddddd", "mm/dd/yy", "dd/mm/yy", "t", "tt", "hh:nn ampm", "hh:nn"};
  if (id >= 0 && id <= 7) return FormatDateTime(kFormats[id], dateTime_);
  switch (id) {
    case 8: return IntToStr(firstPage_);
    case 9: return IntToStr(lastPage_);
    case 10: return IntToStr(pageCount_);
    case 11:
    case 12: return IntToStr(currentPage_);
    case 13: return DeviceName();
    case 14: return DriverName();
    case 15: return PortName();
    default: break;
  }
  if (id >= 16 && id <= 35 && id - 16 < renderer_->MacroData.Count()) return renderer_->MacroData[id - 16];
  return "";
}

void TRptConverter::ExpandMacros(AnsiString& text) const {
  // Replacements are not scanned again: a value holding a marker cannot
  // make this loop.
  std::size_t pos = 0;
  // One marker is the 0xFD byte, "$RWCM" and two digits, 8 bytes replaced by a macro value. The
  // other is 0xFD, "$RWCV", 0xFC, a name and 0xFB, replaced by a named value. A missing 0xFB takes
  // the rest of the text, and a missing 0xFC gives an empty name.
  while ((pos = text.find('\xFD', pos)) != std::string::npos) {
    if (text.compare(pos + 1, 5, "$RWCM") == 0 && pos + 8 <= text.size() &&
        std::isdigit(static_cast<unsigned char>(text[pos + 6])) && std::isdigit(static_cast<unsigned char>(text[pos + 7]))) {
      // The two digits form the id; "13" gives MacroValue(13).
      AnsiString value = MacroValue((text[pos + 6] - '0') * 10 + (text[pos + 7] - '0'));
      text.replace(pos, 8, value);
      pos += value.size();
    } else if (text.compare(pos + 1, 5, "$RWCV") == 0) {
      std::size_t end = text.find('\xFB', pos + 6);
      std::size_t stop = end == std::string::npos ? text.size() : end + 1;
      AnsiString name;
      if (pos + 6 < text.size() && text[pos + 6] == '\xFC')
        name = text.substr(pos + 7, (end == std::string::npos ? text.size() : end) - (pos + 7));
      AnsiString value = NamedValue(name);
      text.replace(pos, stop - pos, value);
      pos += value.size();
    } else {
      ++pos;
    }
  }
}

// Unknown kinds yield null, and callers then skip the drawing. Bitmap data is checked before
// loading, and the bytes are copied into a memory stream for LoadFromStream.
std::unique_ptr<TGraphic> TRptConverter::LoadGraphic(const TStoredGraphic& g) {
  std::unique_ptr<TGraphic> graphic;
  switch (g.kind) {
    case kGraphicBitmap: graphic = std::make_unique<TBitmap>(); break;
    case kGraphicMetafile: graphic = std::make_unique<TMetafile>(); break;
    case kGraphicIcon: graphic = std::make_unique<TIcon>(); break;
    default: return nullptr;
  }
  if (g.kind == kGraphicBitmap) CheckStoredBitmap(g.data);
  TMemoryStream m;
  m.WriteBuffer(g.data.data(), static_cast<int64_t>(g.data.size()));
  m.SetPosition(0);
  graphic->LoadFromStream(m);
  return graphic;
}

// Page 0 plays every page in the chain. Otherwise only that 1-based page is played, and a positive
// total replaces the header's page count; an out-of-range page plays nothing. DocEnd runs even
// after a failure, and the first exception is rethrown. A nonzero clock_ fixes the date and time
// macros.
void TRptConverter::Generate(int page, int total) {
  renderer_->Converter = this;
  dateTime_ = clock_ != 0 ? clock_ : Now();
  TStreamHeader h = reader_.ReadHeader();
  title_ = h.title;
  firstPage_ = h.firstPage;
  lastPage_ = h.lastPage;
  pageCount_ = h.pageCount;
  currentPage_ = 1;
  const auto& pages = reader_.Pages();
  std::exception_ptr failure;
  renderer_->DocBegin();
  try {
    if (page == 0) {
      // As many pages as the header counts and the chain holds.
      for (const TPageRecord& p : pages) {
        reader_.Seek(p.pos);
        PlayPageToRender();
      }
    } else {
      if (total > 0) pageCount_ = total;
      if (page >= 1 && page <= static_cast<int>(pages.size())) {
        reader_.Seek(pages[static_cast<std::size_t>(page - 1)].pos);
        PlayPageToRender();
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    renderer_->DocEnd();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

// Measures at 1248 dpi and converts to inches; 2496 dots is 2 in.
double TRptConverter::PieceWidth(const AnsiString& text) {
  if (text.empty()) return 0;
  return static_cast<double>(RptFontManager().TextWidth(font_, kMeasureDpi, kMeasureDpi, text)) / kMeasureDpi;
}

// A block holds items split by 0x02, with 0x03 bytes dropped. Each item is a command letter
// followed by a parameter. The loop also runs once past a trailing separator, and empty items are
// skipped.
void TRptConverter::ApplyBlock(std::string_view block) {
  std::size_t start = 0;
  while (start <= block.size()) {
    std::size_t end = block.find('\x02', start);
    if (end == std::string_view::npos) end = block.size();
    AnsiString item;
    for (char c : block.substr(start, end - start))
      if (c != '\x03') item.push_back(c);
    start = end + 1;
    if (item.empty()) continue;
    AnsiString param = item.substr(1);
    // Style switches turn on only for the exact parameter "1"; anything else turns them off.
    bool on = param == "1";
    TFontStyles style = font_.Style();
    auto setStyle = [&](TFontStyle s) {
      if (on)
        style.Include(s);
      else
        style.Exclude(s);
      font_.SetStyle(style);
    };
    auto reset = [&] {
      font_.SetStyle(TFontStyles());
      font_.SetColor(clBlack);
      font_.SetPitch(fpDefault);
      font_.SetCharset(1);
      rotation_ = 0;
    };
    switch (item[0]) {
      case 'B': setStyle(fsBold); break;
      case 'I': setStyle(fsItalic); break;
      case 'U': setStyle(fsUnderline); break;
      case 'K': setStyle(fsStrikeOut); break;
      case 'C': font_.SetColor(static_cast<TColor>(StrToIntDef(param, 0))); break;
      case 'H': {
        char p = param.empty() ? 'D' : static_cast<char>(std::toupper(static_cast<unsigned char>(param[0])));
        font_.SetPitch(p == 'F' ? fpFixed : p == 'V' ? fpVariable : fpDefault);
        break;
      }
      case 'N': font_.SetName(param.substr(0, 60)); break;
      // The size is rounded and kept within 1..1440 pt, and unreadable text keeps the previous
      // size. "Z10.6" gives 11 pt and a height of -lround(11 x 1248 / 72) = -191.
      case 'Z': {
        double pts = fontPoints_;
        if (!TryStrToFloat(param, pts) || !std::isfinite(pts)) pts = fontPoints_;
        pts = std::clamp(std::round(pts), 1.0, 1440.0);
        fontPoints_ = pts;
        font_.SetHeight(-static_cast<int>(std::lround(pts * kMeasureDpi / 72)));
        break;
      }
      // 'r' resets style, colour, pitch, charset and rotation; 'R' also returns to Arial at 12 pt.
      case 'r': reset(); break;
      case 'R':
        reset();
        font_.SetName("Arial");
        fontPoints_ = 12;
        font_.SetHeight(-static_cast<int>(std::lround(12.0 * kMeasureDpi / 72)));
        break;
      default: break;
    }
  }
  // The renderer hears of the changes once per block, and not at all during the measuring pass.
  if (!measuring_) renderer_->FontChanged();
}

// Text without 0x01 is passed on with its alignment. Formatted text is split into pieces, measured
// as a whole, then drawn piece by piece left-aligned from a start chosen by the alignment.
void TRptConverter::DrawText(uint8_t code, const AnsiString& text, double x, double y) {
  if (text.empty()) return;
  if (text.find('\x01') == std::string::npos) {
    if (code == cTextCenter) renderer_->TextCenterAt(text, x, y);
    if (code == cTextLeft) renderer_->TextLeftAt(text, x, y);
    if (code == cTextRight) renderer_->TextRightAt(text, x, y);
    return;
  }
  // Pieces: an optional block, then plain text up to the next block.
  struct Piece {
    std::string block;
    AnsiString text;
    bool hasBlock;
  };
  std::vector<Piece> pieces;
  std::size_t i = 0;
  while (i < text.size()) {
    Piece p{"", "", false};
    if (text[i] == '\x01') {
      std::size_t end = text.find('\x04', i + 1);
      if (end == std::string::npos) end = text.size();
      p.block = text.substr(i + 1, end - i - 1);
      p.hasBlock = true;
      // An unterminated block takes the rest of the text.
      i = std::min(end + 1, text.size());
    }
    std::size_t next = text.find('\x01', i);
    if (next == std::string::npos) next = text.size();
    p.text = text.substr(i, next - i);
    i = next;
    pieces.push_back(std::move(p));
  }
  // Widths measured with the font each piece is drawn in; the font state
  // is restored before drawing.
  TFont savedFont = font_;
  // The measuring pass applies every block, so the state is restored and the drawing pass
  // reapplies the same blocks from the same start. The changes made while drawing stay in effect
  // afterwards.
  double savedPoints = fontPoints_;
  int savedRotation = rotation_;
  double sum = 0;
  measuring_ = true;  // the measuring pass tells the renderer nothing
  for (const Piece& p : pieces) {
    if (p.hasBlock) ApplyBlock(p.block);
    sum += PieceWidth(p.text);
  }
  measuring_ = false;
  font_ = savedFont;
  fontPoints_ = savedPoints;
  rotation_ = savedRotation;
  // Centring at x = 4 with pieces 1 and 2 in wide gives sum 3, a start of 2.5, and the second
  // piece at 3.5.
  double runX = code == cTextCenter ? x - sum / 2 : code == cTextRight ? x - sum : x;
  for (const Piece& p : pieces) {
    if (p.hasBlock) ApplyBlock(p.block);
    if (p.text.empty()) continue;
    renderer_->TextLeftAt(p.text, runX, y);
    runX += PieceWidth(p.text);
  }
}

// Reads the page record, takes the page size from streams of version 2000 or later, then plays
// records until cEndPage. Records no renderer hook handles are still read in full to keep the
// reader aligned, and an unknown code goes to UnexpectedCode.
void TRptConverter::PlayPageToRender() {
  TPageStreamReader& r = reader_;
  TPageRecord page = r.ReadPageRecord();
  currentPage_ = page.number;
  if (r.Version() >= kVersion2000) {
    renderer_->PageWidth = page.width;
    renderer_->PageHeight = page.height;
  }
  renderer_->PageBegin();
  auto text = [&] {
    AnsiString t = r.ReadText();
    ExpandMacros(t);
    return t;
  };
  auto pt = [&](double& x, double& y) {
    r.ReadPoint(x, y);
    x = C(x);
    y = C(y);
  };
  auto rcPoints = [&] {
    double l, t, rr, b;
    r.ReadRect(l, t, rr, b);
    return Rect(Pt(l), Pt(t), Pt(rr), Pt(b));
  };
  // The stored word is the highest index, so h + 1 points follow, 8 bytes each, checked by Need
  // before allocating. Points become 1248-dpi integers, and h is passed on as the last index.
  auto polygon = [&](bool closed) {
    int h = r.ReadWord();
    if (h < 0) UnexpectedCode();
    r.Need(static_cast<int64_t>(h + 1) * 8);
    std::vector<TPoint> points(static_cast<std::size_t>(h) + 1);
    double fx = 0, fy = 0;
    for (int k = 0; k <= h; ++k) {
      double x, y;
      pt(x, y);
      if (k == 0) fx = x, fy = y;
      points[static_cast<std::size_t>(k)] = TPoint{static_cast<int>(std::lround(x * kMeasureDpi)),
                                                   static_cast<int>(std::lround(y * kMeasureDpi))};
    }
    renderer_->MoveTo(fx, fy);
    if (closed)
      renderer_->Polygon(points, h);
    else
      renderer_->Polyline(points, h);
  };
  auto setStyle = [&](TFontStyle s, bool on) {
    TFontStyles st = font_.Style();
    if (on)
      st.Include(s);
    else
      st.Exclude(s);
    font_.SetStyle(st);
  };
  auto setPoints = [&](double inches) {
    fontPoints_ = std::clamp(std::round(inches * 72), 1.0, 1440.0);
    font_.SetHeight(-static_cast<int>(std::lround(fontPoints_ * kMeasureDpi / 72)));
  };
  // Only a bitmap replaces the brush bitmap; other graphic kinds are read and dropped.
  auto brushGraphic = [&] {
    auto g = LoadGraphic(r.ReadGraphic());
    if (dynamic_cast<TBitmap*>(g.get())) {
      brushBitmap_.reset(static_cast<TBitmap*>(g.release()));
      brush_.SetBitmap(brushBitmap_.get());
    }
  };
  while (true) {
    uint8_t code = r.ReadByte();
    switch (code) {
      case cArc:
      case cChord:
      case cPie: {
        double v[8];
        for (int k = 0; k < 8; k += 2) pt(v[k], v[k + 1]);
        if (code == cArc) renderer_->Arc(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        if (code == cChord) renderer_->Chord(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        if (code == cPie) renderer_->Pie(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        break;
      }
      // Read only to step past the record; nothing is drawn.
      case cBrushCopy:
        r.ReadGraphic();
        rcPoints();
        rcPoints();
        r.ReadLong();
        break;
      case cCopyRect:
        rcPoints();
        r.ReadLong();
        rcPoints();
        break;
      case cDraw: {
        TStoredGraphic g = r.ReadGraphic();
        double x, y;
        pt(x, y);
        if (auto graphic = LoadGraphic(g)) renderer_->Draw(graphic.get(), x, y);
        break;
      }
      case cFocusRect:
      case cFrameRect: rcPoints(); break;
      case cFillRect: renderer_->FillRect(rcPoints()); break;
      case cFloodFill: {
        double x, y;
        pt(x, y);
        r.ReadLong();
        r.ReadLong();
        break;
      }
      case cEllipse:
      case cRectangle:
      case cPlainRect: {
        double x1, y1, x2, y2;
        pt(x1, y1);
        pt(x2, y2);
        if (code == cEllipse)
          renderer_->Ellipse(x1, y1, x2, y2);
        else
          renderer_->Rectangle(x1, y1, x2, y2);
        break;
      }
      case cLineTo: {
        double x, y;
        pt(x, y);
        // A line runs from the current point, and a cMoveTo record only moves that point without
        // calling the renderer.
        renderer_->MoveTo(curX_, curY_);
        renderer_->LineTo(x, y);
        curX_ = x, curY_ = y;
        break;
      }
      case cMoveTo: pt(curX_, curY_); break;
      case cPolygon: polygon(true); break;
      case cPolyline: polygon(false); break;
      case cPrintBitmap: {
        TStoredGraphic g = r.ReadGraphic();
        double x, y;
        pt(x, y);
        double sx = r.ReadFloat(), sy = r.ReadFloat();
        auto graphic = LoadGraphic(g);
        if (auto* bmp = dynamic_cast<TBitmap*>(graphic.get())) renderer_->PrintBitmap(bmp, x, y, sx, sy);
        break;
      }
      case cPrintBitmapRect: {
        TStoredGraphic g = r.ReadGraphic();
        double x1, y1, x2, y2;
        pt(x1, y1);
        pt(x2, y2);
        auto graphic = LoadGraphic(g);
        if (auto* bmp = dynamic_cast<TBitmap*>(graphic.get())) renderer_->PrintBitmapRect(bmp, x1, y1, x2, y2);
        break;
      }
      case cRoundRect: {
        double x1, y1, x2, y2;
        pt(x1, y1);
        pt(x2, y2);
        double cw = C(r.ReadFloat()), ch = C(r.ReadFloat());
        renderer_->RoundRect(x1, y1, x2, y2, cw, ch);
        break;
      }
      case cStretchDraw: {
        TStoredGraphic g = r.ReadGraphic();
        TRect box = rcPoints();
        if (auto graphic = LoadGraphic(g)) renderer_->StretchDraw(box, graphic.get());
        break;
      }
      case cTextRect: {
        TRect box = rcPoints();
        double x, y;
        pt(x, y);
        renderer_->TextRect(box, text(), x, y);
        break;
      }
      case cTextCenter:
      case cTextLeft:
      case cTextRight: {
        // Text records store y, then the text, then x.
        double y = C(r.ReadFloat());
        AnsiString t = text();
        double x = C(r.ReadFloat());
        DrawText(code, t, x, y);
        break;
      }
      case cTextBlockOld:
      case cTextBlock: {
        double y = C(r.ReadFloat());
        AnsiString t = text();
        double x = C(r.ReadFloat()), w = C(r.ReadFloat());
        if (!t.empty()) renderer_->TextBlockAt(t, x, w, y);
        break;
      }
      case cBkMode:
      case cTransparent:
      case cOrientation: r.ReadByte(); break;
      case cBackColor: r.ReadLong(); break;
      case cScaleX:
      case cScaleY: r.ReadFloat(); break;
      case cDeviceText:
      case cBin: r.ReadText(); break;
      case cDeviceData: r.ReadBytes(r.ReadLength()); break;
      // The frame mode byte is passed to the renderer unchanged.
      case cFrameMode: renderer_->FrameMode = r.ReadByte(); break;
      case cImageData: {
        int64_t n = r.ReadLength();
        std::string bytes = r.ReadBytes(n);
        TMemoryStream m;
        m.WriteBuffer(bytes.data(), n);
        m.SetPosition(0);
        AnsiString ext = r.ReadText();
        double x1, y1, x2, y2;
        pt(x1, y1);
        pt(x2, y2);
        renderer_->PrintImageRect(&m, ext, x1, y1, x2, y2);
        break;
      }
      // Named values persist across pages for later $RWCV markers; a repeated name replaces the
      // earlier value.
      case cNamedValue: {
        AnsiString name, value;
        r.ReadNamedValue(name, value);
        AnsiString key = UpperCase(name);
        auto it = std::find_if(named_.begin(), named_.end(), [&](const auto& e) { return e.first == key; });
        if (it != named_.end())
          it->second = value;
        else
          named_.emplace_back(key, value);
        break;
      }
      case cBrushOld: {
        brush_.SetColor(static_cast<TColor>(r.ReadLong()));
        brush_.SetStyle(r.ReadByte() == 1 ? bsClear : bsSolid);
        if (r.ReadByte() == 1) brushGraphic();
        break;
      }
      case cBrushColor:
        // A colour record also drops any brush bitmap.
        brush_.SetBitmap(nullptr);
        brushBitmap_.reset();
        // The colour alone: a clear brush stays clear (the style has its
        // own record, which the writer leaves out when it did not change).
        {
          TBrushStyle style = brush_.Style();
          brush_.SetColor(static_cast<TColor>(r.ReadLong()));
          brush_.SetStyle(style);
        }
        break;
      case cBrushStyle: brush_.SetStyle(r.ReadByte() == 1 ? bsClear : bsSolid); break;
      case cBrushBitmap:
        if (r.ReadByte() == 1) brushGraphic();
        break;
      case cFontOld: {
        font_.SetName(r.ReadText().substr(0, 60));
        font_.SetColor(static_cast<TColor>(r.ReadLong()));
        uint8_t pitch = r.ReadByte();
        font_.SetPitch(pitch == 1 ? fpVariable : pitch == 2 ? fpFixed : fpDefault);
        font_.SetCharset(r.Version() >= kVersion2018 ? r.ReadByte() : 1);
        setPoints(r.ReadFloat());
        setStyle(fsBold, r.ReadByte() != 0);
        setStyle(fsItalic, r.ReadByte() != 0);
        setStyle(fsUnderline, r.ReadByte() != 0);
        setStyle(fsStrikeOut, r.ReadByte() != 0);
        // Rotation is brought into 0..359, so -90 becomes 270; streams older than version 2000
        // have none.
        rotation_ = r.Version() >= kVersion2000 ? ((r.ReadWord() % 360) + 360) % 360 : 0;
        renderer_->FontChanged();
        break;
      }
      case cFontName: font_.SetName(r.ReadText().substr(0, 60)); renderer_->FontChanged(); break;
      case cFontColor: font_.SetColor(static_cast<TColor>(r.ReadLong())); renderer_->FontChanged(); break;
      case cFontSize:
        setPoints(r.ReadFloat());
        // Streams of version 2000 or later carry a second value after the size, which is read and
        // skipped.
        if (r.Version() >= kVersion2000) r.ReadFloat();
        renderer_->FontChanged();
        break;
      case cBold: setStyle(fsBold, r.ReadByte() != 0); renderer_->FontChanged(); break;
      case cUnderline: setStyle(fsUnderline, r.ReadByte() != 0); renderer_->FontChanged(); break;
      case cItalic: setStyle(fsItalic, r.ReadByte() != 0); renderer_->FontChanged(); break;
      case cStrikeOut: setStyle(fsStrikeOut, r.ReadByte() != 0); renderer_->FontChanged(); break;
      case cSuperscript: superscript_ = r.ReadByte() != 0; renderer_->FontChanged(); break;
      case cSubscript: subscript_ = r.ReadByte() != 0; renderer_->FontChanged(); break;
      case cRotation: rotation_ = ((r.ReadWord() % 360) + 360) % 360; renderer_->FontChanged(); break;
      case cFontPitch:
      case cPlacement: r.ReadByte(); renderer_->FontChanged(); break;
      // Renderers choose the text's code page by it (238: Central European).
      case cCharset: font_.SetCharset(r.ReadByte()); renderer_->FontChanged(); break;
      case cPenOld:
        pen_.SetColor(static_cast<TColor>(r.ReadLong()));
        pen_.SetMode(PenModeFromCode(r.ReadByte()));
        // Style bytes above psInsideFrame are capped to it.
        pen_.SetStyle(static_cast<TPenStyle>(std::min<int>(r.ReadByte(), psInsideFrame)));
        // Pen widths are kept within 0..10.
        renderer_->PenWidth = std::clamp(r.ReadFloat(), 0.0, 10.0);
        break;
      case cPenColor: pen_.SetColor(static_cast<TColor>(r.ReadLong())); break;
      case cPenMode: pen_.SetMode(PenModeFromCode(r.ReadByte())); break;
      case cPenStyle: pen_.SetStyle(static_cast<TPenStyle>(std::min<int>(r.ReadByte(), psInsideFrame))); break;
      case cPenWidth: renderer_->PenWidth = std::clamp(r.ReadFloat(), 0.0, 10.0); break;
      // The end-page record is the only normal way out of the loop.
      case cEndPage: renderer_->PageEnd(); return;
      case cLineMetrics:
        r.ReadFloat();
        r.ReadFloat();
        r.ReadFloat();
        break;
      case cPreviewOnly:
      case cPrinterOnly:
      case cAllowAll: break;
      default: UnexpectedCode();
    }
  }
}
