/*
 * Records report drawing calls as a binary stream of records, each opened by a one-byte code, so a
 * player can replay them later. Output collects in a buffer and is flushed to the stream that the
 * stream mode selects. A document is a header followed by a chain of page records; each page
 * record links back to the one before it and is patched forward when the next page starts. Pen,
 * brush and font settings are cached, and only their changes are written before each drawing
 * record. StartDocument must come before any drawing call and FinishDocument ends the run; page
 * links, the page count and named values are patched into bytes already written.
 */
#include "report/report_filer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gui/application.h"
#include "platform/rtl/fileio.h"
#include "platform/rtl/replacing_stream.h"

using namespace rps;

namespace {

// Largest number of bytes held before a flush; a single write bigger than this goes straight to
// the stream.
constexpr std::size_t kBufferSize = 16384;
// Fixed sample whose width is written with each font size record.
constexpr const char* kSampleText =
    "abcdefg hijklmnop qrstuv wxyz ABCDEFG HIJKLMNOP QRSTUV WXYZ 0123456789";

// Maps a graphic's runtime class to the kind byte written before its data; any other class, or
// null, yields kGraphicOther.
uint8_t GraphicKind(TGraphic* g) {
  if (dynamic_cast<TBitmap*>(g)) return kGraphicBitmap;
  if (dynamic_cast<TMetafile*>(g)) return kGraphicMetafile;
  if (dynamic_cast<TIcon*>(g)) return kGraphicIcon;
  return kGraphicOther;
}

// Named values are matched without regard to letter case.
bool SameName(const AnsiString& a, const AnsiString& b) { return UpperCase(a) == UpperCase(b); }

}  // namespace

TReportFiler::TReportFiler(TComponent* owner) : TBaseReport(owner) {}

// A filer destroyed mid-run still leaves the document state, and any error from that is swallowed
// so the destructor does not throw.
TReportFiler::~TReportFiler() {
  if (PrintingFlag()) {
    try {
      EndDocumentState();
    } catch (...) {
    }
    if (ownDevice_) SetDevice(nullptr);
  }
}

TCanvas* TReportFiler::GetCanvas() { return Device()->Canvas(); }

// ---------------------------------------------------------------- output

int64_t TReportFiler::Pos() const { return stream_->Position() + static_cast<int64_t>(buffer_.size()); }

// Every direct stream access below calls this first, so bytes reach the stream in the order they
// were written.
void TReportFiler::FlushBuffer() {
  if (buffer_.empty()) return;
  stream_->WriteBuffer(buffer_.data(), static_cast<int64_t>(buffer_.size()));
  buffer_.clear();
}

// Bytes are dropped while suppress_ is positive or while no stream is open.
void TReportFiler::WriteBytes(const void* data, std::size_t n) {
  if (n == 0 || suppress_ > 0 || !stream_) return;
  // Flushing before an append that would overflow keeps the buffer at kBufferSize or less; for
  // example, 16000 buffered bytes plus 500 new ones flush the 16000 first.
  if (buffer_.size() + n > kBufferSize) FlushBuffer();
  // Data larger than the buffer goes directly to the stream, after the flush above, so it still
  // lands after the earlier bytes.
  if (n > kBufferSize)
    stream_->WriteBuffer(data, static_cast<int64_t>(n));
  else
    buffer_.append(static_cast<const char*>(data), n);
}

// Overwrites four bytes at an earlier position and then returns to the end, so later writes
// continue where they left off; the flush first turns buffered bytes into real stream bytes that
// can be reached by seeking.
void TReportFiler::PatchLong(int64_t pos, int32_t value) {
  FlushBuffer();
  int64_t here = stream_->Position();
  std::string b;
  PutLong(b, value);
  stream_->SetPosition(pos);
  stream_->WriteBuffer(b.data(), 4);
  stream_->SetPosition(here);
}

// Same as PatchLong, for a two-byte field.
void TReportFiler::PatchWord(int64_t pos, int value) {
  FlushBuffer();
  int64_t here = stream_->Position();
  std::string b;
  PutWord(b, value);
  stream_->SetPosition(pos);
  stream_->WriteBuffer(b.data(), 2);
  stream_->SetPosition(here);
}

// Drawing calls write only while a page record is open, the page is not skipped and output is not
// suppressed.
bool TReportFiler::Ready() {
  CheckPrinting();
  return !PageSkipped() && pageRecordPos_ != 0 && suppress_ == 0;
}

// Unlike Ready, this tests the printing flag instead of calling CheckPrinting, so setters can run
// outside a report and simply record nothing.
bool TReportFiler::StateReady() { return PrintingFlag() && !PageSkipped() && pageRecordPos_ != 0 && suppress_ == 0; }

// Lets the application handle pending messages after each drawing record.
void TReportFiler::Done() { Application->ProcessMessages(); }

// Converts inches to the written coordinate by adding the origin in inches and then scaling by
// percent; with inches 1, OriginX 0 and ScaleX 50 the result is 0.5.
double TReportFiler::SX(double inches) const { return (inches + OriginX() / UnitsFactor()) * ScaleX() / 100; }
double TReportFiler::SY(double inches) const { return (inches + OriginY() / UnitsFactor()) * ScaleY() / 100; }

// Takes a point in report units; dividing by UnitsFactor gives inches before SX and SY apply
// origin and scale.
void TReportFiler::PutPointUnits(std::string& out, double x, double y) const {
  PutFloat(out, SX(x / UnitsFactor()));
  PutFloat(out, SY(y / UnitsFactor()));
}

// Takes a point in device pixels, which XD2I and YD2I turn into inches.
void TReportFiler::PutDevicePoint(std::string& out, int x, int y) const {
  PutFloat(out, SX(XD2I(x)));
  PutFloat(out, SY(YD2I(y)));
}

