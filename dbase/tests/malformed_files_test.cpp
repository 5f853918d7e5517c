// Damaged tables and memo files: each gives its engine error, never a
// crash, a hang or a write to the file; plus the seeded random inputs over
// tables and memo files of every format.
#include <gtest/gtest.h>

#include <functional>

#include "dbase/table/dbf_fields.h"
#include "dbase/table/memo_file.h"
#include "dbase/testing/dbf_input_harness.h"
#include "dbase/testing/table_fixtures.h"
#include "dbase/base/errors.h"
#include "platform/rtl/system.h"
#include "testing/random_input.h"
#include "testing/temp_dir.h"
#include "testing/error_message.h"

using namespace table_test;

namespace {

// A character field of width 10 and a memo field; the memo is given length and decimals of 0, and
// every memo case below reads or damages this second field, NOTE.
std::vector<TxbFieldSpec> MemoFields() { return {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 0, 0}}; }

// A table of the version with one record whose memo holds `text`.
std::string TableWithMemo(const TempDir& dir, uint8_t version, int blockSize = 512) {
  // The blockSize argument goes on to MakeTable; the memo cases below use 512 and 64.
  const std::string path = MakeTable(dir.Path(), "bad.dbf", MemoFields(), version, "", blockSize);
  // The table is opened not shared, writable and without a password. The one appended record is
  // record 1, which the damage cases later reach with GoRecord(1).
  XBO_dBaseFld t(path, false, true, "");
  t.BlankRecord();
  t.PutText("NAME", "x");
  t.PutText("NOTE", "a memo text");
  t.AppendRecord();
  return path;
}

// A dBase 7 table as it lies on disk: version byte, a 68-byte header with
// the language driver's name at 32, 48-byte descriptors (32-byte name,
// type, length, decimals), the terminator, one record of blanks.
std::string Level7Table(uint8_t version, const std::vector<std::pair<std::string, int>>& fields) {
  // One byte for the deletion flag comes before the field bytes. Two fields of 20 and 30 give 51.
  int recordLength = 1;
  for (const auto& f : fields) recordLength += f.second;
  // 68 header bytes, 48 per descriptor and one terminator byte: two fields give 68 + 96 + 1 = 165.
  const int headerLength = 68 + 48 * static_cast<int>(fields.size()) + 1;
  std::string bytes(static_cast<std::size_t>(headerLength), '\0');
  bytes[0] = static_cast<char>(version);
  // Byte 4 is the low byte of the record count, which says the table holds the one record appended
  // at the end.
  bytes[4] = 1;
  // Header length and record length are stored as little-endian 16-bit values at 8 and 10. For
  // example, 165 becomes 0xA5 then 0x00.
  bytes[8] = static_cast<char>(headerLength & 0xFF);
  bytes[9] = static_cast<char>(headerLength >> 8);
  bytes[10] = static_cast<char>(recordLength & 0xFF);
  bytes[11] = static_cast<char>(recordLength >> 8);
  bytes.replace(32, 8, "DBWINUS0");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t at = 68 + 48 * i;
    // The name goes at the start of its 48-byte slot. Because the string starts all zero bytes,
    // the rest of the 32-byte name area stays zero.
    bytes.replace(at, fields[i].first.size(), fields[i].first);
    bytes[at + 32] = 'C';
    // The length is a single byte at offset 33, so only widths up to 255 fit.
    bytes[at + 33] = static_cast<char>(fields[i].second);
  }
  // The last header byte is the descriptor terminator, so the record starts exactly at
  // headerLength.
  bytes[static_cast<std::size_t>(headerLength) - 1] = 0x0D;
  // One record of blanks, which also leaves its deletion flag blank, followed by the end-of-file
  // byte.
  return bytes + std::string(static_cast<std::size_t>(recordLength), ' ') + "\x1A";
}

}  // namespace

