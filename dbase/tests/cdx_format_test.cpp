// The CDX file as bytes: a new file, tag headers, leaf parameters and
// compression, stored key forms (numbers, dates, GENERAL), descending and
// unique tags, tags on empty tables, deleting the last tag, encrypted
// tables, and the limits on key and expression lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbase/index/cdx_general.h"
#include "dbase/index/cdx_index.h"
#include "dbase/base/errors.h"
#include "dbase/expr/expression.h"
#include "dbase/expr/expr_registry.h"
#include "platform/rtl/fileio.h"
#include "platform/rtl/system.h"
#include "dbase/testing/file_bytes.h"
#include "dbase/testing/index_model.h"
#include "dbase/testing/raw_cdx_writer.h"
#include "testing/error_message.h"
#include "testing/temp_dir.h"

namespace {

using indexmodel::Bytes;
using indexmodel::IndexedTable;
using indexmodel::KeyRecord;

using filebytes::Le16;
using filebytes::Le32;

// Unlike table_test::Hex, this prints upper-case digits with one space between bytes, the form of
// the expected strings below: bytes 0x3F 0xA6 give "3F A6".
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A table T.DBF with the given fields and records, opened with one CDX file.
class CdxFixture {
 public:
  // Records are appended before Open, while the table's index list is still empty, so the CDX file
  // sees none of them until a tag is built over the table.
  CdxFixture(const std::vector<TxbFieldSpec>& fields,
             const std::vector<std::vector<std::pair<std::string, std::string>>>& records,
             const AnsiString& password = "") {
    RegisterBuiltinExpressions();
    TxbCreateOptions options;
    options.password = password;
    CreateDbfTable(dir.File("T.DBF"), fields, options);
    table = std::make_unique<IndexedTable>(dir.File("T.DBF"), false, password);
    for (const auto& r : records) table->Append(r);
    Open();
  }
  // cdx is reset before the new object is made, so the old one has closed T.cdx, its writes on
  // disk, before the same file opens again; tests call this to reread a file written from outside.
  // The table's index list holds a raw pointer to cdx, so the list is cleared first.
  void Open() {
    cdx.reset();
    table->indexes.clear();
    cdx = std::make_unique<XBobjCDXFile>(&table->link, "T.cdx", false, true, fmOpenReadWrite,
                                         fmShareExclusive);
    table->indexes.push_back(cdx.get());
  }
  // FindTag matches names without regard to case: a tag created as "name" is found as "NAME".
  XBobjCDXTag* Tag(const std::string& name) { return static_cast<XBobjCDXTag*>(cdx->FindTag(name)); }
  // Reads the file as it stands; tests reset cdx first so that its writes are in it.
  std::string Bytes() { return dir.Read("T.cdx"); }
  std::vector<KeyRecord> WalkOf(const std::string& name) { return indexmodel::Walk(*Tag(name), true); }

  // Declared first, dir is destroyed last, after cdx and table have let go of their files.
  TempDir dir;
  std::unique_ptr<IndexedTable> table;
  std::unique_ptr<XBobjCDXFile> cdx;
};

// A new compound file is three 512-byte blocks: the directory's header at 0 and its root leaf at
// 1024, with key length 10 for tag names.
TEST(CdxFormat, NewFileHoldsOnlyTheDirectory) {
  CdxFixture f({{"NAME", 'C', 10, 0}}, {});
  f.cdx.reset();
  std::string b = f.Bytes();
  ASSERT_EQ(b.size(), 1536u);
  EXPECT_EQ(Le32(b, 0), 1024u);       // root
  EXPECT_EQ(Le32(b, 4), 0u);          // free list
  EXPECT_EQ(Le16(b, 12), 10u);        // key length
  EXPECT_EQ(static_cast<unsigned char>(b[14]), 0xE0);
  EXPECT_EQ(b[15], 1);
  EXPECT_EQ(Le16(b, 502), 0u);
  EXPECT_EQ(Le16(b, 504), 0u);
  EXPECT_EQ(Le16(b, 506), 1u);
  EXPECT_EQ(Le16(b, 510), 1u);
  EXPECT_EQ(Le16(b, 1024), 3u);       // root leaf
  EXPECT_EQ(Le16(b, 1026), 0u);
  EXPECT_EQ(Le32(b, 1028), 0xFFFFFFFFu);
  EXPECT_EQ(Le32(b, 1032), 0xFFFFFFFFu);
  // 488 free bytes is the whole leaf after its 24-byte header, as no key is stored yet.
  EXPECT_EQ(Le16(b, 1036), 488u);
}

TEST(CdxFormat, TagHeaderAndLeafLayout) {
  CdxFixture f({{"NAME", 'C', 10, 0}}, {{{"NAME", "ABC"}}, {{"NAME", "ABCD"}}, {{"NAME", "ABC"}}});
  ASSERT_TRUE(f.cdx->CreateTag("name", "NAME", false, true, ""));
  XBobjCDXTag* tag = f.Tag("NAME");
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->TagName(), "NAME");
  int32_t header = tag->HeaderPosition();
  f.cdx.reset();
  std::string b = f.Bytes();
  std::size_t h = static_cast<std::size_t>(header);
  EXPECT_EQ(Le16(b, h + 12), 10u);
  // A tag header carries 0x60 here where the directory header above carries 0xE0.
  EXPECT_EQ(static_cast<unsigned char>(b[h + 14]), 0x60);
  EXPECT_EQ(Le16(b, h + 504), 5u);
  EXPECT_EQ(Le16(b, h + 506), 1u);
  EXPECT_EQ(Le16(b, h + 510), 5u);
  // The expression text NAME with its terminating zero starts 512 bytes into the tag's area; 5
  // counts NAME plus that zero.
  EXPECT_EQ(b.substr(h + 512, 5), std::string("NAME\0", 5));
  std::size_t root = Le32(b, h);
  ASSERT_EQ(Le16(b, root), 3u);
  ASSERT_EQ(Le16(b, root + 2), 3u);
  // "ABC" in a key of length 10: 7 trailing blanks, none of them stored;
  // the first entry has no duplicate count.
  int n = static_cast<unsigned char>(b[root + 23]);
  // Bytes 21, 22 and 23 of a leaf give the bits of the duplicate count, the bits of the trailing
  // count and the entry width n; entries start at 24.
  int dupBits = static_cast<unsigned char>(b[root + 21]);
  int trailBits = static_cast<unsigned char>(b[root + 22]);
  // The counts sit in the top bits of an entry's last two bytes read little-endian, trailing count
  // highest and duplicate count below it; with 4 bits each, word 0x7000 gives trailing 7 and
  // duplicate 0.
  auto counts = [&](int i) {
    std::size_t slot = root + 24 + static_cast<std::size_t>(i * n);
    uint32_t word = static_cast<unsigned char>(b[slot + static_cast<std::size_t>(n) - 2]) |
                    static_cast<unsigned char>(b[slot + static_cast<std::size_t>(n) - 1]) << 8;
    int trailing = static_cast<int>(word >> (16 - trailBits));
    int duplicate = static_cast<int>((word >> (16 - trailBits - dupBits)) & ((1u << dupBits) - 1));
    return std::make_pair(duplicate, trailing);
  };
  EXPECT_EQ(counts(0), std::make_pair(0, 7));
  EXPECT_EQ(counts(1), std::make_pair(3, 7));  // ABC again: nothing stored
  EXPECT_EQ(counts(2), std::make_pair(3, 6));  // ABCD: one byte stored
  // Free space is 488 less three entries of n bytes, the 3 stored bytes of the first ABC and the 1
  // byte D of ABCD.
  EXPECT_EQ(Le16(b, root + 12), 488u - 3u * static_cast<unsigned>(n) - 3u - 1u);
  // Key bytes are packed from the end of the leaf downwards, so a later entry's bytes lie lower: D
  // precedes ABC.
  EXPECT_EQ(b.substr(root + 512 - 4, 4), "DABC");
}

