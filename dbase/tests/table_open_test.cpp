// Opening tables, the header bytes written back, the record window and its
// moves, appends and rewrites, the in-process behaviour of the locks, the
// password scrambler and the record-buffer redirect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "dbase/table/dbf_fields.h"
#include "dbase/handler/dbf_object.h"
#include "dbase/table/dbf_table.h"
#include "dbase/table/lock_protocol.h"
#include "dbase/table/scrambler.h"
#include "dbase/testing/table_fixtures.h"
#include "dbase/base/dates.h"
#include "dbase/base/errors.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/system.h"
#include "testing/temp_dir.h"
#include "testing/error_message.h"

using namespace table_test;

namespace {

// Records what the table tells its descendants.
class NotifyRecorder : public XBO_dBaseFld {
 public:
  using XBO_dBaseFld::XBO_dBaseFld;
  // Each notification is stored as code × 1000 + value. For example, code 5 with value 1 is stored
  // as 5001.
  void Notify(int code, int32_t value) override {
    codes.push_back(code * 1000 + value);
    // The flag is sampled inside the write notification, before the table has finished the write.
    if (code == xbnWritten) modifiedSeenOnWrite = RecordModified();
    // The call is forwarded so that the base class keeps its own handling of every notification.
    XBO_dBaseFld::Notify(code, value);
  }
  std::vector<int> codes;
  bool modifiedSeenOnWrite = false;
};

// The name goes into NAME and the amount into AMOUNT, which defaults to 0. The record is then
// appended from the blank buffer filled here.
void AppendNamed(XBO_dBaseFld& t, const std::string& name, double amount = 0) {
  t.BlankRecord();
  t.PutText("NAME", name);
  t.PutNumber("AMOUNT", amount);
  t.AppendRecord();
}

// Byte 28 on disk.
unsigned FlagByte(const std::string& path) { return static_cast<unsigned char>(ReadBytes(path)[28]); }

}  // namespace

TEST(TableOpen, FreshTableDescribesItsFieldsAndIsEmpty) {
  TempDir dir;
  std::vector<TxbFieldSpec> fields = JournalFields();
  // A 300-character field is wider than one length byte can hold, which is what the descriptor
  // check at 301 and 302 shows.
  fields.push_back({"LONGTEXT", 'C', 300, 0});
  const std::string path = MakeTable(dir.Path(), "fresh.dbf", fields);
  XBO_dBaseFld t(path, true, true, "");
  EXPECT_EQ(t.Version(), 0x03);
  EXPECT_EQ(t.FieldCount(), 5);
  // 32 header bytes, five 32-byte descriptors and the terminator: 193.
  EXPECT_EQ(t.HeaderLength(), 32 + 5 * 32 + 1);
  EXPECT_EQ(t.RecordLength(), 1 + 20 + 12 + 8 + 1 + 300);
  EXPECT_EQ(t.RecordCount(), 0);
  // Each offset is the one before it plus that field's width, counted after the deletion flag: 1,
  // 1 + 20 = 21, 21 + 12 = 33, 33 + 8 = 41, 41 + 1 = 42.
  const int offsets[] = {1, 21, 33, 41, 42};
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(t.FieldOffset(n), offsets[n - 1]) << n;
    EXPECT_EQ(t.Descriptor(n).number, n);
  }
  EXPECT_EQ(t.FieldLength(5), 300);  // stored as 44 + 256 x 1
  const std::string bytes = ReadBytes(path);
  // The fifth descriptor starts at byte 32 + 4 × 32 = 160. Its length byte at +16 holds 44 and the
  // decimals byte at +17 holds 1.
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 4 * 32 + 16]), 44);
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 4 * 32 + 17]), 1);
  // Moving to the first record of an empty table sets both Eof and Bof.
  t.GoRecord(xbmoFirst);
  EXPECT_TRUE(t.Eof());
  EXPECT_TRUE(t.Bof());
}

TEST(TableOpen, NameWithoutExtensionAndAnyCaseIsFound) {
  TempDir dir;
  MakeTable(dir.Path(), "pla0001.dbf", JournalFields());
  // The lower-case file on disk is found from an upper-case name given without an extension.
  // TableName is the bare name, with no directory and no extension.
  XBO_dBaseFld t(dir.Path() + "PLA0001", true, false, "");
  EXPECT_EQ(t.TableName(), "PLA0001");
  // For a missing file, the message shows the name with .DBF appended.
  EXPECT_EQ(ErrorMessage([&] { XBO_dBaseFld missing(dir.Path() + "nothere", true, false, ""); }),
            "File " + dir.Path() + "nothere.DBF could not be found");
}

