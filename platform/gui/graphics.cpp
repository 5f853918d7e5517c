// Colours, fonts, canvases and bitmaps over QPainter and QRawFont.
//
// Text goes through one rule: a CP1250 (or CP852) byte maps to one glyph of
// the resolved face and advances by that glyph's advance rounded to whole
// pixels; glyphs are placed at exactly those positions. The per-byte tables
// make measuring a text a table walk, so grids and reports can measure
// freely.
#include "platform/gui/graphics.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QHash>
#include <QList>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/gui/font_files.h"
#include "platform/gui/qt_support.h"
#include "platform/gui/resources.h"
#include "platform/rtl/codepages.h"

namespace gui_detail {

// ------------------------------------------------------------------ text

int CodePageOf(TFontCharset charset) {
  // Only the OEM charset selects page 852 and only the symbol charset selects the symbol page.
  // Every other charset, the default one included, is treated as 1250.
  if (charset == OEM_CHARSET) return 852;
  if (charset == SYMBOL_CHARSET) return kSymbolCodePage;
  return 1250;
}

char32_t UnicodeOf(unsigned char byte, int codePage) {
  // The symbol page has no table: byte b becomes U+F000 + b, so 0x41 becomes U+F041. ByteOf undoes
  // exactly this, so symbol text survives a trip through Qt.
  if (codePage == kSymbolCodePage) return 0xF000u + byte;
  return codePage == 852 ? Cp852ToUnicode(byte) : Cp1250ToUnicode(byte);
}

int ByteOf(char32_t u, int codePage) {
  // Only code points from U+F000 to U+F0FF map back to a byte. Anything else gives -1, which
  // FromQt writes as '?'.
  if (codePage == kSymbolCodePage) return (u & 0xFF00u) == 0xF000u ? static_cast<int>(u & 0xFFu) : -1;
  return codePage == 852 ? UnicodeToCp852(u) : UnicodeToCp1250(u);
}

QString ToQt(std::string_view text, int codePage) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  // Each byte yields exactly one UTF-16 unit, so a character index in the QString equals the byte
  // offset in the source text.
  for (char c : text) {
    char32_t u = UnicodeOf(static_cast<unsigned char>(c), codePage);
    out.append(QChar(static_cast<char16_t>(u)));  // both pages lie in the BMP
  }
  return out;
}

