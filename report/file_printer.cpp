/*
 * Replays a stored page stream onto a report device. Input comes from a file read directly, a
 * memory copy of that file, or a caller's stream. A header read once per open sets the title, page
 * count, orientation and printer options. Each page is then played by seeking to its record and
 * running drawing, font, pen, brush and control records until an end-of-page record, with
 * coordinates and sizes clamped first. CloseInput resets the shared input state (reader_,
 * ownStream_, input_, headerRead_), and the setters call it so a change applies at the next open.
 * BeginReplay/EndReplay bracket a replay driven from outside, while PrintPages runs a whole print
 * job, always tears down the document and input, and rethrows the first failure at the end.
 */
#include "report/file_printer.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/application.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/resources.h"
#include "platform/rtl/fileio.h"

using namespace rps;

namespace {

// Text measured by FitFontWidth at the current font, to compare against the sample width stored
// with a font size record.
constexpr const char* kSampleText =
    "abcdefg hijklmnop qrstuv wxyz ABCDEFG HIJKLMNOP QRSTUV WXYZ 0123456789";

// Coordinates beyond any paper are held here: a hostile value must not
// overflow the conversion to device pixels.
constexpr double kMaxInches = 1000;
// Upper bound in inches for font heights taken from font size records.
constexpr double kMaxFontInches = 20;

}  // namespace

TFilePrinter::TFilePrinter(TComponent* owner) : TCanvasReport(owner) {
  // Coordinates in the stream are inches and are passed to the drawing calls as they are.
  SetUnits(unInch);
  LineBuffer().SetBuffering(false);
}

TFilePrinter::~TFilePrinter() {
  // Exceptions from closing are swallowed because a destructor must not throw.
  try {
    CloseInput();
  } catch (...) {
  }
}

void TFilePrinter::SetStreamMode(TStreamMode mode) {
  // Refused while printing; the open input is closed so the next OpenInput uses the new mode.
  CheckNotPrinting();
  CloseInput();
  streamMode_ = mode;
}

void TFilePrinter::SetStream(TStream* stream) {
  CheckNotPrinting();
  CloseInput();
  // The caller keeps ownership; this stream is kept apart from ownStream_ and used only in smUser
  // mode, where it is rewound again on each open.
  userStream_ = stream;
  if (stream) stream->SetPosition(0);
}

void TFilePrinter::CloseInput() {
  // The reader was built on *input_, so it is released before the stream it reads.
  reader_.reset();
  ownStream_.reset();
  input_ = nullptr;
  headerRead_ = false;
}

// An input that is already open is only rewound; the reader and headerRead_ are kept, so the
// header is not read again.
bool TFilePrinter::OpenInput() {
  if (input_) {
    input_->SetPosition(0);
    return true;
  }
  try {
    switch (streamMode_) {
      case smMemory: {
        auto m = std::make_unique<TMemoryStream>();
        // smMemory reads the whole file into memory up front.
        m->LoadFromFile(fileName_);
        ownStream_ = std::move(m);
        break;
      }
      case smFile:
      case smTempFile:
        // smFile and smTempFile both read the file in place, with other writers denied while it is
        // open.
        ownStream_ = std::make_unique<TFileStream>(fileName_, fmOpenRead | fmShareDenyWrite);
        break;
      case smUser:
        // A missing user stream is a report error that reaches the caller, unlike I/O failures,
        // which only show a dialog.
        if (!userStream_) throw EReportError(RptText("StreamMode is smUser but Stream is nil"));
        userStream_->SetPosition(0);
        input_ = userStream_;
        break;
    }
  } catch (const EReportError&) {
    throw;
  } catch (const Exception&) {
    // Any other failure leaves no input open and is reported as a false return.
    ownStream_.reset();
    MessageDlg(RptText("Error initializing input stream ") + "\"" + fileName_ + "\"", mtError, TMsgDlgButtons{mbOK});
    return false;
  }
  // In smUser mode ownStream_ stays empty and input_ already points at the caller's stream.
  if (ownStream_) input_ = ownStream_.get();
  // Each fresh open gets a new reader, so the header has to be read again.
  reader_ = std::make_unique<TPageStreamReader>(*input_);
  headerRead_ = false;
  return true;
}

void TFilePrinter::Unexpected() {
  // The report is aborted before UnexpectedCode, for unknown record codes and negative point
  // counts.
  AbortReport();
  UnexpectedCode();
}