TEST(TableOpen, RecordCountComesFromTheFileSizeNotTheHeader) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "count.dbf", JournalFields());
  {
    XBO_dBaseFld t(path, false, true, "");
    for (int i = 0; i < 12; ++i) AppendNamed(t, "R" + std::to_string(i));
  }
  // The header count is lowered to 10 while 12 records are on disk.
  PatchBytes(path, 4, Le32Bytes(10));
  XBO_dBaseFld t(path, true, false, "");
  EXPECT_EQ(t.RecordCount(), 12);
}

// Other programs write tables without fields: records of the deletion
// flag alone. The end-of-file byte behind them is no record.
TEST(TableOpen, ATableWithoutFieldsCountsItsRecordsWithoutTheEndMark) {
  TempDir dir;
  const std::string path = dir.Path() + "empty.dbf";
  // The header is only 33 bytes: no descriptors and no end-of-file byte.
  std::string header(33, '\0');
  header[0] = 0x03;
  // The header length covers 32 header bytes plus the terminator, with no descriptors.
  header[8] = 33;   // 32 + the terminator
  header[10] = 1;   // the deletion flag
  header[32] = 0x0D;
  WriteBytes(path, header);
  for (int round = 1; round <= 2; ++round) {
    // Round 1 opens the table not shared and round 2 opens it shared, both writable. Each round
    // appends two records of one byte each.
    XBO_dBaseFld t(path, round == 2, true, "");
    EXPECT_EQ(t.FieldCount(), 0);
    EXPECT_EQ(t.RecordCount(), 2 * (round - 1));
    t.BlankRecord();
    t.AppendRecord();
    t.BlankRecord();
    t.AppendRecord();
    EXPECT_EQ(t.RecordCount(), 2 * round);
    t.Close();
  }
  XBO_dBaseFld t(path, true, false, "");
  EXPECT_EQ(t.RecordCount(), 4);
  // Four records, each just a blank deletion flag, followed by one end mark. The original file had
  // no end mark, and appending did not leave extra ones.
  EXPECT_EQ(ReadBytes(path).substr(33), "    \x1A");
  // Bytes 4 to 7 hold the count written back to the header: 4.
  EXPECT_EQ(Le32(ReadBytes(path), 4), 4u);
}