AnsiString FromQt(const QString& text, int codePage) {
  AnsiString out;
  out.reserve(static_cast<std::size_t>(text.size()));
  // toUcs4 joins surrogate pairs first, so a character outside the BMP becomes a single '?' rather
  // than two.
  for (char32_t u : text.toUcs4()) {
    int b = ByteOf(u, codePage);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

// --------------------------------------------------------------- colours

QColor ToQColor(TColor color) {
  // System colours, clNone and clDefault are first resolved by ColorToRGB, so Qt always receives a
  // plain RGB triple.
  TColor rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// ----------------------------------------------------------------- fonts

namespace {

uint16_t BigEndian16(const QByteArray& table, qsizetype at) {
  // An out-of-range read yields 0 rather than failing. A missing or truncated hhea therefore reads
  // as zero long metrics, and DesignAdvance then reports no table.
  if (at < 0 || at + 2 > table.size()) return 0;
  return static_cast<uint16_t>((static_cast<unsigned char>(table[at]) << 8) | static_cast<unsigned char>(table[at + 1]));
}

// The glyph's advance in font units from the hmtx table (glyphs past the
// last long metric share its advance), or -1 when the font has no table.
int DesignAdvance(const QByteArray& hhea, const QByteArray& hmtx, quint32 glyph) {
  // Offset 34 of hhea holds numberOfHMetrics (OpenType). Each hmtx long metric is 4 bytes, advance
  // first. Example: with 3 long metrics, glyph 7 uses index 2 and reads bytes 8 and 9.
  int longMetrics = BigEndian16(hhea, 34);
  if (longMetrics <= 0 || hmtx.size() < longMetrics * 4) return -1;
  qsizetype index = glyph < static_cast<quint32>(longMetrics) ? static_cast<qsizetype>(glyph) : longMetrics - 1;
  return BigEndian16(hmtx, index * 4);
}

}  // namespace

const FontFace::Table& FontFace::TableFor(int codePage) const {
  // A face keeps three lazily built tables. Slot 1 holds page 852, slot 2 the symbol page, and
  // slot 0 page 1250 and any other value. Filling one inside a const method means the tables
  // member must be mutable.
  Table& t = tables[codePage == 852 ? 1 : codePage == kSymbolCodePage ? 2 : 0];
  if (t.built) return t;
  QString all;
  // All 256 bytes in order, one BMP character each, so entry b of both glyph lists belongs to byte
  // b.
  for (int b = 0; b < 256; ++b) all.append(QChar(static_cast<char16_t>(UnicodeOf(static_cast<unsigned char>(b), codePage))));
  // Glyphs to draw come from raw; advances from metrics, whose glyph
  // numbers may differ (another revision of the font).
  QList<quint32> glyphs = raw.glyphIndexesForString(all);
  QList<quint32> measured = metrics.glyphIndexesForString(all);
  QList<QPointF> advances = metrics.advancesForGlyphIndexes(measured, QRawFont::SeparateAdvances);
  // Qt hands advances over in 1/64-pixel steps; the exact design advance
  // scaled to the em rounds the same on every device and resolution.
  QByteArray hhea = metrics.fontTable("hhea");
  QByteArray hmtx = metrics.fontTable("hmtx");
  double unitsPerEm = metrics.unitsPerEm();
  // The bound on both lists leaves any entries past a short result untouched instead of reading
  // outside the lists.
  for (int b = 0; b < 256 && b < glyphs.size() && b < measured.size(); ++b) {
    t.glyph[static_cast<std::size_t>(b)] = glyphs[b];
    int design = unitsPerEm > 0 ? DesignAdvance(hhea, hmtx, measured[b]) : -1;
    // Example: a design advance of 1139 units at unitsPerEm 2048 and pixelSize 13 gives 7.23,
    // which rounds to 7. Without hmtx, Qt's pixel advance is rounded instead.
    int advance = design >= 0 ? static_cast<int>(std::floor(design * pixelSize / unitsPerEm + 0.5))
                              : static_cast<int>(std::lround(advances[b].x()));
    // Control characters take no room, as text drawing never shows them.
    t.advance[static_cast<std::size_t>(b)] = b < 32 ? 0 : advance;
  }
  // The flag is set only after every entry is written; later calls return the cached table without
  // rebuilding it.
  t.built = true;
  return t;
}

// The width is a plain sum of per-byte advances, with no kerning or shaping. This matches the
// glyph positions DrawTextAt uses, so what is measured is what is drawn.
int FontFace::TextWidth(std::string_view text, int codePage) const {
  const Table& t = TableFor(codePage);
  int w = 0;
  for (char c : text) w += t.advance[static_cast<unsigned char>(c)];
  return w;
}

namespace {

// The families that every other name is mapped onto. SetFontSubstitutes replaces them.
struct Substitutes {
  AnsiString sans = "Liberation Sans";
  AnsiString fallback = "DejaVu Sans";
  AnsiString serif = "Liberation Serif";
  AnsiString mono = "Liberation Mono";
};
// A function-local static is built on first use, so the substitutes exist even when another static
// initialiser asks for them.
Substitutes& Subst() {
  static Substitutes s;
  return s;
}

int PixelSizeFor(const QString& family, int height, bool bold, bool italic) {
  // A negative height is the em size in pixels, so -13 gives 13. A zero height gets a fixed 11.
  if (height < 0) return -height;
  if (height == 0) return 11;
  // A positive height is the cell height (ascent + descent): scale the em.
  // The same file the face will be drawn from (FaceOf).
  QRawFont raw;
  FontFile file = NewestFontFile(family.toStdString(), bold, italic);
  // A file is opened directly only when its face index is 0. Otherwise, or if loading fails, Qt's
  // own match for the family and style is probed.
  if (!file.path.empty() && file.index == 0) raw = QRawFont(QString::fromStdString(file.path), 100, QFont::PreferNoHinting);
  if (!raw.isValid()) {
    QFont probe(family);
    probe.setPixelSize(100);
    probe.setBold(bold);
    probe.setItalic(italic);
    probe.setHintingPreference(QFont::PreferNoHinting);
    raw = QRawFont::fromFont(probe);
  }
  // Example: asking for height 16 when ascent plus descent at 100 px is 115 gives lround(1600 /
  // 115) = 14 px.
  double cell = raw.ascent() + raw.descent();
  // An unusable font with no vertical metrics falls back to using the height itself as the pixel
  // size.
  if (cell <= 0) return height;
  return std::max(1, static_cast<int>(std::lround(height * 100.0 / cell)));
}

// Hinting, antialiasing and kerning are all off, so Qt's glyph shapes fit the whole-pixel advances
// measured from the tables.
QFont MakeQFont(const QString& family, int pixelSize, TFontStyles style) {
  QFont f;
  f.setFamilies({family});
  f.setPixelSize(pixelSize);
  f.setBold(style.Contains(fsBold));
  f.setItalic(style.Contains(fsItalic));
  f.setUnderline(style.Contains(fsUnderline));
  f.setStrikeOut(style.Contains(fsStrikeOut));
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::NoAntialias | QFont::NoSubpixelAntialias));
  f.setKerning(false);
  return f;
}

}  // namespace

// Faces are cached by resolved family, height and style bits. Fonts that differ only in colour,
// charset, pitch or escapement share one face; the charset picks a table inside it instead.
const FontFace& FaceOf(const TFont& font) {
  using Key = std::tuple<std::string, int, uint64_t>;
  // Never destroyed: a font engine loaded from a file must not be released
  // after the toolkit is gone at exit.
  static auto& cache = *new std::map<Key, std::unique_ptr<FontFace>>;
  // Faces are made on the GUI thread and by report measuring; one lock keeps
  // the cache whole. Faces themselves are never freed, so references stay.
  static std::recursive_mutex lock;
  // The recursive mutex lets the same thread lock again without deadlocking.
  std::lock_guard<std::recursive_mutex> guard(lock);
  std::string family = font.ResolvedFamily();
  int height = font.Height();
  Key key{family, height, font.Style().Bits()};
  auto it = cache.find(key);
  // Cached faces are never erased, so the returned reference stays valid for the life of the
  // program.
  if (it != cache.end()) return *it->second;

  auto face = std::make_unique<FontFace>();
  QString qfamily = QString::fromUtf8(family.c_str());
  TFontStyles style = font.Style();
  // The pixel size comes from the same newest file that the metrics below are loaded from, so
  // height scaling and advances agree.
  int px = PixelSizeFor(qfamily, height, style.Contains(fsBold), style.Contains(fsItalic));
  face->font = MakeQFont(qfamily, px, style);
  // raw is the font Qt matched for drawing. DrawTextAt places its glyphs at positions taken from
  // metrics.
  face->raw = QRawFont::fromFont(face->font);
  // Measured by the newest installed revision of the face, not whichever
  // file Qt's matching prefers when several are installed: the layout must
  // not change with what else the desktop holds. (The glyphs are still
  // drawn through Qt's font, which keeps them unsmoothed and copyable as
  // text from a PDF; they are placed at the positions measured here.)
  FontFile file = NewestFontFile(family, style.Contains(fsBold), style.Contains(fsItalic));
  if (!file.path.empty() && file.index == 0)
    face->metrics = QRawFont(QString::fromStdString(file.path), px, QFont::PreferNoHinting);
  // When no usable file exists, metrics is Qt's match itself and file stays empty.
  if (face->metrics.isValid())
    face->file = file.path;
  else
    face->metrics = face->raw;
  const QRawFont& m = face->metrics;
  face->pixelSize = px;
  // Subtracting 0.01 before ceil absorbs floating noise: 12.005 becomes 12, while 12.3 becomes 13.
  face->ascent = static_cast<int>(std::ceil(m.ascent() - 0.01));
  face->descent = static_cast<int>(std::ceil(m.descent() - 0.01));
  // These values are clamped to at least 1, so tab widths, line thicknesses and decoration offsets
  // are never zero.
  face->avgCharWidth = std::max(1, static_cast<int>(std::lround(m.averageCharWidth())));
  face->maxCharWidth = std::max(1, static_cast<int>(std::lround(m.maxCharWidth())));
  face->lineThickness = std::max(1, static_cast<int>(std::lround(m.lineThickness())));
  face->underlinePos = std::max(1, static_cast<int>(std::lround(m.underlinePosition())));
  // The strike-out sits half the x-height above the baseline.
  face->strikePos = std::max(1, static_cast<int>(std::lround(m.xHeight() / 2.0)));
  face->underline = style.Contains(fsUnderline);
  face->strikeOut = style.Contains(fsStrikeOut);
  QByteArray post = m.fontTable("post");
  // Bytes 12 to 15 of the post table are isFixedPitch (OpenType); any nonzero byte marks the face
  // monospaced.
  face->fixedPitch = post.size() >= 16 && (post[12] | post[13] | post[14] | post[15]) != 0;
  // The reference is taken before the move. Moving a unique_ptr does not move the face, so the
  // address stays valid inside the map.
  const FontFace& ref = *face;
  cache.emplace(key, std::move(face));
  return ref;
}

QFont QtFontOf(const TFont& font) { return FaceOf(font).font; }

// ----------------------------------------------------------- canvas painter

CanvasPainter::CanvasPainter(TCanvas* canvas) : canvas_(canvas) {
  // With no target or no image, p_ stays null and the destructor does nothing.
  CanvasTarget* t = canvas->Target();
  if (!t) return;
  // A painter already open on the target is reused. save() lets the destructor's restore() undo
  // this operation's clip, pen and composition changes.
  if (t->painter) {
    p_ = t->painter;
    p_->save();
    return;
  }
  QImage* img = t->Image();
  if (!img || img->isNull()) return;
  own_.begin(img);
  // The translation makes canvas coordinates relative to the target origin. The clip is set after
  // it, so the clip is in canvas coordinates too.
  own_.translate(t->origin);
  if (!t->clip.isNull()) own_.setClipRect(t->clip);
  p_ = &own_;
  // Operations nested in this one (DrawText uses TextOut) share it.
  t->painter = &own_;
}

// Only the owning instance clears the target's shared painter, ends painting and reports the
// touched area. A nested instance just restores the state it saved.
CanvasPainter::~CanvasPainter() {
  if (!p_) return;
  if (p_ == &own_) {
    canvas_->Target()->painter = nullptr;
    own_.end();
    if (!touched_.isNull()) canvas_->Target()->Touched(touched_);
  } else {
    p_->restore();
  }
}

}  // namespace gui_detail

