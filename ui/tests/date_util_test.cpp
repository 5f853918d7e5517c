// Calendar facts, the 60-year century rule, reading dates by a format and
// the small string helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/rtl/sysutils.h"
#include "platform/rtl/system.h"
#include "ui/common/date_util.h"
#include "ui/common/str_util.h"

namespace {

// The fixture pins the clock to 8 December 2026 at 09:05:07, so "this year" and the two-digit year
// window are fixed at 2026. It also copies the global format settings, which some tests change.
struct DateUtilFixture : ::testing::Test {
  TPinnedClock clock{EncodeDate(2026, 12, 8) + EncodeTime(9, 5, 7, 0)};
  TFormatSettings saved = FormatSettings();
  // The saved settings are restored before ResetFourDigitYear runs. That way the four-digit-year
  // answer is worked out again from the restored short date format, not from the last case's
  // format.
  void TearDown() override {
    FormatSettings() = saved;
    ResetFourDigitYear();
  }
};

using DateUtil = DateUtilFixture;

// 1900 and 2100 are century years not divisible by 400, so February has 28 days; 2000 is
// divisible, so it has 29. Valid years are 1 to 9999. Serial dates that are NaN, infinite or ±1e12
// days are rejected rather than decoded.
TEST_F(DateUtil, LeapYearsMonthLengthsAndValidity) {
  EXPECT_EQ(DaysPerMonth(1900, 2), 28);
  EXPECT_EQ(DaysPerMonth(2000, 2), 29);
  EXPECT_EQ(DaysPerMonth(2024, 2), 29);
  EXPECT_EQ(DaysPerMonth(2100, 2), 28);
  EXPECT_EQ(DaysPerMonth(2026, 4), 30);
  EXPECT_TRUE(IsValidDate(9999, 12, 31));
  EXPECT_FALSE(IsValidDate(0, 1, 1));
  EXPECT_FALSE(IsValidDate(10000, 1, 1));
  EXPECT_FALSE(IsValidDate(2026, 13, 1));
  EXPECT_FALSE(IsValidDate(2026, 2, 29));
  EXPECT_TRUE(IsValidDate(EncodeDate(2026, 12, 8)));
  EXPECT_FALSE(IsValidDate(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(IsValidDate(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(IsValidDate(1e12));
  EXPECT_FALSE(IsValidDate(-1e12));
}

// A two-digit year lands in the 100 years from current-60 to current+39. For 2026 that is
// 1966..2065, so 66 gives 1966 and 65 gives 2065. For 2061 it is 2001..2100, so 0 gives 2100.
// Years of 100 or more pass through unchanged.
TEST_F(DateUtil, TwoDigitYearsExpandSixtyYearsBackFromTheCurrentYear) {
  struct Case {
    int current, year, expanded;
  } cases[] = {{2026, 66, 1966}, {2026, 99, 1999}, {2026, 0, 2000}, {2026, 65, 2065}, {2026, 100, 100},
               {2026, 2026, 2026}, {2061, 1, 2001}, {2061, 0, 2100}, {2061, 99, 2099}};
  for (const Case& c : cases) {
    // A mid-year date is used, so only the year of the pinned clock matters.
    clock.Set(EncodeDate(c.current, 6, 1));
    EXPECT_EQ(CurrentYear(), c.current);
    EXPECT_EQ(ExpandYear(c.year), c.expanded) << c.current << " " << c.year;
  }
}

// The text's separators need not match the format's. A missing year takes the clock's 2026 and a
// missing day takes the 1st. A lone day, trailing characters or merged fields ("0812") fail. A
// two-digit year is expanded even under a YYYY format, and a five-digit year is rejected.
TEST_F(DateUtil, DatesReadByPositionOrFreely) {
  struct Case {
    const char* format;
    const char* text;
    int y, m, d;  // y 0: no date
  } cases[] = {
      {"DD/MM/YYYY", "08.12.2026", 2026, 12, 8},
      {"DD/MM/YYYY", "8.12", 2026, 12, 8},
      {"DD/MM/YYYY", "8.12.26", 2026, 12, 8},
      {"DD/MM/YYYY", " 8 . 12 . ", 2026, 12, 8},
      {"DD/MM/YYYY", "31.02.2026", 0, 0, 0},
      {"DD/MM/YYYY", "1.1.10000", 0, 0, 0},
      {"DD/MM/YYYY", "1.1.1000", 1000, 1, 1},
      {"DD/MM/YYYY", "1.1", 2026, 1, 1},
      {"DD/MM/YYYY", "1", 0, 0, 0},
      {"DD/MM/YYYY", "1.1.2026x", 0, 0, 0},
      {"DD/MM/YYYY", " 8.1 .2026", 2026, 1, 8},     // blanks inside positions
      {"DD/MM/YYYY", "0812.2026", 0, 0, 0},
      {"DD/MM/YYYY", "08.12.    ", 2026, 12, 8},      // all-blank year: read freely
      {"DD/MM/YY", "08.12.70", 1970, 12, 8},
      {"MM/DD/YYYY", "12.08.2026", 2026, 12, 8},
      {"MM/DD/YYYY", "12.8", 2026, 12, 8},
      {"YYYY/MM/DD", "2026.12.08", 2026, 12, 8},
      {"YYYY/MM/DD", "26.12.8", 2026, 12, 8},
      {"DD/MMM/YYYY", "08.\xDANO.2026", 2026, 2, 8},  // "ÚNO"
      {"DD/MMM/YYYY", "08.\xFAno.2026", 2026, 2, 8},  // "úno"
      {"DD/MMM/YYYY", "08.xyz.2026", 0, 0, 0},
      {"MM/YYYY", "12/2026", 2026, 12, 1},            // no day: the first
      {"DD/MM", "08/12", 2026, 12, 8},                // no year: this year
  };
  for (const Case& c : cases) {
    TDateTime d;
    bool ok = TryStrToDateFmt(c.format, c.text, d);
    EXPECT_EQ(ok, c.y != 0) << c.format << " [" << c.text << "]";
    // The date is compared only when parsing succeeded and a date was expected.
    if (ok && c.y) {
      EXPECT_EQ(d, EncodeDate(c.y, c.m, c.d)) << c.format << " [" << c.text << "]";
    }
  }
  // Empty text gives NullDate instead of the exception the strict form raises for a bad date.
  EXPECT_EQ(StrToDateFmt("DD/MM/YYYY", ""), NullDate);
}

TEST_F(DateUtil, StrictFailureNamesTheTextAndTheDefaultLosesItsTime) {
  try {
    StrToDateFmt("DD/MM/YYYY", "31.02.2026");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    // The strict form's EConvertError message quotes the rejected text.
    EXPECT_EQ(e.Message(), "'31.02.2026' is not a valid date");
  }
  TDateTime def = EncodeDate(2020, 5, 6) + EncodeTime(13, 0, 0, 0);
  // The Def form returns only the date part of its default: the 13:00 is dropped.
  EXPECT_EQ(StrToDateFmtDef("DD/MM/YYYY", "31.02.2026", def), EncodeDate(2020, 5, 6));
  EXPECT_EQ(StrToDateFmtDef("DD/MM/YYYY", "1.2.2026", def), EncodeDate(2026, 2, 1));
  EXPECT_EQ(NvlDate(NullDate, def), def);
  // NvlDate substitutes the default only for NullDate; any other serial, even 1.0, is kept.
  EXPECT_EQ(NvlDate(1.0, def), 1.0);
}

// std::chrono serves as the reference calendar, independent of the code under test. Every day from
// 1900-01-01 to 2099-12-31 is formatted, parsed with each default format and decoded back. The
// texts are always written day first.
TEST_F(DateUtil, EveryDayOfTwoCenturiesRoundTripsThroughBothDefaultFormats) {
  namespace chr = std::chrono;
  for (bool four : {true, false}) {
    AnsiString format = DefaultDateFormat(four);
    for (chr::sys_days day = chr::sys_days(chr::year(1900) / 1 / 1); day <= chr::sys_days(chr::year(2099) / 12 / 31);
         day += chr::days(1)) {
      chr::year_month_day ymd{day};
      int y = static_cast<int>(ymd.year()), m = static_cast<int>(unsigned(ymd.month())),
          d = static_cast<int>(unsigned(ymd.day()));
      // With the clock at 2026, two digits expand only into 1966..2065, so other years would come
      // back in another century.
      if (!four && (y < 1966 || y > 2065)) continue;  // two digits cover the century window only
      char text[16];
      // The buffer holds "dd.mm.yyyy" plus the terminating NUL.
      std::snprintf(text, sizeof text, four ? "%02d.%02d.%04d" : "%02d.%02d.%02d", d, m, four ? y : y % 100);
      TDateTime parsed;
      ASSERT_TRUE(TryStrToDateFmt(format, text, parsed)) << text;
      int py, pm, pd;
      DecodeDate(parsed, py, pm, pd);
      ASSERT_EQ(chr::year_month_day(chr::year(py) / pm / pd), ymd) << text;
    }
  }
}

// The order of the short date format picks the day, month and year order. A two-digit "yy" format
// still gives "YYYY/MM/DD", and an empty format falls back to day-month-year. The mask's last part
// is the blank character passed in. FourDigitYear is true only when the short format contains
// "yyyy".
TEST_F(DateUtil, DefaultFormatsAndMasksFollowTheShortDateOrder) {
  struct Case {
    const char* shortFormat;
    const char* four;
    const char* two;
    const char* mask4;
  } cases[] = {{"dd.MM.yyyy", "DD/MM/YYYY", "DD/MM/YY", "!99/99/9999;1;_"},
               {"M/d/yyyy", "MM/DD/YYYY", "MM/DD/YY", "!99/99/9999;1;_"},
               {"yyyy-MM-dd", "YYYY/MM/DD", "YY/MM/DD", "!9999/99/99;1;_"},
               {"yy-MM-dd", "YYYY/MM/DD", "YY/MM/DD", "!9999/99/99;1;_"},
               {"", "DD/MM/YYYY", "DD/MM/YY", "!99/99/9999;1;_"}};
  for (const Case& c : cases) {
    FormatSettings().ShortDateFormat = c.shortFormat;
    // Called after changing ShortDateFormat, so that FourDigitYear follows the new format.
    ResetFourDigitYear();
    EXPECT_EQ(DefaultDateFormat(true), c.four) << c.shortFormat;
    EXPECT_EQ(DefaultDateFormat(false), c.two) << c.shortFormat;
    EXPECT_EQ(DefaultDateMask('_', true), c.mask4) << c.shortFormat;
    EXPECT_EQ(DefaultDateMask(' ', false), "!99/99/99;1; ") << c.shortFormat;
    EXPECT_EQ(FourDigitYear(), AnsiString(c.shortFormat).find("yyyy") != AnsiString::npos) << c.shortFormat;
  }
  EXPECT_EQ(GetDateOrder("eeee"), doYMD);
  EXPECT_EQ(GetDateOrder("xx"), doDMY);
}

// ReplaceStr scans left to right without overlap, so "aaa" with "aa" gives "ba". An empty pattern
// leaves the text as it is. IsEmptyStr's second argument lists the characters that count as blank.
// MakeStr with a zero or negative count gives an empty string.
TEST(StrUtil, ReplaceEmptinessAndRepetition) {
  EXPECT_EQ(ReplaceStr("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceStr("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceStr("a.b.c", ".", ".."), "a..b..c");  // the replacement is not rescanned
  EXPECT_TRUE(IsEmptyStr(""));
  EXPECT_TRUE(IsEmptyStr("   "));
  EXPECT_FALSE(IsEmptyStr(" x "));
  EXPECT_TRUE(IsEmptyStr("_ _", " _"));
  EXPECT_EQ(MakeStr('x', 3), "xxx");
  EXPECT_EQ(MakeStr('x', 0), "");
  EXPECT_EQ(MakeStr('x', -1), "");
  EXPECT_EQ(Max(3, -4), 3);
  EXPECT_EQ(Min(3, -4), -4);
}

}  // namespace
