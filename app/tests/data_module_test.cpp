// The data module: settings file, start-up opening, re-indexing with its
// progress window, the calculated amount columns and the balance
// recalculation, each on its own temporary program and data directories.
#include <gtest/gtest.h>

#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

#include "app/data_module.h"
#include "app/program.h"
#include "app/progress_window.h"
#include "app/tests/temp_data_dir.h"
#include "dbase/handler/table_handler.h"
#include "platform/gui/application.h"
#include "platform/gui/testing/gui_modal.h"
#include "platform/rtl/floatconv.h"
#include "platform/rtl/inifiles.h"
#include "testing/child_process.h"
#include "testing/error_message.h"
#include "testing/random_input.h"

namespace {

using app_test::Chain;
using app_test::ChainBreak;
using app_test::JournalRow;
using app_test::NewData;
using app_test::OpenTable;
using app_test::SettingsText;
using app_test::Snapshot;
using app_test::TempDataDir;
using app_test::WriteJournal;

// Message texts in the order shown, so a test can compare all boxes of a start with one vector.
std::vector<std::string> Texts(const MessageBoxRecorder& recorder) {
  std::vector<std::string> texts;
  for (const TMessageBoxRequest& box : recorder.Boxes()) texts.push_back(box.Text);
  return texts;
}

// True when any of the module's six tables is open; a start that failed must leave all of them
// closed.
bool AnyTableOpen(TData& data) {
  for (TXbaseDataSet* t : {data.Platebna, data.Ciselnik, data.Vlastnik, data.Prodejny, data.FinOperace, data.TypVydeje})
    if (t->Active()) return true;
  return false;
}

// The open tags by name (the compound index lists them alphabetically).
std::vector<std::string> TagNames(TXbaseDataSet& d) {
  // Tags are read by position 1 to IndexTagCount() and sorted, so the comparison with
  // kJournalTagNames does not depend on the index's own order.
  std::vector<std::string> names;
  for (int i = 1; i <= d.IndexTagCount(); ++i) names.push_back(d.IndexTagName(i));
  std::sort(names.begin(), names.end());
  return names;
}

// The journal's eight tags in alphabetical order; each is expected to index the field PLA_ plus
// its name.
const std::vector<std::string> kJournalTagNames = {"DAT", "DO1", "HOD", "KDO", "KOM", "ROC", "SML", "TYP"};

bool ProgressWindowAlive() {
  // Searches every live form rather than the module's ProgressWin pointer, to show the window was
  // destroyed and not merely detached.
  for (TCustomForm* form : TCustomForm::AllForms())
    if (dynamic_cast<TProgresWin*>(form)) return true;
  return false;
}

// Raw bytes of record n of a table file.
std::string RawRecord(const std::string& path, int n) {
  // Opened only for the header and record lengths; the bytes themselves are read with stdio, so
  // the deletion flag and the stored text come back unchanged.
  XBO_dBaseDBF table(path, true, false, "");
  std::string bytes(static_cast<std::size_t>(table.RecordLength()), '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // Record n starts at HeaderLength + (n - 1) * RecordLength; record 3 of a file with a 300-byte
  // header and 50-byte records starts at 400.
  std::fseek(f, table.HeaderLength() + static_cast<long>(n - 1) * table.RecordLength(), SEEK_SET);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // A short read at the end of the file shrinks the result to the bytes actually read.
  bytes.resize(got);
  return bytes;
}

// Rewrites PLA_STA of the given records through the table handler.
void ScrambleBalances(const std::string& path, const std::vector<int>& records) {
  XBO_dBHandler table(path, true, true, "");
  for (int n : records) {
    table.GoRecord(n);
    ASSERT_TRUE(table.LockCurrentRecord());
    // Positions on the record again after taking the lock, before writing it.
    table.GoRecord(n);
    // Each record gets a different wrong value (record 3 gets 99996.99), which breaks the balance
    // chain.
    table.PutNumber("PLA_STA", 99999.99 - n);
    table.WriteRecord(n);
    table.ReleaseLock();
  }
}

// ------------------------------------------------------------------ settings

TEST(DataModuleSettings, MissingFileShowsTheMessageOpensNothingAndKeepsDefaults) {
  // false leaves the directory without a settings file, so the start must report the missing
  // Platebna.ini.
  TempDataDir dir(5, false);
  MessageBoxRecorder boxes;
  auto data = NewData();
  ASSERT_EQ(Texts(boxes),
            std::vector<std::string>{Cz("Konfigurační soubor ") + dir.ProgramDir() + Cz("Platebna.ini nenalezen !")});
  // Without settings, the branch code and the window geometry keep their defaults.
  EXPECT_EQ(data->BranchCode, "0001");
  EXPECT_FALSE(AnyTableOpen(*data));
  EXPECT_EQ(data->Platebna->TableName(), "");
  EXPECT_EQ(data->GetIniWinTop(1), 50);
  EXPECT_EQ(data->GetIniWinLeft(1), 50);
  EXPECT_EQ(data->GetIniWinHeight(1), 365);
  EXPECT_EQ(data->GetIniWinWidth(1), 580);

  // Window positions are not written while the file does not exist; only the printer setting
  // creates it.
  data->SeTIniWinPos(1, 10, 20, 30, 40);
  EXPECT_FALSE(FileExists(dir.IniPath()));
  data->PrinterIndex = 3;
  data->ZapisNastaveniTiskaren();
  ASSERT_TRUE(FileExists(dir.IniPath()));
  data->PrinterIndex = 0;
  // IniPrepare reads the file just written and restores PrinterIndex from it.
  EXPECT_TRUE(data->IniPrepare());
  EXPECT_EQ(data->PrinterIndex, 3);
}

TEST(DataModuleSettings, EveryKeyAndEveryWayOfNamingTheDataDirectoryOpensTheJournal) {
  struct Case {
    const char* what;
    // The settings text for a data directory.
    std::function<std::string(const std::string& data)> settings;
    // Changes to the data directory before the start.
    std::function<void(const TempDataDir&)> prepare;
    const char* branch;
    int printer;
    const char* currency;
  };
  // Renames every data file to upper case, to show that the tables are still found.
  auto renameUpper = [](const TempDataDir& dir) {
    for (const auto& [name, bytes] : Snapshot(dir.DataDir()))
      std::rename(dir.Data(name).c_str(), dir.Data(UpperCase(name)).c_str());
  };
  // Rewrites the data path with backslashes, which the settings must also accept.
  auto withSlashes = [](std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  };
  // Section and key names may be lower case; keys left out give branch 0001, printer 0 and
  // currency Kč.
  const Case cases[] = {
      {"all keys",
       [](const std::string& d) {
         return "[Platebna]\nProdejna=0001\nCestaData=" + d + "\nHlavniTiskarna=2\nCestaPrivate=/p\nKodMeny=EUR\n";
       },
       nullptr, "0001", 2, "EUR"},
      {"only the data path", [](const std::string& d) { return "[platebna]\ncestadata=" + d + "\n"; }, nullptr,
       "0001", 0, "Kč"},
      {"trailing separator", [](const std::string& d) { return "[Platebna]\nCestaData=" + d + "/\n"; }, nullptr,
       "0001", 0, "Kč"},
      {"backslashes", [&](const std::string& d) { return "[Platebna]\nCestaData=" + withSlashes(d) + "\\\n"; },
       nullptr, "0001", 0, "Kč"},
      {"upper-case files", [](const std::string& d) { return "[Platebna]\nCestaData=" + d + "\n"; }, renameUpper,
       "0001", 0, "Kč"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataDir dir(12);
    // Each case writes its settings into a fresh directory holding 12 documents, so RecordCount
    // must be 12.
    dir.WriteSettings(c.settings(dir.DataDir()));
    if (c.prepare) c.prepare(dir);
    MessageBoxRecorder boxes;
    auto data = NewData();
    // The streamed text shows the first message when one appears.
    EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : boxes.Boxes()[0].Text);
    EXPECT_EQ(data->BranchCode, c.branch);
    EXPECT_EQ(data->PrinterIndex, c.printer);
    EXPECT_EQ(data->CurrencyCode, Cz(c.currency));
    ASSERT_TRUE(data->Platebna->Active());
    EXPECT_EQ(TagNames(*data->Platebna), kJournalTagNames);
    EXPECT_EQ(data->Platebna->RecordCount(), 12);
  }
}

TEST(DataModuleSettings, SecondBranchAndCzechDataPathOpenTheirOwnTables) {
  {
    // The third argument selects branch 0002; the journal and counter tables are then named with
    // that code.
    TempDataDir dir(9, true, "0002");
    auto data = NewData();
    EXPECT_EQ(data->BranchCode, "0002");
    EXPECT_TRUE(SameText(data->Platebna->TableName(), "Pla0002.DBF"));
    EXPECT_EQ(data->Ciselnik->TableName(), "Cis0002");
    ASSERT_TRUE(data->Platebna->Active());
    EXPECT_EQ(data->Platebna->RecordCount(), 9);
  }
  {
    // -1 creates no demo data here; it is made below under a directory name holding a Czech
    // letter.
    TempDataDir dir(-1);
    const AnsiString czech = dir.Root() + Cz("data-ř");  // CP1250 inside the program
    TDemoDataOptions options;
    options.documents = 7;
    MakeDemoData(czech, options);
    dir.WriteSettings(SettingsText(czech));
    MessageBoxRecorder boxes;
    auto data = NewData();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(data->DataPath, czech);
    ASSERT_TRUE(data->Platebna->Active());
    EXPECT_EQ(data->Platebna->RecordCount(), 7);
    struct stat st {};
    // The name built in CP1250 inside the program is found on disk under its UTF-8 spelling.
    EXPECT_EQ(stat((dir.Root() + "data-ř/Pla0001.dbf").c_str(), &st), 0) << "the directory is UTF-8 on disk";
  }
}

TEST(DataModuleSettings, WindowKeysWriteInOrderAndKeepEverythingElse) {
  TempDataDir dir(3);
  // Other sections, an unknown key and a comment must all survive the writes byte for byte, CRLF
  // endings included.
  const std::string before = "; settings of the cash journal\r\n[Other]\r\nPlatebnaT=7\r\n\r\n[Platebna]\r\nProdejna=0001\r\n"
                             "CestaData=" + dir.DataDir() + "\r\nUnknown=keep me\r\n; a comment\r\n[Last]\r\nX=1\r\n";
  dir.WriteSettings(before);
  auto data = NewData();
  // Selectors other than 1 write nothing and read back 0.
  for (int selector : {0, 2, -1}) {
    data->SeTIniWinPos(selector, 1, 2, 3, 4);
    EXPECT_EQ(dir.ReadSettings(), before);
    EXPECT_EQ(data->GetIniWinTop(selector), 0);
    EXPECT_EQ(data->GetIniWinLeft(selector), 0);
    EXPECT_EQ(data->GetIniWinHeight(selector), 0);
    EXPECT_EQ(data->GetIniWinWidth(selector), 0);
  }
  // The arguments after the selector are top, width, height and left: 11, 22, 33 and 44 come back
  // as PlatebnaT, PlatebnaW, PlatebnaH and PlatebnaL.
  data->SeTIniWinPos(1, 11, 22, 33, 44);
  const std::string after = dir.ReadSettings();
  // The four keys are added at the end of the Platebna section, after its comment and before the
  // next section, in the order T, L, H, W.
  const std::string expected = "; settings of the cash journal\r\n[Other]\r\nPlatebnaT=7\r\n\r\n[Platebna]\r\n"
                               "Prodejna=0001\r\nCestaData=" + dir.DataDir() +
                               "\r\nUnknown=keep me\r\n; a comment\r\nPlatebnaT=11\r\nPlatebnaL=44\r\nPlatebnaH=33\r\n"
                               "PlatebnaW=22\r\n[Last]\r\nX=1\r\n";
  EXPECT_EQ(after, expected);
  EXPECT_EQ(data->GetIniWinTop(1), 11);
  EXPECT_EQ(data->GetIniWinLeft(1), 44);
  EXPECT_EQ(data->GetIniWinHeight(1), 33);
  EXPECT_EQ(data->GetIniWinWidth(1), 22);
}

TEST(DataModuleSettings, PrinterIndexThatIsNoNumberStopsTheStartAndChangesNoFile) {
  TempDataDir dir(10);
  dir.WriteSettings("[Platebna]\r\nProdejna=0001\r\nCestaData=" + dir.DataDir() + "\r\nHlavniTiskarna=abc\r\n");
  // With the index gone, any open would rebuild it and so change the snapshot.
  std::remove(dir.Data("Pla0001.cdx").c_str());  // an open would re-index
  const auto before = Snapshot(dir.DataDir());
  {
    // Built without its start, so that IniPrepare can run alone.
    auto data = NewData(false);
    // The exception text has no final period; the message box shown at start ends with one.
    EXPECT_EQ(ErrorMessage<EConvertError>([&] { data->IniPrepare(); }), "'abc' is not a valid integer value");
  }
  MessageBoxRecorder boxes;
  // The whole start, the main window's fallback (re-index, open) included.
  CreateProgramObjects();
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_EQ(boxes.Boxes()[0].Text, "'abc' is not a valid integer value.");
  EXPECT_FALSE(AnyTableOpen(*Data));
  FreeProgramObjects();
  // No file of the data directory changed, so no index was rebuilt.
  EXPECT_EQ(Snapshot(dir.DataDir()), before);
}

TEST(DataModuleSettingsMalformed, RandomSettingsFilesNeverCrashOrHang) {
  TempDataDir dir(6);
  const std::string data = dir.DataDir();
  // Seeds cover quoted values, padded keys, an empty currency, a missing data directory, a
  // negative printer and a repeated section.
  const std::vector<std::string> seeds = {
      SettingsText(data),
      "[Platebna]\nCestaData=" + data + "\nPlatebnaT=5\nPlatebnaL=5\nPlatebnaH=300\nPlatebnaW=400\n",
      "; x\n[PLATEBNA]\n  Prodejna = \"0001\" \nCestaData='" + data + "'\nKodMeny=\n",
      "[Platebna]\nProdejna=0002\nCestaData=" + data + "/missing\nHlavniTiskarna=-7\n",
      "[Platebna]\r\nCestaData=\r\n[Platebna]\r\nCestaData=" + data + "\r\n",
  };
  const auto before = Snapshot(data);
  int opened = 0;
  RunRandomInputs(seeds, [&](const std::string& bytes) {
    dir.WriteSettings(bytes);
    MessageBoxRecorder boxes;
    auto started = NewData();
    // Each start either opens the journal or shows at least one message.
    if (started->Platebna->Active())
      ++opened;
    else
      EXPECT_FALSE(boxes.Boxes().empty()) << "a start that opens nothing says why";
  }, {20261208, 500, 4096});
  // At least one of the generated files still opens the journal.
  EXPECT_GT(opened, 0);
  // The journal table itself is never rewritten by any start.
  EXPECT_EQ(Snapshot(data).count("Pla0001.dbf"), 1u);
  EXPECT_EQ(Snapshot(data).at("Pla0001.dbf"), before.at("Pla0001.dbf"));
}

// ------------------------------------------------------------------ opening

TEST(DataModuleOpening, DemoDirectoryOpensTheJournalWithItsEightTagsAndNothingElse) {
  TempDataDir dir(25);
  const auto before = Snapshot(dir.DataDir());
  MessageBoxRecorder boxes;
  auto data = NewData();
  EXPECT_TRUE(boxes.Boxes().empty());
  TXbaseDataSet& journal = *data->Platebna;
  ASSERT_TRUE(journal.Active());
  EXPECT_EQ(TagNames(journal), kJournalTagNames);
  journal.UpdateIndexDefs();
  for (int i = 0; i < journal.IndexDefs().Count(); ++i) {
    TIndexDef* def = journal.IndexDefs().Items(i);
    // Every tag indexes the field PLA_ plus its own name; only DO1 is unique, and none is
    // descending.
    EXPECT_EQ(def->Fields(), "PLA_" + def->Name()) << def->Name();
    EXPECT_EQ(def->Options().Contains(ixUnique), def->Name() == "DO1") << def->Name();
    EXPECT_FALSE(def->Options().Contains(ixDescending)) << def->Name();
  }
  // Only the journal is opened at start; the other five tables stay closed.
  for (TXbaseDataSet* t : {data->Ciselnik, data->Vlastnik, data->Prodejny, data->FinOperace, data->TypVydeje})
    EXPECT_FALSE(t->Active()) << t->Name();
  EXPECT_EQ(data->TypVydeje->TableName(), "Typ0000");
  EXPECT_EQ(data->TypVydeje->DatabaseName(), dir.DataDir());
  // The owners table uses ClipLock, while the journal keeps the default protocol.
  EXPECT_EQ(data->Vlastnik->LockProtocol(), TxbLokProtocol::ClipLock);
  EXPECT_EQ(data->Platebna->LockProtocol(), TxbLokProtocol::Default);
  EXPECT_EQ(data->ProgressWin, nullptr);
  EXPECT_EQ(Snapshot(dir.DataDir()), before) << "no index was rebuilt";
}

// Records what the progress window shows during a start.
struct ProgressLog {
  std::vector<std::string> labels;       // Label1 at the start of each tag
  std::vector<bool> shown;               // the window showing then
  std::vector<int> gaugeAfterRecords;    // Gauge1 when the record phase ends
  std::string caption;

  void Watch(TData& data, TXbaseDataSet* table) {
    // Keeps the table's own handler and calls it first, so whatever it does to the progress window
    // has happened before the sample.
    auto inner = table->OnStatus;
    // Shared by the copies of the handler; it holds the phase number from the last status -1
    // event.
    auto phase = std::make_shared<int>(0);
    table->OnStatus = [this, &data, inner, phase](TObject* sender, int status, int current, int total) {
      inner(sender, status, current, total);
      TProgresWin* window = data.ProgressWin;
      if (!window) return;
      if (status == -1) *phase = current;
      // status -1 with current 1 marks the start of a tag; the label, whether the window shows,
      // and the caption are recorded then.
      if (status == -1 && current == 1) {
        labels.push_back(window->Label1->Caption());
        shown.push_back(window->Showing());
        caption = window->Caption();
      }
      // A status 0 event during phase 1 ends the record phase, and the gauge is recorded there.
      if (status == 0 && *phase == 1) gaugeAfterRecords.push_back(window->Gauge1->Progress());
    };
  }
};

std::vector<std::string> LabelTexts() {
  std::vector<std::string> texts;
  // The expected labels come from kJournalTags in its own order.
  for (const TJournalTag& tag : kJournalTags) texts.push_back(Cz(tag.label));
  return texts;
}

TEST(DataModuleOpening, DeletedIndexIsRebuiltAtStartWithEveryTagSeekable) {
  TempDataDir dir(60);
  std::remove(dir.Data("Pla0001.cdx").c_str());
  // Both compound indexes are removed, so the start has to rebuild the branches index and all
  // journal tags.
  std::remove(dir.Data("Org0000.cdx").c_str());
  {
    // A second branch record under a code that exists already.
    auto branches = OpenTable(dir.DataDir(), "Org0000.dbf");
    // A fourth branch record repeats code 0002; the rebuilt KOD index lists each code once, so it
    // shows three codes over four records.
    branches->Append();
    branches->FieldByName("ORG_KOD")->SetAsString("0002");
    branches->FieldByName("ORG_NAC")->SetAsString("Duplicate");
    branches->Post();
  }
  MessageBoxRecorder boxes;
  auto data = NewData(false);
  ProgressLog log;
  log.Watch(*data, data->Prodejny);
  log.Watch(*data, data->Platebna);
  data->AfterConstruction();
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(log.labels, LabelTexts());
  // Nine tag starts are logged across the two watched tables (the journal alone gives eight), each
  // with the window showing and the gauge at 100 when the records are done.
  EXPECT_EQ(log.shown, std::vector<bool>(9, true));
  EXPECT_EQ(log.caption, Cz("Indexace datových souborů"));
  EXPECT_EQ(log.gaugeAfterRecords, std::vector<int>(9, 100));
  // The window is destroyed after the build, not only hidden.
  EXPECT_EQ(data->ProgressWin, nullptr);
  EXPECT_FALSE(ProgressWindowAlive());

  TXbaseDataSet& j = *data->Platebna;
  ASSERT_TRUE(j.Active());
  ASSERT_EQ(TagNames(j), kJournalTagNames);
  j.SetIndexName("DO1");
  for (int n = 1; n <= 60; ++n) {
    // Each document number from 1 to 60 is found under DO1.
    ASSERT_TRUE(j.SeekKey(IntToStr(n), true, false)) << n;
    EXPECT_EQ(j.FieldByName("PLA_DO1")->AsString(), IntToStr(n));
  }
  j.SetIndexName("DAT");
  // Under DAT, the (date, record number) pairs rise strictly, so equal dates keep record order.
  std::pair<double, int> last{-1, 0};
  for (j.First(); !j.Eof(); j.Next()) {
    std::pair<double, int> key{j.FieldByName("PLA_DAT")->AsDateTime(), j.RecNo()};
    EXPECT_LT(last, key);
    last = key;
  }
  j.SetIndexName("HOD");
  double previous = -1e18;
  bool sawNegative = false;
  for (j.First(); !j.Eof(); j.Next()) {
    const double amount = j.FieldByName("PLA_HOD")->AsFloat();
    EXPECT_LE(previous, amount);
    if (amount < 0) {
      // The HOD order is numeric: negatives come before any zero or positive amount.
      EXPECT_FALSE(previous >= 0) << "negative amounts come first";
      sawNegative = true;
    }
    previous = amount;
  }
  EXPECT_TRUE(sawNegative);
  // For each text tag, the first non-blank value in record order must be found again by a seek
  // under that tag.
  for (const char* tag : {"KOM", "TYP", "KDO", "SML", "ROC"}) {
    const std::string field = std::string("PLA_") + tag;
    j.SetIndexName("");
    j.First();
    while (!j.Eof() && Trim(j.FieldByName(field)->AsString()).empty()) j.Next();
    ASSERT_FALSE(j.Eof()) << field;
    const AnsiString wanted = Trim(j.FieldByName(field)->AsString());
    j.SetIndexName(tag);
    j.First();
    ASSERT_TRUE(j.SeekKey(wanted, false, false)) << tag;
    EXPECT_EQ(Trim(j.FieldByName(field)->AsString()), wanted) << tag;
  }

  auto branches = OpenTable(dir.DataDir(), "Org0000.dbf");
  branches->AttachIndexFile(dir.Data("Org0000.cdx"));
  branches->SetIndexName("KOD");
  std::vector<std::string> codes;
  for (branches->First(); !branches->Eof(); branches->Next()) codes.push_back(branches->FieldByName("ORG_KOD")->AsString());
  EXPECT_EQ(codes, (std::vector<std::string>{"0001", "0002", "0003"}));
  EXPECT_EQ(branches->RecordCount(), 4);
}

TEST(DataModuleIndexMalformed, DamagedIndexFilesAreRebuiltAtStart) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& good)> damage;
  };
  const Case cases[] = {
      {"random bytes",
       [](const std::string&) {
         // Fixed seed 7, so the same 4096 bytes are written on every run.
         std::mt19937 gen(7);
         std::string bytes(4096, '\0');
         for (char& c : bytes) c = static_cast<char>(gen());
         return bytes;
       }},
      {"truncated to 700 bytes", [](const std::string& good) { return good.substr(0, 700); }},
      {"root beyond the end",
       [](const std::string& good) {
         std::string bytes = good;
         // Writes a 32-bit little-endian value 8192 bytes past the file's end into the first four
         // bytes; a 4096-byte index gets 12288.
         const uint32_t root = static_cast<uint32_t>(good.size()) + 512 * 16;
         for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(root >> (8 * i));
         return bytes;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataDir dir(30);
    const std::string damaged = c.damage(dir.ReadFile("Pla0001.cdx"));
    dir.WriteFile("Pla0001.cdx", damaged);
    MessageBoxRecorder boxes;
    auto data = NewData();
    EXPECT_TRUE(boxes.Boxes().empty());
    ASSERT_TRUE(data->Platebna->Active());
    EXPECT_EQ(TagNames(*data->Platebna), kJournalTagNames);
    // The damaged file is replaced by a rebuilt one, and DO1 seeks work again.
    EXPECT_NE(dir.ReadFile("Pla0001.cdx"), damaged);
    data->Platebna->SetIndexName("DO1");
    EXPECT_TRUE(data->Platebna->SeekKey("17", true, false));
  }
}

TEST(DataModuleOpening, MissingTablesAreNamedAndNothingIsCreated) {
  {
    TempDataDir dir(20);
    // Without the branches table, the start names that file with a backslash separator, yet still
    // rebuilds the removed journal index and opens the journal.
    std::remove(dir.Data("Org0000.dbf").c_str());
    std::remove(dir.Data("Pla0001.cdx").c_str());
    MessageBoxRecorder boxes;
    auto data = NewData();
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Nenalezen soubor " + dir.DataDir() + "\\Org0000.dbf"});
    ASSERT_TRUE(data->Platebna->Active());
    EXPECT_EQ(TagNames(*data->Platebna), kJournalTagNames);
  }
  {
    TempDataDir dir(20);
    // Without the journal table, the start shows one message, marks the data state NoDirectory and
    // creates no file.
    std::remove(dir.Data("Pla0001.dbf").c_str());
    const auto before = Snapshot(dir.DataDir());
    MessageBoxRecorder boxes;
    auto data = NewData();
    // One message names what is missing (re-indexing cannot make it).
    const std::vector<std::string> texts = Texts(boxes);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(Cz("V datovém adresáři ") + dir.DataDir() + Cz(" chybí deník Pla0001.dbf."), 0), 0u)
        << texts[0];
    EXPECT_FALSE(data->Platebna->Active());
    EXPECT_EQ(data->DataState, TData::TDataState::NoDirectory);
    std::vector<std::string> namesBefore, namesAfter;
    for (const auto& [name, bytes] : before) namesBefore.push_back(name);
    for (const auto& [name, bytes] : Snapshot(dir.DataDir())) namesAfter.push_back(name);
    // Comparing the names proves that no table or index was created.
    EXPECT_EQ(namesAfter, namesBefore);
  }
}