TEST(TableOpen, PasswordMustMatchTheEncryptedFlag) {
  TempDir dir;
  const std::string plain = MakeTable(dir.Path(), "plain.dbf", JournalFields());
  // The last argument creates the table encrypted with this password.
  const std::string secret = MakeTable(dir.Path(), "secret.dbf", JournalFields(), 0x03, "heslo");
  struct Case {
    std::string path, password, message;
  } cases[] = {
      {plain, "heslo", "A Password is included for unencrypted file " + plain},
      {secret, "", "No Password for encrypted file " + secret},
      {secret, "jine", "Invalid Password for encrypted file " + secret},
  };
  // Each mismatch must be refused with EXbaseEncryption carrying its own message. Any other
  // outcome either fails the test or escapes the loop.
  for (const Case& c : cases) {
    try {
      XBO_dBaseFld t(c.path, true, false, c.password);
      ADD_FAILURE() << c.path << " opened";
    } catch (const EXbaseEncryption& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  XBO_dBaseFld ok(secret, true, false, "heslo");
  EXPECT_EQ(ok.FieldCount(), 4);
  // The descriptors are scrambled on disk, so reading NAME back proves they were descrambled with
  // the right password.
  EXPECT_EQ(ok.FieldName(1), "NAME");
}

TEST(TableOpen, TheDateOfLastUpdateReadsInEitherYearForm) {
  struct Case {
    unsigned char year, month, day;
    int expected;  // 0: no date
  } cases[] = {{126, 2, 28, 2026}, {26, 2, 28, 2026}, {95, 12, 31, 1995}, {79, 1, 1, 2079},
               {80, 1, 1, 1980},   {255, 6, 1, 2155}, {126, 13, 1, 0},    {126, 2, 30, 0}};
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "dated.dbf", JournalFields());
  for (const Case& c : cases) {
    // Bytes 1 to 3 hold the year, month and day of the last update.
    PatchBytes(path, 1, std::string{static_cast<char>(c.year), static_cast<char>(c.month), static_cast<char>(c.day)});
    XBO_dBaseFld t(path, false, false, "");
    if (c.expected == 0) {
      EXPECT_EQ(t.LastUpdate(), 0) << int{c.year};
      continue;
    }
    int year = 0, month = 0, day = 0;
    DecodeDate(t.LastUpdate(), year, month, day);
    EXPECT_EQ(year, c.expected) << int{c.year};
    EXPECT_EQ(month * 100 + day, c.month * 100 + c.day) << int{c.year};
  }
  // The year is written back in the 1900-based form: 2026 − 1900 = 126.
  EXPECT_EQ(HeaderYearByte(2026), 126);
}

TEST(TableOpen, HeaderWriteStampsDateCountTimeAndUserAndCarriesTheRest) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "stamp.dbf", JournalFields());
  // Marker bytes are placed at 12–14, 24–27 and 28–31 so that the test can check they survive both
  // kinds of header write.
  PatchBytes(path, 12, "abc");
  PatchBytes(path, 24, "wxyz");
  PatchBytes(path, 28, std::string("\xFF\x64qr", 4));
  // Step 0 writes the header through two appends, and step 1 through a rewrite of record 1. Each
  // step uses its own user id.
  for (int step = 0; step < 2; ++step) {
    {
      XBO_dBaseFld t(path, true, true, "");
      t.SetUserId(4711 + step);
      if (step == 0) {
        AppendNamed(t, "first");
        AppendNamed(t, "second");
      } else {
        t.GoRecord(1);
        t.PutText("NAME", "changed");
        t.WriteRecord(1);
      }
    }
    const std::string h = ReadBytes(path);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    const TDateTime now = Now();
    DecodeDate(now, year, month, day);
    DecodeTime(now, hour, minute, second, ms);
    EXPECT_EQ(static_cast<unsigned char>(h[1]), year - 1900);  // as every dBase program reads it
    EXPECT_EQ(static_cast<unsigned char>(h[2]), month);
    EXPECT_EQ(static_cast<unsigned char>(h[3]), day);
    // The count stays 2 in both steps; a rewrite does not change it.
    EXPECT_EQ(Le32(h, 4), 2u);
    // Bytes 16 to 19 hold a packed time. The low 10 bits are milliseconds, and the rest is hour ×
    // 4096 + minute × 64 + second. For example, 10:30:15.250 gives 42895 × 1024 + 250 = 43924730.
    const uint32_t stamp = Le32(h, 16);
    const uint32_t msPart = stamp % 1024;
    const uint32_t rest = stamp / 1024;
    const double written = (rest / 4096) * 3600.0 + ((rest / 64) % 64) * 60.0 + rest % 64 + msPart / 1000.0;
    const double clock = hour * 3600.0 + minute * 60.0 + second + ms / 1000.0;
    // A margin of two seconds allows for the clock moving on between the write and Now.
    EXPECT_LT(std::abs(clock - written), 2.0) << stamp;
    // Bytes 20 to 23 hold the id set with SetUserId.
    EXPECT_EQ(Le32(h, 20), 4711u + static_cast<uint32_t>(step));
    EXPECT_EQ(h.substr(12, 3), "abc");
    EXPECT_EQ(h.substr(24, 4), "wxyz");
    // The 0xFF marker comes back as 0x07: bits 0 to 2 are kept and bits 3 to 7 are cleared.
    EXPECT_EQ(static_cast<unsigned char>(h[28]), 0x07);
    EXPECT_EQ(static_cast<unsigned char>(h[29]), 0x64);
    EXPECT_EQ(h.substr(30, 2), "qr");
    // Byte 15 is 0 for an unencrypted table; the encrypted table below has 1 there.
    EXPECT_EQ(h[15], 0);
  }
}

TEST(TableOpen, ProductionIndexFlagReachesTheFileAndKeepsTheOtherFlags) {
  enum class Then { Append, Rewrite, Nothing };
  const struct {
    bool shared;
    Then then;
  } cases[] = {{true, Then::Append},  {true, Then::Rewrite},  {true, Then::Nothing},
               {false, Then::Append}, {false, Then::Rewrite}, {false, Then::Nothing}};
  for (const auto& c : cases) {
    const std::string label = std::string(c.shared ? "shared " : "exclusive ") +
                              (c.then == Then::Append ? "append" : c.then == Then::Rewrite ? "rewrite" : "no write");
    TempDir dir;
    const std::string path = MakeTable(dir.Path(), "prod.dbf", JournalFields());
    {
      XBO_dBaseFld t(path, false, true, "");
      AppendNamed(t, "one");
    }
    // Bits 1 and 2 belong to the file; 3-7 are written back as 0.
    PatchBytes(path, 28, std::string(1, '\xF6'));
    {
      XBO_dBaseFld t(path, c.shared, true, "");
      t.SetProductionIndexFlag();
      if (c.then == Then::Append) AppendNamed(t, "two");
      if (c.then == Then::Rewrite) {
        t.GoRecord(1);
        t.PutText("NAME", "changed");
        t.WriteRecord(1);
      }
      // 0x07 means the production bit was added, bits 1 and 2 were kept, and bits 3 to 7 were
      // cleared. This is already on disk while the table is open, even in the no-write cases.
      EXPECT_EQ(FlagByte(path), 0x07u) << label << ", table still open";
    }
    EXPECT_EQ(FlagByte(path), 0x07u) << label;
    XBO_dBaseFld t(path, true, false, "");
    // The count shows whether the append really happened alongside the flag.
    EXPECT_EQ(t.RecordCount(), c.then == Then::Append ? 2 : 1) << label;
  }
}

