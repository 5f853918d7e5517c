/*
 * Works out the paper size the system prints on, in inches. SystemPaperSize collects the
 * environment and hands it to SystemPaperSizeFor, which tries an explicit paper name first, then
 * the locale, then the first non-comment line of a paper file, and falls back to A4. Paper names
 * and locale sizes resolve through the shared paper-size table by code, so matching papers get the
 * table's exact dimensions.
 */
#include "report/system_paper.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "report/rpt_common.h"

namespace {

constexpr int kPaperLetter = 1, kPaperTabloid = 3, kPaperLedger = 4, kPaperLegal = 5, kPaperExecutive = 7,
              kPaperA3 = 8, kPaperA4 = 9, kPaperA5 = 11, kPaperB5 = 13;

TSystemPaper FromCode(int code) {
  const TRptPaperSize* row = FindPaperSize(code);
  // A code with no table row yields 210 by 297 mm expressed in inches.
  return row ? TSystemPaper{row->widthInch, row->heightInch} : TSystemPaper{8.2677, 11.6929};
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trimmed(const std::string& s) {
  // An all-whitespace or empty string gives npos for b, so the result is empty.
  std::size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Territories whose locales print on Letter (as the C library's locale
// data has it); every other territory prints on A4.
bool LetterTerritory(const std::string& territory) {
  for (const char* t : {"US", "CA", "MX", "CL", "CO", "CR", "GT", "NI", "PA", "PR", "SV", "VE", "PH", "DO", "BZ"})
    if (territory == t) return true;
  return false;
}

// The paper of a locale name such as "cs_CZ.UTF-8": the locale's own data
// when the locale is installed, else by its territory. False for the C
// locale and names without a territory.
bool LocalePaper(const std::string& name, TSystemPaper& paper) {
  if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return false;
  // newlocale returns null when the locale is not installed; the territory rule below then
  // decides.
  if (locale_t loc = newlocale(LC_PAPER_MASK, name.c_str(), static_cast<locale_t>(nullptr))) {
    // Millimetres, as the locale stores them.
    auto height = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, loc)));
    auto width = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, loc)));
    freelocale(loc);
    if (width > 0 && height > 0) {
      // The two common sizes map to table rows so they get exact inches instead of converted
      // millimetres; 250 by 353 mm gives about 9.84 by 13.90 inches.
      paper = width == 216 && height == 279 ? FromCode(kPaperLetter)
              : width == 210 && height == 297 ? FromCode(kPaperA4)
                                              : TSystemPaper{width / 25.4, height / 25.4};
      return true;
    }
  }
  std::size_t underscore = name.find('_');
  if (underscore == std::string::npos) return false;
  // For "cs_CZ.UTF-8" this takes "CZ", giving A4; "en_U" yields one character and is rejected.
  std::string territory = name.substr(underscore + 1, 2);
  if (territory.size() != 2) return false;
  paper = FromCode(LetterTerritory(territory) ? kPaperLetter : kPaperA4);
  return true;
}

}  // namespace

bool PaperSizeByName(const std::string& name, TSystemPaper& paper) {
  static const struct {
    const char* name;
    int code;
  } kNames[] = {{"a4", kPaperA4},          {"letter", kPaperLetter},   {"legal", kPaperLegal},
                {"a3", kPaperA3},          {"a5", kPaperA5},           {"b5", kPaperB5},
                {"executive", kPaperExecutive}, {"tabloid", kPaperTabloid}, {"ledger", kPaperLedger}};
  // Trimming and lowering let " Letter\n" match "letter".
  std::string wanted = Lower(Trimmed(name));
  for (const auto& n : kNames) {
    if (wanted == n.name) {
      paper = FromCode(n.code);
      return true;
    }
  }
  return false;
}

TSystemPaper SystemPaperSizeFor(const char* paperSizeVariable, const char* localeName, const std::string& paperFile) {
  TSystemPaper paper;
  // An unknown PAPERSIZE name falls through to the locale rather than failing.
  if (paperSizeVariable && PaperSizeByName(paperSizeVariable, paper)) return paper;
  if (localeName && LocalePaper(localeName, paper)) return paper;
  // A missing file leaves the stream failed, so the loop never runs and A4 is returned.
  std::ifstream file(paperFile);
  // The file's first line that is not a comment names the paper.
  for (std::string line; std::getline(file, line);) {
    line = Trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    if (PaperSizeByName(line, paper)) return paper;
    // Only the first non-comment line counts; an unknown name there gives A4 without reading later
    // lines.
    break;
  }
  return FromCode(kPaperA4);
}

TSystemPaper SystemPaperSize() {
  const char* locale = nullptr;
  // The first non-empty variable wins, so LC_ALL overrides LC_PAPER and LANG.
  for (const char* variable : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      locale = value;
      break;
    }
  }
  const char* conf = std::getenv("PAPERCONF");
  // An empty PAPERCONF is treated as unset.
  return SystemPaperSizeFor(std::getenv("PAPERSIZE"), locale, conf && *conf ? conf : "/etc/papersize");
}