TEST(DataModuleIndexMultiprocess, JournalHeldOpenElsewhereKeepsItsIndexAndOrder) {
  TempDataDir dir(30);
  auto data = NewData();
  data->Platebna->SetIndexName("KOM");
  const std::string index = dir.ReadFile("Pla0001.cdx");
  // The child holds the journal open, so the re-index cannot get exclusive use.
  ChildProcess child([&](Channel& channel) {
    auto other = OpenTable(dir.DataDir(), "Pla0001.dbf");
    channel.Send("open");
    channel.Receive();
    return 0;
  });
  ASSERT_EQ(child.channel().Receive(), "open");
  MessageBoxRecorder boxes;
  data->Index();
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{Cz("Tabulka převodů na jiný sklad nelze otevřít ve výhradním režimu !")});
  // The index file stays byte for byte as it was, and the journal reopens shared with its KOM tag
  // still selected.
  EXPECT_EQ(dir.ReadFile("Pla0001.cdx"), index);
  EXPECT_TRUE(data->Platebna->Active());
  EXPECT_FALSE(data->Platebna->Exclusive());
  EXPECT_EQ(data->Platebna->IndexName(), "KOM");
  EXPECT_EQ(TagNames(*data->Platebna), kJournalTagNames);
  child.channel().Send("done");
  EXPECT_EQ(child.Wait(), 0);
}

