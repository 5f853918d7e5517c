// TRptRenderHTML turns a page stream into one HTML file per report page
// (report1.html, report2.html, ...). Texts, rectangles and straight lines
// become absolutely positioned DIVs; filled areas and lines are one-colour
// GIF images stretched to size; pictures are JPEG files in a cache folder.
// The pages link to each other through a small script.
//
// Pages are written in windows-1250 (the program's text) and say so; texts
// and attribute values are escaped, so a description such as "<a> & b"
// shows as typed. A browser lays a page out as it prints: texts on their
// baselines in families of the same widths as the report's faces, positions
// in pixels, and the report's paper when the page is printed.
#pragma once

#include "report/rpt_render.h"

class TRptRenderHTML : public TRptRenderStream {
 public:
  explicit TRptRenderHTML(TComponent* owner = nullptr);
  AnsiString ClassName() const override { return "TRptRenderHTML"; }

  // Folder of the picture files. Empty: a folder beside the pages named
  // after the report ("report_files" for report.html), linked relatively;
  // a renderer driven without RenderFile uses the current folder.
  AnsiString CacheDir;
  bool ServerMode = false;  // pictures referred to as "/Cache/..." and "/Color/..."
  // The other pages' file name with "{%PAGENO%}" for the number.
  AnsiString PageURL;

  // One file per page: base + number + extension (".html" when the name
  // has none). The stream's header and chain are checked first; a stream
  // without pages writes no file.
  void RenderFile(TStream* stream, const AnsiString& fileName) override;

  void PageBegin() override;
  void PageEnd() override;
  void TextLeftAt(const AnsiString& text, double x, double y) override;
  void TextCenterAt(const AnsiString& text, double x, double y) override;
  void TextRightAt(const AnsiString& text, double x, double y) override;
  void TextBlockAt(const AnsiString& text, double x, double width, double y) override;
  void Rectangle(double x1, double y1, double x2, double y2) override;
  void FillRect(const TRect& rect) override;
  void MoveTo(double x, double y) override;
  void LineTo(double x, double y) override;
  void PrintBitmapRect(TBitmap* bitmap, double x1, double y1, double x2, double y2) override;
  void StretchDraw(const TRect& rect, TGraphic* graphic) override;

  // The 78-byte GIF of a 2 x 2 picture in one colour.
  static std::string ColorGif(TColor color);
  // "RRGGBB" in upper-case hexadecimal.
  static AnsiString ColorText(TColor color);

 private:
  AnsiString Expand(const AnsiString& text) const;
  void Element(double x, double y, double w, double h, const AnsiString& content, bool fontStyle,
               const AnsiString& extra = "");
  void ColorBlock(TColor color, double x, double y, double w, double h);
  void Picture(const TBitmap& bitmap, const AnsiString& suffix, double x1, double y1, double x2, double y2);
  // A new, unique picture file in the cache folder: its program name.
  AnsiString NewCacheFile(const AnsiString& suffix);
  AnsiString CacheFolder() const;  // with its trailing "/"
  // Where this page's pictures go (made on first use), and the link a page
  // gives a picture file of that folder.
  AnsiString PictureFolder();
  AnsiString PictureSource(const AnsiString& name) const;
  AnsiString FontStyle() const;
  double TextTop(double baseline) const;

  double maxY_ = 0;
  double moveX_ = 0, moveY_ = 0;
  int leftOffset_ = 0, topOffset_ = 0;
  AnsiString pictureFolder_;  // empty: CacheFolder() with full links
  AnsiString pictureLink_;
  bool pictureFolderMade_ = false;
};