void TReportFiler::PutDeviceRect(std::string& out, const TRect& r) const {
  PutDevicePoint(out, r.Left, r.Top);
  PutDevicePoint(out, r.Right, r.Bottom);
}

// Writes a graphic either as a reference to one already in the stream or as a kind byte, a
// four-byte size and the saved data.
void TReportFiler::PutGraphic(std::string& out, TGraphic* graphic) {
  uint8_t kind = GraphicKind(graphic);
  // A reuse request set by ReuseGraphic is used once: the stored position replaces the data and
  // the request is cleared.
  if (pendingReuse_ != 0) {
    PutByte(out, static_cast<uint8_t>(kind + kGraphicReference));
    PutLong(out, static_cast<int32_t>(pendingReuse_));
    pendingReuse_ = 0;
    return;
  }
  PutByte(out, kind);
  // out is written at the current stream position: the size field follows
  // the bytes already in out.
  lastGraphicPos_ = Pos() + static_cast<int64_t>(out.size());
  // Only bitmaps, metafiles and icons save data; any other kind writes a size of zero and no
  // bytes.
  TMemoryStream data;
  if (kind != kGraphicOther && graphic) graphic->SaveToStream(data);
  PutLong(out, static_cast<int32_t>(data.Size()));
  out.append(static_cast<const char*>(data.Memory()), static_cast<std::size_t>(data.Size()));
}

// ----------------------------------------------------------------- state

void TReportFiler::SyncState() {
  // Called before each drawing record; only what changed since the last state record is written.
  WriteBrushState(false);
  WritePenState(false);
  WriteFontState(false);
}

// Each property is compared with the value cached at the last write; force, used when each page
// starts, writes every property.
void TReportFiler::WriteBrushState(bool force) {
  TBrush* b = Device()->Canvas()->Brush();
  std::string out;
  if (force || b->Color() != brushColor_) {
    PutByte(out, cBrushColor);
    PutLong(out, static_cast<int32_t>(b->Color()));
  }
  if (force || static_cast<int>(b->Style()) != brushStyle_) {
    PutByte(out, cBrushStyle);
    PutByte(out, static_cast<uint8_t>(b->Style()));
  }
  // A present brush bitmap is written in full on every call because its contents are not cached; a
  // removed bitmap is written once as a 0 flag.
  bool hasBitmap = b->Bitmap() && !b->Bitmap()->Empty();
  if (hasBitmap) {
    PutByte(out, cBrushBitmap);
    PutByte(out, 1);
    PutGraphic(out, b->Bitmap());
  } else if (force || brushBitmap_) {
    PutByte(out, cBrushBitmap);
    PutByte(out, 0);
  }
  // The cache is updated whether or not anything was written, so the next call compares against
  // the canvas as it is now.
  brushColor_ = b->Color();
  brushStyle_ = static_cast<int>(b->Style());
  brushBitmap_ = hasBitmap;
  Write(out);
}

// A change to name, pitch, character set, bold, italic, underline or strike-out also forces the
// size record, since these change the sample width; superscript and subscript do not.
void TReportFiler::WriteFontState(bool force) {
  const TSaveFont& f = BaseFont();
  std::string out;
  bool sizeNeeded = force;
  // Names are cut to 60 characters, and the cut name is what gets cached and compared.
  AnsiString name = f.Name.substr(0, 60);
  // Writes a flag record when forced or changed, updates the cache and, when sizes is true, marks
  // the size record as needed.
  auto flag = [&](uint8_t code, bool now, bool& last, bool sizes) {
    if (!force && now == last) return;
    PutByte(out, code);
    PutByte(out, now ? 1 : 0);
    last = now;
    if (sizes) sizeNeeded = true;
  };
  if (force || name != font_.name) {
    PutByte(out, cFontName);
    PutText(out, name);
    font_.name = name;
    sizeNeeded = true;
  }
  if (force || f.Color != font_.color) {
    PutByte(out, cFontColor);
    PutLong(out, static_cast<int32_t>(f.Color));
    font_.color = f.Color;
  }
  if (force || f.Pitch != font_.pitch) {
    PutByte(out, cFontPitch);
    PutByte(out, f.Pitch);
    font_.pitch = f.Pitch;
    sizeNeeded = true;
  }
  if (force || f.CharSet != font_.charset) {
    PutByte(out, cCharset);
    PutByte(out, f.CharSet);
    font_.charset = f.CharSet;
    sizeNeeded = true;
  }
  flag(cBold, f.Bold, font_.bold, true);
  flag(cItalic, f.Italic, font_.italic, true);
  flag(cUnderline, f.Underline, font_.underline, true);
  flag(cStrikeOut, f.StrikeOut, font_.strikeOut, true);
  flag(cSuperscript, f.Superscript, font_.superscript, false);
  flag(cSubscript, f.Subscript, font_.subscript, false);
  if (force || f.Rotation != font_.rotation) {
    PutByte(out, cRotation);
    PutWord(out, f.Rotation);
    font_.rotation = f.Rotation;
  }
  if (force || f.Align != font_.placement) {
    PutByte(out, cPlacement);
    PutByte(out, f.Align);
    font_.placement = f.Align;
  }
  double size = f.Height;  // inches
  if (sizeNeeded || size != font_.size) {
    PutByte(out, cFontSize);
    PutFloat(out, size);
    // The sample's width in inches at full scale: players shrink a font
    // whose sample comes out wider on their device.
    ++suppress_;
    // While suppress_ is raised, WriteBytes drops anything written. Dividing by ScaleX over 100
    // and by UnitsFactor gives full-scale inches: a width of 3 at ScaleX 50 and UnitsFactor 1
    // gives 6.
    double sample = TextWidth(kSampleText) * 100 / ScaleX() / UnitsFactor();
    --suppress_;
    PutFloat(out, sample);
    font_.size = size;
  }
  Write(out);
}