TEST(DataModuleOpening, FailingBuildLeavesNoProgressWindowAndASharedOpenJournal) {
  TempDataDir dir(15);
  auto data = NewData();
  TXbaseDataSet& j = *data->Platebna;
  j.Close();
  // A journal without the identification column: the ROC build fails.
  TField* identification = j.FindField("PLA_ROC");
  identification->SetDataSet(nullptr);
  delete identification;
  WriteJournal(dir.DataDir(), "Pla0001",
               {{2024, 2, 1, "1", 10, 0}, {2024, 2, 2, "2", -20, 0}, {2024, 2, 3, "3", 30, 0}}, false);
  j.Open();
  MessageBoxRecorder boxes;
  data->Index();
  // The failed build reports with the same message as a refused exclusive open.
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{Cz("Tabulka převodů na jiný sklad nelze otevřít ve výhradním režimu !")});
  EXPECT_EQ(data->ProgressWin, nullptr);
  EXPECT_FALSE(ProgressWindowAlive());
  EXPECT_TRUE(j.Active());
  EXPECT_FALSE(j.Exclusive());
  // A second pass makes a fresh window again and fails the same way.
  data->Index();
  // Each pass shows its own message and again leaves no progress window.
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_FALSE(ProgressWindowAlive());
}

TEST(DataModuleOpening, EmptyJournalGetsEightEmptyTags) {
  TempDataDir dir(5);
  WriteJournal(dir.DataDir(), "Pla0001", {});
  std::remove(dir.Data("Pla0001.cdx").c_str());
  MessageBoxRecorder boxes;
  auto data = NewData(false);
  ProgressLog log;
  log.Watch(*data, data->Platebna);
  data->AfterConstruction();
  EXPECT_TRUE(boxes.Boxes().empty());
  ASSERT_TRUE(data->Platebna->Active());
  EXPECT_EQ(TagNames(*data->Platebna), kJournalTagNames);
  EXPECT_TRUE(data->Platebna->IsEmpty());
  // Even with no records, all eight journal tags go through the progress window.
  EXPECT_EQ(log.labels.size(), 8u);
}