TEST(DbfMalformed, DamagedHeadersAreRefusedWithTheirMessage) {
  TempDir dir;
  // The journal fields give a record length of 42 and a header length of 32 + 4 × 32 + 1 = 161,
  // the two values that withLe16 overwrites below.
  const std::string good = MakeTable(dir.Path(), "good.dbf", JournalFields());
  {
    XBO_dBaseFld t(good, false, true, "");
    t.BlankRecord();
    t.AppendRecord();
  }
  const std::string bytes = ReadBytes(good);
  const std::string path = dir.Path() + "bad.dbf";
  // Most damage cases expect this message. Only a file too short to hold a header fails earlier,
  // with the read error.
  const std::string invalid = "Table Header for " + path + " is invalid";
  // The lambda copies the good bytes and puts a little-endian 16-bit value at the given offset.
  // Only the low 16 bits of v are kept, which is enough for the values used here (0 to 4000).
  auto withLe16 = [&](std::size_t at, uint32_t v) {
    std::string b = bytes;
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
    return b;
  };
  struct Case {
    const char* what;
    std::string file;
    std::string message;
  } cases[] = {
      {"header shorter than 32 bytes", bytes.substr(0, 20), "Chyba při čtení souboru " + path},
      {"version 0x02", std::string("\x02") + bytes.substr(1), invalid},
      {"record length 0", withLe16(10, 0), invalid},
      {"record length below the fields", withLe16(10, 20), invalid},
      {"header length below 33", withLe16(8, 32), invalid},
      {"header length beyond the file", withLe16(8, 4000), invalid},
      {"descriptors cut off", bytes.substr(0, 100), invalid},
      {"Visual FoxPro header without back-link area", std::string("\x30") + bytes.substr(1), invalid},
      {"dBase 7 without memo", Level7Table(0x04, {{"FIRSTNAME", 20}, {"LASTNAME", 30}}), invalid},
      {"dBase 7 of one field", Level7Table(0x04, {{"N", 5}}), invalid},
      {"dBase 7 with memo", Level7Table(0x8C, {{"FIRSTNAME", 20}, {"LASTNAME", 30}}), invalid},
  };
  // Each case reuses the same path. Its bytes are written fresh, so a case never sees the damage
  // of the one before.
  for (const Case& c : cases) {
    WriteBytes(path, c.file);
    try {
      // The table is opened shared and writable, so the byte check after the catch also shows that
      // a refused open writes nothing.
      XBO_dBaseFld t(path, true, true, "");
      // This is reached only if the constructor returns. The test then fails for that case, and
      // the object is destroyed at the end of the try block.
      ADD_FAILURE() << c.what << " opened";
    } catch (const EXbaseError& e) {
      EXPECT_EQ(e.Message(), Cz(c.message)) << c.what;
    }
    // The file must hold exactly the damaged bytes written above, whether or not the open threw.
    EXPECT_EQ(ReadBytes(path), c.file) << c.what;
  }
  // Version 0x04 with the descriptors of every other version opens.
  const std::string level4 = MakeTable(dir.Path(), "level4.dbf", JournalFields(), 0x04);
  // Version 0x04 is refused above with 48-byte level-7 descriptors, but it opens when the
  // descriptors use the 32-byte layout of the other versions, and it reports all 4 fields.
  EXPECT_EQ(XBO_dBaseFld(level4, true, false, "").FieldCount(), static_cast<int>(JournalFields().size()));
  // Unused bytes at the end of each record are no damage.
  WriteBytes(path, withLe16(10, Le16(bytes, 10) + 5).substr(0, Le16(bytes, 8)));
  XBO_dBaseFld t(path, true, false, "");
  EXPECT_EQ(t.RecordLength(), static_cast<int32_t>(Le16(bytes, 10)) + 5);
}