// Same change-only scheme as the brush; the mode is written through PenModeCode rather than as its
// raw value.
void TReportFiler::WritePenState(bool force) {
  TPen* p = Device()->Canvas()->Pen();
  std::string out;
  if (force || p->Color() != penColor_) {
    PutByte(out, cPenColor);
    PutLong(out, static_cast<int32_t>(p->Color()));
  }
  if (force || static_cast<int>(p->Mode()) != penMode_) {
    PutByte(out, cPenMode);
    PutByte(out, PenModeCode(p->Mode()));
  }
  if (force || static_cast<int>(p->Style()) != penStyle_) {
    PutByte(out, cPenStyle);
    PutByte(out, static_cast<uint8_t>(p->Style()));
  }
  // Pen width goes from pixels to inches: 3 pixels at 300 dpi is 0.01 inch.
  double width = static_cast<double>(p->Width()) / XDPI();
  if (force || width != penWidth_) {
    PutByte(out, cPenWidth);
    PutFloat(out, width);
  }
  penColor_ = p->Color();
  penMode_ = static_cast<int>(p->Mode());
  penStyle_ = static_cast<int>(p->Style());
  penWidth_ = width;
  Write(out);
}

// ------------------------------------------------------------ the pages

void TReportFiler::StartPageRecord() {
  // Record layout is the code byte, the previous page position at +1, the next page position at +5
  // (zero until patched), the page number word, then page width and height. The previous page's
  // next field is patched to point here.
  int64_t p = Pos();
  if (pageRecordPos_ != 0) PatchLong(pageRecordPos_ + 5, static_cast<int32_t>(p));
  prevPagePos_ = pageRecordPos_;
  pageRecordPos_ = p;
  ++pagesWritten_;
  std::string out;
  PutByte(out, cPage);
  PutLong(out, static_cast<int32_t>(prevPagePos_));
  PutLong(out, 0);
  PutWord(out, pagesWritten_);
  PutFloat(out, PageWidthInches());
  PutFloat(out, PageHeightInches());
  Write(out);
  // Every page starts with the full pen, brush and font state, so each page can be replayed on its
  // own.
  WriteBrushState(true);
  WriteFontState(true);
  WritePenState(true);
  out.clear();
  PutByte(out, cScaleX);
  PutFloat(out, ScaleX());
  PutByte(out, cScaleY);
  PutFloat(out, ScaleY());
  PutByte(out, cBkMode);
  PutByte(out, static_cast<uint8_t>(TextBKMode()));
  PutByte(out, cBackColor);
  PutLong(out, static_cast<int32_t>(Device()->Canvas()->BackColor()));
  // Named values still tracked are listed again on each page as references (second byte 254) to
  // their placeholder or set value; llabs removes the sign that marks a set value.
  for (const auto& [name, pos] : named_) {
    PutByte(out, cNamedValue);
    PutText(out, name);
    PutByte(out, 4);
    PutByte(out, 254);
    PutLong(out, static_cast<int32_t>(std::llabs(pos)));
  }
  Write(out);
}

// final is unused; the end marker is written only when a valid page record is open.
void TReportFiler::EndPageRecord(bool final) {
  (void)final;
  if (pageRecordPos_ == 0 || PageInvalid()) return;
  uint8_t code = cEndPage;
  WriteBytes(&code, 1);
}

// ------------------------------------------------------------ stream life

void TReportFiler::OpenStream() {
  switch (streamMode_) {
    case smMemory:
      ownStream_ = std::make_unique<TMemoryStream>();
      break;
    case smFile:
      // Written beside the file and put in its place only when the report
      // is complete, so a failed or cancelled run keeps the old file.
      ownStream_ = std::make_unique<TReplacingFileStream>(fileName_);
      break;
    case smUser:
      // smUser needs a stream from the caller; it is rewound to the start and never owned, so
      // CloseStream leaves it open.
      if (!userStream_) throw EReportError(RptText("StreamMode is smUser but Stream is nil"));
      stream_ = userStream_;
      stream_->SetPosition(0);
      return;
    case smTempFile: {
      // mkstemp makes a unique file in TMPDIR, or in /tmp when TMPDIR is unset or empty; the
      // descriptor is closed and the file is reopened through TFileStream with fmCreate.
      const char* dir = std::getenv("TMPDIR");
      std::string path = std::string(dir && *dir ? dir : "/tmp") + "/RWXXXXXX";
      int fd = mkstemp(path.data());
      if (fd < 0) throw EFCreateError(Format("Cannot create file \"%s\"", path));
      close(fd);
      fileName_ = path;
      ownStream_ = std::make_unique<TFileStream>(fileName_, fmCreate);
      break;
    }
  }
  stream_ = ownStream_.get();
}

// complete decides whether output replaces the target file. A memory stream with a file name is
// saved through a replacing stream, and a replacing file stream is committed; neither happens for
// an incomplete run.
void TReportFiler::CloseStream(bool complete) {
  if (streamMode_ == smMemory && ownStream_ && !fileName_.empty() && complete) {
    TReplacingFileStream file(fileName_);
    static_cast<TMemoryStream*>(ownStream_.get())->SaveToStream(file);
    file.Commit();
  }
  if (auto* file = dynamic_cast<TReplacingFileStream*>(ownStream_.get()); file && complete) file->Commit();
  // Owned streams in the other modes are released here; a memory stream is kept.
  if (streamMode_ != smMemory) {
    ownStream_.reset();
    // In smUser mode stream_ keeps pointing at the caller's stream.
    if (streamMode_ != smUser) stream_ = nullptr;
  }
}