void TFilePrinter::ReadHeader() {
  if (headerRead_) return;
  TStreamHeader h;
  try {
    h = reader_->ReadHeader();
  } catch (const EReportError&) {
    // A damaged header aborts the report before the error is passed on.
    AbortReport();
    throw;
  }
  // Only streams of kVersion2010 or later carry a title.
  if (h.version >= kVersion2010) SetTitle(h.title);
  headerPages_ = h.pageCount;
  SetJobPages(h.pageCount);
  pageWidth_ = h.pageWidth;
  pageHeight_ = h.pageHeight;
  // Header orientation 1 means landscape; any other value means portrait.
  TBaseReport::SetOrientation(h.orientation == 1 ? TOrientation::poLandScape : TOrientation::poPortrait);
  ApplyOrientation();
  if (HasPrinter()) {
    TRptPrinterDevice* p = PrinterDevice();
    // Bin, collate, duplex and copies from the stream apply only when the user has not chosen
    // settings; the first three need a kVersion2000 stream, and copies must be positive.
    if (!SettingsChosen) {
      if (TRptDeviceMode* m = p->DeviceMode(); m && h.version >= kVersion2000) m->defaultSource = h.bin;
      if (h.version >= kVersion2000) {
        p->SetCollate(h.collate);
        p->SetDuplex(h.duplex);
      }
      if (h.copies > 0) p->SetCopies(h.copies);
    }
    // Paper is set when a size code is given or both dimensions are positive, whatever the user
    // chose.
    if (h.paperSize > 0 || (h.paperWidth > 0 && h.paperLength > 0)) p->SetPaper(h.paperSize, h.paperWidth, h.paperLength);
    if (!h.outputName.empty()) p->SetOutputFileName(h.outputName);
  }
  headerRead_ = true;
}

int TFilePrinter::StreamPages() {
  // Opens the input and reads the header on demand; returns 0 when the input cannot be opened.
  if (!InputReady()) {
    if (!OpenInput()) return 0;
    ReadHeader();
  }
  return headerPages_;
}

void TFilePrinter::GotoPage(int n) {
  const auto& pages = reader_->Pages();
  if (pages.empty()) return;
  // The page number is held inside the page table: with 10 pages, 0 becomes 1 and 12 becomes 10.
  // An empty table leaves the reader where it is.
  n = std::clamp(n, 1, static_cast<int>(pages.size()));
  reader_->Seek(pages[static_cast<std::size_t>(n - 1)].pos);
  TPageRecord p = reader_->ReadPageRecord();
  // The number stored in the page record becomes the current page.
  SetCurrentPage(p.number);
  // Per-page sizes exist only in kVersion2000 streams; older pages keep the header size.
  if (reader_->Version() >= kVersion2000) {
    pageWidth_ = p.width;
    pageHeight_ = p.height;
  }
}

void TFilePrinter::PlayPage(int n) {
  GotoPage(n);
  UpdateStatus();
  PlayRecords();
  // An orientation record seen on this page is applied only after its records are played, so it
  // takes effect for the following pages; 2 means none is pending.
  if (pendingOrientation_ != 2) {
    TBaseReport::SetOrientation(pendingOrientation_ == 1 ? TOrientation::poLandScape : TOrientation::poPortrait);
    ApplyOrientation();
    pendingOrientation_ = 2;
  }
}

// ---------------------------------------------------------------- replay

double TFilePrinter::Clamp(double inches) const { return std::clamp(inches, -kMaxInches, kMaxInches); }
// Values are clamped to ±kMaxInches before the conversion to device pixels.
int TFilePrinter::DX(double inches) const { return XI2D(Clamp(inches)); }
int TFilePrinter::DY(double inches) const { return YI2D(Clamp(inches)); }