TEST(CdxFormat, LeafParametersGrowWithTheRecordCount) {
  struct Case {
    int keyLength;
    uint32_t highest;
    int infoBytes;
    uint32_t mask;
    int recordBits;
    int countBits;
  };
  const Case cases[] = {
      {1, 1, 3, 0x3FFFFF, 22, 1},          {1, 0x3FFFFF, 3, 0x3FFFFF, 22, 1},
      {1, 0x400000, 4, 0x3FFFFFFF, 30, 1}, {1, 0x40000000, 5, 0x7FFFFFFF, 31, 1},
      {10, 4095, 3, 0xFFFF, 16, 4},        {10, 65535, 3, 0xFFFF, 16, 4},
      {10, 65536, 4, 0xFFFFFF, 24, 4},     {10, 0x1000000, 5, 0x7FFFFFFF, 31, 4},
      {240, 255, 3, 0xFF, 8, 8},           {240, 256, 4, 0xFFFF, 16, 8},
      {240, 70000, 5, 0xFFFFFF, 24, 8},    {240, 0x1000000, 6, 0x7FFFFFFF, 31, 8},
  };
  for (const Case& c : cases) {
    // The entry grows with the highest record: for key length 10, record 65535 fits 16 record bits
    // and two 4-bit counts in 3 bytes, while 65536 needs 4 bytes and 24 bits; record bits stop at
    // 31.
    CdxLeafParameters p = CdxLeafParametersFor(c.keyLength, c.highest);
    EXPECT_EQ(p.infoBytes, c.infoBytes) << c.keyLength << "/" << c.highest;
    EXPECT_EQ(p.recordMask, c.mask) << c.keyLength << "/" << c.highest;
    EXPECT_EQ(p.recordBits, c.recordBits) << c.keyLength << "/" << c.highest;
    EXPECT_EQ(p.duplicateBits, c.countBits);
    EXPECT_EQ(p.trailingBits, c.countBits);
    EXPECT_EQ(p.duplicateMask, (1u << c.countBits) - 1);
  }
}

TEST(CdxFormat, NumbersKeepEveryByteOfNegativeValues) {
  struct Case {
    double value;
    std::string hex;
  };
  const Case cases[] = {
      {-100, "3F A6 FF FF FF FF FF FF"}, {-100.5, "3F A6 DF FF FF FF FF FF"},
      {-1, "40 0F FF FF FF FF FF FF"},   {-1.001, "40 0F FB E7 6C 8B 43 95"},
      {-0.5, "40 1F FF FF FF FF FF FF"}, {0, "80"},
      {2, "C0"},                         {1.5, "BF F8"},
  };
  // Positive values lose their trailing zero bytes, so 0 is just 80 and 2 is C0, while negatives
  // keep all 8 bytes, trailing FF included.
  for (const Case& c : cases) EXPECT_EQ(Hex(CdxNumberKey(c.value)), c.hex) << c.value;
  // Negative zero gives the same key as zero.
  EXPECT_EQ(CdxNumberKey(-0.0), CdxNumberKey(0.0));

  std::vector<std::vector<std::pair<std::string, std::string>>> records;
  // The amounts are written with a decimal comma, which the table accepts as input: "-0,5" is
  // walked as -0.5.
  const std::vector<std::string> amounts = {"2", "-0,5", "0", "-100", "-1", "-100,5", "-1,001"};
  for (const std::string& a : amounts) records.push_back({{"AMOUNT", a}});
  CdxFixture f({{"AMOUNT", 'N', 12, 3}}, records);
  ASSERT_TRUE(f.cdx->CreateTag("HOD", "AMOUNT", false, true, ""));
  std::vector<double> walked;
  for (const KeyRecord& kr : f.WalkOf("HOD")) walked.push_back(indexmodel::StoredNumber(kr.first));
  // The walk is in numeric order: -100.5, the sixth record, comes first.
  EXPECT_EQ(walked, (std::vector<double>{-100.5, -100, -1.001, -1, -0.5, 0, 2}));
  // Exact seeks find negative keys and record changes replace them.
  f.table->SetExactMatch(true);
  XBobjIndexKeyData key;
  key.SetNumber(-100);
  // FindKey returns the record number, 4 for -100 here, and 0 when no key matches.
  EXPECT_EQ(f.Tag("HOD")->FindKey(key), 4);
  f.table->Change(4, {{"AMOUNT", "-7"}});
  EXPECT_EQ(f.Tag("HOD")->FindKey(key), 0);
  key.SetNumber(-7);
  EXPECT_EQ(f.Tag("HOD")->FindKey(key), 4);
  EXPECT_EQ(f.WalkOf("HOD").size(), amounts.size());
}