// All per-run state is reset before anything is opened, so no position from an earlier run carries
// over.
void TReportFiler::StartDocument() {
  CheckNotPrinting();
  BeginDocumentState();
  pagesWritten_ = 0;
  pageRecordPos_ = prevPagePos_ = 0;
  named_.clear();
  slots_.fill(0);
  lastGraphicPos_ = pendingReuse_ = 0;
  mask_ = cAllowAll;
  buffer_.clear();
  suppress_ = 0;
  ownStream_.reset();
  stream_ = nullptr;
  // A failed open leaves no half-made stream behind, then the error goes on to the caller.
  try {
    OpenStream();
  } catch (...) {
    ownStream_.reset();
    stream_ = nullptr;
    throw;
  }
  buffer_.reserve(kBufferSize);
  // With no printer and no device set, the filer owns a render device that supplies the canvas and
  // metrics; FinishDocument releases it.
  if (!HasPrinter() && !device_) {
    ownDevice_ = std::make_unique<TRptRenderDevice>();
    SetDevice(ownDevice_.get());
  }
  ReadDeviceMetrics();
  TStreamHeader h;
  h.title = Title();
  h.firstPage = FirstPage();
  h.lastPage = LastPage();
  h.pageWidth = PageWidthInches();
  h.pageHeight = PageHeightInches();
  h.wasteLeft = LeftWaste();
  h.wasteTop = TopWaste();
  h.orientation = Orientation() == TOrientation::poLandScape ? 1 : 0;
  // With a printer, its waste, orientation and device-mode settings override the values above;
  // waste in pixels becomes inches through the DPI.
  if (TRptPrinterDevice* p = HasPrinter() ? PrinterDevice() : nullptr) {
    TRect w = p->Waste();
    h.wasteRight = static_cast<double>(w.Right) / XDPI();
    h.wasteBottom = static_cast<double>(w.Bottom) / YDPI();
    h.orientation = p->Orientation() == TOrientation::poLandScape ? 1 : 0;
    if (TRptDeviceMode* m = p->DeviceMode()) {
      h.bin = m->defaultSource;
      h.collate = m->collate;
      // Duplex is stored one lower and never below zero: a mode value of 1 is written as 0, and 3
      // as 2.
      h.duplex = static_cast<uint8_t>(std::max(0, m->duplex - 1));
      h.copies = m->copies;
      h.paperSize = m->paperSize;
      h.paperWidth = m->paperWidth;
      h.paperLength = m->paperLength;
    }
    h.outputName = p->OutputFileName();
  }
  std::string header = EncodeHeader(h);
  // The encoder reports where the page count field lies; FinishDocument patches it once all pages
  // are known.
  pageCountPos_ = h.pageCountPos;
  SetPrinting(true);
  Write(header);
  HookCanvasFont();
  StartFirstPage();
  force_ = true;
  // The first page record is opened before the page events fire, so drawing done in those events
  // goes into it; once the run is aborted, each remaining event is skipped.
  if (!PageInvalid()) StartPageRecord();
  UpdateStatus();
  if (!Aborted()) FireBeginPageHandlers();
  if (!Aborted()) FireNewPage();
  if (!Aborted()) FirePrintHeader();
}

// Closes the current page with its footer and end handlers, then opens the next page record before
// the new-page events fire.
void TReportFiler::NewPage() {
  CheckPrinting();
  if (!Aborted()) {
    FirePrintFooter();
    FireEndPageHandlers();
  }
  EndPageRecord(false);
  // The base page change runs with output suppressed, so none of its writes land between the two
  // page records; the counter is restored even if it throws.
  ++suppress_;
  try {
    TBaseReport::NewPage();
  } catch (...) {
    --suppress_;
    throw;
  }
  --suppress_;
  if (!PageInvalid()) StartPageRecord();
  if (!Aborted()) FireBeginPageHandlers();
  if (!Aborted()) FireNewPage();
  if (!Aborted() && Columns() > 1) FireNewColumn();
  if (!Aborted()) FirePrintHeader();
}

// Removes the current page from the stream and makes the previous page current again.
void TReportFiler::AbortPage() {
  // Taken before the base call so that the check reflects the page being aborted.
  bool hadRecord = PrintingFlag() && !PageInvalid() && pageRecordPos_ != 0;
  TBaseReport::AbortPage();
  if (!hadRecord) return;
  // Every byte of the aborted page goes: no partial page stays behind.
  buffer_.clear();
  int64_t cut = pageRecordPos_;
  // Truncating at the page record's start removes the page; positions at or after cut no longer
  // exist, so named values, graphic slots and the last or pending graphic positions that point
  // there are dropped.
  stream_->SetSize(cut);
  stream_->SetPosition(cut);
  --pagesWritten_;
  std::erase_if(named_, [cut](const auto& e) { return std::llabs(e.second) >= cut; });
  for (int64_t& s : slots_)
    if (s >= cut) s = 0;
  if (lastGraphicPos_ >= cut) lastGraphicPos_ = 0;
  if (pendingReuse_ >= cut) pendingReuse_ = 0;
  // The previous page becomes current, and its next link is cleared because it is the last page
  // again.
  pageRecordPos_ = prevPagePos_;
  prevPagePos_ = 0;
  if (pageRecordPos_ != 0) {
    PatchLong(pageRecordPos_ + 5, 0);
    // The page before it becomes the last one so far; find its own
    // predecessor from its record.
    std::string b(4, '\0');
    stream_->SetPosition(pageRecordPos_ + 1);
    stream_->ReadBuffer(b.data(), 4);
    std::memcpy(&prevPagePos_, b.data(), 4);
    // Returns to the new end of the stream so that later writes follow the remaining page.
    stream_->SetPosition(cut);
  }
}

