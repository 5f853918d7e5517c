/*
 * Runs the poppler command-line tools and qpdf from /usr/bin through RunTool and turns their text
 * output into values: page text, fonts, page count and size, a rendered page and word boxes. Tests
 * call PdfToolMissing first and skip when it names a tool. A value that cannot be parsed comes
 * back as -1 or zeros.
 */
#include "report/tests/support/pdf_tools.h"

#include <unistd.h>

#include <cstdio>
#include <regex>

#include "testing/temp_dir.h"

// Answers the first tool that is not executable at its fixed path, or an empty string when all
// five are.
std::string PdfToolMissing() {
  for (const char* tool : {"pdftotext", "pdffonts", "pdfinfo", "pdftoppm", "qpdf"})
    if (access((std::string("/usr/bin/") + tool).c_str(), X_OK) != 0) return tool;
  return "";
}

std::string PdfText(const std::string& path) {
  // -layout keeps columns in place; "-" sends the text to standard output, with a form feed after
  // each page.
  return RunTool({"/usr/bin/pdftotext", "-enc", "UTF-8", "-layout", path, "-"}).output;
}

std::string PdfFonts(const std::string& path) { return RunTool({"/usr/bin/pdffonts", path}).output; }

int PdfPageCount(const std::string& path) {
  std::smatch m;
  std::string out = RunTool({"/usr/bin/pdfinfo", path}).output;
  static const std::regex pages("Pages:\\s+([0-9]+)");
  // -1 when pdfinfo prints no Pages line.
  return std::regex_search(out, m, pages) ? std::stoi(m[1]) : -1;
}

std::pair<double, double> PdfPageSize(const std::string& path) {
  std::smatch m;
  std::string out = RunTool({"/usr/bin/pdfinfo", path}).output;
  static const std::regex size("Page size:\\s+([0-9.]+) x ([0-9.]+) pts");
  if (!std::regex_search(out, m, size)) return {0, 0};
  return {std::stod(m[1]), std::stod(m[2])};
}

QImage PdfPageImage(const std::string& path, int page, int dpi) {
  TempDir dir;
  std::string prefix = dir.Path() + "/page";
  std::string p = std::to_string(page);
  // Renders only the chosen page; -singlefile makes the file prefix.png, with no page suffix.
  RunTool({"/usr/bin/pdftoppm", "-r", std::to_string(dpi), "-f", p, "-l", p, "-png", "-singlefile", path, prefix});
  return QImage(QString::fromStdString(prefix + ".png")).convertToFormat(QImage::Format_RGB32);
}

std::vector<PdfWord> PdfWords(const std::string& path, int page) {
  std::string p = std::to_string(page);
  std::string out = RunTool({"/usr/bin/pdftotext", "-enc", "UTF-8", "-bbox", "-f", p, "-l", p, path, "-"}).output;
  static const std::regex word("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" "
                               "yMax=\"([-0-9.]+)\">([^<]*)</word>");
  std::vector<PdfWord> words;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    std::string text = m[5];
    // The listing is XML: its five entities back to characters.
    for (auto [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
      for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::string(entity).size(), c);
    words.push_back({text, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  }
  return words;
}

ToolRun QpdfCheck(const std::string& path) { return RunTool({"/usr/bin/qpdf", "--check", path}); }