TEST(TableOpen, ProductionIndexFlagWaitsForLocksAndIsNeverCleared) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "wait.dbf", JournalFields());
  {
    XBO_dBaseFld t(path, false, true, "");
    AppendNamed(t, "one");
  }
  auto bit = [&] { return FlagByte(path) & 0x01u; };

  // Another writer holds the append lock: the flag goes out with our next
  // write, and that writer's own header write does not drop it afterwards.
  {
    XBO_dBaseFld a(path, true, true, "");
    XBO_dBaseFld b(path, true, true, "");
    // Both opens are shared and writable. While b holds the append lock, a cannot write the
    // header.
    ASSERT_TRUE(b.LockAppend());
    a.SetProductionIndexFlag();
    // Setting the flag left a holding no lock and wrote nothing.
    EXPECT_EQ(a.LockCount(), 0);
    EXPECT_EQ(bit(), 0u);
    b.ReleaseLock();
    a.GoRecord(1);
    ASSERT_TRUE(a.LockCurrentRecord());
    // a's first write after b's release, under a's own record lock, carries the flag out.
    a.WriteRecord(1);
    a.ReleaseLock();
    EXPECT_EQ(bit(), 1u);
    AppendNamed(b, "by b");
    // b never set the flag, yet its append's header write keeps the bit that is now on disk.
    EXPECT_EQ(bit(), 1u);
  }
  PatchBytes(path, 28, std::string(1, '\0'));

  // Our own table lock defers the header to its release; a record lock of
  // ours defers it to the close.
  {
    XBO_dBaseFld a(path, true, true, "");
    ASSERT_TRUE(a.LockAllRecords());
    a.SetProductionIndexFlag();
    EXPECT_EQ(bit(), 0u);
    a.ReleaseLock();
    // Releasing the table lock writes the deferred header.
    EXPECT_EQ(bit(), 1u);
  }
  PatchBytes(path, 28, std::string(1, '\0'));
  {
    XBO_dBaseFld a(path, true, true, "");
    a.GoRecord(1);
    ASSERT_TRUE(a.LockCurrentRecord());
    a.SetProductionIndexFlag();
    EXPECT_EQ(bit(), 0u);
    EXPECT_EQ(a.LockCount(), 1);
    a.ReleaseLock();
    a.Close();
  }
  // The bit is checked only after Close. That shows the flag held back by the record lock reached
  // the file by then.
  EXPECT_EQ(bit(), 1u);

  // A flag already on disk: nothing is written, not even the date.
  PatchBytes(path, 1, std::string("\x01\x02\x03", 3));
  const std::string before = ReadBytes(path);
  for (bool shared : {true, false}) {
    XBO_dBaseFld a(path, shared, true, "");
    a.SetProductionIndexFlag();
  }
  EXPECT_EQ(ReadBytes(path), before);

  // A table that never set the flag keeps the one another program set, on
  // shared and exclusive opens; a read-only open leaves the file alone.
  for (bool shared : {true, false}) {
    XBO_dBaseFld a(path, shared, true, "");
    AppendNamed(a, "more");
    EXPECT_EQ(bit(), 1u) << shared;
  }
  PatchBytes(path, 28, std::string(1, '\0'));
  const std::string unflagged = ReadBytes(path);
  {
    XBO_dBaseFld r(path, true, false, "");
    // The table is opened shared and read-only, so setting the flag writes nothing.
    r.SetProductionIndexFlag();
  }
  EXPECT_EQ(ReadBytes(path), unflagged);
}

TEST(TableOpen, BuildingOrOpeningTheProductionIndexFlagsTheTableAtOnce) {
  const struct {
    const char* index;
    bool shared;
    bool build;  // else built before, the flag cleared, then opened
    unsigned flag;
  } cases[] = {{"prod.cdx", true, true, 1},   {"prod.cdx", false, true, 1},   {"prod.mdx", true, true, 1},    {"prod.mdx", false, true, 1},
               {"prod.cdx", true, false, 1},  {"prod.mdx", true, false, 1},   {"other.cdx", true, true, 0},
               {"other.mdx", false, true, 0}};
  for (const auto& c : cases) {
    const std::string label =
        std::string(c.index) + (c.shared ? " shared" : " exclusive") + (c.build ? " build" : " open");
    TempDir dir;
    const std::string path = MakeTable(dir.Path(), "prod.dbf", JournalFields());
    const std::string index = dir.Path() + c.index;
    {
      XBO_dBaseFld t(path, false, true, "");
      for (const char* name : {"b", "a", "c"}) AppendNamed(t, name);
    }
    if (!c.build) {
      {
        DBFObject builder(path, false, true, "");
        builder.CreateIndexTag(index, "NAME", 0, 1, "", "NAME");
      }
      PatchBytes(path, 28, std::string(1, '\0'));
    }
    DBFObject t(path, c.shared, true, "");
    if (c.build)
      t.CreateIndexTag(index, "NAME", 0, 1, "", "NAME");
    else
      ASSERT_EQ(t.OpenIndexFile(index), 0) << label;
    // The byte is read while t is still open, so the flag must be written at once, not at close.
    EXPECT_EQ(FlagByte(path) & 0x01u, c.flag) << label;
  }
}