using namespace gui_detail;

// ------------------------------------------------------------------ colours

namespace {

// The classic scheme the screens were drawn for, as 0xRRGGBB.
constexpr uint32_t kSystemColors[] = {
    0xD4D0C8,  // scroll bar
    0x3A6EA5,  // desktop
    0x0A246A,  // active caption
    0x808080,  // inactive caption
    0xD4D0C8,  // menu
    0xFFFFFF,  // window
    0x000000,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0xFFFFFF,  // caption text
    0xD4D0C8,  // active border
    0xD4D0C8,  // inactive border
    0x808080,  // application workspace
    0x0A246A,  // highlight
    0xFFFFFF,  // highlight text
    0xD4D0C8,  // button face
    0x808080,  // button shadow
    0x808080,  // grey text
    0x000000,  // button text
    0xD4D0C8,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x404040,  // 3D dark shadow
    0xD4D0C8,  // 3D light
    0x000000,  // info text
    0xFFFFE1,  // info background
};

}  // namespace

// When clSystemColor is set, the low byte indexes the scheme: index 15 gives 0xD4D0C8, that is
// RGB(0xD4, 0xD0, 0xC8). An index past the table, clNone and clDefault all give black; any other
// colour loses its top byte.
TColor ColorToRGB(TColor color) {
  if (color & clSystemColor) {
    uint32_t index = color & 0xFF;
    if (index >= sizeof(kSystemColors) / sizeof(kSystemColors[0])) return clBlack;
    uint32_t rgb = kSystemColors[index];
    return RGB(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
  }
  if (color == clNone || color == clDefault) return clBlack;
  return color & 0xFFFFFF;
}

// -------------------------------------------------------------------- TFont

TFont::TFont() = default;
// Built through operator=, so only the seven font fields are copied. OnChange handlers are not
// carried over.
TFont::TFont(const TFont& other) : TPersistent() { *this = other; }

// Plain assignment never fires OnChange; Assign is the path that notifies.
TFont& TFont::operator=(const TFont& other) {
  if (this != &other) {
    name_ = other.name_;
    height_ = other.height_;
    style_ = other.style_;
    color_ = other.color_;
    charset_ = other.charset_;
    pitch_ = other.pitch_;
    escapement_ = other.escapement_;
  }
  return *this;
}

void TFont::Changed() {
  if (OnChange) OnChange(this);
}

void TFont::SetName(const AnsiString& name) {
  // An empty name is ignored, so a font always keeps some family to resolve.
  if (name == name_ || name.empty()) return;
  name_ = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

int TFont::Size() const {
  // MulDiv rounding as the library does: -Height * 72 / 96.
  int h = -height_;
  // Example: height -13 gives lround(9.75) = 10 points. A positive, cell-based height yields a
  // negative size.
  return static_cast<int>(std::lround(h * 72.0 / 96.0));
}

// Example: 10 points gives -lround(13.33) = -13, which Size turns back into 10.
void TFont::SetSize(int points) { SetHeight(-static_cast<int>(std::lround(points * 96.0 / 72.0))); }

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TFont::SetCharset(TFontCharset charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

void TFont::SetEscapement(int tenths) {
  if (tenths == escapement_) return;
  escapement_ = tenths;
  Changed();
}

// Compares exactly the fields operator= copies, so Assign can skip both copying and notifying.
bool TFont::SameAs(const TFont& o) const {
  return name_ == o.name_ && height_ == o.height_ && style_ == o.style_ && color_ == o.color_ &&
         charset_ == o.charset_ && pitch_ == o.pitch_ && escapement_ == o.escapement_;
}

// Another font is copied with a single Changed call, and none when nothing differs. Other sources
// go to the base class.
void TFont::Assign(const TPersistent* source) {
  if (auto* f = dynamic_cast<const TFont*>(source)) {
    if (SameAs(*f)) return;
    *this = *f;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

// Faces are looked up by this substituted name, so two names that map to the same substitute share
// faces.
AnsiString TFont::ResolvedFamily() const { return SubstituteFontFamily(name_); }

TTextMetric TFont::Metrics() const {
  const FontFace& f = FaceOf(*this);
  TTextMetric m;
  m.tmAscent = f.ascent;
  m.tmDescent = f.descent;
  m.tmHeight = f.ascent + f.descent;
  // Internal leading is the cell height above the em, never negative. Example: ascent 12, descent
  // 3 and pixelSize 13 give 2.
  m.tmInternalLeading = std::max(0, m.tmHeight - f.pixelSize);
  m.tmAveCharWidth = f.avgCharWidth;
  m.tmMaxCharWidth = f.maxCharWidth;
  return m;
}

AnsiString SubstituteFontFamily(const AnsiString& name) {
  // Names are matched case-insensitively. Known names map to a substitute, and a name equal to a
  // current substitute is kept. Anything else becomes the fallback family.
  if (SameText(name, "MS Sans Serif") || SameText(name, "Arial") || SameText(name, "ArialCE") ||
      SameText(name, "Arial CE"))
    return Subst().sans;
  if (SameText(name, "Times New Roman")) return Subst().serif;
  if (SameText(name, "Courier New") || SameText(name, "Courier")) return Subst().mono;
  for (const AnsiString* own : {&Subst().sans, &Subst().serif, &Subst().mono})
    if (SameText(name, *own)) return *own;
  return Subst().fallback;
}

// Faces already cached stay under the old names. A later FaceOf call resolves to the new family
// and so creates new faces.
void SetFontSubstitutes(const AnsiString& sansFamily, const AnsiString& fallbackFamily) {
  Subst().sans = sansFamily;
  Subst().fallback = fallbackFamily;
}

void SetFontSubstitutes(const AnsiString& sansFamily, const AnsiString& fallbackFamily,
                        const AnsiString& serifFamily, const AnsiString& monoFamily) {
  SetFontSubstitutes(sansFamily, fallbackFamily);
  Subst().serif = serifFamily;
  Subst().mono = monoFamily;
}

// ---------------------------------------------------------------- pen, brush

void TPen::Assign(const TPersistent* source) {
  // The pen fields are copied without any change notification.
  if (auto* p = dynamic_cast<const TPen*>(source)) {
    color_ = p->color_;
    width_ = p->width_;
    style_ = p->style_;
    mode_ = p->mode_;
    return;
  }
  TPersistent::Assign(source);
}

void TBrush::SetColor(TColor c) {
  color_ = c;
  // Setting a colour on a clear brush makes it solid, so the colour is actually used.
  if (style_ == bsClear) style_ = bsSolid;
}

void TBrush::Assign(const TPersistent* source) {
  if (auto* b = dynamic_cast<const TBrush*>(source)) {
    color_ = b->color_;
    style_ = b->style_;
    bitmap_ = b->bitmap_;
    return;
  }
  TPersistent::Assign(source);
}

// ------------------------------------------------------------------ TCanvas

namespace {

void ApplyPenMode(QPainter& p, TPenMode mode) {
  // A vector surface (a print job) has no raster operations: it copies.
  if (!p.paintEngine() || !p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) mode = pmCopy;
  switch (mode) {
    case pmCopy:
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      break;
    case pmXor:
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      break;
    case pmNot:
      p.setCompositionMode(QPainter::RasterOp_NotDestination);
      break;
    case pmNotXor:
      p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
      break;
    case pmMask:
      p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      break;
  }
}

// Which pixels of a patterned line are on, by the index along the line.
bool PatternOn(TPenStyle style, int i) {
  // Periods are counted in pixels: dash is 18 on and 6 off; dash-dot adds 3 on at offset 24 in a
  // 30 cycle; dash-dot-dot adds a second 3 on at offset 30 in a 36 cycle. The index restarts with
  // each LinePixels call.
  switch (style) {
    case psDot:
      return i % 2 == 0;
    case psDash:
      return i % 24 < 18;
    case psDashDot:
      return (i % 30) < 18 || (i % 30 >= 24 && i % 30 < 27);
    case psDashDotDot:
      return (i % 36) < 18 || (i % 36 >= 24 && i % 36 < 27) || (i % 36 >= 30 && i % 36 < 33);
    default:
      return true;
  }
}

// The pixels of a line from a to b without b (Bresenham, as the platform
// draws thin lines).
void LinePixels(TPoint a, TPoint b, TPenStyle style, QList<QPoint>& out) {
  // The Bresenham error term steps x, y or both. The loop ends on reaching b before appending it,
  // so a line from a point to itself yields no pixels.
  int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
  int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
  int err = dx + dy, x = a.x, y = a.y, i = 0;
  while (!(x == b.x && y == b.y)) {
    if (PatternOn(style, i++)) out.append(QPoint(x, y));
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

}  // namespace

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

void TCanvas::FillRect(const TRect& r) {
  // A clear brush or an empty rectangle draws nothing. A non-empty brush bitmap is tiled instead
  // of filling with the colour.
  if (brush_.Style() == bsClear || r.IsEmpty()) return;
  CanvasPainter p(this);
  if (!p.Active()) return;
  if (brush_.Bitmap() && !brush_.Bitmap()->Empty())
    p->fillRect(ToQRect(r), QBrush(brush_.Bitmap()->Image()));
  else
    p->fillRect(ToQRect(r), ToQColor(brush_.Color()));
  p.Touch(ToQRect(r));
}

void TCanvas::FrameRect(const TRect& r) {
  if (r.IsEmpty()) return;
  CanvasPainter p(this);
  if (!p.Active()) return;
  QColor c = ToQColor(brush_.Color());
  // One-pixel lines in the brush colour. Right and bottom are exclusive, so the lines sit at Right
  // - 1 and Bottom - 1.
  p->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
  p->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
  p->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
  p->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
  p.Touch(ToQRect(r));
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  TRect r = Rect(left, top, right, bottom);
  if (r.IsEmpty()) return;
  CanvasPainter p(this);
  if (!p.Active()) return;
  ApplyPenMode(*p, pen_.Mode());
  if (pen_.Style() == psClear) {
    // Without an outline the fill stops one pixel short, as on the platform.
    if (brush_.Style() != bsClear)
      p->fillRect(QRect(left, top, r.Width() - 1, r.Height() - 1), ToQColor(brush_.Color()));
  } else {
    // The pen width is capped at half the rectangle so opposite edges cannot overrun each other.
    // Example: a 5x3 rectangle with pen width 4 gives min(4, 3, 2) = 2. The interior is filled
    // only if something remains inside.
    int w = std::min({pen_.Width(), (r.Width() + 1) / 2, (r.Height() + 1) / 2});
    if (brush_.Style() != bsClear && r.Width() > 2 * w && r.Height() > 2 * w)
      p->fillRect(QRect(left + w, top + w, r.Width() - 2 * w, r.Height() - 2 * w), ToQColor(brush_.Color()));
    QColor c = ToQColor(pen_.Color());
    // Patterned pens are honoured only one pixel wide; wider pens of any style draw solid bands.
    if (pen_.Style() == psSolid || pen_.Style() == psInsideFrame || w > 1) {
      p->fillRect(QRect(left, top, r.Width(), w), c);
      p->fillRect(QRect(left, bottom - w, r.Width(), w), c);
      p->fillRect(QRect(left, top, w, r.Height()), c);
      p->fillRect(QRect(right - w, top, w, r.Height()), c);
    } else {
      // Each side stops short of its end point, so every corner is drawn exactly once. This
      // matters under XOR modes, where a second hit would erase it.
      QList<QPoint> pts;
      LinePixels({left, top}, {right - 1, top}, pen_.Style(), pts);
      LinePixels({right - 1, top}, {right - 1, bottom - 1}, pen_.Style(), pts);
      LinePixels({right - 1, bottom - 1}, {left, bottom - 1}, pen_.Style(), pts);
      LinePixels({left, bottom - 1}, {left, top}, pen_.Style(), pts);
      p->setPen(c);
      p->drawPoints(pts.constData(), static_cast<int>(pts.size()));
    }
  }
  // Composition goes back to normal so later drawing through the same painter is not combined by
  // the pen mode.
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.Touch(ToQRect(r));
}

void TCanvas::LineTo(int x, int y) {
  // The pen position moves even when the pen is clear or nothing can be painted.
  TPoint from = penPos_;
  penPos_ = Point(x, y);
  if (pen_.Style() == psClear) return;
  CanvasPainter p(this);
  if (!p.Active()) return;
  ApplyPenMode(*p, pen_.Mode());
  QColor c = ToQColor(pen_.Color());
  QPaintDevice* device = p->device();
  // Images, pixmaps and widgets get pixel-exact drawing. Any other device, such as a printer or
  // PDF, gets stroked vector lines.
  bool raster = device && (device->devType() == QInternal::Image || device->devType() == QInternal::Pixmap ||
                           device->devType() == QInternal::Widget);
  if (!raster) {
    // A vector page (a print job): one stroked line a device pixel wide,
    // ending where the pixel line would end.
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                           Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine};
    // kStyles is indexed by the pen style's value, so the array must follow the order of the
    // TPenStyle enum.
    QPen qp(c, std::max(1, pen_.Width()), kStyles[pen_.Style()], Qt::SquareCap, Qt::MiterJoin);
    p->setPen(qp);
    QLineF line(QPointF(from.x + 0.5, from.y + 0.5), QPointF(x + 0.5, y + 0.5));
    // Centring on pixel centres and cutting one pixel off the end leaves out the end pixel, as the
    // raster path does.
    if (line.length() > 0) line.setLength(line.length() - 1);
    p->drawLine(line);
  } else if (pen_.Width() <= 1) {
    QList<QPoint> pts;
    LinePixels(from, penPos_, pen_.Style(), pts);
    p->setPen(c);
    if (!pts.isEmpty()) p->drawPoints(pts.constData(), static_cast<int>(pts.size()));
  } else {
    // Wide raster lines use flat caps so the stroke ends at the end point and does not run past
    // it.
    QPen qp(c, pen_.Width(), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p->setPen(qp);
    p->drawLine(QPoint(from.x, from.y), QPoint(x, y));
  }
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  int w = pen_.Width();
  // The touched area is the line's bounding box grown by the pen width on every side.
  p.Touch(QRect(QPoint(std::min(from.x, x) - w, std::min(from.y, y) - w),
                QPoint(std::max(from.x, x) + w, std::max(from.y, y) + w)));
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  if (points.empty()) return;
  // The pen position is saved and restored, so a polyline leaves the current position where it
  // was.
  TPoint saved = penPos_;
  MoveTo(points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) LineTo(points[i].x, points[i].y);
  penPos_ = saved;
}

TColor TCanvas::Pixels(int x, int y) const {
  if (!target_) return clNone;
  QImage* img = target_->Image();
  if (!img) return clNone;
  // The point is shifted by the target origin. Points outside the image give clNone.
  QPoint pt = QPoint(x, y) + target_->origin;
  if (!img->rect().contains(pt)) return clNone;
  return FromQColor(QColor(img->pixel(pt)));
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  CanvasPainter p(this);
  if (!p.Active()) return;
  p->fillRect(QRect(x, y, 1, 1), ToQColor(color));
  p.Touch(QRect(x, y, 1, 1));
}

void TCanvas::DrawTextAt(QPainter& p, int x, int y, const AnsiString& text, bool fillCell) {
  // Escapement is in tenths of a degree, so 900 turns the painter by -90 degrees. Whole turns such
  // as 3600 draw unrotated.
  if (font_.Escapement() % 3600 != 0) {
    // Rotated text: lay it out around the origin and turn the painter.
    p.save();
    p.translate(x, y);
    p.rotate(-font_.Escapement() / 10.0);
    DrawTextAt(p, 0, 0, text, fillCell, true);
    p.restore();
    return;
  }
  // The trailing bool only selects the overload that does the layout.
  DrawTextAt(p, x, y, text, fillCell, true);
}

void TCanvas::DrawTextAt(QPainter& p, int x, int y, const AnsiString& text, bool fillCell, bool) {
  const FontFace& face = FaceOf(font_);
  const FontFace::Table& t = face.TableFor(CodePageOf(font_.Charset()));
  int width = 0;
  for (char c : text) width += t.advance[static_cast<unsigned char>(c)];
  int height = face.ascent + face.descent;
  // The horizontal bits are compared as a masked group rather than bit by bit, so centre alignment
  // cannot also match right.
  if ((textAlign_ & TA_CENTER) == TA_CENTER)
    x -= width / 2;
  else if ((textAlign_ & TA_CENTER) == TA_RIGHT)
    x -= width;
  int top = y;
  if ((textAlign_ & TA_BASELINE) == TA_BASELINE)
    top = y - face.ascent;
  else if ((textAlign_ & TA_BASELINE) == TA_BOTTOM)
    top = y - height;
  // The cell fill uses the measured width and the full cell height. An opaque background is
  // painted even for empty text, at width zero.
  if (fillCell && bkMode_ == bkmOpaque)
    p.fillRect(QRect(x, top, width, height), ToQColor(bkColor_));
  else if (fillCell && bkMode_ == bkmBrush && brush_.Style() != bsClear)
    p.fillRect(QRect(x, top, width, height), ToQColor(brush_.Color()));
  if (text.empty()) return;
  QList<quint32> glyphs;
  QList<QPointF> positions;
  glyphs.reserve(static_cast<qsizetype>(text.size()));
  positions.reserve(static_cast<qsizetype>(text.size()));
  int pen = x;
  int baseline = top + face.ascent;
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    // Control bytes draw no glyph but still add their advance, which TableFor sets to 0.
    if (b >= 32) {
      glyphs.append(t.glyph[b]);
      positions.append(QPointF(pen, baseline));
    }
    pen += t.advance[b];
  }
  QColor color = ToQColor(font_.Color());
  if (!glyphs.isEmpty()) {
    QGlyphRun run;
    run.setRawFont(face.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    p.setPen(color);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    // Positions are already absolute on the canvas, so the run is drawn at origin (0, 0).
    p.drawGlyphRun(QPointF(0, 0), run);
  }
  // Decorations span the whole measured width in the font colour, below and above the baseline.
  if (face.underline) p.fillRect(QRect(x, baseline + face.underlinePos, width, face.lineThickness), color);
  if (face.strikeOut) p.fillRect(QRect(x, baseline - face.strikePos, width, face.lineThickness), color);
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  CanvasPainter p(this);
  if (!p.Active()) return;
  DrawTextAt(*p, x, y, text, true);
  TSize ext = TextExtent(text);
  // The touched area spans the extent on each side of the point, so it covers right and centre
  // alignment. The pen position always advances by the width, whatever the alignment.
  p.Touch(QRect(x - ext.cx, y - ext.cy, 3 * ext.cx + 1, 2 * ext.cy + 1));
  penPos_.x = x + ext.cx;
}

void TCanvas::TextRect(const TRect& r, int x, int y, const AnsiString& text) {
  if (r.IsEmpty()) return;
  CanvasPainter p(this);
  if (!p.Active()) return;
  // The whole rectangle is filled with the brush, and the text draws without its own cell fill.
  // The clip intersects any clip already set.
  if (brush_.Style() != bsClear) p->fillRect(ToQRect(r), ToQColor(brush_.Color()));
  p->setClipRect(ToQRect(r), Qt::IntersectClip);
  DrawTextAt(*p, x, y, text, false);
  p.Touch(ToQRect(r));
}

int TCanvas::TextWidth(const AnsiString& text) {
  return FaceOf(font_).TextWidth(text, CodePageOf(font_.Charset()));
}

int TCanvas::TextHeight(const AnsiString& text) {
  (void)text;
  const FontFace& f = FaceOf(font_);
  return f.ascent + f.descent;
}

TSize TCanvas::TextExtent(const AnsiString& text) { return TSize{TextWidth(text), TextHeight(text)}; }

namespace {

// The bitmap's pixels with its transparent colour made fully transparent.
QImage DrawableImage(const TBitmap* bitmap) {
  const QImage& src = bitmap->Image();
  // A bitmap that is not transparent is drawn as it is.
  if (!bitmap->Transparent()) return src;
  QImage out = src.convertToFormat(QImage::Format_ARGB32);
  // Only RGB is compared, not alpha. Matching pixels become 0, fully transparent black.
  QRgb key = ToQColor(bitmap->TransparentColor()).rgb() & 0xFFFFFF;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
  }
  return out;
}

}  // namespace

void TCanvas::Draw(int x, int y, const TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  CanvasPainter p(this);
  if (!p.Active()) return;
  p->drawImage(QPoint(x, y), DrawableImage(bitmap));
  p.Touch(QRect(x, y, bitmap->Width(), bitmap->Height()));
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap* bitmap) {
  if (!bitmap || bitmap->Empty() || dest.IsEmpty()) return;
  CanvasPainter p(this);
  if (!p.Active()) return;
  p->drawImage(ToQRect(dest), DrawableImage(bitmap));
  p.Touch(ToQRect(dest));
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
  if (!source || !source->Target() || dest.IsEmpty() || sourceRect.IsEmpty()) return;
  QImage* src = source->Target()->Image();
  if (!src) return;
  // The source rectangle is in the source canvas's coordinates, so it is shifted by that canvas's
  // origin before copying. The copy is stretched to fill dest.
  QRect from = ToQRect(sourceRect).translated(source->Target()->origin);
  QImage part = src->copy(from);  // a copy, so a canvas may copy onto itself
  CanvasPainter p(this);
  if (!p.Active()) return;
  p->drawImage(ToQRect(dest), part);
  p.Touch(ToQRect(dest));
}

void TCanvas::DrawFocusRect(const TRect& r) {
  if (r.IsEmpty()) return;
  CanvasPainter p(this);
  if (!p.Active()) return;
  // Every other pixel of the frame, by the parity of x + y, inverted.
  QList<QPoint> pts;
  auto add = [&](int x, int y) {
    // Only pixels with even x + y are taken. XOR with white inverts them, so drawing the same
    // rectangle twice restores the original.
    if (((x + y) & 1) == 0) pts.append(QPoint(x, y));
  };
  for (int x = r.Left; x < r.Right; ++x) {
    add(x, r.Top);
    // For a one-row or one-column rectangle the opposite side is skipped, so no pixel is added
    // twice and cancelled out by the XOR.
    if (r.Bottom - 1 != r.Top) add(x, r.Bottom - 1);
  }
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    add(r.Left, y);
    if (r.Right - 1 != r.Left) add(r.Right - 1, y);
  }
  p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p->setPen(QColor(255, 255, 255));
  p->drawPoints(pts.constData(), static_cast<int>(pts.size()));
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.Touch(ToQRect(r));
}

TRect TCanvas::ClipRect() const {
  if (!target_) return TRect{};
  // An active painter's clip wins, then the target's fixed clip. Otherwise the whole image is
  // used, shifted into canvas coordinates.
  if (target_->painter && target_->painter->hasClipping())
    return FromQRect(target_->painter->clipBoundingRect().toAlignedRect());
  if (!target_->clip.isNull()) return FromQRect(target_->clip);
  QImage* img = target_->Image();
  if (!img) return TRect{};
  return FromQRect(img->rect().translated(-target_->origin));
}

// ------------------------------------------------------------------ TBitmap

namespace {

class BitmapTarget : public CanvasTarget {
 public:
  explicit BitmapTarget(TBitmap* bitmap) : bitmap_(bitmap) {}
  // Returns the bitmap's own image each time, so a canvas keeps drawing into it after SetSize
  // replaces the image.
  QImage* Image() override { return &bitmap_->MutableImage(); }

 private:
  TBitmap* bitmap_;
};

}  // namespace

TBitmap::TBitmap() : image_(std::make_unique<QImage>()) {}
TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return image_->width(); }
int TBitmap::Height() const { return image_->height(); }
void TBitmap::SetWidth(int w) { SetSize(w, Height()); }
void TBitmap::SetHeight(int h) { SetSize(Width(), h); }

void TBitmap::SetSize(int w, int h) {
  // Negative sizes are clamped to 0. A zero dimension leaves a null image.
  w = std::max(0, w);
  h = std::max(0, h);
  if (w == Width() && h == Height()) return;
  QImage next;
  if (w > 0 && h > 0) {
    next = QImage(w, h, QImage::Format_RGB32);
    // New area is white. The old content is kept at the top left and cropped if the bitmap
    // shrinks.
    next.fill(Qt::white);
    if (!image_->isNull()) {
      QPainter p(&next);
      p.drawImage(QPoint(0, 0), *image_);
    }
  }
  *image_ = next;
  Changed();
}

TCanvas* TBitmap::Canvas() {
  // The canvas and its target are created on first use and are owned by the bitmap.
  if (!canvas_) {
    target_ = std::make_unique<BitmapTarget>(this);
    canvas_ = std::make_unique<TCanvas>();
    canvas_->SetTarget(target_.get());
  }
  return canvas_.get();
}

void TBitmap::SetTransparent(bool on) { transparent_ = on; }

TColor TBitmap::TransparentColor() const {
  if (fixedTransparentColor_) return transparentColor_;
  if (image_->isNull()) return clNone;
  // Without a fixed colour, the bottom-left pixel serves as the transparent colour.
  return FromQColor(QColor(image_->pixel(0, image_->height() - 1)));
}

void TBitmap::SetTransparentColor(TColor color) {
  transparentColor_ = color;
  // Setting clDefault turns the automatic bottom-left choice back on.
  fixedTransparentColor_ = color != clDefault;
}

void TBitmap::LoadFromResourceName(const AnsiString& name) {
  if (!LoadBitmapResource(name, *this)) {
    *image_ = QImage();
    Changed();
  }
}

void TBitmap::Assign(const TPersistent* source) {
  // A null source clears the image and notifies.
  if (!source) {
    *image_ = QImage();
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<const TBitmap*>(source)) {
    if (b == this) return;
    *image_ = b->Image().copy();
    transparent_ = b->transparent_;
    fixedTransparentColor_ = b->fixedTransparentColor_;
    transparentColor_ = b->transparentColor_;
    monochrome_ = b->monochrome_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

const QImage& TBitmap::Image() const { return *image_; }
QImage& TBitmap::MutableImage() { return *image_; }

// ------------------------------------------------------------ text and edges

char AcceleratorChar(const AnsiString& caption) {
  // "&&" is an escaped ampersand and is skipped, and a trailing '&' is ignored. "Save &As" gives
  // 'A'; "R&&D" gives 0.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return caption[i + 1];
  }
  return 0;
}

bool IsAccel(char key, const AnsiString& caption) {
  char a = AcceleratorChar(caption);
  if (a == 0 || key == 0) return false;
  // Compared in upper case, so 'a' matches the accelerator 'A'.
  return AnsiUpperChar(static_cast<unsigned char>(a)) == AnsiUpperChar(static_cast<unsigned char>(key));
}

AnsiString StripAccelChars(const AnsiString& caption) {
  AnsiString out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // Each '&' is dropped and the next character is kept, so "&&" becomes "&". A trailing '&' is
    // dropped too.
    if (caption[i] == '&' && i + 1 < caption.size()) {
      out.push_back(caption[++i]);
      continue;
    }
    if (caption[i] != '&') out.push_back(caption[i]);
  }
  return out;
}

namespace {

struct TextLine {
  AnsiString text;
  // -1 means the line has no accelerator.
  int underline = -1;  // byte index of the accelerator in text
};

// Splits, strips prefixes and expands tabs, then breaks lines at blanks
// to fit width (when wordBreak).
std::vector<TextLine> LayoutLines(const AnsiString& text, unsigned flags, const FontFace& face, int cp, int width) {
  // Starting with one line means empty text still gives one empty line.
  std::vector<TextLine> raw(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!(flags & DT_SINGLELINE) && (c == '\r' || c == '\n')) {
      // A CR LF pair counts as one break.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      raw.emplace_back();
      continue;
    }
    if (c == '&' && !(flags & DT_NOPREFIX) && i + 1 < text.size()) {
      ++i;
      // Only the first accelerator on a line is recorded; "&&" adds a literal '&' with no
      // underline.
      if (text[i] != '&' && raw.back().underline < 0)
        raw.back().underline = static_cast<int>(raw.back().text.size());
      raw.back().text.push_back(text[i]);
      continue;
    }
    if (c == '\t' && (flags & DT_EXPANDTABS)) {
      int tab = 8 * face.avgCharWidth;
      int w = face.TextWidth(raw.back().text, cp);
      int blank = std::max(1, face.TableFor(cp).advance[' ']);
      // Tab stops are 8 average character widths apart. Example: a width of 6 gives stops every 48
      // px, so at 50 px spaces are added until 96 is reached, possibly overshooting.
      int next = (w / tab + 1) * tab;
      while (w < next) {
        raw.back().text.push_back(' ');
        w += blank;
      }
      continue;
    }
    raw.back().text.push_back(c);
  }
  if (!(flags & DT_WORDBREAK) || (flags & DT_SINGLELINE)) return raw;
  std::vector<TextLine> out;
  for (TextLine& line : raw) {
    std::size_t start = 0;
    const AnsiString& s = line.text;
    while (true) {
      // Take words while they fit; a single word too long stays whole.
      std::size_t end = start, lastFit = std::string::npos;
      while (end <= s.size()) {
        std::size_t next = s.find(' ', end);
        if (next == std::string::npos) next = s.size();
        int w = face.TextWidth(std::string_view(s).substr(start, next - start), cp);
        // The first word is always taken, even when too wide. A break happens only after something
        // already fits.
        if (w > width && lastFit != std::string::npos) break;
        lastFit = next;
        if (next == s.size()) break;
        end = next + 1;
      }
      if (lastFit == std::string::npos) lastFit = s.size();
      TextLine part;
      part.text = s.substr(start, lastFit - start);
      // The accelerator index follows into the piece that contains it, made relative to that
      // piece's start.
      if (line.underline >= static_cast<int>(start) && line.underline < static_cast<int>(lastFit))
        part.underline = line.underline - static_cast<int>(start);
      out.push_back(part);
      if (lastFit >= s.size()) break;
      start = lastFit;
      while (start < s.size() && s[start] == ' ') ++start;
      if (start >= s.size()) break;
    }
  }
  return out;
}

}  // namespace

int DrawText(TCanvas* canvas, const AnsiString& text, TRect& rect, unsigned flags) {
  const TFont& font = *canvas->Font();
  const FontFace& face = FaceOf(font);
  int cp = CodePageOf(font.Charset());
  std::vector<TextLine> lines = LayoutLines(text, flags, face, cp, rect.Width());
  int lineHeight = face.ascent + face.descent;
  int total = lineHeight * static_cast<int>(lines.size());
  // DT_CALCRECT only sets Right and Bottom to the widest line and the total height, and draws
  // nothing.
  if (flags & DT_CALCRECT) {
    int widest = 0;
    for (const TextLine& l : lines) widest = std::max(widest, face.TextWidth(l.text, cp));
    rect.Right = rect.Left + widest;
    rect.Bottom = rect.Top + total;
    return total;
  }
  int y = rect.Top;
  // Vertical centring and bottom alignment apply only to a single line; multiple lines always
  // start at Top.
  if (flags & DT_SINGLELINE) {
    if (flags & DT_VCENTER)
      y = rect.Top + (rect.Height() - lineHeight) / 2;
    else if (flags & DT_BOTTOM)
      y = rect.Bottom - lineHeight;
  }
  CanvasPainter p(canvas);
  if (!p.Active()) return total;
  if (!(flags & DT_NOCLIP)) p->setClipRect(ToQRect(rect), Qt::IntersectClip);
  unsigned savedAlign = canvas->TextAlign();
  // TextOut honours the canvas text alignment, so it is forced to top-left while the computed x
  // and y place each line. It is restored afterwards.
  canvas->SetTextAlign(TA_LEFT | TA_TOP);
  QColor color = ToQColor(font.Color());
  const FontFace::Table& t = face.TableFor(cp);
  for (const TextLine& l : lines) {
    int w = face.TextWidth(l.text, cp);
    int x = rect.Left;
    if (flags & DT_CENTER)
      x = (rect.Left + rect.Right - w) / 2;
    else if (flags & DT_RIGHT)
      x = rect.Right - w;
    // TextOut reuses this painter through the target's shared painter, so it draws inside the clip
    // set here.
    canvas->TextOut(x, y, l.text);
    if (l.underline >= 0) {
      // The accelerator underline starts after the width of the preceding bytes and is as wide as
      // that one character.
      int ux = x + face.TextWidth(std::string_view(l.text).substr(0, static_cast<std::size_t>(l.underline)), cp);
      int uw = t.advance[static_cast<unsigned char>(l.text[static_cast<std::size_t>(l.underline)])];
      p->fillRect(QRect(ux, y + face.ascent + face.underlinePos, uw, face.lineThickness), color);
    }
    y += lineHeight;
  }
  canvas->SetTextAlign(savedAlign);
  p.Touch(ToQRect(rect));
  return total;
}

void DrawEdge(TCanvas* canvas, TRect& rect, unsigned edge, unsigned flags) {
  struct Colors {
    TColor topLeft, bottomRight;
  };
  // Each layer is one pixel wide; the top and left lines are one pixel shorter so the bottom and
  // right lines own the shared corners.
  auto draw = [&](TRect& r, Colors c) {
    CanvasPainter p(canvas);
    if (!p.Active() || r.IsEmpty()) return;
    QColor tl = ToQColor(c.topLeft), br = ToQColor(c.bottomRight);
    // The bottom and right lines own the corners they share with the top
    // and left lines.
    if (flags & BF_TOP) p->fillRect(QRect(r.Left, r.Top, r.Width() - 1, 1), tl);
    if (flags & BF_LEFT) p->fillRect(QRect(r.Left, r.Top, 1, r.Height() - 1), tl);
    if (flags & BF_BOTTOM) p->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), br);
    if (flags & BF_RIGHT) p->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), br);
    p.Touch(ToQRect(r));
  };
  auto shrink = [&](TRect& r) {
    if (flags & BF_LEFT) ++r.Left;
    if (flags & BF_TOP) ++r.Top;
    if (flags & BF_RIGHT) --r.Right;
    if (flags & BF_BOTTOM) --r.Bottom;
  };
  TRect r = rect;
  // The outer layer is drawn first, then the rectangle shrinks for the inner one. A raised bit
  // wins when both raised and sunken are given.
  if (edge & BDR_RAISEDOUTER) {
    draw(r, {cl3DLight, cl3DDkShadow});
    shrink(r);
  } else if (edge & BDR_SUNKENOUTER) {
    draw(r, {clBtnShadow, clBtnHighlight});
    shrink(r);
  }
  if (edge & BDR_RAISEDINNER) {
    draw(r, {clBtnHighlight, clBtnShadow});
    shrink(r);
  } else if (edge & BDR_SUNKENINNER) {
    draw(r, {cl3DDkShadow, cl3DLight});
    shrink(r);
  }
  // The middle fill covers whatever remains after both layers.
  if (flags & BF_MIDDLE) {
    CanvasPainter p(canvas);
    if (p.Active() && !r.IsEmpty()) {
      p->fillRect(ToQRect(r), ToQColor(clBtnFace));
      p.Touch(ToQRect(r));
    }
  }
  // With BF_ADJUST the caller's rectangle becomes the interior left inside the edges.
  if (flags & BF_ADJUST) rect = r;
}
