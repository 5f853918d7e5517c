// A writer appending to (and now and then correcting) a shared table with
// CDX, MDX, NDX and NTX tags open is killed (SIGKILL) at the named stop
// points inside page splits and moves of keys between pages, between a
// record and the keys of each index file, and at random moments. After
// every kill no key of a record whose write had returned is missing from
// any tag: each such record is either found or its tag reports itself
// damaged (a split cut in half shows). The look at the table's last
// records that the program makes at start finds every tag that lacks the
// record being appended at the kill, and a rebuild mends it; the next round
// writes on. 12 rounds in the multiprocess suite; INDEX_PROPERTY_FULL=1
// runs 300.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dbase/base/errors.h"
#include "dbase/base/stop_points.h"
#include "dbase/handler/dbf_object.h"
#include "dbase/testing/file_bytes.h"
#include "dbase/testing/index_verifier.h"
#include "dbase/testing/table_fixtures.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

using namespace handlertest;

namespace {

const std::vector<TxbFieldSpec> kFields = {
    {"DOC", 'N', 8, 0}, {"NAME", 'C', 24, 0}, {"DAY", 'D', 0, 0}, {"AMOUNT", 'N', 10, 2}};
// Long random names split pages all over the trees, not only at their
// right edge where appends of growing numbers go.
const std::vector<std::string> kIndexFiles = {"J.cdx", "J.mdx", "N.ndx", "T.ntx", "D.ntx"};

struct IndexTag {
  const char* file;
  const char* tag;  // "" for the single-tag formats
  const char* key;
  const char* forExpression;
  int order;       // 0 ascending, 1 descending
  int uniqueness;  // 0 unique
};
const IndexTag kTags[] = {
    {"J.cdx", "NAME", "NAME", "", 0, 1}, {"J.cdx", "DOC", "DOC", "", 0, 0},
    {"J.cdx", "DAY", "DAY", "", 1, 1},   {"J.cdx", "BIG", "NAME", "AMOUNT > 500", 0, 1},
    {"J.mdx", "NAME", "NAME", "", 0, 1}, {"J.mdx", "AMT", "AMOUNT", "", 0, 1},
    {"N.ndx", "", "NAME", "", 0, 1},     {"T.ntx", "", "NAME", "", 0, 1},
    {"D.ntx", "", "DOC", "", 1, 1},
};

bool FullRun() { return std::getenv("INDEX_PROPERTY_FULL") != nullptr; }

handlertest::Values RandomRecord(std::mt19937& random, int32_t doc) {
  std::string name;
  for (int i = 0; i < 24; ++i) name += static_cast<char>('A' + random() % 26);
  return {{"DOC", std::to_string(doc)},
          {"NAME", name},
          {"DAY", std::to_string(20200101 + random() % 28)},
          {"AMOUNT", std::to_string(random() % 1000)}};
}

void OpenAll(XBO_dBHandler& table) {
  for (const std::string& file : kIndexFiles) table.OpenIndexFile(file.c_str());
}

std::string MakeFiles(const std::string& dir, std::mt19937& random) {
  std::vector<handlertest::Values> records;
  for (int32_t n = 1; n <= 150; ++n) records.push_back(RandomRecord(random, n));
  const std::string path = MakeIndexedTable(dir, "J.DBF", kFields, records, {});
  DBFObject t(path, false, true, "");
  for (const IndexTag& tag : kTags)
    t.CreateIndexTag(tag.file, tag.tag, tag.order, tag.uniqueness, tag.forExpression, tag.key);
  t.Close();
  return path;
}

bool IsDamageReport(const EXbaseError& e) { return std::strstr(e.what(), "is corrupted") != nullptr; }

// Other dBase programs put a new page at the header's next free block: no
// page of an NDX or MDX tree may lie there or beyond. The highest block of
// a page the trees reach (by the file's own bytes), and that field.
struct FreeBlockCheck {
  int64_t highestPage = 0;
  int64_t nextFree = 0;
};

FreeBlockCheck CheckFreeBlock(const std::string& path, bool mdx) {
  using filebytes::Le16;
  using filebytes::Le32;
  const std::string f = filebytes::ReadWhole(path);
  const int64_t pageBytes = mdx ? 1024 : 512;
  FreeBlockCheck out;
  out.nextFree = Le32(f, mdx ? 32 : 4);
  std::vector<std::pair<int64_t, int>> roots;  // root block, entry length
  if (mdx) {
    for (uint32_t i = 1; i <= Le16(f, 28); ++i) {
      const int64_t header = Le32(f, 512 + 32 * i) * int64_t{512};
      roots.push_back({Le32(f, static_cast<std::size_t>(header)), static_cast<int>(Le16(f, header + 18))});
    }
  } else {
    roots.push_back({Le32(f, 0), static_cast<int>(Le16(f, 18))});
  }
  for (auto [root, entry] : roots) {
    std::vector<int64_t> pending = {root};
    while (!pending.empty()) {
      const int64_t block = pending.back();
      pending.pop_back();
      const std::size_t at = static_cast<std::size_t>(block * 512);
      if (at + static_cast<std::size_t>(pageBytes) > f.size()) {
        out.highestPage = INT64_MAX;  // a page beyond the file's end
        break;
      }
      out.highestPage = std::max(out.highestPage, block + pageBytes / 512 - 1);
      const uint32_t keys = mdx ? Le32(f, at) : Le16(f, at);
      const std::size_t first = at + (mdx ? 8 : 4);
      // NDX: a branch's first entry has a child; MDX: the entry after the
      // last key holds one.
      const bool branch = mdx ? Le32(f, first + keys * static_cast<std::size_t>(entry)) != 0 : Le32(f, first) != 0;
      if (!branch) continue;
      for (uint32_t i = 0; i <= keys; ++i) pending.push_back(Le32(f, first + i * static_cast<std::size_t>(entry)));
    }
  }
  return out;
}

// --- The child's stop points

const char* gStopPrefix = nullptr;  // the points counted: names that begin with it
int gStopAt = 0;                    // the one to stop at
int gStopsSeen = 0;
Channel* gChannel = nullptr;

void StopAtCountedPoint(const char* name) {
  if (gStopPrefix == nullptr || std::strncmp(name, gStopPrefix, std::strlen(gStopPrefix)) != 0) return;
  if (++gStopsSeen < gStopAt) return;
  gChannel->Send(std::string("stopped ") + name);
  // The parent kills the writer here, between two of its writes.
  for (;;) pause();
}

struct Round {
  const char* prefix;  // stop points counted; null: a kill after a random delay
  int most;            // the stop is drawn from 1..most
};
// Splits in most rounds, the gap between a record and an index file's keys
// in some (five files: five points per write), keys moved between NTX pages
// when a correction takes a key out of a branch, a timer in the rest.
const Round kRounds[] = {{"split:", 30}, {"split:", 80},    {"split:", 12},     {"write:", 5 * 5},
                         {"split:", 50}, {"key move:", 4},  {"write:", 5},      {"split:", 25},
                         {nullptr, 60},  {"split:", 6}};

struct Outcome {
  int damaged = 0;      // rounds where a tag reported itself damaged
  int unreached = 0;    // of those, rounds where the look at the last records did not meet it
  int inFlight = 0;     // rounds where the record being written lacked a key
  int mended = 0;       // rounds that ended with a rebuild
  std::map<std::string, int> stops;
};

}  // namespace