TEST(TableMoves, MoveCodesWalkTheTableAndStopAtItsEnds) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "moves.dbf", JournalFields());
  XBO_dBaseFld t(path, true, true, "");
  // The table is open shared and writable while it holds its three records.
  for (const char* name : {"one", "two", "three"}) AppendNamed(t, name);

  struct Step {
    int32_t code;
    int32_t record;  // expected current record afterwards
    bool eof, bof;
    const char* name;  // expected NAME in the buffer
  } steps[] = {
      {xbmoFirst, 1, false, false, "one"},   {xbmoNext, 2, false, false, "two"},
      {xbmoNext, 3, false, false, "three"},  {xbmoNext, 3, true, false, "three"},
      {xbmoLast, 3, false, false, "three"},  {xbmoPrevious, 2, false, false, "two"},
      {xbmoPrevious, 1, false, false, "one"}, {xbmoPrevious, 1, false, true, "one"},
      {2, 2, false, false, "two"},           {4, 2, true, false, "two"},
      {xbmoCurrent, 2, false, false, "two"}, {0, 2, false, false, "two"},
  };
  for (const Step& s : steps) {
    t.GoRecord(s.code);
    EXPECT_EQ(t.RecordNumber(), s.record) << s.code;
    EXPECT_EQ(t.Eof(), s.eof) << s.code;
    EXPECT_EQ(t.Bof(), s.bof) << s.code;
    EXPECT_EQ(t.GetText("NAME"), s.name) << s.code;
  }
  // 5 is two past the last of three records, so unlike 4 it raises an error, as do the negative
  // numbers that are not move codes.
  for (int32_t bad : {5, -6, -100}) {
    EXPECT_EQ(ErrorMessage([&] { t.GoRecord(bad); }),
              "Record number " + std::to_string(bad) + " is not in table " + path)
        << bad;
  }
}

TEST(TableMoves, NoCurrentRecordIsNeverReadFromTheHeader) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "nocur.dbf", JournalFields());
  {
    XBO_dBaseFld t(path, false, true, "");
    AppendNamed(t, "only");
  }
  XBO_dBaseFld t(path, true, false, "");
  // A fresh open has no current record (0), although the file holds one record.
  ASSERT_EQ(t.RecordNumber(), 0);
  EXPECT_EQ(ErrorMessage([&] { t.GoRecord(xbmoCurrent); }), "Record number 0 is not in table " + path);
  // Moving back from no current record sets Bof and keeps record 0, with the blank buffer.
  t.GoRecord(xbmoPrevious);
  EXPECT_TRUE(t.Bof());
  EXPECT_EQ(t.RecordNumber(), 0);
  EXPECT_EQ(t.GetText("NAME"), "");  // still the blank buffer, not header bytes
  t.GoRecord(xbmoNext);
  EXPECT_EQ(t.GetText("NAME"), "only");
}

TEST(TableMoves, AppendsOfAnotherObjectBecomeVisibleOnSharedTables) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "share.dbf", JournalFields());
  // Both objects live in this process: one shared and read-only, the other shared and writable.
  XBO_dBaseFld reader(path, true, false, "");
  XBO_dBaseFld writer(path, true, true, "");
  reader.GoRecord(xbmoFirst);
  // At this point the reader has seen an empty table.
  EXPECT_TRUE(reader.Eof());
  AppendNamed(writer, "a");
  AppendNamed(writer, "b");
  reader.GoRecord(xbmoFirst);
  EXPECT_EQ(reader.GetText("NAME"), "a");
  reader.GoRecord(xbmoNext);
  EXPECT_EQ(reader.GetText("NAME"), "b");
  AppendNamed(writer, "c");
  reader.GoRecord(xbmoNext);  // count + 1 re-reads before deciding on EOF
  EXPECT_FALSE(reader.Eof());
  EXPECT_EQ(reader.GetText("NAME"), "c");
  EXPECT_EQ(reader.RecordCount(), 3);
}