TEST(DataModuleOpening, ReindexingAnOpenJournalKeepsItsTag) {
  TempDataDir dir(30);
  auto data = NewData();
  data->Platebna->SetIndexName("KOM");
  data->Index();
  EXPECT_TRUE(data->Platebna->Active());
  EXPECT_EQ(TagNames(*data->Platebna), kJournalTagNames);
  // Re-indexing reopens the journal shared with the tag it had, and leaves the branches table
  // closed.
  EXPECT_EQ(data->Platebna->IndexName(), "KOM");
  EXPECT_FALSE(data->Platebna->Exclusive());
  EXPECT_FALSE(data->Prodejny->Active());
  EXPECT_FALSE(data->Prodejny->Exclusive());
}

// -------------------------------------------------------- calculated columns

TEST(DataModuleCalcFields, SignedAmountSplitsIntoReceiptAndExpense) {
  TempDataDir dir(-1);
  app_test::WriteCounters(dir.DataDir(), "Cis0001", "1");
  struct Case {
    double amount, receipt, expense;
  };
  // A positive amount is a receipt and a negative one an expense with its sign dropped: -12.5
  // gives receipt 0 and expense 12.5, and 0 gives 0 in both.
  const Case cases[] = {{7, 7, 0}, {0, 0, 0}, {-12.5, 0, 12.5}, {-0.01, 0, 0.01}};
  const char* const numbers[] = {"1", "2", "3", "4"};
  std::vector<JournalRow> rows;
  for (std::size_t i = 0; i < std::size(cases); ++i) rows.push_back({2024, 3, 1, numbers[i], cases[i].amount, 0});
  WriteJournal(dir.DataDir(), "Pla0001", rows);
  MessageBoxRecorder boxes;  // no branches table to index
  auto data = NewData();
  TXbaseDataSet& j = *data->Platebna;
  ASSERT_TRUE(j.Active());
  j.SetIndexName("");
  j.First();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(j.FieldByName("PLA_PRI")->AsFloat(), c.receipt);
    EXPECT_EQ(j.FieldByName("PLA_VYD")->AsFloat(), c.expense);
    // The receipt of a negative amount is +0, not -0.
    EXPECT_FALSE(std::signbit(j.FieldByName("PLA_PRI")->AsFloat()));
    // The expense is shown with thousands separators and two decimals.
    EXPECT_EQ(j.FieldByName("PLA_VYD")->DisplayText(), FormatFloat("#,##0.00", c.expense));
    j.Next();
  }
  // After a recalculation the file still has its 10 stored fields; PLA_PRI and PLA_VYD are
  // computed and never written.
  data->PrepocetZustatku();
  XBO_dBaseFld table(dir.Data("Pla0001.dbf"), true, false, "");
  EXPECT_EQ(table.FieldCount(), 10);
  for (int n = 1; n <= table.FieldCount(); ++n) {
    EXPECT_NE(table.FieldName(n), "PLA_PRI");
    EXPECT_NE(table.FieldName(n), "PLA_VYD");
  }
}