TEST(IndexCrashMultiprocess, AWriterKilledInsideSplitsLosesNoCommittedKeyAndTheLastRecordsLookFindsWhatIsMissing) {
  TempDir dir;
  std::mt19937 random(4242);
  const std::string path = MakeFiles(dir.Path(), random);
  // The files start again from here when the table has grown large: every
  // round looks up every record in every tag.
  namespace fs = std::filesystem;
  fs::create_directory(dir.File("start"));
  const std::vector<std::string> files = {"J.DBF", "J.cdx", "J.mdx", "N.ndx", "T.ntx", "D.ntx"};
  for (const std::string& file : files) fs::copy_file(dir.File(file), dir.File("start/" + file));
  table_test::FastRetries fast;
  const int rounds = FullRun() ? 300 : 12;
  Outcome outcome;
  int32_t records0 = 150;  // records in the table before the round
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (records0 > 1000) {
      for (const std::string& file : files)
        fs::copy_file(dir.File("start/" + file), dir.File(file), fs::copy_options::overwrite_existing);
      records0 = 150;
    }
    const Round kind = kRounds[static_cast<std::size_t>(round) % std::size(kRounds)];
    const int stopAt = 1 + static_cast<int>(random() % static_cast<unsigned>(kind.most));
    const unsigned seed = random();
    ChildProcess writer([&](Channel& ch) -> int {
      std::mt19937 own(seed);
      DBFObject t(path, true, true, "");
      OpenAll(t);
      gChannel = &ch;
      gStopPrefix = kind.prefix;
      gStopAt = stopAt;
      SetStopHook(StopAtCountedPoint);
      ch.Send("ready");
      for (;;) {
        const int32_t count = t.RecordCount();
        // A correction now and then: of a recent record, as a cashier's.
        if (count > 0 && own() % 5 == 0) {
          const int32_t n = count - static_cast<int32_t>(own() % static_cast<unsigned>(std::min(count, 50)));
          handlertest::Values v = RandomRecord(own, n);
          v.erase(v.begin());  // DOC stays
          ch.Send("edit " + std::to_string(n));
          Edit(t, n, v);
        } else {
          ch.Send("append " + std::to_string(count + 1));
          Append(t, RandomRecord(own, count + 1));
        }
        ch.Send("done");
      }
    });
    ASSERT_EQ(writer.channel().Receive(), "ready");
    int32_t appended = records0;  // records whose append returned
    int32_t writing = 0;    // the record of a write that had not returned
    bool appending = false;
    auto take = [&](const std::string& line) {
      if (line.rfind("append ", 0) == 0 || line.rfind("edit ", 0) == 0) {
        appending = line[0] == 'a';
        writing = std::stoi(line.substr(line.find(' ') + 1));
      }
      if (line == "done") {
        if (appending) appended = writing;
        writing = 0;
      }
      if (line.rfind("stopped ", 0) == 0) ++outcome.stops[line.substr(8)];
      return line.rfind("stopped ", 0) == 0;
    };
    if (kind.prefix == nullptr) {
      usleep(static_cast<useconds_t>(stopAt) * 1000);
    } else {
      // Until the writer stands at its stop point.
      bool stopped = false;
      for (int lines = 0; !stopped && lines < 200000; ++lines) {
        const std::string line = writer.channel().Receive(60000);
        ASSERT_FALSE(line.empty()) << "the writer neither wrote on nor stopped";
        stopped = take(line);
      }
      ASSERT_TRUE(stopped);
    }
    writer.Kill(SIGKILL);
    EXPECT_EQ(writer.Wait(), 128 + SIGKILL);
    for (std::string line = writer.channel().Receive(200); !line.empty(); line = writer.channel().Receive(200))
      take(line);

    for (const char* file : {"J.mdx", "N.ndx"}) {
      const FreeBlockCheck free = CheckFreeBlock(dir.File(file), file[2] == 'm');
      EXPECT_LT(free.highestPage, free.nextFree) << file << ": a page of the tree lies at the next free block";
    }
    // Every key of a record whose write returned is found, or its tag says
    // it is damaged.
    bool damaged = false;
    bool inFlightMissing = false;
    {
      DBFObject t(path, true, false, "");
      OpenAll(t);
      records0 = t.RecordCount();
      ASSERT_GE(records0, appended);
      ASSERT_LE(records0, appended + 1);
      for (int i = 1; i <= t.TagCount(); ++i) {
        XBobjIndexTag* tag = t.TagByNumber(i);
        for (int32_t n = 1; n <= records0; ++n) {
          bool held = false;
          try {
            held = tag->HoldsRecordKey(n);
          } catch (const EXbaseError& e) {
            ASSERT_TRUE(IsDamageReport(e)) << e.what();
            damaged = true;
            continue;
          }
          if (held) continue;
          if (n == writing) {
            inFlightMissing = true;
            continue;
          }
          ADD_FAILURE() << "record " << n << " lost its key in " << tag->IndexFile()->FileName() << " "
                        << tag->TagName() << " (the write under way was of record " << writing << ")";
        }
      }
      // The look the program makes at start: the last 100 records in
      // every tag. It finds a record being appended that lacks a key.
      bool looked = false;
      for (int32_t n = std::max(1, records0 - 99); n <= records0 && !looked; ++n) {
        try {
          looked = !t.IndexesHoldRecord(n);
        } catch (const EXbaseError& e) {
          ASSERT_TRUE(IsDamageReport(e)) << e.what();
          looked = true;
        }
      }
      if (inFlightMissing && appending) {
        EXPECT_TRUE(looked);
      }
      if (damaged && !looked) ++outcome.unreached;
      t.Close();
    }
    if (damaged) ++outcome.damaged;
    if (inFlightMissing) ++outcome.inFlight;
    if (!damaged && !inFlightMissing) continue;

    // The mend: every index file rebuilt, then every record in every tag.
    ++outcome.mended;
    {
      DBFObject t(path, false, true, "");
      OpenAll(t);
      for (int slot = 1; slot <= XBO_dBHandler::kIndexSlots; ++slot)
        if (XBobjIndexFile* file = t.IndexFile(slot)) file->Reindex();
      for (int32_t n = 1; n <= t.RecordCount(); ++n) ASSERT_TRUE(t.IndexesHoldRecord(n)) << "record " << n;
      t.Close();
    }
  }
  // The files the rounds leave behind: every record in every tag, and the
  // compound index equal to a rebuild, give or take entries found twice
  // after a stop inside a split of a tag whose keys there are all equal.
  {
    DBFObject t(path, true, false, "");
    OpenAll(t);
    for (int32_t n = 1; n <= t.RecordCount(); ++n) EXPECT_TRUE(t.IndexesHoldRecord(n)) << "record " << n;
    t.Close();
  }
  fs::create_directory(dir.File("scratch"));
  const indexverify::IndexCheck check = indexverify::VerifyIndexes(path, {dir.File("J.cdx")}, dir.File("scratch/"));
  for (const indexverify::TagCheck& tag : check.tags) EXPECT_TRUE(tag.missing.empty()) << check.Summary();
  std::printf("[ outcome  ] %d rounds: %d left a tag reporting damage (%d beyond the look at the last records), "
              "%d the record being written without a key; %d rebuilt\n",
              rounds, outcome.damaged, outcome.unreached, outcome.inFlight, outcome.mended);
  for (const auto& [name, count] : outcome.stops) std::printf("[ stops    ] %3d at \"%s\"\n", count, name.c_str());
}