TEST(TableWrites, AppendEndsTheFileWithOneEndMarkAndRewriteKeepsItsSize) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "write.dbf", JournalFields());
  XBO_dBaseFld t(path, true, true, "");
  AppendNamed(t, "alpha", 1.5);
  AppendNamed(t, "beta", -2);
  // The expected size is the header, two records and one end mark: 161 + 2 × 42 + 1 = 246.
  const int64_t size = t.HeaderLength() + 2 * t.RecordLength() + 1;
  EXPECT_EQ(SizeOf(path), size);
  EXPECT_EQ(ReadBytes(path).back(), '\x1A');

  t.GoRecord(1);
  t.PutText("NAME", "gamma");
  t.WriteRecord(1);
  EXPECT_EQ(SizeOf(path), size);
  // SavedRecord holds the bytes that were just written. The +1 skips the deletion flag.
  EXPECT_EQ(std::string(t.SavedRecord() + 1, 5), "gamma");

  t.PutText("NAME", "delta");
  // With two records, 3 is the next new record, so the write appends instead of rewriting.
  t.WriteRecord(3);  // outside the table: appended
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(t.RecordNumber(), 3);
  // The file grows by exactly one record, which keeps the single end mark at the end.
  EXPECT_EQ(SizeOf(path), size + t.RecordLength());

  XBO_dBaseFld check(path, true, false, "");
  const char* expected[] = {"gamma", "beta", "delta"};
  for (int n = 1; n <= 3; ++n) {
    check.GoRecord(n);
    EXPECT_EQ(check.GetText("NAME"), expected[n - 1]);
    EXPECT_FALSE(check.IsDeleted());
  }
}

TEST(TableWrites, DescendantsAreToldOfEveryStepAndSeeTheModifiedFlagOnWrite) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "notify.dbf", JournalFields());
  NotifyRecorder t(path, true, true, "");
  // Auto-flush is turned on before the writes whose notifications are recorded.
  t.SetAutoFlush(true);
  t.BlankRecord();
  t.PutText("NAME", "x");
  t.AppendRecord();
  EXPECT_TRUE(t.modifiedSeenOnWrite);
  EXPECT_FALSE(t.RecordModified());
  t.GoRecord(1);
  t.PutText("NAME", "y");
  t.WriteRecord(1);
  // Decoded as code × 1000 + value: the blank and the append give 0, 5000, 7000 and 8000. The move
  // to record 1 and its rewrite give 4001, 6001, 5001, 7001 and 8000.
  const std::vector<int> expected = {0, 5000, 7000, 8000, 4001, 6001, 5001, 7001, 8000};
  EXPECT_EQ(t.codes, expected);
}

TEST(TableWrites, RecordBufferCanBePointedElsewhereForOneScope) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "redirect.dbf", JournalFields());
  XBO_dBaseFld t(path, true, true, "");
  AppendNamed(t, "stored");
  // The buffer is filled with blanks and is one byte longer than a record.
  std::vector<char> mine(static_cast<std::size_t>(t.RecordLength()) + 1, ' ');
  char* own = t.Record();
  try {
    // The redirect points the table's record buffer at mine until the redirect object is
    // destroyed.
    TxbRecordBufferRedirect redirect(t, mine.data());
    t.GoRecord(1);
    EXPECT_EQ(t.Record(), mine.data());
    // Leaving the scope by an exception must still undo the redirect.
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(t.Record(), own);
  // The record read while redirected landed in mine. Past the deletion flag it holds the stored
  // name.
  EXPECT_EQ(std::string(mine.data() + 1, 6), "stored");
}

TEST(TableWrites, EncryptedTablesStoreScrambledRecordsAndReadThemBack) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "enc.dbf", JournalFields(), 0x03, "tajne");
  {
    XBO_dBaseFld t(path, true, true, "tajne");
    AppendNamed(t, "Secret name", 99.5);
  }
  const std::string bytes = ReadBytes(path);
  // Neither the record text nor the field names appear in plain form in the file.
  EXPECT_EQ(bytes.find("Secret"), std::string::npos);
  EXPECT_EQ(bytes.find("NAME"), std::string::npos);  // descriptors scrambled too
  // Byte 15 is 1 for the encrypted table.
  EXPECT_EQ(static_cast<unsigned char>(bytes[15]), 1);
  XBO_dBaseFld t(path, true, false, "tajne");
  t.GoRecord(1);
  EXPECT_EQ(t.GetText("NAME"), "Secret name");
  EXPECT_EQ(t.GetNumber("AMOUNT"), 99.5);
}

TEST(Scrambler, IsItsOwnInverseAndRestartsPerPiece) {
  const std::string password = "Kl\xED\x10";
  std::string plain(600, '\0');
  // Each plain byte is (i × 7 + 3) modulo 256, so every byte position differs from its neighbours.
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7 + 3);
  std::string coded(plain.size(), '\0');
  // Encoding returns 1.
  EXPECT_EQ(ScrambleBytes(password, plain.data(), coded.data(), plain.size(), true), 1);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // Each key byte is the position's low 8 bits ORed with password byte i mod 4. For example, at
    // i = 5 it is 5 | 'l' (0x6C) = 0x6D. This key is XORed with the plain byte.
    const auto key = static_cast<unsigned char>((i & 0xFF) | static_cast<unsigned char>(password[i % 4]));
    ASSERT_EQ(static_cast<unsigned char>(coded[i]), key ^ static_cast<unsigned char>(plain[i])) << i;
  }
  std::string back = coded;
  // Decoding in place returns −1 and restores the plain bytes, since applying the same XOR twice
  // cancels out.
  EXPECT_EQ(ScrambleBytes(password, back.data(), back.data(), back.size(), false), -1);
  EXPECT_EQ(back, plain);
  std::string copy(plain.size(), '\0');
  // An empty password copies the bytes unchanged and returns 0.
  EXPECT_EQ(ScrambleBytes("", plain.data(), copy.data(), plain.size(), true), 0);
  EXPECT_EQ(copy, plain);
}