// ------------------------------------------------------- balance recalculation

TEST(DataModuleRecalc, ChainIsRebuiltInRecordOrderWhateverTagIsSelected) {
  TempDataDir dir(120);
  std::vector<int> scrambled;
  // Every fourth record from 3 to 119, which gives 30 records with wrong balances.
  for (int n = 3; n <= 120; n += 4) scrambled.push_back(n);
  ASSERT_EQ(scrambled.size(), 30u);
  ScrambleBalances(dir.Data("Pla0001.dbf"), scrambled);
  ASSERT_NE(ChainBreak(Chain(dir.DataDir(), "Pla0001.dbf")), -1);
  auto data = NewData();
  data->Platebna->SetIndexName("KOM");
  // The walk runs with KOM selected and must still follow record order, then restore the tag,
  // re-enable controls and leave the table browsing.
  data->PrepocetZustatku();
  const auto chain = Chain(dir.DataDir(), "Pla0001.dbf");
  EXPECT_EQ(ChainBreak(chain), -1);
  ASSERT_EQ(chain.size(), 120u);
  // The chain starts at the first amount itself.
  EXPECT_EQ(chain.front().balance, chain.front().amount);
  EXPECT_EQ(data->Platebna->IndexName(), "KOM");
  EXPECT_FALSE(data->Platebna->ControlsDisabled());
  EXPECT_EQ(data->Platebna->State(), dsBrowse);
}

