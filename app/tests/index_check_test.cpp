// The look at the journal's index at start: a document whose keys a killed
// station never wrote is found among the last documents (or among those
// past the counter), the indexes are rebuilt with one sentence, and the
// document is in every order again; an intact journal is only read, and a
// station that shares the journal with another one rebuilds nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data_module.h"
#include "app/tests/temp_data_dir.h"
#include "dbase/handler/table_handler.h"
#include "platform/gui/testing/gui_modal.h"
#include "testing/child_process.h"

namespace {

using app_test::NewData;
using app_test::OpenTable;
using app_test::TempDataDir;

const char kRebuilt[] = "Indexy pokladního deníku byly neúplné nebo poškozené, proto byly znovu vytvořeny.";

std::vector<std::string> Texts(const MessageBoxRecorder& recorder) {
  std::vector<std::string> texts;
  for (const TMessageBoxRequest& box : recorder.Boxes()) texts.push_back(box.Text);
  return texts;
}

// Changes PLA_KOM of record n, or appends a document numbered n when n is
// past the end, through the engine with no index open: the index keeps
// the old keys, as after a station killed between a record and its keys.
void WriteBehindTheIndex(const std::string& table, int n, const char* text) {
  XBO_dBHandler t(table, true, true, "");
  if (n > t.RecordCount()) {
    t.BlankRecord();
    t.PutText("PLA_DO1", std::to_string(n));
    t.PutText("PLA_DAT", "20240301");
    t.PutText("PLA_KOM", text);
    t.AppendRecord();
  } else {
    t.GoRecord(n);
    ASSERT_TRUE(t.LockCurrentRecord());
    t.GoRecord(n);
    t.PutText("PLA_KOM", text);
    t.WriteRecord(n);
    t.ReleaseLock();
  }
  t.Close();
}

void SetCounter(const TempDataDir& dir, const std::string& number) {
  auto counters = OpenTable(dir.DataDir(), "Cis0001.dbf");
  counters->Edit();
  counters->FieldByName("CIS_FIN")->SetAsString(number);
  counters->Post();
}

}  // namespace

TEST(JournalIndexCheck, DocumentsMissingFromATagAreFoundAmongTheLastAndPastTheCounter) {
  struct Case {
    const char* what;
    int record;           // written behind the index (131: appended)
    const char* counter;  // CIS_FIN
    bool rebuilt;
  };
  const Case cases[] = {
      {"nothing missing", 0, "131", false},
      {"the last document appended without keys", 131, "131", true},
      {"the 100th document from the end", 31, "131", true},
      {"a document before the last 100 the counter knows", 25, "131", false},
      {"a document before the last 100 past the counter", 25, "25", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDataDir dir(130);
    if (c.record > 0) WriteBehindTheIndex(dir.Data("Pla0001.dbf"), c.record, "ZMENA BEZ KLICE");
    SetCounter(dir, c.counter);
    const std::string index = dir.ReadFile("Pla0001.cdx");
    MessageBoxRecorder boxes;
    auto data = NewData();
    ASSERT_TRUE(data->Platebna->Active());
    if (!c.rebuilt) {
      EXPECT_TRUE(boxes.Boxes().empty());
      // Only read.
      EXPECT_EQ(dir.ReadFile("Pla0001.cdx"), index);
      continue;
    }
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{Cz(kRebuilt)});
    TXbaseDataSet& j = *data->Platebna;
    j.SetIndexName("KOM");
    ASSERT_TRUE(j.SeekKey("ZMENA BEZ KLICE", true, false));
    EXPECT_EQ(j.RecNo(), c.record);
  }
}

TEST(JournalIndexCheck, AfterAnIndexErrorTheIndexIsRebuiltAndTheJournalKeepsItsTag) {
  TempDataDir dir(20);
  MessageBoxRecorder boxes;
  auto data = NewData();
  ASSERT_TRUE(boxes.Boxes().empty());
  data->Platebna->SetIndexName("DAT");
  WriteBehindTheIndex(dir.Data("Pla0001.dbf"), 5, "PO CHYBE");
  data->KontrolaIndexu(true);
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{Cz(kRebuilt)});
  ASSERT_TRUE(data->Platebna->Active());
  EXPECT_EQ(data->Platebna->IndexName(), "DAT");
  data->Platebna->SetIndexName("KOM");
  EXPECT_TRUE(data->Platebna->SeekKey("PO CHYBE", true, false));
}

TEST(JournalIndexCheckMultiprocess, AStationSharingTheJournalRebuildsNothing) {
  TempDataDir dir(40);
  WriteBehindTheIndex(dir.Data("Pla0001.dbf"), 41, "ZMENA BEZ KLICE");
  const std::string index = dir.ReadFile("Pla0001.cdx");
  ChildProcess other([&](Channel& channel) {
    auto journal = OpenTable(dir.DataDir(), "Pla0001.dbf");
    channel.Send("open");
    channel.Receive();
    return 0;
  });
  ASSERT_EQ(other.channel().Receive(), "open");
  MessageBoxRecorder boxes;
  auto data = NewData();
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(data->Platebna->Active());
  EXPECT_EQ(dir.ReadFile("Pla0001.cdx"), index);
  other.channel().Send("done");
  EXPECT_EQ(other.Wait(), 0);
}