TEST(CdxFormat, DatesAreDayNumbersAsNumbers) {
  CdxFixture f({{"DAY", 'D', 8, 0}},
               {{{"DAY", "01.02.2024"}}, {}, {{"DAY", "31.12.1999"}}, {{"DAY", "01.02.2024"}}});
  ASSERT_TRUE(f.cdx->CreateTag("DAT", "DAY", false, true, ""));
  // The key type stays D although the keys are stored as 8-byte numbers.
  EXPECT_EQ(f.Tag("DAT")->KeyType(), 'D');
  EXPECT_EQ(f.Tag("DAT")->KeyLength(), 8);
  std::vector<KeyRecord> walk = f.WalkOf("DAT");
  ASSERT_EQ(walk.size(), 4u);
  EXPECT_EQ(walk[0].second, 2);  // the empty date is day 0
  EXPECT_EQ(walk[0].first, CdxNumberKey(0));
  // Day number 2451544 sorts after the empty date's 0 and before both records of the later date.
  EXPECT_EQ(indexmodel::StoredNumber(walk[1].first), 2451544);
  EXPECT_EQ(walk[2].second, 1);
  // Equal dates keep record order, 1 before 4.
  EXPECT_EQ(walk[3].second, 4);
}

TEST(CdxFormat, GeneralKeysFollowTheWeightTables) {
  struct Case {
    std::string text;
    std::string hex;
  };
  const Case cases[] = {
      {"abc", "60 61 62"},  // the secondaries of a and c are 0xF0: dropped at the end
      {"AB", "60 61"},
      {"\xC6", "60 66"},                // AE ligature: two primaries, secondaries dropped
      {"\xDE", "77 69"},                // thorn: expansion without secondaries
      {"\xC1", "60 F1"},                // A acute
      {"\xE9x", "66 7C F1"},            // e acute then x
      {"A/", "60"},                     // the weight of "/" is 0x20: dropped at the end
      {"/A", "20 60"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(GeneralSortKey(c.text)), c.hex) << c.text;
  // The disk form turns the secondary F1 of A acute into 01; the round trip over two accented
  // letters shows the conversion loses nothing.
  EXPECT_EQ(Hex(GeneralToDiskForm(GeneralSortKey("\xC1"))), "60 01");
  EXPECT_EQ(GeneralFromDiskForm(GeneralToDiskForm(GeneralSortKey("\xE9\xE8"))), GeneralSortKey("\xE9\xE8"));
}

TEST(CdxFormat, DescendingTagWalksLastKeyFirstOverAscendingNodes) {
  CdxFixture f({{"NAME", 'C', 4, 0}}, {{{"NAME", "B"}}, {{"NAME", "A"}}, {{"NAME", "C"}}});
  // CreateTag takes name, key expression, unique, ascending and FOR condition; ascending false
  // makes this tag descending.
  ASSERT_TRUE(f.cdx->CreateTag("DESC", "NAME", false, false, ""));
  std::vector<KeyRecord> walk = f.WalkOf("DESC");
  ASSERT_EQ(walk.size(), 3u);
  EXPECT_EQ(walk[0].first, "C");
  EXPECT_EQ(walk[2].first, "A");
  CdxNode node;
  // The root node still holds A before C, so the descending order comes from the walk, not from
  // reversed nodes.
  f.Tag("DESC")->ReadNode(f.Tag("DESC")->RootPosition(), node);
  ASSERT_EQ(node.entries.size(), 3u);
  EXPECT_EQ(node.entries[0].key, "A");
  EXPECT_EQ(node.entries[2].key, "C");
  f.cdx.reset();
  std::string b = f.Bytes();
  // The tag's header starts at 1536, after the directory's three blocks; its byte 502 is 1 here
  // where the directory's is 0.
  EXPECT_EQ(Le16(b, 1536 + 502), 1u);
}

TEST(CdxFormat, UniqueTagKeepsTheLowestRecord) {
  CdxFixture f({{"NAME", 'C', 4, 0}}, {{{"NAME", "X"}}, {{"NAME", "Y"}}, {{"NAME", "X"}}});
  ASSERT_TRUE(f.cdx->CreateTag("U", "NAME", true, true, ""));
  std::vector<KeyRecord> walk = f.WalkOf("U");
  ASSERT_EQ(walk.size(), 2u);
  // Of the two X records, record 1 keeps the key and record 3 gets none.
  EXPECT_EQ(walk[0], KeyRecord("X", 1));
  // Appending another X adds nothing.
  f.table->Append({{"NAME", "X"}});
  EXPECT_EQ(f.WalkOf("U").size(), 2u);
  f.cdx.reset();
  // 0x61 where the non-unique tag header of TagHeaderAndLeafLayout has 0x60.
  EXPECT_EQ(static_cast<unsigned char>(f.Bytes()[1536 + 14]), 0x61);
}

TEST(CdxFormat, EmptyTableBuildsAnEmptyRootLeafThatGrowsByAppends) {
  CdxFixture f({{"NAME", 'C', 6, 0}}, {});
  ASSERT_TRUE(f.cdx->CreateTag("NAME", "NAME", false, true, ""));
  int32_t root = f.Tag("NAME")->RootPosition();
  CdxNode node;
  f.Tag("NAME")->ReadNode(root, node);
  EXPECT_EQ(node.attribute, 3);
  EXPECT_TRUE(node.entries.empty());
  // i * 7919 % 1000 takes 300 distinct values out of order, since 7919 and 1000 share no factor,
  // so inserts land all over the tag rather than at its end.
  for (int i = 0; i < 300; ++i) f.table->Append({{"NAME", "K" + std::to_string(i * 7919 % 1000)}});
  EXPECT_EQ(f.WalkOf("NAME").size(), 300u);
  // An empty message from CheckCdxTag is the pass condition.
  EXPECT_EQ(indexmodel::CheckCdxTag(*f.Tag("NAME")), "");
}

TEST(CdxFormat, DeletingTheLastTagLeavesTheEmptyFile) {
  CdxFixture f({{"NAME", 'C', 6, 0}}, {{{"NAME", "A"}}, {{"NAME", "B"}}});
  ASSERT_TRUE(f.cdx->CreateTag("ONE", "NAME", false, true, ""));
  ASSERT_TRUE(f.cdx->CreateTag("TWO", "NAME", false, false, ""));
  // Deleting matches names without regard to case; deleting a tag already gone returns false.
  EXPECT_TRUE(f.cdx->DeleteTag("one"));
  EXPECT_FALSE(f.cdx->DeleteTag("one"));
  EXPECT_EQ(f.cdx->TagCount(), 1);
  EXPECT_TRUE(f.cdx->DeleteTag("TWO"));
  EXPECT_EQ(f.cdx->TagCount(), 0);
  f.cdx.reset();
  // With no tags left the file is back to the 1536 bytes of a new one, and it still opens.
  EXPECT_EQ(f.Bytes().size(), 1536u);
  f.Open();
  EXPECT_TRUE(f.cdx->Opened());
  EXPECT_EQ(f.cdx->TagCount(), 0);
}

TEST(CdxFormat, TagsOpenAgainFromTheDirectory) {
  CdxFixture f({{"NAME", 'C', 6, 0}, {"AMOUNT", 'N', 8, 2}},
               {{{"NAME", "B"}, {"AMOUNT", "3"}}, {{"NAME", "A"}, {"AMOUNT", "-1"}}});
  ASSERT_TRUE(f.cdx->CreateTag("NAME", "NAME", false, true, ""));
  ASSERT_TRUE(f.cdx->CreateTag("HOD", "AMOUNT", false, true, "AMOUNT > 0"));
  ASSERT_TRUE(f.cdx->CreateTag("NAME", "NAME", false, false, ""));  // replaces the first
  // Reopening finds the tags through the directory alone.
  f.Open();
  ASSERT_EQ(f.cdx->TagCount(), 2);
  EXPECT_EQ(f.cdx->TagAt(0)->TagName(), "HOD");  // directory order
  EXPECT_EQ(f.Tag("HOD")->ForExpression(), "AMOUNT > 0");
  EXPECT_EQ(f.Tag("HOD")->KeyType(), 'N');
  // Only record 1 has AMOUNT > 0, so the FOR tag holds one key.
  EXPECT_EQ(f.WalkOf("HOD").size(), 1u);
  EXPECT_FALSE(f.Tag("NAME")->Ascending());
  // The tag that replaced the first is descending, so B comes first.
  EXPECT_EQ(f.WalkOf("NAME").front().first, "B");
}

TEST(CdxFormat, EncryptedTablesScrambleEveryPage) {
  std::vector<std::vector<std::pair<std::string, std::string>>> records;
  for (int i = 0; i < 200; ++i) records.push_back({{"NAME", "NAME" + std::to_string(i)}});
  CdxFixture plain({{"NAME", 'C', 10, 0}}, records);
  // Same records and tag, but this table is under a password.
  CdxFixture secret({{"NAME", 'C', 10, 0}}, records, "heslo");
  ASSERT_TRUE(plain.cdx->CreateTag("NAME", "NAME", false, true, ""));
  ASSERT_TRUE(secret.cdx->CreateTag("NAME", "NAME", false, true, ""));
  std::vector<KeyRecord> expected = plain.WalkOf("NAME");
  EXPECT_EQ(secret.WalkOf("NAME"), expected);
  plain.cdx.reset();
  secret.cdx.reset();
  std::string a = plain.Bytes();
  std::string b = secret.Bytes();
  ASSERT_EQ(a.size(), b.size());
  // Every 512-byte block differs, the directory included, although both walks agree.
  for (std::size_t block = 0; block < a.size(); block += 512)
    EXPECT_NE(a.substr(block, 512), b.substr(block, 512)) << block;
  // A new password: every block is rewritten, the tag reads the same.
  secret.Open();
  // Reencipher runs with the old and new passwords set on the link; afterwards both are set to the
  // new one, so the reopened file is read with that one only.
  secret.table->link.SetPasswords("heslo", "jine");
  secret.cdx->Reencipher();
  secret.table->link.SetPasswords("jine", "jine");
  secret.Open();
  EXPECT_EQ(secret.WalkOf("NAME"), expected);
}

// A function whose text grows after the tag was defined.
class GrowFunction : public TxbUserDefFunction {
 public:
  // extra is static so the test can change the function's result after the tag exists.
  static int extra;
  AnsiString FunctionName() const override { return "GROW"; }
  // Arguments are ignored; the result is extra copies of Z, so with extra 0 NAME + GROW() is 6
  // bytes long when the tag is built.
  void Evaluate(TxbExpFunction&, Variant& value, ExpressionValueType& type) override {
    value = Variant(AnsiString(static_cast<std::size_t>(extra), 'Z'));
    type = etText;
  }
};
int GrowFunction::extra = 0;

TEST(CdxFormat, KeyLengthsAreBounded) {
  CdxFixture f({{"LONG", 'C', 250, 0}, {"NAME", 'C', 6, 0}}, {{{"NAME", "ABC"}}});
  // 240 is the longest key a tag accepts.
  ASSERT_TRUE(f.cdx->CreateTag("OK", "LEFT(LONG, 240)", false, true, ""));
  EXPECT_EQ(f.Tag("OK")->KeyLength(), 240);
  f.cdx.reset();
  std::string before = f.Bytes();
  f.Open();
  EXPECT_EQ(ErrorMessage<EXbaseError>([&] { f.cdx->CreateTag("BAD", "LEFT(LONG, 241)", false, true, ""); }),
            "Sort key length must be 1-240 bytes, is 241");
  f.table->BlankRecord();  // a trimmed blank field has no length
  EXPECT_EQ(ErrorMessage<EXbaseError>([&] { f.cdx->CreateTag("BAD", "TRIM(NAME)", false, true, ""); }),
            "Sort key length must be 1-240 bytes, is 0");
  f.cdx.reset();
  // Both failed creations leave the file byte for byte as it was.
  EXPECT_TRUE(f.Bytes() == before);

  // Keys that come out longer than the key length are cut to it.
  f.Open();
  f.table->ExpressionLink()->AddFunction(new GrowFunction);
  GrowFunction::extra = 0;
  ASSERT_TRUE(f.cdx->CreateTag("GROW", "NAME + GROW()", false, true, ""));
  // The key length stays at the 6 of NAME measured when the tag was built.
  EXPECT_EQ(f.Tag("GROW")->KeyLength(), 6);
  GrowFunction::extra = 20;
  f.table->Append({{"NAME", "XY"}});
  std::vector<KeyRecord> walk = f.WalkOf("GROW");
  ASSERT_EQ(walk.size(), 2u);
  // NAME is padded to 6, so "XY    " plus 20 Zs is cut back to "XY    ", which the walk shows
  // without its trailing blanks.
  EXPECT_EQ(walk[1].first, "XY");
  f.table->SetExactMatch(false);
  XBobjIndexKeyData key;
  key.SetText("XY");
  EXPECT_EQ(f.Tag("GROW")->FindKey(key), 2);
  // The change replaces the cut key, so the tag still holds two keys, AAA now first.
  f.table->Change(2, {{"NAME", "AAA"}});
  walk = f.WalkOf("GROW");
  ASSERT_EQ(walk.size(), 2u);
  EXPECT_EQ(walk[0], KeyRecord("AAA", 2));
  EXPECT_EQ(indexmodel::CheckCdxTag(*f.Tag("GROW")), "");
}

TEST(CdxFormat, ExpressionTextsMustFitTheHeader) {
  CdxFixture f({{"NAME", 'C', 6, 0}}, {{{"NAME", "A"}}});
  // 507 bytes of key text, a three-byte FOR text and two terminators.
  std::string key = "NAME" + std::string(503, ' ');
  // 507 + 3 + 2 is 512 bytes, exactly the room the header has; one more blank in the key text
  // makes 513 and fails.
  ASSERT_TRUE(f.cdx->CreateTag("FITS", key, false, true, ".T."));
  f.cdx.reset();
  std::string before = f.Bytes();
  f.Open();
  EXPECT_EQ(ErrorMessage<EXbaseError>([&] { f.cdx->CreateTag("LONG", key + " ", false, true, ".T."); }),
            "Index expression too long for LONG");
  f.cdx.reset();
  EXPECT_TRUE(f.Bytes() == before);
}

TEST(CdxFormat, LongKeysSplitUntilEveryNodeFits) {
  // Keys of length 200 that share long prefixes: the node that keeps the
  // rest after a split loses the prefix of its new first key.
  CdxFixture f({{"LONG", 'C', 200, 0}}, {});
  ASSERT_TRUE(f.cdx->CreateTag("LONG", "LONG", false, true, ""));
  // Two of every three keys are 190 Ps and a number from 1000 to 1099; every third is 200 copies
  // of one letter. Checking after each append catches a node that does not fit when it is written.
  std::string base(190, 'P');
  for (int i = 0; i < 60; ++i) {
    std::string key = (i % 3 == 0 ? std::string(200, static_cast<char>('A' + i % 26))
                                  : base + std::to_string(1000 + (i * 37) % 100));
    f.table->Append({{"LONG", key}});
    ASSERT_EQ(indexmodel::CheckCdxTag(*f.Tag("LONG")), "") << i;
  }
  EXPECT_EQ(f.WalkOf("LONG").size(), 60u);
}

TEST(CdxFormat, BulkBuildEndsEverySiblingChain) {
  std::vector<std::vector<std::pair<std::string, std::string>>> records;
  for (int i = 1; i <= 400; ++i)
    records.push_back({{"NAME", std::string(90, 'N') + std::to_string(100000 + i)}, {"SEQ", std::to_string(i)}});
  CdxFixture f({{"NAME", 'C', 100, 0}, {"SEQ", 'N', 6, 0}}, records);
  // n runs 1 to 40 one by one, then 47, 54 and on to 397, so builds end at many positions within a
  // leaf; each CreateTag of PART replaces the previous one.
  for (int n = 1; n <= 400; n += (n < 40 ? 1 : 7)) {
    // The FOR condition keeps records 1..n, so the tag must hold exactly n keys.
    ASSERT_TRUE(f.cdx->CreateTag("PART", "NAME", false, true, "SEQ <= " + std::to_string(n)));
    ASSERT_EQ(indexmodel::CheckCdxTag(*f.Tag("PART")), "") << n;
    ASSERT_EQ(f.WalkOf("PART").size(), static_cast<std::size_t>(n));
  }
}

TEST(CdxFormat, EmptiedLeavesLeaveTheSiblingChains) {
  std::vector<std::vector<std::pair<std::string, std::string>>> records;
  // 60 Ks followed by 1001..1120 keep the keys in record order, with long shared prefixes.
  for (int i = 1; i <= 120; ++i) records.push_back({{"NAME", std::string(60, 'K') + std::to_string(1000 + i)}});
  CdxFixture f({{"NAME", 'C', 70, 0}}, records);
  ASSERT_TRUE(f.cdx->CreateTag("NAME", "NAME", false, true, ""));
  // Move a block of keys to the end: the leaves in the middle empty out.
  for (int i = 30; i <= 80; ++i) f.table->Change(i, {{"NAME", "ZZ" + std::to_string(i)}});
  EXPECT_EQ(indexmodel::CheckCdxTag(*f.Tag("NAME")), "");
  EXPECT_EQ(f.WalkOf("NAME").size(), 120u);
}

TEST(CdxFormat, GeneralKeysEndingInSlashAreFoundThroughBranches) {
  std::vector<std::vector<std::pair<std::string, std::string>>> records;
  for (int i = 1; i <= 300; ++i) records.push_back({{"NAME", "K" + std::to_string(100 + i) + "/"}});
  CdxFixture f({{"NAME", 'C', 8, 0}}, records);
  // The collation applies to tags created after it; the GENERAL tag's keys are twice the 8-byte
  // field, 16 bytes.
  f.cdx->SetNewTagCollation(cdxGeneral);
  ASSERT_TRUE(f.cdx->CreateTag("GEN", "NAME", false, true, ""));
  XBobjCDXTag* tag = f.Tag("GEN");
  EXPECT_EQ(tag->KeyLength(), 16);
  EXPECT_EQ(indexmodel::CheckCdxTag(*tag), "");
  f.table->SetExactMatch(true);
  // Exact seeks for texts ending in "/" must reach their records although the slash's weight is
  // dropped at the end of a key.
  for (int i : {1, 150, 300}) {
    XBobjIndexKeyData key;
    key.SetText("K" + std::to_string(100 + i) + "/");
    EXPECT_EQ(tag->FindKey(key), i);
  }
  f.table->Change(150, {{"NAME", "A/"}});
  // K251// loses both slashes at the end, so its sort key matches the one K251/ had.
  f.table->Change(151, {{"NAME", "K251//"}});
  EXPECT_EQ(f.WalkOf("GEN").size(), 300u);
  EXPECT_EQ(indexmodel::CheckCdxTag(*tag), "");
  f.cdx.reset();
  std::string b = f.Bytes();
  // The collation name GENERAL, zero-padded to 8 bytes, sits at 494 of the tag header, whose byte
  // 15 is 2 where a new directory's is 1.
  EXPECT_EQ(b.substr(1536 + 494, 8), std::string("GENERAL\0", 8));
  EXPECT_EQ(b[1536 + 15], 2);
}

}  // namespace