TEST(DataModuleRecalcCrosscheck, RecalculatedDemoJournalPassesTheIndependentReader) {
  TempDataDir dir(80);
  ScrambleBalances(dir.Data("Pla0001.dbf"), {5, 17, 44, 79});
  auto data = NewData();
  data->Platebna->SetIndexName("HOD");
  data->PrepocetZustatku();
  // The module is freed, so the table is closed before the external checker reads it.
  data.reset();
  const std::string command = std::string("/usr/bin/python3 ") + CHECK_DEMO_SCRIPT + " " + dir.DataDir() + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Exit code 77 from the script marks the missing Python library and skips the test.
  if (code == 77) GTEST_SKIP() << "python3-dbfread is not installed: " << output;
  EXPECT_EQ(code, 0) << output;
}

TEST(DataModuleRecalc, BackDatedDocumentsAndDeletedRecordsFollowRecordOrder) {
  TempDataDir dir(-1);
  app_test::WriteCounters(dir.DataDir(), "Cis0001", "1");
  // The dates are out of record order, and the stored balances of 5 are all wrong, so every
  // balance must be rewritten.
  WriteJournal(dir.DataDir(), "Pla0001",
               {{2024, 3, 1, "1", 100, 5}, {2024, 1, 15, "2", -30, 5}, {2024, 2, 10, "3", 50, 5},
                {2024, 1, 2, "4", 25.5, 5}, {2024, 4, 1, "5", -10, 5}});
  {
    auto j = OpenTable(dir.DataDir(), "Pla0001.dbf");
    j->SetRecNo(3);
    // Record 3, with amount 50, is deleted and drops out of the walk.
    j->Delete();
  }
  const std::string deleted = RawRecord(dir.Data("Pla0001.dbf"), 3);
  ASSERT_EQ(deleted[0], '*');
  MessageBoxRecorder boxes;
  auto data = NewData();
  ASSERT_TRUE(data->Platebna->Active());
  data->Platebna->SetIndexName("DAT");
  data->PrepocetZustatku();
  const auto chain = Chain(dir.DataDir(), "Pla0001.dbf");
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(ChainBreak(chain), -1);
  EXPECT_EQ(chain[1].record, 2);
  EXPECT_EQ(chain[2].record, 4);
  // Records 1, 2, 4 and 5 give balances 100, 70, 95.5 and 85.5, so the last balance is 8550
  // hellers.
  EXPECT_EQ(chain.back().balance, 8550);
  // The deleted record's bytes are not touched.
  EXPECT_EQ(RawRecord(dir.Data("Pla0001.dbf"), 3), deleted);
}