TEST(LockProtocolTable, RegionsAreTheBytesOtherProgramsLock) {
  struct Row {
    TxbLokProtocol protocol;
    TxbLockRegion table, append, record7, memo, index;
  } rows[] = {
      {TxbLokProtocol::Default, {0x40000000, 0x3FFFFFFF}, {0x7FFFFFFE, 1}, {0x7FFFFFF7, 1}, {0x7FFFFFFD, 1}, {0x7FFFFFFD, 2}},
      {TxbLokProtocol::FoxLock, {0x40000000, 0x3FFFFFFF}, {0x7FFFFFFE, 1}, {0x7FFFFFF7, 1}, {0x7FFFFFFD, 1}, {0x7FFFFFFD, 2}},
      {TxbLokProtocol::DB4Lock, {0x40000000, 0xB0000000}, {0xEFFFFFFF, 1}, {0xEFFFFFF7, 1}, {0xEFFFFFFE, 2}, {0xEFFFFFFE, 2}},
      {TxbLokProtocol::ClipLock, {1000000000, 1000000000}, {1000000000, 1}, {1000000007, 1}, {1000000000, 1}, {1000000000, 1}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(*TableLockRegion(r.protocol), r.table);
    EXPECT_EQ(*AppendLockRegion(r.protocol), r.append);
    // The arguments are protocol, record 7, index files present, header length 100 and record
    // length 50.
    EXPECT_EQ(*RecordLockRegion(r.protocol, 7, true, 100, 50), r.record7);
    EXPECT_EQ(*MemoLockRegion(r.protocol), r.memo);
    EXPECT_EQ(*IndexLockRegion(r.protocol), r.index);
  }
  // Without index files Default and FoxLock lock the record's own bytes.
  EXPECT_EQ(*RecordLockRegion(TxbLokProtocol::Default, 7, false, 100, 50),
            (TxbLockRegion{0x40000000u + 100 + 6 * 50, 1}));
  // DB4Lock locks the same byte whether or not index files are present.
  EXPECT_EQ(*RecordLockRegion(TxbLokProtocol::DB4Lock, 7, false, 100, 50), (TxbLockRegion{0xEFFFFFF7, 1}));
  EXPECT_EQ(EntireFileLockRegion(), (TxbLockRegion{0, 0x7FFFFFFF}));
  EXPECT_EQ(MemoAllocationLockRegion(), (TxbLockRegion{0, 1}));
  // Protocol 4 is outside the four rows, so it gives no region. ClipLock record 0 gives no region
  // either.
  const auto unknown = static_cast<TxbLokProtocol>(4);
  EXPECT_FALSE(TableLockRegion(unknown));
  EXPECT_FALSE(RecordLockRegion(unknown, 1, false, 100, 50));
  EXPECT_FALSE(RecordLockRegion(TxbLokProtocol::ClipLock, 0, false, 100, 50));
}

TEST(TableLocks, RecordLocksOfTwoOpensExcludeEachOtherUnderEveryProtocol) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "rl.dbf", JournalFields());
  {
    XBO_dBaseFld t(path, false, true, "");
    for (int i = 0; i < 3; ++i) AppendNamed(t, "r");
  }
  // Protocols 0 to 3 are used; two opens in this process must shut each other out of record 2 but
  // not record 3.
  for (int p = 0; p < 4; ++p) {
    const auto protocol = static_cast<TxbLokProtocol>(p);
    XBO_dBaseFld a(path, true, true, "");
    XBO_dBaseFld b(path, true, true, "");
    a.SetLockProtocol(protocol);
    b.SetLockProtocol(protocol);
    a.GoRecord(2);
    b.GoRecord(2);
    ASSERT_TRUE(a.LockCurrentRecord()) << p;
    EXPECT_FALSE(b.LockCurrentRecord()) << p;
    b.GoRecord(3);
    EXPECT_TRUE(b.LockCurrentRecord()) << p;
    b.ReleaseLock();
    b.GoRecord(2);
    // Once a releases its lock, b's lock on record 2 succeeds.
    a.ReleaseLock();
    EXPECT_TRUE(b.LockCurrentRecord()) << p;
    b.ReleaseLock();
  }
  XBO_dBaseFld c(path, true, true, "");
  // With protocol 4 there is no region to lock, so the lock attempt returns false and does not
  // throw.
  c.SetLockProtocol(static_cast<TxbLokProtocol>(4));
  c.GoRecord(1);
  EXPECT_FALSE(c.LockCurrentRecord());
}