// Only bitmaps, metafiles and icons are built, and bitmap data is checked first. Any other kind
// gives nullptr, so callers skip the drawing after its operands have been read.
std::unique_ptr<TGraphic> TFilePrinter::LoadGraphic(const TStoredGraphic& g) {
  std::unique_ptr<TGraphic> graphic;
  switch (g.kind) {
    case kGraphicBitmap:
      CheckStoredBitmap(g.data);
      graphic = std::make_unique<TBitmap>();
      break;
    case kGraphicMetafile:
      graphic = std::make_unique<TMetafile>();
      break;
    case kGraphicIcon:
      graphic = std::make_unique<TIcon>();
      break;
    default:
      return nullptr;  // another graphic class: nothing this program can draw
  }
  TMemoryStream m;
  // The graphic loads from an in-memory copy of the stored bytes, rewound to its start.
  m.WriteBuffer(g.data.data(), static_cast<int64_t>(g.data.size()));
  m.SetPosition(0);
  graphic->LoadFromStream(m);
  return graphic;
}

void TFilePrinter::ReadPoints(std::vector<TPoint>& points) {
  // The word holds the highest index, so h + 1 points follow: h = 3 reads 4 points and asks the
  // reader for 32 bytes before the vector is sized.
  int h = reader_->ReadWord();
  if (h < 0) Unexpected();
  reader_->Need(static_cast<int64_t>(h + 1) * 8);
  points.resize(static_cast<std::size_t>(h) + 1);
  for (TPoint& p : points) {
    double x, y;
    reader_->ReadPoint(x, y);
    p = TPoint{DX(x), DY(y)};
  }
}

void TFilePrinter::FitFontWidth(double sample) {
  // Text must not print wider than it was measured when the stream was
  // written: the height shrinks in steps of 1.1 device pixels until the
  // sample text fits. The step that fits is found by bisection, so a damaged
  // record (a tiny sample width under a huge font) costs a few realised
  // fonts, not thousands.
  const double size = BaseFont().Height;
  // Includes zoom, so steps are real device pixels at the current zoom.
  const double scale = YDPI() * Zoom() / 100;  // device pixels per inch of height
  auto widthAt = [&](int step) {
    SetFontHeight((size * scale - 1.1 * step) / scale);
    // Widths are rescaled to 100% zoom so they compare with the stored sample.
    return TextWidth(kSampleText) * 100 / Zoom();
  };
  double w = TextWidth(kSampleText) * 100 / Zoom();
  // The stored width went through a single float.
  const double limit = sample * (1 + 1e-6);
  if (w <= limit) return;
  // The smallest height above 0 pixels; when even that does not fit, or
  // shrinking does not narrow the text, the size stays as stored.
  int last = static_cast<int>(std::ceil(size * scale / 1.1)) - 1;
  double narrowest = last >= 1 ? widthAt(last) : w;
  // The negated test also keeps the stored size when a width is NaN.
  if (last < 1 || narrowest > limit || !(narrowest < w)) {
    SetFontHeight(size);
    return;
  }
  int lo = 0, hi = last;  // width(lo) > limit, width(hi) <= limit
  while (hi - lo > 1) {
    int mid = lo + (hi - lo) / 2;
    if (widthAt(mid) > limit)
      lo = mid;
    else
      hi = mid;
  }
  // The bisection assumes widths never grow as the step grows; hi is the smallest fitting step,
  // that is, the largest height that fits.
  SetFontHeight((size * scale - 1.1 * hi) / scale);
}