TEST(DataModuleRecalcSlow, TenThousandTenHellerDocumentsEndAtExactlyOneThousand) {
  TempDataDir dir(-1);
  app_test::WriteCounters(dir.DataDir(), "Cis0001", "1");
  std::vector<JournalRow> rows(10000);
  std::vector<std::string> numbers(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    numbers[i] = std::to_string(i + 1);
    // Ten thousand documents of 0.10 each; a drifting floating-point sum would not end at exactly
    // 1000.00.
    rows[i] = {2024, 6, 1, numbers[i].c_str(), 0.10, 0};
  }
  WriteJournal(dir.DataDir(), "Pla0001", rows);
  MessageBoxRecorder boxes;
  auto data = NewData();
  data->PrepocetZustatku();
  data.reset();
  XBO_dBaseFld table(dir.Data("Pla0001.dbf"), true, false, "");
  table.GoRecord(10000);
  // Reads the stored text of the last balance, not a converted number.
  EXPECT_EQ(Trim(table.GetRaw("PLA_STA")), "1000.00");
  EXPECT_EQ(ChainBreak(Chain(dir.DataDir(), "Pla0001.dbf")), -1);
}

TEST(DataModuleRecalc, ALongWalkShowsItsProgressAndAShortOneNothing) {
  // 2100 documents pass the 2000 threshold checked below and show the window; 120 do not.
  for (int documents : {2100, 120}) {
    SCOPED_TRACE(documents);
    TempDataDir dir(documents);
    auto data = NewData();
    AnsiString caption;
    bool shown = false;
    int progress = -1;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
      if (!data->ProgressWin) return;
      caption = data->ProgressWin->Caption();
      shown = shown || data->ProgressWin->Visible();
      progress = std::max(progress, data->ProgressWin->Gauge1->Progress());
    });
    // A zero-interval timer samples the window whenever the walk lets the event loop run.
    watcher.start(0);
    data->PrepocetZustatku();
    watcher.stop();
    EXPECT_EQ(data->ProgressWin, nullptr);
    EXPECT_EQ(ChainBreak(Chain(dir.DataDir(), "Pla0001.dbf")), -1);
    if (documents < 2000) {
      EXPECT_FALSE(shown);
      continue;
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(caption, Cz("Přepočet zůstatků"));
    // The gauge reaches at least 99 before the window goes.
    EXPECT_GE(progress, 99);
  }
}