// Outside a run, only the after-print event fires.
void TReportFiler::FinishDocument() {
  if (!PrintingFlag()) {
    FireAfterPrint();
    return;
  }
  // Each step below runs even if an earlier one failed; the first error is kept and rethrown after
  // cleanup.
  std::exception_ptr failure;
  try {
    if (!Aborted()) {
      FirePrintFooter();
      FireEndPageHandlers();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    EndPageRecord(true);
    // The header's page count gets the number of pages written, which AbortPage lowers for each
    // page it removes.
    PatchWord(pageCountPos_, pagesWritten_);
    FlushBuffer();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  buffer_.clear();
  buffer_.shrink_to_fit();
  EndDocumentState();
  if (ownDevice_) {
    SetDevice(nullptr);
    ownDevice_.reset();
  }
  try {
    // Output counts as complete only when nothing failed, the run did not fail and it was not
    // aborted; otherwise a replaced file keeps its old contents.
    CloseStream(!failure && !RunFailed() && !Aborted());
  } catch (...) {
    if (!failure) failure = std::current_exception();
    // The stream is dropped whole (a replacement not made removes its
    // temporary); a caller's stream stays theirs.
    if (streamMode_ != smMemory) ownStream_.reset();
    if (streamMode_ != smUser) stream_ = nullptr;
  }
  SetPrinting(false);
  try {
    FireAfterPrint();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

// ------------------------------------------------------------- settings

void TReportFiler::SetFrameMode(uint8_t mode) {
  // Each setter updates the base report first and adds a record only while a page is being
  // recorded.
  TBaseReport::SetFrameMode(mode);
  if (!StateReady()) return;
  uint8_t b[2] = {cFrameMode, mode};
  WriteBytes(b, 2);
}

void TReportFiler::SetBackColor(TColor color) {
  // Unlike the other setters, this one calls CheckPrinting before changing the canvas.
  CheckPrinting();
  Device()->Canvas()->SetBackColor(color);
  if (!StateReady()) return;
  std::string out;
  PutByte(out, cBackColor);
  PutLong(out, static_cast<int32_t>(color));
  Write(out);
}

void TReportFiler::SetScaleX(double percent) {
  TBaseReport::SetScaleX(percent);
  if (!StateReady()) return;
  std::string out;
  PutByte(out, cScaleX);
  PutFloat(out, percent);
  Write(out);
}

void TReportFiler::SetScaleY(double percent) {
  TBaseReport::SetScaleY(percent);
  if (!StateReady()) return;
  std::string out;
  PutByte(out, cScaleY);
  PutFloat(out, percent);
  Write(out);
}

void TReportFiler::SetTextBKMode(TBKMode m) {
  TBaseReport::SetTextBKMode(m);
  if (!StateReady()) return;
  uint8_t b[2] = {cBkMode, static_cast<uint8_t>(m)};
  WriteBytes(b, 2);
}

void TReportFiler::SetOrientation(TOrientation o) {
  TBaseReport::SetOrientation(o);
  // poDefault writes nothing to the stream.
  if (!StateReady() || o == TOrientation::poDefault) return;
  uint8_t b[2] = {cOrientation, static_cast<uint8_t>(o == TOrientation::poLandScape ? 1 : 0)};
  WriteBytes(b, 2);
}

bool TReportFiler::SelectBin(const AnsiString& name) {
  // Returns false when no record can be written.
  if (!StateReady()) return false;
  std::string out;
  PutByte(out, cBin);
  PutText(out, CutText(name));
  Write(out);
  return true;
}

void TReportFiler::UpdateLineHeight() {
  // After the base report recalculates its line metrics, ascent, descent and line height go into
  // the stream in inches.
  TBaseReport::UpdateLineHeight();
  if (!StateReady()) return;
  std::string out;
  PutByte(out, cLineMetrics);
  PutFloat(out, AscentInches());
  PutFloat(out, DescentInches());
  PutFloat(out, LineHeightInches());
  Write(out);
}

void TReportFiler::AllowPreviewOnly() {
  TBaseReport::AllowPreviewOnly();
  // mask_ holds the record code itself, so the single byte written is both the record and the
  // setting; nothing is written when the setting is unchanged.
  if (mask_ == cPreviewOnly || !StateReady()) return;
  mask_ = cPreviewOnly;
  WriteBytes(&mask_, 1);
}

void TReportFiler::AllowPrinterOnly() {
  TBaseReport::AllowPrinterOnly();
  if (mask_ == cPrinterOnly || !StateReady()) return;
  mask_ = cPrinterOnly;
  WriteBytes(&mask_, 1);
}

void TReportFiler::AllowAll() {
  TBaseReport::AllowAll();
  if (mask_ == cAllowAll || !StateReady()) return;
  mask_ = cAllowAll;
  WriteBytes(&mask_, 1);
}

// ----------------------------------------------------------------- text

double TReportFiler::TextWidthInches(const AnsiString& text) {
  // Empty text is zero wide and is not measured. With ScaleX 200, UnitsFactor 1 and a TextWidth of
  // 2.5, the result is 2.5 × 10000 / 40000 = 0.625.
  if (text.empty()) return 0;
  // Inches at full scale, whatever the units.
  return TextWidth(text) * 10000 / (ScaleX() * ScaleX()) / UnitsFactor();
}

// Records one text run on the cursor line, then moves the cursor to x plus advance; width is
// written only for block records.
void TReportFiler::WriteText(uint8_t code, const AnsiString& text, double x, double width, double advance) {
  SyncState();
  std::string out;
  PutByte(out, code);
  PutFloat(out, SY(CursorYInches()));
  PutText(out, CutText(text));
  PutFloat(out, SX(x));
  if (code == cTextBlock) PutFloat(out, width);
  Write(out);
  SetCursorInches(x + advance, CursorYInches());
  Done();
}

void TReportFiler::TextOut(const AnsiString& text, double x, int align) {
  if (!Ready()) return;
  double w = TextWidthInches(text);
  // Text is written as a block record only in positioning accuracy, when unrotated, free of macro
  // and format markers, and containing at least one space.
  bool block = accuracy_ == amPositioning && BaseFont().Rotation == 0 &&
               text.find("\xFD$RWC") == std::string::npos && text.find(kFormatBegin) == std::string::npos &&
               text.find(' ') != std::string::npos;
  // Block start depends on alignment: with x 4 and width 2, left text starts at 4, centered text
  // at 3 and right-aligned text at 2.
  double start = align == 0 ? x : align == 1 ? x - w / 2 : x - w;
  if (block) {
    WriteText(cTextBlock, text, start, w, w);
    // The cursor ends after the text for left alignment, at the right edge for center (5 in the
    // example) and at x for right alignment.
    SetCursorInches(align == 0 ? x + w : align == 1 ? x + w / 2 : x, CursorYInches());
    return;
  }
  // Other text keeps its anchor x and alignment code, and the cursor advances by the full width,
  // half the width or not at all.
  uint8_t code = align == 0 ? cTextLeft : align == 1 ? cTextCenter : cTextRight;
  WriteText(code, text, x, 0, align == 0 ? w : align == 1 ? w / 2 : 0);
  if (text.find(kFormatBegin) != std::string::npos) {
    // The blocks go on applying to what is printed next, on every player;
    // the font they leave is taken as written.
    TSaveFont last;
    SplitFormatted(text, &last);
    SetFontRecord(last);
    // Writing under suppress_ only brings the cached font in line with last; no bytes reach the
    // stream.
    ++suppress_;
    WriteFontState(false);
    --suppress_;
  }
}

void TReportFiler::TextLeftAt(const AnsiString& text, double x) { TextOut(text, x, 0); }
void TReportFiler::TextCenterAt(const AnsiString& text, double x) { TextOut(text, x, 1); }
void TReportFiler::TextRightAt(const AnsiString& text, double x) { TextOut(text, x, 2); }

// Always a block record; the given width is both written and used to advance the cursor.
void TReportFiler::TextBlockAt(const AnsiString& text, double width, double x) {
  if (!Ready()) return;
  WriteText(cTextBlock, text, x, width, width);
}

// rect is in device pixels, while the text point is in report units.
void TReportFiler::TextRect(const TRect& rect, double x, double y, const AnsiString& text) {
  if (!Ready()) return;
  SyncState();
  std::string out;
  PutByte(out, cTextRect);
  PutDeviceRect(out, rect);
  PutPointUnits(out, x, y);
  PutText(out, CutText(text));
  Write(out);
  Done();
}

void TReportFiler::WriteDeviceText(const AnsiString& text) {
  // Sent as it is, with no state records before it.
  if (!Ready()) return;
  std::string out;
  PutByte(out, cDeviceText);
  PutText(out, CutText(text));
  Write(out);
  Done();
}

void TReportFiler::WriteDeviceData(TStream* stream, int64_t count) {
  if (!Ready() || !stream) return;
  // A count of zero means the rest of the source; any count is then clamped to what remains and to
  // the range of the four-byte length written before the raw bytes.
  if (count == 0) count = stream->Size() - stream->Position();
  count = std::clamp<int64_t>(count, 0, std::min<int64_t>(stream->Size() - stream->Position(), INT32_MAX));
  std::string out;
  PutByte(out, cDeviceData);
  PutLong(out, static_cast<int32_t>(count));
  Write(out);
  char block[4096];
  while (count > 0) {
    int64_t n = stream->Read(block, std::min<int64_t>(count, sizeof block));
    // A read that returns nothing before count is reached raises a read error.
    if (n <= 0) throw EReadError("Stream read error");
    WriteBytes(block, static_cast<std::size_t>(n));
    count -= n;
  }
  Done();
}

// --------------------------------------------------------------- shapes

void TReportFiler::Shape(uint8_t code, std::initializer_list<double> coords) {
  // Common path for shapes: sync the state, write the code, then write the coordinate pairs in
  // report units; a trailing odd value is ignored.
  if (!Ready()) return;
  SyncState();
  std::string out;
  PutByte(out, code);
  const double* c = coords.begin();
  for (std::size_t i = 0; i + 1 < coords.size(); i += 2) PutPointUnits(out, c[i], c[i + 1]);
  Write(out);
  Done();
}

void TReportFiler::DrawPlainRect(double x1, double y1, double x2, double y2) { Shape(cPlainRect, {x1, y1, x2, y2}); }
void TReportFiler::Rectangle(double x1, double y1, double x2, double y2) { Shape(cRectangle, {x1, y1, x2, y2}); }
void TReportFiler::Ellipse(double x1, double y1, double x2, double y2) { Shape(cEllipse, {x1, y1, x2, y2}); }
void TReportFiler::Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  Shape(cArc, {x1, y1, x2, y2, x3, y3, x4, y4});
}
void TReportFiler::Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  Shape(cChord, {x1, y1, x2, y2, x3, y3, x4, y4});
}
void TReportFiler::Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  Shape(cPie, {x1, y1, x2, y2, x3, y3, x4, y4});
}

void TReportFiler::RoundRect(double x1, double y1, double x2, double y2, double cornerW, double cornerH) {
  if (!Ready()) return;
  SyncState();
  std::string out;
  PutByte(out, cRoundRect);
  PutPointUnits(out, x1, y1);
  PutPointUnits(out, x2, y2);
  // Corner sizes are converted to inches but not offset or scaled, since they are sizes, not
  // positions.
  PutFloat(out, cornerW / UnitsFactor());
  PutFloat(out, cornerH / UnitsFactor());
  Write(out);
  Done();
}

void TReportFiler::FloodFill(double x, double y, TColor color, TFillStyle style) {
  if (!Ready()) return;
  SyncState();
  std::string out;
  PutByte(out, cFloodFill);
  PutPointUnits(out, x, y);
  PutLong(out, static_cast<int32_t>(color));
  PutLong(out, static_cast<int32_t>(style));
  Write(out);
  Done();
}

void TReportFiler::MoveTo(double x, double y) {
  if (!Ready()) return;
  double f = UnitsFactor();
  // The line buffer tracks the pen in inches with the origin applied; while it buffers, no move
  // record is written.
  LineBuffer().MoveTo(x / f + OriginX() / f, y / f + OriginY() / f);
  if (LineBuffer().Buffering()) return;
  Shape(cMoveTo, {x, y});
}

void TReportFiler::LineTo(double x, double y) {
  if (!Ready()) return;
  double f = UnitsFactor();
  // An unbuffered line is written at once and the buffer's position follows it. A buffered line
  // goes to the buffer; when Add refuses it, a move to the previous point and the line are written
  // instead.
  if (!LineBuffer().Buffering()) {
    Shape(cLineTo, {x, y});
    LineBuffer().MoveTo(x / f + OriginX() / f, y / f + OriginY() / f);
    return;
  }
  double fromX = LineBuffer().LastX(), fromY = LineBuffer().LastY();
  TPen* pen = Device()->Canvas()->Pen();
  if (LineBuffer().Add(x / f + OriginX() / f, y / f + OriginY() / f, pen->Color(), pen->Mode(), pen->Style(),
                       pen->Width()))
    return;
  // Undoes the buffer's conversion: with f 2 and OriginX 1, x 4 became 4/2 + 1/2 = 2.5, and (2.5 −
  // 0.5) × 2 gives 4 again.
  Shape(cMoveTo, {(fromX - OriginX() / f) * f, (fromY - OriginY() / f) * f});
  Shape(cLineTo, {x, y});
}

void TReportFiler::Polygon(const std::vector<TPoint>& points) {
  if (!Ready() || points.empty()) return;
  SyncState();
  std::string out;
  PutByte(out, cPolygon);
  // Points are device pixels; the count written is one less than the number of points kept, at
  // most 32767 of them.
  PutWord(out, static_cast<int>(std::min<std::size_t>(points.size(), 32767)) - 1);
  for (std::size_t i = 0; i < points.size() && i < 32767; ++i) PutDevicePoint(out, points[i].x, points[i].y);
  Write(out);
  Done();
}

void TReportFiler::Polyline(const std::vector<TPoint>& points) {
  if (!Ready() || points.empty()) return;
  SyncState();
  std::string out;
  PutByte(out, cPolyline);
  PutWord(out, static_cast<int>(std::min<std::size_t>(points.size(), 32767)) - 1);
  for (std::size_t i = 0; i < points.size() && i < 32767; ++i) PutDevicePoint(out, points[i].x, points[i].y);
  Write(out);
  Done();
}

void TReportFiler::DrawFocusRect(const TRect& rect) {
  if (!Ready()) return;
  SyncState();
  std::string out;
  PutByte(out, cFocusRect);
  PutDeviceRect(out, rect);
  Write(out);
  Done();
}

void TReportFiler::FillRect(const TRect& rect) {
  if (!Ready()) return;
  SyncState();
  std::string out;
  PutByte(out, cFillRect);
  PutDeviceRect(out, rect);
  Write(out);
  Done();
}

void TReportFiler::FrameRect(const TRect& rect) {
  if (!Ready()) return;
  SyncState();
  std::string out;
  PutByte(out, cFrameRect);
  PutDeviceRect(out, rect);
  Write(out);
  Done();
}

void TReportFiler::CopyRect(const TRect&, TCanvas*, const TRect&) {
  // Always throws an EReportError.
  throw EReportError(RptText("CopyRect() not supported in file mode."));
}

// -------------------------------------------------------------- graphics

void TReportFiler::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) {
  if (!Ready() || !bitmap) return;
  SyncState();
  std::string out;
  PutByte(out, cBrushCopy);
  PutGraphic(out, bitmap);
  PutDeviceRect(out, dest);
  PutDeviceRect(out, source);
  PutLong(out, static_cast<int32_t>(color));
  Write(out);
  Done();
}

