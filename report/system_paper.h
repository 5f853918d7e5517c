// The paper a report is laid out for when no printer says otherwise: the
// one the user's system names, as the desktop's printing tools find it, in
// this order: the PAPERSIZE environment variable, the locale's paper (its
// LC_PAPER category, when a locale other than C is chosen), the system
// paper setting /etc/papersize, and A4.
#pragma once

#include <string>

struct TSystemPaper {
  double widthInch = 0;
  double heightInch = 0;
};

// The system's paper, read now (the settings may change while the program
// runs; reading them costs a file read at most).
TSystemPaper SystemPaperSize();

// What SystemPaperSize answers for these settings: the value of PAPERSIZE
// (null when unset), the locale name that decides LC_PAPER (LC_ALL, else
// LC_PAPER, else LANG; null when none is set) and the paper file's name.
TSystemPaper SystemPaperSizeFor(const char* paperSizeVariable, const char* localeName, const std::string& paperFile);

// The size of a paper name as libpaper spells them ("a4", "letter",
// "legal", "a3", "a5", "b5", "executive", "tabloid", "ledger"; any case);
// false for other names.
bool PaperSizeByName(const std::string& name, TSystemPaper& paper);