namespace {

// Files of other programs: every byte of negative numbers, five information
// bytes per leaf entry with a record mask far wider than needed, a free
// list in the header and header bytes the engine does not interpret.
TEST(CdxFormat, FilesWithFullNegativesAndWideMasksAreReadAndUpdated) {
  const std::vector<std::string> amounts = {"-100", "5", "-100,5", "-1", "0", "2,5", "-1,001"};
  const std::vector<double> values = {-100, 5, -100.5, -1, 0, 2.5, -1.001};
  std::vector<std::vector<std::pair<std::string, std::string>>> records;
  for (const std::string& a : amounts) records.push_back({{"AMOUNT", a}});
  CdxFixture f({{"AMOUNT", 'N', 10, 3}}, records);
  // The CDX is closed so that a file made by rawcdx::Writer can replace it before the reopen.
  f.cdx.reset();
  rawcdx::RawTag tag;
  tag.name = "HOD";
  tag.expression = "AMOUNT";
  tag.keyLength = 8;
  tag.character = false;
  // Five information bytes, two keys per leaf so that seven keys need several leaves, a free-list
  // head of 0x5000 and 0x77 in header byte 16; the file must keep the last two through updates.
  tag.infoBytes = 5;
  tag.keysPerLeaf = 2;
  tag.freeListHead = 0x5000;
  tag.headerByte16 = 0x77;
  for (std::size_t i = 0; i < values.size(); ++i)
    tag.keys.push_back({rawcdx::FullNumber(values[i]), static_cast<int32_t>(i + 1)});
  f.dir.Write("T.cdx", rawcdx::Writer().Write({tag}));
  f.Open();
  ASSERT_TRUE(f.cdx->Opened());
  XBobjCDXTag* hod = f.Tag("HOD");
  ASSERT_NE(hod, nullptr);
  EXPECT_EQ(indexmodel::CheckCdxTag(*hod), "");
  std::vector<double> walked;
  for (const KeyRecord& kr : f.WalkOf("HOD")) walked.push_back(indexmodel::StoredNumber(kr.first));
  EXPECT_EQ(walked, (std::vector<double>{-100.5, -100, -1.001, -1, 0, 2.5, 5}));
  f.table->SetExactMatch(true);
  XBobjIndexKeyData key;
  key.SetNumber(-100);
  // The full-form -100 from the raw writer is found at record 1.
  EXPECT_EQ(hod->FindKey(key), 1);
  f.table->Change(1, {{"AMOUNT", "-3"}});
  f.table->Change(3, {{"AMOUNT", "-100,25"}});
  for (int i = 0; i < 20; ++i) f.table->Append({{"AMOUNT", std::to_string(-i)}});
  EXPECT_EQ(indexmodel::CheckCdxTag(*hod), "");
  // Record 1 now holds -3, so -100 is no longer found.
  EXPECT_EQ(hod->FindKey(key), 0);
  EXPECT_EQ(f.WalkOf("HOD").size(), values.size() + 20);
  int32_t header = hod->HeaderPosition();
  f.cdx.reset();
  std::string b = f.Bytes();
  // The free-list head and the byte at 16, read as 0x77777777 across four bytes, survive the
  // updates untouched.
  EXPECT_EQ(Le32(b, static_cast<std::size_t>(header) + 4), 0x5000u);
  EXPECT_EQ(Le32(b, static_cast<std::size_t>(header) + 16), 0x77777777u);
}

// Engines that cut the trailing 0xFF bytes of negative numbers leave keys
// that are found through that form and replaced by full ones on change.
TEST(CdxFormat, CutNegativesAreFoundAndHealedByRecordChanges) {
  const std::vector<double> values = {-100, -1, -0.5, 2, -7.25};
  std::vector<std::vector<std::pair<std::string, std::string>>> records;
  for (double v : values) records.push_back({{"AMOUNT", Format("%.2f", v)}});
  CdxFixture f({{"AMOUNT", 'N', 10, 2}}, records);
  f.cdx.reset();
  rawcdx::RawTag tag;
  tag.name = "HOD";
  tag.expression = "AMOUNT";
  tag.keyLength = 8;
  tag.character = false;
  for (std::size_t i = 0; i < values.size(); ++i)
    tag.keys.push_back({rawcdx::CutNumber(values[i]), static_cast<int32_t>(i + 1)});
  f.dir.Write("T.cdx", rawcdx::Writer().Write({tag}));
  f.Open();
  // Each record becomes -10 times its number, so each cut key must be found to be removed; a key
  // left behind would make the walk longer than 5.
  for (int32_t n = 1; n <= static_cast<int32_t>(values.size()); ++n)
    f.table->Change(n, {{"AMOUNT", Format("%.2f", -10.0 * n)}});
  std::vector<KeyRecord> walk = f.WalkOf("HOD");
  ASSERT_EQ(walk.size(), values.size());
  for (const KeyRecord& kr : walk) {
    EXPECT_EQ(kr.first, CdxNumberKey(-10.0 * kr.second));
    EXPECT_EQ(kr.first.size(), 8u);
  }
  EXPECT_EQ(indexmodel::CheckCdxTag(*f.Tag("HOD")), "");
}

// Leaves as other programs write them: entries of two to eight bytes
// (two: 12 record bits and 2 bits for each count), attribute bits beyond
// root and leaf (7 for a root leaf), and directories whose options carry
// bits besides compact, compound and directory. They are walked, sought
// and take new keys; our own writes keep the layout we write.
TEST(CdxFormat, LeavesOfEveryEntryWidthAndForeignOptionBitsAreReadAndUpdated) {
  struct Case {
    int infoBytes;
    uint16_t attributeBits;
    int keysPerLeaf;  // 200: one root leaf
    uint8_t directoryOptions;
  };
  const Case cases[] = {{2, 0, 9, 0xE0}, {2, 4, 200, 0xE8}, {3, 4, 6, 0xE0},
                        {4, 0, 200, 0xE9}, {6, 4, 7, 0xE8}, {8, 0, 200, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE("entries of " + std::to_string(c.infoBytes) + " bytes, options " + std::to_string(c.directoryOptions));
    std::vector<std::vector<std::pair<std::string, std::string>>> records;
    // Names are a letter 'A' + i*7 mod 26 and the digit i mod 9, 40 distinct names; record 2 (i =
    // 1) is H1, found below.
    for (int i = 0; i < 40; ++i) records.push_back({{"NAME", std::string(1, static_cast<char>('A' + i * 7 % 26)) + std::to_string(i % 9)}});
    CdxFixture f({{"NAME", 'C', 3, 0}}, records);
    f.cdx.reset();
    rawcdx::RawTag tag;
    tag.name = "NAME";
    tag.expression = "NAME";
    tag.keyLength = 3;
    tag.infoBytes = c.infoBytes;
    tag.keysPerLeaf = c.keysPerLeaf;
    tag.leafAttributeBits = c.attributeBits;
    // The model keeps the expected sorted (key, record) list beside the file.
    indexmodel::IndexModel model;
    for (std::size_t i = 0; i < records.size(); ++i) {
      tag.keys.push_back({records[i][0].second, static_cast<int32_t>(i + 1)});
      model.Insert(records[i][0].second, static_cast<int32_t>(i + 1));
    }
    rawcdx::Writer writer;
    writer.directoryOptions = c.directoryOptions;
    // directoryOptions sets byte 14 of the directory, which must be unchanged at the end.
    f.dir.Write("T.cdx", writer.Write({tag}));
    f.Open();
    ASSERT_TRUE(f.cdx->Opened());
    XBobjCDXTag* name = f.Tag("NAME");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(f.WalkOf("NAME"), model.Sorted());
    EXPECT_EQ(indexmodel::CheckCdxTag(*name), "");
    f.table->SetExactMatch(true);
    XBobjIndexKeyData key;
    key.SetText("H1");
    EXPECT_EQ(name->FindKey(key), 2);
    // 60 more names, letters B to Y and digits 0 to 6, many equal to existing ones.
    for (int i = 0; i < 60; ++i) {
      std::string text = std::string(1, static_cast<char>('B' + i * 5 % 24)) + std::to_string(i % 7);
      f.table->Append({{"NAME", text}});
      model.Insert(text, static_cast<int32_t>(records.size()) + i + 1);
    }
    // Record 2's key must move, so the model erases H1 and inserts ZZ for it too.
    f.table->Change(2, {{"NAME", "ZZ"}});
    model.Erase("H1", 2);
    model.Insert("ZZ", 2);
    EXPECT_EQ(f.WalkOf("NAME"), model.Sorted());
    EXPECT_EQ(indexmodel::CheckCdxTag(*name), "");
    f.cdx.reset();
    EXPECT_EQ(static_cast<uint8_t>(f.Bytes()[14]), c.directoryOptions) << "the directory's options are kept";
  }
}

// Character tags of other programs keep the order they are in. A tag that
// names "MACHINE" is in plain byte order; one that names nothing is in ours
// while its keys agree with it, else in byte order when they follow that.
// Keys written here go where each order puts them; a tag whose order cannot
// be known takes none, and says so.
TEST(CdxFormat, CharacterTagsOfOtherProgramsKeepTheirOrder) {
  // Byte order and the sort weights disagree on case: "Zed" < "adam" in
  // bytes, "adam" < "bob" < "Zed" by weight.
  const std::vector<std::string> names = {"Adam", "Zed", "adam", "bob", "ZZ", "Bob"};
  const std::vector<std::string> appended = {"Beta", "alpha", "Zulu", "ab", "b"};
  struct Case {
    const char* what;
    const char* collation;
    bool byWeights;  // the keys on disk
    bool unsorted;
    bool expectBytes;  // the order kept, when keys are taken
    bool refused;
  };
  const Case cases[] = {
      {"MACHINE in byte order", "MACHINE", false, false, true, false},
      {"no name in byte order", "", false, false, true, false},
      {"no name in our order", "", true, false, false, false},
      {"MACHINE whose keys are in our order", "MACHINE", true, false, false, false},
      {"a collation we do not know", "CZECH", false, false, false, true},
      {"keys in neither order", "", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::pair<std::string, std::string>>> records;
    for (const std::string& n : names) records.push_back({{"NAME", n}});
    CdxFixture f({{"NAME", 'C', 6, 0}}, records);
    f.cdx.reset();
    rawcdx::RawTag tag;
    tag.name = "NAME";
    tag.expression = "NAME";
    tag.keyLength = 6;
    tag.collation = c.collation;
    tag.byWeights = c.byWeights;
    tag.unsorted = c.unsorted;
    tag.keysPerLeaf = 3;
    for (std::size_t i = 0; i < names.size(); ++i) tag.keys.push_back({names[i], static_cast<int32_t>(i + 1)});
    // The swap puts adam first and Adam third: adam > Zed in bytes and Zed > Adam by weight, so
    // the keys follow neither order.
    if (c.unsorted) std::swap(tag.keys[0], tag.keys[2]);
    f.dir.Write("T.cdx", rawcdx::Writer().Write({tag}));
    // Kept to show that a refused tag leaves the file unchanged.
    const std::string before = f.Bytes();
    f.Open();
    XBobjCDXTag* t = f.Tag("NAME");
    if (c.refused) {
      f.table->BlankRecord();
      f.table->PutText("NAME", "Beta");
      const std::string message = ErrorMessage<EXbaseError>([&] { f.cdx->CheckKeysWritable(); });
      EXPECT_EQ(message, std::string("Index tag NAME in T.cdx keeps its keys in an order this program cannot keep (") +
                             (*c.collation ? "collation CZECH" : "keys in neither the program's nor byte order") +
                             "): nothing was written");
      // A rebuild cannot write the order a header names; keys in no order
      // under no name are ours to rebuild.
      if (*c.collation) {
        // With a named collation a rebuild is refused with the same message.
        EXPECT_EQ(ErrorMessage<EXbaseError>([&] { f.cdx->Reindex(); }), message);
      }
      f.cdx.reset();
      EXPECT_TRUE(f.Bytes() == before);
      continue;
    }
    // The model sorts by weights exactly when byte order is not expected.
    indexmodel::IndexModel model(!c.expectBytes);
    for (std::size_t i = 0; i < names.size(); ++i) model.Insert(names[i], static_cast<int32_t>(i + 1));
    for (std::size_t i = 0; i < appended.size(); ++i) {
      f.table->Append({{"NAME", appended[i]}});
      model.Insert(appended[i], static_cast<int32_t>(names.size() + i + 1));
    }
    // A tag kept in byte order has no weight table.
    EXPECT_EQ(t->Weights() == nullptr, c.expectBytes);
    EXPECT_EQ(f.WalkOf("NAME"), model.Sorted());
    EXPECT_EQ(indexmodel::CheckCdxTag(*t), "");
    f.table->SetExactMatch(true);
    for (std::size_t i = 0; i < appended.size(); ++i) {
      XBobjIndexKeyData key;
      key.SetText(appended[i]);
      // Each appended name is found at its own record, 7 to 11.
      EXPECT_EQ(t->FindKey(key), static_cast<int32_t>(names.size() + i + 1)) << appended[i];
    }
    // A rebuild keeps the order and the header's name.
    f.cdx->Reindex();
    EXPECT_EQ(f.WalkOf("NAME"), model.Sorted());
    const auto header = static_cast<std::size_t>(f.Tag("NAME")->HeaderPosition());
    f.cdx.reset();
    std::string name = c.collation;
    name.resize(8, '\0');
    // The collation name stays at 494 of the tag header, padded with zeros to 8 bytes.
    EXPECT_EQ(f.Bytes().substr(header + 494, 8), name);
  }
}

// Our own tags name no order; the look at their keys before the first
// write of an open writes nothing and changes nothing: appends after a
// reopen leave the file the building session leaves, byte for byte.
TEST(CdxFormat, OurOwnTagsAreWrittenAsBeforeTheirOrderWasLookedAt) {
  const std::vector<std::string> names = {"Čáp", "adam", "Zed", "ábc", "Bob", "žena", "Šimon"};
  std::vector<std::vector<std::pair<std::string, std::string>>> records;
  for (const std::string& n : names) records.push_back({{"NAME", Cz(n)}});
  CdxFixture f({{"NAME", 'C', 8, 0}}, records);
  ASSERT_TRUE(f.cdx->CreateTag("NAME", "NAME", false, true, ""));
  // The built tag is put on disk before built is taken.
  f.cdx->WriteHeldBlocks();
  const std::string built = f.Bytes();
  const std::string table = f.dir.Read("T.DBF");
  // Appends the same five names, checks the tag, closes the CDX and returns its bytes.
  auto appendAll = [&] {
    for (const char* n : {"Ábel", "bob", "ZED", "čaj", "Adam"}) f.table->Append({{"NAME", Cz(n)}});
    EXPECT_EQ(indexmodel::CheckCdxTag(*f.Tag("NAME")), "");
    f.cdx.reset();
    return f.Bytes();
  };
  const std::string sameSession = appendAll();
  f.table->Close();
  f.table.reset();
  // Both files are restored as they were after the build, so the second run appends after a fresh
  // open that first looks at the keys' order.
  f.dir.Write("T.cdx", built);
  f.dir.Write("T.DBF", table);
  f.table = std::make_unique<IndexedTable>(f.dir.File("T.DBF"), false);
  f.Open();
  EXPECT_TRUE(appendAll() == sameSession);
}

}  // namespace

namespace {

TEST(CdxFormat, ProductionIndexNameAndRename) {
  CdxFixture f({{"NAME", 'C', 6, 0}}, {{{"NAME", "A"}}});
  // T.cdx beside T.DBF is the table's production index.
  EXPECT_TRUE(f.table->link.ProductionFlagSet());
  // IsFileName ignores case and extension: t.CDX and T.idx match, U.cdx does not.
  EXPECT_TRUE(f.cdx->IsFileName("t.CDX"));
  EXPECT_TRUE(f.cdx->IsFileName(f.dir.File("T.idx")));
  EXPECT_FALSE(f.cdx->IsFileName("U.cdx"));
  ASSERT_TRUE(f.cdx->CreateTag("NAME", "NAME", false, true, ""));
  // Rename takes the table's new path and names the CDX after it.
  f.cdx->Rename(f.dir.File("RENAMED.DBF"));
  EXPECT_EQ(f.cdx->FileName(), "RENAMED.cdx");
  EXPECT_EQ(f.WalkOf("NAME").size(), 1u);
  XBobjCDXFile other(&f.table->link, "OTHER", false, true, fmOpenReadWrite, fmShareExclusive);
  // A name without extension gets .cdx.
  EXPECT_EQ(other.FileName(), "OTHER.cdx");
  // With the fourth argument false a missing file throws, while OTHER above, with true, does not.
  EXPECT_EQ(ErrorMessage<EXbaseError>([&] { XBobjCDXFile missing(&f.table->link, "MISSING", false, false, fmOpenRead, fmShareExclusive); }),
            "File MISSING could not be found");
}

}  // namespace