TEST(TableLocks, TableLockDefersTheHeaderAndCountsItsLevels) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "tl.dbf", JournalFields());
  XBO_dBaseFld a(path, true, true, "");
  XBO_dBaseFld b(path, true, true, "");
  ASSERT_TRUE(a.LockAllRecords());
  EXPECT_TRUE(a.TableLocked());
  AppendNamed(a, "one");
  AppendNamed(a, "two");
  // Two appends are done, but the header count stays 0 while the table lock is held.
  EXPECT_EQ(Le32(ReadBytes(path), 4), 0u);  // header waits for the release
  a.GoRecord(1);
  EXPECT_TRUE(a.LockCurrentRecord());  // only one more level
  EXPECT_EQ(a.LockCount(), 2);

  b.GoRecord(1);
  EXPECT_FALSE(b.LockCurrentRecord());
  EXPECT_FALSE(b.LockAppend());
  {
    // b's append must fail with the lock error while a holds the table lock.
    FastRetries fast;
    EXPECT_EQ(ErrorMessage([&] { AppendNamed(b, "refused"); }), "Can not Lock file " + b.FileName());
  }
  // The failed append leaves b holding no lock.
  EXPECT_EQ(b.LockCount(), 0);

  // There are two levels, so the first release keeps the table locked and the second one frees it.
  a.ReleaseLock();
  EXPECT_TRUE(a.TableLocked());
  a.ReleaseLock();
  EXPECT_FALSE(a.TableLocked());
  // The deferred header count of 2 is written at the final release.
  EXPECT_EQ(Le32(ReadBytes(path), 4), 2u);
  EXPECT_TRUE(b.LockCurrentRecord());
  b.ReleaseLock();
  // The file holds both records followed by one end mark.
  EXPECT_EQ(SizeOf(path), a.HeaderLength() + 2 * a.RecordLength() + 1);
}

TEST(TableLocks, AppendWhileHoldingAnotherRegionFailsAtOnceAndKeepsThatLock) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "hold.dbf", JournalFields());
  XBO_dBaseFld t(path, true, true, "");
  AppendNamed(t, "one");
  t.GoRecord(1);
  ASSERT_TRUE(t.LockCurrentRecord());
  const int64_t size = SizeOf(path);
  int sleeps = 0;
  // SetSleepHook returns the hook it replaces, so it can be restored after the call. Counting
  // sleeps shows whether the append retried.
  auto previous = SetSleepHook([&](int) { ++sleeps; });
  EXPECT_EQ(ErrorMessage([&] { AppendNamed(t, "two"); }), "Can not Lock file " + t.FileName());
  SetSleepHook(previous);
  // The append fails without a single sleep, because a held record lock makes it fail at once.
  EXPECT_EQ(sleeps, 0);
  EXPECT_EQ(SizeOf(path), size);
  // The record lock held before the failed append is still there.
  EXPECT_EQ(t.LockCount(), 1);
  EXPECT_EQ(t.RecordCount(), 1);
  t.ReleaseLock();
}

TEST(TableLocks, EntireFileLockGivesFullAccess) {
  TempDir dir;
  const std::string path = MakeTable(dir.Path(), "full.dbf", JournalFields());
  XBO_dBaseFld t(path, true, true, "");
  EXPECT_FALSE(t.HasFullAccess());
  // A lock on the whole file counts as a table lock and gives full access.
  ASSERT_TRUE(t.LockEntireFile());
  EXPECT_TRUE(t.HasFullAccess());
  EXPECT_TRUE(t.TableLocked());
  // One release clears the lock completely, with no levels left.
  t.ReleaseLock();
  EXPECT_FALSE(t.TableLocked());
  EXPECT_EQ(t.LockCount(), 0);
}

TEST(TableRename, TableAndMemoMoveTogether) {
  TempDir dir;
  // JournalFields(true) adds the NOTE memo field, and version 0x83 keeps its memo in a .dbt file.
  const std::string path = MakeTable(dir.Path(), "old.dbf", JournalFields(true), 0x83);
  XBO_dBaseFld t(path, false, true, "");
  t.BlankRecord();
  t.PutText("NOTE", "memo text");
  t.AppendRecord();
  t.RenameFile(dir.Path() + "new.dbf");
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "new.dbf"));
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "new.dbt"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "old.dbt"));
  EXPECT_EQ(t.TableName(), "NEW");
  t.GoRecord(1);
  // The memo is still readable through the renamed pair of files.
  EXPECT_EQ(t.GetText("NOTE"), "memo text");
  // After the rename, bytes 8 to 11 of the new memo file hold the new base name as given, followed
  // by a zero byte.
  EXPECT_EQ(ReadBytes(dir.Path() + "new.dbt").substr(8, 4), std::string("new\0", 4));
}