void TReportFiler::Draw(double x, double y, TGraphic* graphic) {
  if (!Ready() || !graphic) return;
  SyncState();
  std::string out;
  PutByte(out, cDraw);
  PutGraphic(out, graphic);
  PutPointUnits(out, x, y);
  Write(out);
  Done();
}

void TReportFiler::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (!Ready() || !graphic) return;
  SyncState();
  std::string out;
  PutByte(out, cStretchDraw);
  PutGraphic(out, graphic);
  PutDeviceRect(out, rect);
  Write(out);
  Done();
}

void TReportFiler::PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap* bitmap) {
  if (!Ready() || !bitmap) return;
  SyncState();
  std::string out;
  // Each bitmap record is preceded by a record carrying the current transparency setting.
  PutByte(out, cTransparent);
  PutByte(out, TransparentBitmaps() ? 1 : 0);
  PutByte(out, cPrintBitmap);
  PutGraphic(out, bitmap);
  PutPointUnits(out, x, y);
  PutFloat(out, scaleX);
  PutFloat(out, scaleY);
  Write(out);
  Done();
}

void TReportFiler::PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap* bitmap) {
  if (!Ready() || !bitmap) return;
  SyncState();
  std::string out;
  PutByte(out, cTransparent);
  PutByte(out, TransparentBitmaps() ? 1 : 0);
  PutByte(out, cPrintBitmapRect);
  PutGraphic(out, bitmap);
  PutPointUnits(out, x1, y1);
  PutPointUnits(out, x2, y2);
  Write(out);
  Done();
}

