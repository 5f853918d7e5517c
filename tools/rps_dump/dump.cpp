/*
 * Walks a page stream with TPageStreamReader and prints one line per record. The header comes
 * first; then, for each page, its page record followed by drawing records up to the end-of-page
 * code. Records with a fixed operand layout are named and decoded through Table's form strings by
 * Operands. Variable-length and version-dependent records are decoded case by case in
 * DumpPageStream. An Exception thrown while reading stops the dump with an error line at the
 * reader's position, so everything listed before the damage is kept.
 */
#include "tools/rps_dump/dump.h"

#include <cstdio>
#include <map>

#include "platform/rtl/codepages.h"
#include "report/page_stream.h"

using namespace rps;

namespace {

// Operand forms: p point, r rect, g graphic, f float, l long, b byte,
// w word, t text; special records are handled by code.
const std::map<int, std::pair<const char*, const char*>>& Table() {
  // Keyed by record code; each entry pairs the printed name with a form string, one letter per
  // operand in read order. Code 22 "rpt" reads a rect, a point and a text. An empty form means the
  // record has no operands.
  static const std::map<int, std::pair<const char*, const char*>> t = {
      {1, {"arc", "pppp"}}, {2, {"brush copy", "grrl"}}, {3, {"chord", "pppp"}}, {4, {"copy rect", "rlr"}},
      {5, {"draw", "gp"}}, {6, {"focus rect", "r"}}, {7, {"ellipse", "pp"}}, {8, {"fill rect", "r"}},
      {9, {"flood fill", "pll"}}, {10, {"frame rect", "r"}}, {11, {"line to", "p"}}, {12, {"move to", "p"}},
      {13, {"pie", "pppp"}}, {16, {"bitmap", "gpff"}}, {17, {"bitmap rect", "gpp"}}, {18, {"rectangle", "pp"}},
      {19, {"plain rect", "pp"}}, {20, {"round rect", "ppff"}}, {21, {"stretch draw", "gr"}},
      {22, {"text rect", "rpt"}}, {23, {"text centre", "ftf"}}, {24, {"text left", "ftf"}},
      {25, {"text right", "ftf"}}, {26, {"bk mode", "b"}}, {27, {"back colour", "l"}}, {28, {"scale x", "f"}},
      {29, {"scale y", "f"}}, {30, {"device text", "t"}}, {32, {"text block (old)", "ftff"}},
      {33, {"text block", "ftff"}}, {34, {"transparent", "b"}}, {35, {"frame mode", "b"}},
      {41, {"brush colour", "l"}}, {42, {"brush style", "b"}}, {51, {"font name", "t"}},
      {52, {"font colour", "l"}}, {53, {"font pitch", "b"}}, {55, {"bold", "b"}}, {56, {"underline", "b"}},
      {57, {"italic", "b"}}, {58, {"strike-out", "b"}}, {59, {"superscript", "b"}}, {60, {"subscript", "b"}},
      {61, {"rotation", "w"}}, {62, {"placement", "b"}}, {63, {"charset", "b"}}, {71, {"pen colour", "l"}},
      {72, {"pen mode", "b"}}, {73, {"pen style", "b"}}, {74, {"pen width", "f"}}, {83, {"line metrics", "fff"}},
      {84, {"preview only", ""}}, {85, {"printer only", ""}}, {86, {"all", ""}}, {87, {"orientation", "b"}},
      {88, {"bin", "t"}}};
  return t;
}

// A stream text (the report's code page) for a UTF-8 terminal.
std::string Quoted(const AnsiString& text) {
  std::string plain;
  std::string out = "\"";
  // Printable bytes are gathered and converted from the code page in one run. Flushing before each
  // escape keeps text and escapes in their original order.
  auto flush = [&] {
    out += AnsiToUtf8(plain);
    plain.clear();
  };
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above count as printable and go through AnsiToUtf8. A quote in ab"c comes
    // out as "ab\x22c".
    if (u < 0x20 || u == 0x7F || c == '"' || c == '\\') {
      flush();
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", u);
      out += b;
    } else {
      plain.push_back(c);
    }
  }
  flush();
  return out + "\"";
}