TEST(DbfMalformed, PaddingAfterTheDescriptorTerminatorAddsNoFields) {
  TempDir dir;
  // Version 0xF5 is the FoxPro form used by the FoxPro memo cases below.
  const std::string path = MakeTable(dir.Path(), "pad.dbf", JournalFields(), 0xF5);
  std::string bytes = ReadBytes(path);
  // Insert 263 bytes after the terminator and raise the header length, as
  // some FoxPro writers do; the slots there look like fields.
  const uint32_t headerLength = Le16(bytes, 8);
  std::string padding(263, '\0');
  // The ghost slot is laid out like a 32-byte descriptor: name at 0, type at 11, length at 16. It
  // would read as a 5-character field if the parser kept going past the terminator.
  padding.replace(0, 5, "GHOST");
  padding[11] = 'C';
  padding[16] = 5;
  // The terminator is the last byte inside the old header length, so the insert lands right after
  // it.
  bytes.insert(headerLength, padding);
  // The header length is raised by exactly the inserted 263 bytes, so the record still starts
  // where the new header length says.
  bytes[8] = static_cast<char>((headerLength + 263) & 0xFF);
  bytes[9] = static_cast<char>((headerLength + 263) >> 8);
  WriteBytes(path, bytes);
  XBO_dBaseFld t(path, true, false, "");
  // Only the four journal fields are counted; the engine stops at the terminator and ignores the
  // slot after it.
  EXPECT_EQ(t.FieldCount(), 4);
  // An unknown field name gives field number 0.
  EXPECT_EQ(t.FieldNumber("GHOST"), 0);
}

TEST(DbfMalformed, DamagedMemoFilesAndPointersAreNamed) {
  struct Case {
    const char* what;
    uint8_t version;
    int blockSize;
    std::function<void(const std::string& table, const std::string& memo)> damage;
    // Only the first "%m" in this string is replaced, with the memo file's path.
    std::string expected;  // "%m": memo file name, "%t": table name
  } cases[] = {
      {"pointer past the end", 0x83, 512,
       [](const std::string& t, const std::string&) { PatchBytes(t, Le16(ReadBytes(t), 8) + 11, "      9999"); },
       "Memo record is bad in %m"},
      {"pointer not a number", 0x83, 512,
       [](const std::string& t, const std::string&) { PatchBytes(t, Le16(ReadBytes(t), 8) + 11, "       abc"); },
       "Invalid numeric value in field BAD->NOTE (       abc)"},
      {"negative pointer", 0xF5, 64,
       [](const std::string& t, const std::string&) { PatchBytes(t, Le16(ReadBytes(t), 8) + 11, "        -3"); },
       "Memo record is bad in %m"},
      {"pointer into the FoxPro header", 0xF5, 64,
       [](const std::string& t, const std::string&) { PatchBytes(t, Le16(ReadBytes(t), 8) + 11, "         2"); },
       "Memo record is bad in %m"},
      {"dBase IV block size 0", 0x8B, 512,
       [](const std::string&, const std::string& m) { PatchBytes(m, 20, Le32Bytes(0)); }, "Memo record is bad in %m"},
      {"FoxPro block size 0", 0xF5, 64,
       [](const std::string&, const std::string& m) { PatchBytes(m, 6, std::string(2, '\0')); },
       "Memo record is bad in %m"},
      {"dBase IV length below 8", 0x8B, 512,
       [](const std::string&, const std::string& m) { PatchBytes(m, 512 + 4, Le32Bytes(7)); },
       "Memo record is bad in %m"},
      {"dBase IV length past the end", 0x8B, 512,
       [](const std::string&, const std::string& m) { PatchBytes(m, 512 + 4, Le32Bytes(0xFFFFFFF0)); },
       "Memo record is bad in %m"},
      {"dBase IV block without its mark", 0x8B, 512,
       [](const std::string&, const std::string& m) { PatchBytes(m, 512, "xx"); }, "Memo record is bad in %m"},
      {"FoxPro type 2", 0xF5, 64,
       [](const std::string&, const std::string& m) { PatchBytes(m, 8 * 64, Be32Bytes(2)); },
       "Memo record is bad in %m"},
      {"FoxPro length past the end", 0xF5, 64,
       [](const std::string&, const std::string& m) { PatchBytes(m, 8 * 64 + 4, Be32Bytes(0xFFFFFFFF)); },
       "Memo record is bad in %m"},
      {"memo header cut off", 0xF5, 64,
       [](const std::string&, const std::string& m) { WriteBytes(m, ReadBytes(m).substr(0, 5)); },
       "Memo record is bad in %m"},
  };
  // Each case gets a fresh directory and table, so one case's damage cannot leak into the next.
  for (const Case& c : cases) {
    TempDir dir;
    const std::string table = TableWithMemo(dir, c.version, c.blockSize);
    // The memo file name depends on the version, so the 0x83, 0x8B and 0xF5 tables each get the
    // memo file of their own format.
    const std::string memo = MemoFileNameFor(table, c.version);
    // The pointer damages all patch the 10 NOTE bytes of record 1. They start at header length + 1
    // (the deletion flag) + 10 (the NAME field).
    c.damage(table, memo);
    // The snapshot is taken after the damage, so the later comparisons show the engine wrote
    // nothing while reporting the error.
    const std::string tableBytes = ReadBytes(table), memoBytes = ReadBytes(memo);
    std::string expected = c.expected;
    if (auto at = expected.find("%m"); at != std::string::npos) expected.replace(at, 2, memo);
    {
      // The table is opened shared and writable, like the damaged-header cases, so that a write
      // would be possible.
      XBO_dBaseFld t(table, true, true, "");
      t.GoRecord(1);
      EXPECT_EQ(ErrorMessage<EXbaseError>([&] { t.GetText("NOTE"); }), expected) << c.what;
      // MemoLength of field 2, NOTE, must reach the same error by its own path as reading the text
      // does.
      EXPECT_EQ(ErrorMessage<EXbaseError>([&] { t.MemoLength(2); }), expected) << c.what;
    }
    EXPECT_EQ(ReadBytes(table), tableBytes) << c.what;
    EXPECT_EQ(ReadBytes(memo), memoBytes) << c.what;
  }
}