void TReportFiler::PrintImageRect(double x1, double y1, double x2, double y2, TStream* stream,
                                  const AnsiString& extension) {
  if (!Ready() || !stream) return;
  SyncState();
  // Everything from the source's position to its end is copied, capped at the four-byte range.
  int64_t n = std::clamp<int64_t>(stream->Size() - stream->Position(), 0, INT32_MAX);
  std::string out;
  PutByte(out, cTransparent);
  PutByte(out, TransparentBitmaps() ? 1 : 0);
  PutByte(out, cImageData);
  PutLong(out, static_cast<int32_t>(n));
  Write(out);
  // The flush puts the header on the stream before CopyFrom writes the image bytes directly, so
  // they follow it in order.
  FlushBuffer();
  if (n > 0) stream_->CopyFrom(*stream, n);
  out.clear();
  PutText(out, CutText(extension));
  PutPointUnits(out, x1, y1);
  PutPointUnits(out, x2, y2);
  Write(out);
  Done();
}

void TReportFiler::RegisterGraphic(int index) {
  // Slots 1 to 10 remember where the last written graphic lies; ReuseGraphic then makes the next
  // graphic a reference to it.
  if (index < 1 || index > 10) throw EReportError(RptText("RegisterGraphic: Index must be between 1 and ") + "10");
  slots_[static_cast<std::size_t>(index - 1)] = lastGraphicPos_;
}

