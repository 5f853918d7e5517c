// The comma-separated text format: exact bytes, escapes and the 6-bit
// binary form, definitions that round-trip with their flags, header
// mapping, load limits, local format, and hostile files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memtable/mem_table.h"
#include "memtable/mem_table_errors.h"
#include "memtable/tests/memtable_test_support.h"
#include "memtable/text_format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/system.h"

namespace {

using mttest::ExpectError;
using mttest::Names;
using Strings = std::vector<std::string>;

// Writes the table as comma-separated text with the given flags and returns the bytes.
std::string Save(TmtMemTable& t, TmtMemTableSaveFlags options) {
  TStringStream s;
  t.WriteCsvStream(s, options);
  return s.DataString();
}

// Reads comma-separated text into the table.
void Load(TmtMemTable& t, const std::string& text) {
  TStringStream s(text);
  t.ReadCsvStream(s);
}

// Sets up a string field A of size 10 and an integer field B, then opens the table.
void TwoColumns(TmtMemTable& t) {
  t.FieldDefs().Add("A", ftString, 10);
  t.FieldDefs().Add("B", ftInteger);
  t.Open();
}

void AddAB(TmtMemTable& t, const char* a, int b) {
  t.Append();
  t.FieldByName("A")->SetAsString(a);
  t.FieldByName("B")->SetAsInteger(b);
  t.Post();
}

TEST(MemTableTextFormat, ExactBytesEscapesAndSixBitValues) {
  TmtMemTable t;
  TwoColumns(t);
  AddAB(t, "x", 5);
  // With the comma-text options, a header row of field names comes first. Every value is quoted,
  // and each line ends with a trailing delimiter and then CRLF.
  EXPECT_EQ(Save(t, t.CommaTextOptions()), "\"A\",\"B\",\r\n\"x\",\"5\",\r\n");

  // CR becomes %c, LF %n, and a percent sign is doubled.
  EXPECT_EQ(EscapeCsvText("a\r\nb%"), "a%c%nb%%");
  EXPECT_EQ(EscapeCsvText(std::string("z\0", 2)), "z%0");
  // %x and a lone trailing % match no escape and come through unchanged, while %% becomes a single
  // %.
  EXPECT_EQ(UnescapeCsvText("a%c%nb%%%x%"), "a\r\nb%%x%");  // unknown pairs stay as they are
  std::string zeroFF("\x00\xFF", 2);
  // Two bytes take three characters of the 6-bit form.
  EXPECT_EQ(Encode6(zeroFF).size(), 3u);
  EXPECT_EQ(Decode6(Encode6(zeroFF)), zeroFF);
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Lengths 0 to 9, each taken from a different offset, must round-trip.
  for (std::size_t n = 0; n < 10; ++n) EXPECT_EQ(Decode6(Encode6(all.substr(n * 7, n))), all.substr(n * 7, n));
  // Every encoded character lies between 32 and 95, so the form never needs quoting or escapes.
  for (char c : Encode6(all)) EXPECT_TRUE(c >= 32 && c <= 95);

  // A line break and a percent sign survive the trip.
  t.Edit();
  t.FieldByName("A")->SetAsString("1\r\n2%");
  t.Post();
  std::string text = Save(t, {mtfSaveData});
  // In the file the value stays on one line, in its escaped form.
  EXPECT_NE(text.find("\"1%c%n2%%\""), std::string::npos);
  TmtMemTable u;
  TwoColumns(u);
  Load(u, text);
  u.First();
  EXPECT_EQ(u.FieldByName("A")->AsString(), "1\r\n2%");
}

TEST(MemTableTextFormat, DefinitionsRoundTripWithTheirFlags) {
  TmtMemTable t;
  t.FieldDefs().Add("NAME", ftString, 12);
  t.FieldDefs().Add("AMOUNT", ftFloat);
  t.FieldDefs().Add("DAY", ftDate);
  t.FieldDefs().Add("OK", ftBoolean);
  t.FieldDefs().Add("RAW", ftBytes, 4);
  t.FieldDefs().Add("NOTE", ftString, 20);
  // The display name holds a comma and DESC, which must not be read back as an index option.
  t.IndexDefs().Add("BYNAME", "NAME", {ixCaseInsensitive})->SetDisplayName("Name,DESC x");
  t.IndexDefs().Add("BYAMT", "AMOUNT", {ixDescending, ixUnique});
  t.Open();
  // Labels, masks and defaults that hold the flag texts must not set flags.
  t.FieldByName("NAME")->SetDisplayLabel(Cz("Částka,ROK"));
  t.FieldByName("NAME")->SetRequired(true);
  t.FieldByName("AMOUNT")->SetDisplayLabel("x,REQ,INV");
  t.FieldByName("NOTE")->SetDefaultExpression("ROUND(1,RO)");
  t.FieldByName("DAY")->SetEditMask("!99,DESC;1;_");
  const int rows = 3;
  for (int i = 0; i < rows; ++i) {
    t.Append();
    // The first name holds a quote and accented letters, so quoting and UTF-8 are both exercised.
    t.FieldByName("NAME")->SetAsString(Cz(i == 0 ? "žluť \"q\"" : "b"));
    t.FieldByName("AMOUNT")->SetAsFloat(1234.5 + i);
    t.FieldByName("DAY")->SetAsDateTime(EncodeDate(2024, 2, 29));
    t.FieldByName("OK")->SetAsBoolean(i % 2 == 0);
    // A zero byte and high bytes have to survive as raw field content.
    t.FieldByName("RAW")->SetAsString(std::string("\x00\x81\xFF\x98", 4));
    t.Post();
  }
  // ReadOnly is set after the rows are written and must still come back from the text.
  t.FieldByName("NAME")->SetReadOnly(true);
  const std::string text = Save(t, {mtfSaveData, mtfSaveDef, mtfSaveIndexDef, mtfSaveFieldKind, mtfSaveNonVisible});

  TmtMemTable u;
  // The second table has no field definitions of its own; the definitions in the text create its
  // fields and open it.
  Load(u, text);
  ASSERT_TRUE(u.Active());
  ASSERT_EQ(u.FieldCount(), 6);
  TField* name = u.FieldByName("NAME");
  EXPECT_EQ(name->DisplayLabel(), Cz("Částka,ROK"));
  EXPECT_TRUE(name->Required());
  EXPECT_TRUE(name->ReadOnly());
  TField* amount = u.FieldByName("AMOUNT");
  // The label contains the texts REQ and INV, yet neither flag is set.
  EXPECT_FALSE(amount->Required());
  EXPECT_FALSE(amount->ReadOnly());
  EXPECT_TRUE(amount->Visible());
  EXPECT_EQ(u.FieldByName("NOTE")->DefaultExpression(), "ROUND(1,RO)");
  EXPECT_FALSE(u.FieldByName("NOTE")->ReadOnly());
  EXPECT_EQ(u.FieldByName("DAY")->EditMask(), "!99,DESC;1;_");
  ASSERT_EQ(u.IndexDefs().Count(), 2);
  EXPECT_EQ(u.IndexDefs().Items(0)->Options(), TIndexOptions({ixCaseInsensitive}));
  EXPECT_EQ(u.IndexDefs().Items(0)->DisplayName(), "Name,DESC x");
  EXPECT_EQ(u.IndexDefs().Items(1)->Options(), TIndexOptions({ixDescending, ixUnique}));
  EXPECT_EQ(u.RecordCount(), rows);
  u.First();
  EXPECT_EQ(u.FieldByName("NAME")->AsString(), Cz("žluť \"q\""));
  EXPECT_DOUBLE_EQ(u.FieldByName("AMOUNT")->AsFloat(), 1234.5);
  EXPECT_EQ(u.FieldByName("DAY")->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_TRUE(u.FieldByName("OK")->AsBoolean());
  EXPECT_EQ(u.FieldByName("RAW")->AsString(), std::string("\x00\x81\xFF\x98", 4));
  // And the reloaded table saves the same text.
  EXPECT_EQ(Save(u, {mtfSaveData, mtfSaveDef, mtfSaveIndexDef, mtfSaveFieldKind, mtfSaveNonVisible}), text);
}

TEST(MemTableTextFormat, HeaderMappingLimitsDelimitersAndLocalFormat) {
  TmtMemTable t;
  TwoColumns(t);
  // Columns map by header name. B comes first, X names no field and is skipped, and A is third.
  // The fourth value in the second row is ignored, so B ends at 2.
  Load(t, "\"B\",\"X\",\"A\"\r\n\"1\",\"skip\",\"one\"\r\n\"2\",\"skip\",\"two\",\"extra\"\r\n");
  EXPECT_EQ(Names(t, "A"), (Strings{"one", "two"}));
  EXPECT_EQ(t.FieldByName("B")->AsInteger(), 2);
  // Empty header names map to the column's own field, beyond the fields to nothing.
  t.ClearAllRecords();
  Load(t, "\"A\",,,\r\n\"p\",\"7\",\"8\",\"9\"\r\n");
  t.First();
  // The second column has an empty header and maps to the second field, B. Columns three and four
  // lie beyond the fields and are dropped.
  EXPECT_EQ(t.FieldByName("B")->AsInteger(), 7);

  t.ClearAllRecords();
  // Only 2 of the 5 rows load, and the table reports the load as incomplete; -1 removes the limit
  // again.
  t.SetLoadLimit(2);
  Load(t, "\"A\",\"B\"\r\n\"a\",\"1\"\r\n\"b\",\"2\"\r\n\"c\",\"3\"\r\n\"d\",\"4\"\r\n\"e\",\"5\"\r\n");
  EXPECT_EQ(t.RecordCount(), 2);
  EXPECT_FALSE(t.LoadedCompletely());
  t.SetLoadLimit(-1);

  // No quoting, other delimiters, no header.
  TmtMemTable u;
  TwoColumns(u);
  u.SetCSVQuote(0);
  u.SetCSVFieldDelimiter(';');
  u.SetCSVRecordDelimiter(0);
  AddAB(u, "a b", 1);
  AddAB(u, "c", 2);
  std::string text = Save(u, {mtfSaveData});
  // Without a record delimiter, lines end right after the last value; unquoted, the space in "a b"
  // is written bare.
  EXPECT_EQ(text, "A;B\r\na b;1\r\nc;2\r\n");
  u.ClearAllRecords();
  Load(u, text);
  EXPECT_EQ(Names(u, "A"), (Strings{"a b", "c"}));

  TmtMemTable f;
  f.FieldDefs().Add("X", ftFloat);
  f.Open();
  f.Append();
  f.FieldByName("X")->SetAsFloat(1234.5);
  f.Post();
  // In local format, numbers follow the current settings, which here use a decimal comma; without
  // that flag a point is written.
  EXPECT_NE(Save(f, {mtfSaveData, mtfSaveInLocalFormat}).find("\"1234,5\""), std::string::npos);
  EXPECT_NE(Save(f, {mtfSaveData}).find("\"1234.5\""), std::string::npos);
}

TEST(MemTableTextFormat, CzechHeadersMatchTheirFieldsInAnyCase) {
  struct Row {
    const char* header;  // UTF-8
    int number;          // the value the field gets
  } rows[] = {{"\"Číslo\",\"Částka\"", 7}, {"\"ČÍSLO\",\"ČÁSTKA\"", 7}, {"\"čÍsLO\",\"částka\"", 7},
              {"\"Cislo\",\"ČÁSTKA\"", 0}};  // no accents: another name, the column is skipped
  // Headers match a field's display label in any letter case, accented capitals included.
  for (const Row& r : rows) {
    TmtMemTable t;
    t.FieldDefs().Add("CISLO", ftInteger);
    t.FieldDefs().Add("CASTKA", ftFloat);
    t.Open();
    t.FieldByName("CISLO")->SetDisplayLabel(Cz("Číslo"));
    t.FieldByName("CASTKA")->SetDisplayLabel(Cz("Částka"));
    Load(t, Cz(r.header) + "\r\n\"7\",\"2.5\"\r\n");
    t.First();
    EXPECT_EQ(t.FieldByName("CISLO")->AsInteger(), r.number) << r.header;
    EXPECT_DOUBLE_EQ(t.FieldByName("CASTKA")->AsFloat(), 2.5) << r.header;
  }
}

TEST(MemTableTextFormat, FailuresRestoreTheSettingsAndKeepLoadedRecords) {
  // The settings are captured before any save or load; every failure below must leave them as they
  // were.
  const TFormatSettings czech = FormatSettings();
  auto settingsIntact = [&] {
    EXPECT_EQ(FormatSettings().DecimalSeparator, czech.DecimalSeparator);
    EXPECT_EQ(FormatSettings().ShortDateFormat, czech.ShortDateFormat);
  };
  TmtMemTable t;
  TwoColumns(t);
  ExpectError<EMemTableError>([&] { Save(t, {mtfSaveData, mtfSaveDeltas}); },
                              "Saving deltas is supported only in binary format.");
  settingsIntact();
  // The third row fails to convert. The first row stays loaded, and the table is left in browse
  // mode.
  EXPECT_THROW(Load(t, "\"A\",\"B\"\r\n\"a\",\"1\"\r\n\"b\",\"notanumber\"\r\n\"c\",\"3\"\r\n"),
               EConvertError);
  settingsIntact();
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.State(), dsBrowse);
  // An event that throws while fields are being saved must not leave the settings changed.
  t.OnSaveField = [](TDataSet*, int, TField*) { throw EMemTableError("stop"); };
  EXPECT_THROW(Save(t, {mtfSaveData}), EMemTableError);
  settingsIntact();
  t.OnSaveField = nullptr;
  // An event that throws while records are being loaded must also return the table to browse mode.
  t.OnLoadRecord = [](TDataSet*, bool&) { throw EMemTableError("stop"); };
  EXPECT_THROW(Load(t, "\"A\",\"B\"\r\n\"z\",\"9\"\r\n"), EMemTableError);
  settingsIntact();
  EXPECT_EQ(t.State(), dsBrowse);
}

TEST(MemTableTextFormatMalformed, HostileFilesGiveClearErrors) {
  struct Row {
    std::string text;
    const char* message;  // null: loads without error
  } rows[] = {
      {"\"@@TABLEDEF START@@\"\r\n\"A=Nonsense,1,\"\"\"\",\"\"\"\",5\"\r\n",
       "Unknown field type (Nonsense) in CSV file. (A=Nonsense,1,\"\",\"\",5)"},
      {"\"@@TABLEDEF START@@\"\r\n\"A=String,-1,\"\"\"\",\"\"\"\",5\"\r\n",
       "Invalid field size (A=String,-1,\"\",\"\",5)"},
      {"\"@@TABLEDEF START@@\"\r\n\"A=String,100000,\"\"\"\",\"\"\"\",5\"\r\n",
       "Invalid field size (A=String,100000,\"\",\"\",5)"},
      {"\"A\",\"B\"\r\n\"unterminated,1\r\n", nullptr},
      {"\"A\",\"B\"\r\n\"" + std::string(1 << 20, 'y') + "\",\"1\"\r\n", nullptr},
      {",,,,,,,,\r\n\"a\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"\r\n", nullptr},
      // A header of which no column names a field would load empty records.
      {"\"X\",\"Y\"\r\n\"a\",\"1\"\r\n", "The header of the text names no field of the table (\"X\",\"Y\")"},
  };
  for (const Row& r : rows) {
    TmtMemTable t;
    TwoColumns(t);
    // A null message means the text loads without error and yields exactly one record.
    if (r.message) {
      ExpectError<EMemTableError>([&] { Load(t, r.text); }, r.message);
    } else {
      EXPECT_NO_THROW(Load(t, r.text));
      EXPECT_EQ(t.RecordCount(), 1);
    }
  }
}

}  // namespace