TEST(DbfMalformed, ALoopingFreeChainStopsTheWriteWithAnError) {
  TempDir dir;
  // The dBase IV version with 64-byte memo blocks, so the blocks sit at offsets 64 and 128.
  const std::string table = TableWithMemo(dir, 0x8B, 64);
  const std::string memo = MemoFileNameFor(table, 0x8B);
  {
    // A second record with its own memo, so that the two memos fill blocks 1 and 2.
    XBO_dBaseFld t(table, false, true, "");
    t.BlankRecord();
    t.PutText("NOTE", "second");
    t.AppendRecord();
  }
  // Blocks 1 and 2 hold the two memos; make them free runs that point at
  // each other, with the header pointing at the first.
  PatchBytes(memo, 0, Le32Bytes(1));
  // The first word at block 1 names block 2, and the first word at block 2 names block 1, so
  // following the chain returns to where it started.
  PatchBytes(memo, 64, Le32Bytes(2) + Le32Bytes(1));
  PatchBytes(memo, 128, Le32Bytes(1) + Le32Bytes(1));
  XBO_dBaseFld t(table, false, true, "");
  t.BlankRecord();
  // 500 bytes do not fit in one 64-byte block, so the write has to search the chain. The search
  // must end with the memo error instead of going round forever.
  EXPECT_EQ(ErrorMessage<EXbaseError>([&] { t.PutText("NOTE", std::string(500, 'z')); }), "Memo record is bad in " + memo);
  // After the failed write, field 2 of the record buffer holds no memo block number.
  EXPECT_EQ(t.MemoBlock(2), 0);
}

TEST(DbfMalformed, SeededRandomTablesNeverCrashHangOrLeak) {
  TempDir seeds, work;
  // Seed tables are written to one temporary directory. Each generated input is handed to
  // ExerciseTable together with a separate working directory.
  RunRandomInputs(dbf_harness::TableSeeds(seeds.Path()),
                  [&](const std::string& input) { dbf_harness::ExerciseTable(work.Path(), input); });
}

TEST(DbfMalformed, SeededRandomMemoFilesNeverCrashHangOrLeak) {
  TempDir seeds, work;
  // Same as above, for memo files: the seeds come from MemoSeeds and each input goes to
  // ExerciseMemo.
  RunRandomInputs(dbf_harness::MemoSeeds(seeds.Path()),
                  [&](const std::string& input) { dbf_harness::ExerciseMemo(work.Path(), input); });
}