TEST(DataModuleRecalc, EmptyJournalIsNotWritten) {
  TempDataDir dir(-1);
  app_test::WriteCounters(dir.DataDir(), "Cis0001", "1");
  WriteJournal(dir.DataDir(), "Pla0001", {});
  MessageBoxRecorder boxes;
  auto data = NewData();
  ASSERT_TRUE(data->Platebna->Active());
  const std::string before = dir.ReadFile("Pla0001.dbf");
  data->PrepocetZustatku();
  // An empty journal leaves the file byte for byte unchanged.
  EXPECT_EQ(dir.ReadFile("Pla0001.dbf"), before);
  EXPECT_FALSE(data->Platebna->ControlsDisabled());
}

TEST(DataModuleRecalcMultiprocess, LockRefusedElsewhereStopsTheWalkWithNothingPending) {
  struct Case {
    const char* what;
    // What the other workstation holds while the walk runs.
    std::function<void(XBO_dBHandler&)> hold;
    const char* message;
    int untouched;  // a record whose stored bytes must not change
  };
  // A record lock on 50 must leave record 50 as stored; an index lock must leave record 1, a
  // scrambled one, unrewritten.
  const Case cases[] = {
      {"record lock of record 50",
       [](XBO_dBHandler& t) {
         t.GoRecord(50);
         if (!t.LockCurrentRecord()) throw Exception("no lock");
       },
       "Record is locked by another user", 50},
      {"index lock",
       [](XBO_dBHandler& t) { t.LockIndexes(); },
       "Could not lock indexes for Table", 1},
  };
  // The index lock is retried; without the pauses the refusal comes at once.
  auto sleep = SetSleepHook([](int) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataDir dir(80);
    ScrambleBalances(dir.Data("Pla0001.dbf"), {1, 30, 60, 70});
    auto data = NewData();
    TXbaseDataSet& j = *data->Platebna;
    j.SetIndexName("KOM");
    ChildProcess child([&](Channel& channel) {
      // Another workstation of this program: the journal with its index,
      // so the locks lie where ours look for them.
      XBO_dBHandler other(dir.Data("Pla0001.dbf"), true, true, "");
      other.OpenIndexFile(dir.Data("Pla0001.cdx"));
      c.hold(other);
      channel.Send("holding");
      channel.Receive();
      return 0;
    });
    ASSERT_EQ(child.channel().Receive(), "holding");
    // Bytes of the guarded record before the failing walk.
    const std::string untouched = RawRecord(dir.Data("Pla0001.dbf"), c.untouched);
    // The walk fails with the engine's refusal, but the table stays browsing with its tag and
    // enabled controls.
    const std::string message = ErrorMessage([&] { data->PrepocetZustatku(); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(j.State(), dsBrowse);
    EXPECT_EQ(j.IndexName(), "KOM");
    EXPECT_FALSE(j.ControlsDisabled());
    child.channel().Send("release");
    EXPECT_EQ(child.Wait(), 0);
    // Moving the grid afterwards posts nothing that was left over.
    j.Next();
    j.Prior();
    j.First();
    // The guarded record is still byte for byte as before.
    EXPECT_EQ(RawRecord(dir.Data("Pla0001.dbf"), c.untouched), untouched);
    // Once the lock is released, a second walk repairs the whole chain.
    data->PrepocetZustatku();
    EXPECT_EQ(ChainBreak(Chain(dir.DataDir(), "Pla0001.dbf")), -1);
  }
  // Restores the previous sleep hook.
  SetSleepHook(sleep);
}

}  // namespace