void TReportFiler::UnregisterGraphic(int index) {
  if (index < 1 || index > 10)
    throw EReportError(RptText("UnregisterGraphic: Index must be between 1 and ") + "10");
  slots_[static_cast<std::size_t>(index - 1)] = 0;
}

void TReportFiler::ReuseGraphic(int index) {
  if (index < 1 || index > 10) throw EReportError(RptText("ReuseGraphic: Index must be between 1 and ") + "10");
  // An empty slot holds 0, so the next graphic is then written in full.
  pendingReuse_ = slots_[static_cast<std::size_t>(index - 1)];
}

// ---------------------------------------------------------- named values

AnsiString TReportFiler::MacroText(int id) {
  // Only the last two decimal digits are used: 7 gives "07" and 123 gives "23".
  char digits[3] = {static_cast<char>('0' + (id / 10) % 10), static_cast<char>('0' + id % 10), 0};
  return AnsiString("\xFD$RWCM") + digits;
}

int TReportFiler::FindNamed(const AnsiString& name) const {
  // Linear search; returns -1 when the name is absent.
  for (std::size_t i = 0; i < named_.size(); ++i)
    if (SameName(named_[i].first, name)) return static_cast<int>(i);
  return -1;
}

AnsiString TReportFiler::MacroText(const AnsiString& name) {
  // Returns the marker for use in text and makes sure a placeholder record exists for the name. A
  // positive position means a placeholder is still waiting, so it is reused; a negative position
  // is a value already set, and that position is linked into the new placeholder.
  AnsiString marker = AnsiString("\xFD$RWCV\xFC") + name + "\xFB";
  if (!StateReady()) return marker;
  int i = FindNamed(name);
  if (i >= 0 && named_[static_cast<std::size_t>(i)].second > 0) return marker;
  int64_t linked = i >= 0 ? -named_[static_cast<std::size_t>(i)].second : 0;
  std::string out;
  PutByte(out, cNamedValue);
  PutText(out, CutText(name, kMaxNamedValue));
  // valuePos marks the placeholder's size byte, which SetNamedValue later overwrites; the 255 in
  // the next byte marks the value as unset.
  int64_t valuePos = Pos() + static_cast<int64_t>(out.size());
  PutByte(out, kPlaceholderSize);
  PutByte(out, 255);
  PutLong(out, static_cast<int32_t>(linked));
  // Pads the record so that up to kPlaceholderSize value bytes fit after the length byte.
  out.append(kPlaceholderSize - 4, '\0');
  Write(out);
  if (i >= 0)
    named_[static_cast<std::size_t>(i)].second = valuePos;
  else
    named_.emplace_back(name, valuePos);
  return marker;
}

void TReportFiler::SetNamedValue(const AnsiString& name, const AnsiString& value) {
  // With a placeholder waiting, the value is written into it in place; otherwise a new record
  // carries the value, and its position is stored negated.
  if (!StateReady()) return;
  AnsiString v = value.substr(0, kMaxNamedValue);
  int i = FindNamed(name);
  if (i >= 0 && named_[static_cast<std::size_t>(i)].second > 0) {
    // Fill the placeholder the printed texts already refer to.
    int64_t pos = named_[static_cast<std::size_t>(i)].second;
    std::string b;
    // The value is cut to the placeholder size, and the byte after the size byte holds its length
    // in place of 255.
    std::size_t l = std::min(v.size(), kPlaceholderSize);
    PutByte(b, kPlaceholderSize);
    PutByte(b, static_cast<uint8_t>(l));
    b.append(v.substr(0, l));
    FlushBuffer();
    int64_t here = stream_->Position();
    stream_->SetPosition(pos);
    stream_->WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    stream_->SetPosition(here);
    // The entry is dropped, so the next MacroText for this name writes a fresh placeholder.
    named_.erase(named_.begin() + i);
    return;
  }
  std::string out;
  PutByte(out, cNamedValue);
  PutText(out, CutText(name, kMaxNamedValue));
  int64_t valuePos = Pos() + static_cast<int64_t>(out.size());
  // Size and length bytes are equal here because the record holds exactly the value.
  PutByte(out, static_cast<uint8_t>(v.size()));
  PutByte(out, static_cast<uint8_t>(v.size()));
  out.append(v);
  Write(out);
  if (i >= 0) named_.erase(named_.begin() + i);
  // A negative position marks a set value that later placeholders and page records point to.
  named_.emplace_back(name, -valuePos);
}