std::string F(double v) {
  char b[32];
  // %g keeps six significant digits and drops trailing zeros: 2.0 prints "2", 1234567 prints
  // "1.23457e+06".
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

void Operands(TPageStreamReader& r, const char* forms, std::string& line) {
  // Operands are read strictly in the form's order, which must match the record's layout in the
  // stream. A letter outside the known forms reads nothing.
  for (const char* c = forms; *c; ++c) {
    double a, b, x, y;
    switch (*c) {
      case 'p': r.ReadPoint(a, b); line += " (" + F(a) + "," + F(b) + ")"; break;
      case 'r': r.ReadRect(a, b, x, y); line += " [" + F(a) + "," + F(b) + "," + F(x) + "," + F(y) + "]"; break;
      case 'g': {
        TStoredGraphic g = r.ReadGraphic();
        line += " graphic " + std::to_string(g.kind) + ":" + std::to_string(g.data.size()) + "B";
        break;
      }
      case 'f': line += " " + F(r.ReadFloat()); break;
      case 'l': line += " " + std::to_string(r.ReadLong()); break;
      case 'b': line += " " + std::to_string(r.ReadByte()); break;
      case 'w': line += " " + std::to_string(r.ReadWord()); break;
      case 't': line += " " + Quoted(r.ReadText()); break;
      default: break;
    }
  }
}

}  // namespace

std::string DumpPageStream(TStream& stream, std::string* error) {
  std::string out;
  if (error) error->clear();
  TPageStreamReader r(stream);
  try {
    TStreamHeader h = r.ReadHeader();
    out += "0 header version " + std::to_string(h.version) + " " + Quoted(h.title) + " pages " +
           std::to_string(h.pageCount) + " size " + F(h.pageWidth) + "x" + F(h.pageHeight) + "\n";
    // Each page is reached by seeking to its recorded position rather than by reading on from the
    // previous page.
    for (const TPageRecord& page : r.Pages()) {
      r.Seek(page.pos);
      TPageRecord p = r.ReadPageRecord();
      out += std::to_string(p.pos) + " 80 page " + std::to_string(p.number) + " prev " + std::to_string(p.prev) +
             " next " + std::to_string(p.next) + "\n";
      while (true) {
        int64_t pos = r.Position();
        int code = r.ReadByte();
        // pos is taken before the code byte, so each line starts with the record's own offset.
        std::string line = std::to_string(pos) + " " + std::to_string(code);
        if (code == cEndPage) {
          out += line + " end of page\n";
          break;
        }
        // Table codes are checked first. The remaining codes are decoded by hand below, and any
        // other code ends the dump through UnexpectedCode.
        auto it = Table().find(code);
        if (it != Table().end()) {
          line += std::string(" ") + it->second.first;
          Operands(r, it->second.second, line);
        } else if (code == cPolygon || code == cPolyline) {
          // The word holds the point count minus one: h = 3 means 4 points, and 32 bytes are
          // skipped at 8 bytes per point. The points themselves are not printed.
          int h = r.ReadWord();
          if (h < 0) UnexpectedCode();
          line += code == cPolygon ? " polygon" : " polyline";
          line += " " + std::to_string(h + 1) + " points";
          r.Need(static_cast<int64_t>(h + 1) * 8);
          r.ReadBytes(static_cast<int64_t>(h + 1) * 8);
        } else if (code == cDeviceData) {
          int64_t n = r.ReadLength();
          r.ReadBytes(n);
          line += " device data " + std::to_string(n) + "B";
        } else if (code == cImageData) {
          int64_t n = r.ReadLength();
          r.ReadBytes(n);
          line += " image " + std::to_string(n) + "B";
          // After the image bytes come a text and two points.
          Operands(r, "tpp", line);
        } else if (code == cNamedValue) {
          AnsiString name, value;
          r.ReadNamedValue(name, value);
          line += " named value " + Quoted(name) + " = " + Quoted(value);
        } else if (code == cBrushBitmap) {
          line += " brush bitmap";
          if (r.ReadByte() == 1) Operands(r, "g", line);
        } else if (code == cBrushOld) {
          line += " brush";
          Operands(r, "lb", line);
          if (r.ReadByte() == 1) Operands(r, "g", line);
        } else if (code == cFontSize) {
          line += " font size";
          // From kVersion2000 on, the font size record carries two floats; older streams carry
          // one.
          Operands(r, r.Version() >= kVersion2000 ? "ff" : "f", line);
        } else if (code == cFontOld) {
          line += " font";
          // Streams from kVersion2018 on have one more byte after the long. From kVersion2000 on,
          // a word follows the record.
          Operands(r, r.Version() >= kVersion2018 ? "tlbbfbbbb" : "tlbfbbbb", line);
          if (r.Version() >= kVersion2000) Operands(r, "w", line);
        } else if (code == cPenOld) {
          line += " pen";
          Operands(r, "lbbf", line);
        } else {
          UnexpectedCode();
        }
        out += line + "\n";
      }
    }
  } catch (const Exception& e) {
    // The error line carries the position where reading stopped, so it shows how far the stream
    // could be read.
    out += std::to_string(r.Position()) + " error: " + AnsiToUtf8(e.Message()) + "\n";
    if (error) *error = AnsiToUtf8(e.Message());
  }
  return out;
}