// Reads one code byte at a time until cEndPage; an unknown code aborts. Each case reads all its
// operands in stored order even when it draws nothing, so the reader stays at the start of the
// next record.
void TFilePrinter::PlayRecords() {
  TPageStreamReader& r = *reader_;
  auto text = [&] {
    AnsiString t = r.ReadText();
    ExpandMacros(t);
    return t;
  };
  // Points are clamped inches for the inch-based drawing calls; rc instead converts a rectangle to
  // device pixels.
  auto pt = [&](double& x, double& y) {
    r.ReadPoint(x, y);
    x = Clamp(x);
    y = Clamp(y);
  };
  auto rc = [&]() {
    double l, t, rr, b;
    r.ReadRect(l, t, rr, b);
    return Rect(DX(l), DY(t), DX(rr), DY(b));
  };
  auto pts4 = [&](double (&v)[8]) {
    for (int i = 0; i < 8; i += 2) pt(v[i], v[i + 1]);
  };
  TCanvas* canvas = Device()->Canvas();
  while (true) {
    uint8_t code = r.ReadByte();
    switch (code) {
      case cArc:
      case cChord:
      case cPie: {
        double v[8];
        pts4(v);
        if (code == cArc) Arc(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        if (code == cChord) Chord(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        if (code == cPie) Pie(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        break;
      }
      case cBrushCopy: {
        TStoredGraphic g = r.ReadGraphic();
        TRect dest = rc(), source = rc();
        TColor color = static_cast<TColor>(r.ReadLong());
        auto graphic = LoadGraphic(g);
        // Drawn only when the graphic is a bitmap; otherwise the record is consumed and nothing
        // appears.
        if (auto* bmp = dynamic_cast<TBitmap*>(graphic.get())) BrushCopy(dest, bmp, source, color);
        break;
      }
      case cCopyRect:
        // Both rectangles and the long are read and dropped; nothing is drawn.
        rc();
        r.ReadLong();
        rc();
        break;
      case cDraw: {
        TStoredGraphic g = r.ReadGraphic();
        double x, y;
        pt(x, y);
        if (auto graphic = LoadGraphic(g)) Draw(x, y, graphic.get());
        break;
      }
      case cFocusRect: DrawFocusRect(rc()); break;
      case cFillRect: FillRect(rc()); break;
      case cFrameRect: FrameRect(rc()); break;
      case cEllipse:
      case cRectangle:
      case cPlainRect: {
        double x1, y1, x2, y2;
        pt(x1, y1);
        pt(x2, y2);
        if (code == cEllipse) Ellipse(x1, y1, x2, y2);
        if (code == cRectangle) Rectangle(x1, y1, x2, y2);
        if (code == cPlainRect) DrawPlainRect(x1, y1, x2, y2);
        break;
      }
      case cFloodFill: {
        double x, y;
        pt(x, y);
        TColor color = static_cast<TColor>(r.ReadLong());
        // Any non-zero stored style becomes style 1.
        auto style = static_cast<TFillStyle>(r.ReadLong() == 0 ? 0 : 1);
        FloodFill(x, y, color, style);
        break;
      }
      case cLineTo:
      case cMoveTo: {
        double x, y;
        pt(x, y);
        if (code == cLineTo)
          LineTo(x, y);
        else
          MoveTo(x, y);
        break;
      }
      case cPolygon:
      case cPolyline: {
        std::vector<TPoint> points;
        ReadPoints(points);
        if (code == cPolygon)
          Polygon(points);
        else
          Polyline(points);
        break;
      }
      case cPrintBitmap: {
        TStoredGraphic g = r.ReadGraphic();
        double x, y;
        pt(x, y);
        // Bitmap scale factors are held to 0..100.
        double sx = std::clamp(r.ReadFloat(), 0.0, 100.0), sy = std::clamp(r.ReadFloat(), 0.0, 100.0);
        auto graphic = LoadGraphic(g);
        if (auto* bmp = dynamic_cast<TBitmap*>(graphic.get())) PrintBitmap(x, y, sx, sy, bmp);
        break;
      }
      case cPrintBitmapRect: {
        TStoredGraphic g = r.ReadGraphic();
        double x1, y1, x2, y2;
        pt(x1, y1);
        pt(x2, y2);
        auto graphic = LoadGraphic(g);
        if (auto* bmp = dynamic_cast<TBitmap*>(graphic.get())) PrintBitmapRect(x1, y1, x2, y2, bmp);
        break;
      }
      case cRoundRect: {
        double x1, y1, x2, y2;
        pt(x1, y1);
        pt(x2, y2);
        // Corner sizes are clamped like coordinates.
        double cw = Clamp(r.ReadFloat()), ch = Clamp(r.ReadFloat());
        RoundRect(x1, y1, x2, y2, cw, ch);
        break;
      }
      case cStretchDraw: {
        TStoredGraphic g = r.ReadGraphic();
        TRect dest = rc();
        if (auto graphic = LoadGraphic(g)) StretchDraw(dest, graphic.get());
        break;
      }
      case cTextRect: {
        TRect box = rc();
        double x, y;
        pt(x, y);
        TextRect(box, x, y, text());
        break;
      }
      case cTextCenter:
      case cTextLeft:
      case cTextRight: {
        // Text records store y first, which moves the cursor vertically while keeping its x, then
        // the text, then x.
        double y = Clamp(r.ReadFloat());
        SetCursorInches(CursorXInches(), y);
        AnsiString t = text();
        double x = Clamp(r.ReadFloat());
        if (code == cTextCenter) TextCenterAt(t, x);
        if (code == cTextLeft) TextLeftAt(t, x);
        if (code == cTextRight) TextRightAt(t, x);
        break;
      }
      case cTextBlockOld:
      case cTextBlock: {
        double y = Clamp(r.ReadFloat());
        SetCursorInches(CursorXInches(), y);
        AnsiString t = text();
        double x = Clamp(r.ReadFloat());
        double w = Clamp(r.ReadFloat());
        TextBlockAt(t, w, x);
        break;
      }
      case cBkMode: SetTextBKMode(r.ReadByte() ? bkOpaque : bkTransparent); break;
      case cBackColor: SetBackColor(static_cast<TColor>(r.ReadLong())); break;
      case cScaleX:
      // Scale records are read and ignored.
      case cScaleY: r.ReadFloat(); break;
      case cDeviceText: WriteDeviceText(text()); break;
      case cDeviceData: {
        // The bytes are always consumed; they reach the device only on a
        // page that is output.
        int64_t n = r.ReadLength();
        std::string bytes = r.ReadBytes(n);
        // On a skipped page the bytes are read but never written.
        if (PageSkipped()) break;
        TMemoryStream m;
        m.WriteBuffer(bytes.data(), n);
        m.SetPosition(0);
        // Zero-length data is not sent to the device.
        if (n > 0) WriteDeviceData(&m, n);
        break;
      }
      case cTransparent: SetTransparentBitmaps(r.ReadByte() != 0); break;
      case cFrameMode: SetFrameMode(r.ReadByte()); break;
      case cImageData: {
        // Unlike device data, image bytes are always printed, at the rectangle that follows the
        // extension text.
        int64_t n = r.ReadLength();
        TMemoryStream m;
        std::string bytes = r.ReadBytes(n);
        m.WriteBuffer(bytes.data(), n);
        m.SetPosition(0);
        AnsiString ext = r.ReadText();
        double x1, y1, x2, y2;
        pt(x1, y1);
        pt(x2, y2);
        PrintImageRect(x1, y1, x2, y2, &m, ext);
        break;
      }
      case cNamedValue: {
        AnsiString name, value;
        r.ReadNamedValue(name, value);
        SetNamedValue(name, value);
        break;
      }
      // Older brush record: colour, style (1 is clear, else solid), a flag, then a graphic when
      // the flag is 1. A non-bitmap graphic is dropped and the brush keeps its current bitmap.
      case cBrushOld: {
        TColor color = static_cast<TColor>(r.ReadLong());
        uint8_t style = r.ReadByte();
        bool has = r.ReadByte() == 1;
        canvas->Brush()->SetColor(color);
        canvas->Brush()->SetStyle(static_cast<TBrushStyle>(style == 1 ? bsClear : bsSolid));
        if (has) {
          auto graphic = LoadGraphic(r.ReadGraphic());
          if (dynamic_cast<TBitmap*>(graphic.get())) {
            // brushBitmap_ owns the bitmap the canvas brush points at, so it lives until it is
            // replaced or detached.
            brushBitmap_.reset(static_cast<TBitmap*>(graphic.release()));
            canvas->Brush()->SetBitmap(brushBitmap_.get());
          }
        }
        break;
      }
      case cBrushColor:
        // The brush is detached from the bitmap before brushBitmap_ frees it.
        canvas->Brush()->SetBitmap(nullptr);
        brushBitmap_.reset();
        // The colour alone: a clear brush stays clear (the style has its
        // own record, which the writer leaves out when it did not change).
        {
          TBrushStyle style = canvas->Brush()->Style();
          canvas->Brush()->SetColor(static_cast<TColor>(r.ReadLong()));
          canvas->Brush()->SetStyle(style);
        }
        break;
      case cBrushStyle:
        canvas->Brush()->SetStyle(r.ReadByte() == 1 ? bsClear : bsSolid);
        break;
      case cBrushBitmap:
        if (r.ReadByte() == 1) {
          auto graphic = LoadGraphic(r.ReadGraphic());
          if (dynamic_cast<TBitmap*>(graphic.get())) {
            brushBitmap_.reset(static_cast<TBitmap*>(graphic.release()));
            canvas->Brush()->SetBitmap(brushBitmap_.get());
          }
        }
        break;
      case cFontOld: {
        // Font names are cut to 60 characters.
        SetFontName(r.ReadText().substr(0, 60));
        SetFontColor(static_cast<TColor>(r.ReadLong()));
        uint8_t pitch = r.ReadByte();
        SetFontPitch(pitch == 1 ? fpVariable : pitch == 2 ? fpFixed : fpDefault);
        // The charset byte exists only in kVersion2018 streams; older ones use 1.
        SetFontCharset(r.Version() >= kVersion2018 ? r.ReadByte() : 1);
        double size = r.ReadFloat();
        // Zero, negative or NaN sizes become one point (1/72 inch); sizes are capped at
        // kMaxFontInches.
        if (!(size > 0)) size = 1 / 72.0;
        SetFontHeight(std::min(size, kMaxFontInches));
        SetBold(r.ReadByte() != 0);
        SetItalic(r.ReadByte() != 0);
        SetUnderline(r.ReadByte() != 0);
        SetStrikeOut(r.ReadByte() != 0);
        // Rotation is normalised to 0..359: -90 gives -90 % 360 = -90, then (-90 + 360) % 360 =
        // 270.
        SetFontRotation(r.Version() >= kVersion2000 ? ((r.ReadWord() % 360) + 360) % 360 : 0);
        break;
      }
      case cFontName: SetFontName(r.ReadText().substr(0, 60)); break;
      case cFontColor: SetFontColor(static_cast<TColor>(r.ReadLong())); break;
      case cFontPitch: {
        uint8_t pitch = r.ReadByte();
        SetFontPitch(pitch == 1 ? fpVariable : pitch == 2 ? fpFixed : fpDefault);
        break;
      }
      case cFontSize: {
        double size = r.ReadFloat();
        if (!(size > 0)) size = 1 / 72.0;
        SetFontHeight(std::min(size, kMaxFontInches));
        if (r.Version() >= kVersion2000) {
          double sample = r.ReadFloat();
          // Width fitting needs a kVersion2000 stream and a positive sample.
          if (sample > 0) FitFontWidth(sample);
        }
        break;
      }
      case cBold: SetBold(r.ReadByte() != 0); break;
      case cUnderline: SetUnderline(r.ReadByte() != 0); break;
      case cItalic: SetItalic(r.ReadByte() != 0); break;
      case cStrikeOut: SetStrikeOut(r.ReadByte() != 0); break;
      case cSuperscript: SetSuperscript(r.ReadByte() != 0); break;
      case cSubscript: SetSubscript(r.ReadByte() != 0); break;
      case cRotation: SetFontRotation(((r.ReadWord() % 360) + 360) % 360); break;
      // Placement values above 2 are read as 2.
      case cPlacement: SetFontAlign(std::min<int>(r.ReadByte(), 2)); break;
      case cCharset: SetFontCharset(r.ReadByte()); break;
      case cPenOld:
      case cPenColor:
      case cPenMode:
      case cPenStyle:
      case cPenWidth: {
        TPen* pen = canvas->Pen();
        auto width = [&](double inches) {
          // Width in inches is held to 0..10, then scaled by dpi, ScaleX and Zoom over 10000: 0.01
          // inch at 600 dpi with both at 100 gives 6 pixels.
          double px = std::round(XDPI() * std::clamp(inches, 0.0, 10.0) * ScaleX() * Zoom() / 10000);
          pen->SetWidth(static_cast<int>(px));
        };
        // cPenOld carries colour, mode, style and width in that order; each other pen record
        // carries just its own field.
        if (code == cPenOld || code == cPenColor) pen->SetColor(static_cast<TColor>(r.ReadLong()));
        if (code == cPenOld || code == cPenMode) pen->SetMode(PenModeFromCode(r.ReadByte()));
        // Stored styles above psInsideFrame become psInsideFrame.
        if (code == cPenOld || code == cPenStyle) pen->SetStyle(static_cast<TPenStyle>(std::min<int>(r.ReadByte(), psInsideFrame)));
        if (code == cPenOld || code == cPenWidth) width(r.ReadFloat());
        break;
      }
      // Ends the page; PlayPage then applies any pending orientation.
      case cEndPage: return;
      case cLineMetrics: {
        double a = Clamp(r.ReadFloat()), d = Clamp(r.ReadFloat()), h = Clamp(r.ReadFloat());
        SetLineMetrics(a, d, h);
        break;
      }
      case cPreviewOnly: AllowPreviewOnly(); break;
      case cPrinterOnly: AllowPrinterOnly(); break;
      case cAllowAll: AllowAll(); break;
      // Only remembered here; see PlayPage.
      case cOrientation: pendingOrientation_ = r.ReadByte() == 1 ? 1 : 0; break;
      case cBin: SelectBin(r.ReadText()); break;
      default: Unexpected();
    }
  }
}

// ---------------------------------------------------------- named values

void TFilePrinter::SetNamedValue(const AnsiString& name, const AnsiString& value) {
  // Names are stored uppercased, so lookups ignore case; an existing name is overwritten, a new
  // one is appended.
  AnsiString key = UpperCase(name);
  for (auto& [n, v] : named_)
    if (n == key) {
      v = value;
      return;
    }
  named_.emplace_back(key, value);
}

AnsiString TFilePrinter::NamedValueText(const AnsiString& name) {
  AnsiString key = UpperCase(name);
  for (auto& [n, v] : named_)
    if (n == key) return v;
  // An unknown name gives an empty string.
  return "";
}

// ------------------------------------------------------------ the job

bool TFilePrinter::BeginReplay() {
  // Resets the pending orientation and abort flag, then reopens the input from its start; returns
  // false if it cannot be opened. A header error closes the input before passing on.
  CheckNotPrinting();
  TakeReportDateTime();
  pendingOrientation_ = 2;
  SetAborted(false);
  CloseInput();
  if (!OpenInput()) return false;
  try {
    ReadHeader();
  } catch (...) {
    CloseInput();
    throw;
  }
  HookCanvasFont();
  ReadDeviceMetrics();
  SetPrinting(true);
  ResetDocumentState();
  return true;
}

void TFilePrinter::EndReplay() {
  // Does nothing unless a replay is in progress.
  if (!PrintingFlag()) return;
  EndDocumentState();
  CloseInput();
  SetPrinting(false);
}

void TFilePrinter::PrintPages(int first, int last, int copies) {
  // With no printer a dialog is shown and nothing else is touched.
  if (!HasPrinter()) {
    MessageDlg(RptText("No printers are defined, aborting print job."), mtError, TMsgDlgButtons{mbOK});
    return;
  }
  CheckNotPrinting();
  TakeReportDateTime();
  pendingOrientation_ = 2;
  SetAborted(false);
  TCursor oldCursor = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  std::exception_ptr failure;
  bool began = false;
  try {
    CloseInput();
    if (OpenInput()) {
      ReadHeader();
      if (copies > 0) SetCopies(copies);
      Device()->SetTitle(Title());
      Device()->BeginDoc();
      began = true;
      HookCanvasFont();
      SetPrinting(true);
      ResetDocumentState();
      ReadDeviceMetrics();
      int pages = headerPages_;
      // first ≤ 0 means page 1; last outside 1..pages-1 means the last page: with 10 pages, last 4
      // prints 1..4, while last 0 or 12 prints through 10.
      int from = first > 0 ? first : 1;
      int to = last >= 1 && last < pages ? last : pages;
      // An 'R' anywhere in the selection, in either case, prints the range backwards.
      bool reverse = UpperCase(Selection()).find('R') != std::string::npos;
      auto playOne = [&](int n) {
        // Unselected pages, and every page after an abort, still get a device page marked invalid
        // but are not played.
        bool valid = PageSelected(n) && !Aborted();
        SetPageInvalid(!valid);
        Device()->NewPage(valid);
        ReadDeviceMetrics();
        Application->ProcessMessages();
        if (valid) PlayPage(n);
        // The current page follows the loop number, whatever number the page record held.
        SetCurrentPage(n);
      };
      if (reverse)
        for (int n = to; n >= from; --n) playOne(n);
      else
        for (int n = from; n <= to; ++n) playOne(n);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    // The document is closed only if BeginDoc returned and the device still prints; it is aborted
    // after a failure or an abort.
    if (began && Device()->Printing()) {
      if (failure || Aborted())
        Device()->AbortDoc();
      else
        Device()->EndDoc();
    }
  } catch (...) {
    // Only the first exception is kept.
    if (!failure) failure = std::current_exception();
  }
  // Teardown always runs and the cursor is restored before any saved failure is rethrown.
  EndDocumentState();
  CloseInput();
  SetPrinting(false);
  Screen->SetCursor(oldCursor);
  if (failure) std::rethrow_exception(failure);
}
