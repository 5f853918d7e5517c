// What a value entered into a cell becomes, and how a cell is shown.
//
// A text becomes a number when it is exactly the program's own text of that
// number under the fixed Czech settings ("1234,5", "-500"), a date when it
// is exactly dd.mm.yyyy of a valid date from 1 March 1900 on (earlier dates
// are off by one day in the 1900 date system and stay texts), and stays a
// text otherwise, so that "0001" or "1 234,50" are never altered. Numbers
// and Booleans are stored as such; dates as serials of the 1900 date system
// with the date format (a date the system cannot hold, before 1.1.1900 or
// after 31.12.9999, as its dd.mm.yyyy text). NaN and infinities are refused.
#pragma once

#include "excel/biff/biff_writer.h"
#include "excel/office_errors.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace xl {

inline constexpr const char* kDateFormat = "dd.mm.yyyy";

struct TypedValue {
  biff::CellKind kind = biff::CellKind::Blank;
  double number = 0;
  bool boolean = false;
  AnsiString text;
  bool isDate = false;  // a number shown with kDateFormat
};

// EOleException for a text above 32 767 characters, for arrays, and for
// NaN or infinite numbers.
TypedValue TypeEntry(const Variant& value);

// The serial of a date (a day number of TDateTime) in the 1900 date system,
// which counts 1.1.1900 as 1 and a 29 February 1900 that never was as 60;
// false for dates the system cannot hold (before 1900, after 9999).
bool DateSerial(TDateTime when, double& serial);
// The day number of a serial (its 29 February 1900 reads as the 28th).
TDateTime DateFromSerial(double serial);

// The cell's value as a variant (a date cell as a date, a blank as empty).
Variant CellValue(const biff::Cell& cell, bool isDate);
// The text the cell shows: General numbers with a decimal comma, dates as
// dd.mm.yyyy, Booleans as PRAVDA/NEPRAVDA.
AnsiString DisplayText(const biff::Cell& cell, bool isDate);
// A value read back as text as the cell would show it; EOleException for
// an array (a range of several cells).
AnsiString VariantDisplayText(const Variant& value);

}  // namespace xl
