// What can go wrong around a document's entry: stale balances, failed
// commits, missing or mis-browsed types, locks held elsewhere, an empty
// journal, unusual ways of closing the form and input during the commit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/tests/entry_support.h"
#include "app/type_picker.h"
#include "dbase/handler/table_handler.h"
#include "platform/rtl/floatconv.h"
#include "platform/rtl/system.h"
#include "testing/child_process.h"

namespace {

using namespace app_test;

// A journal of 50 documents: every third an expense of 100 (V01), the
// others receipts of 40 + n (P01), balances chained.
void FiftyDocuments(const TempDataDir& dir) {
  // Static so the number strings outlive the rows that keep pointers into them; clear() resets
  // them on each call so a second journal does not append to the first.
  static std::vector<std::string> numbers;
  numbers.clear();
  for (int i = 0; i < 50; ++i) numbers.push_back(std::to_string(i + 1));
  std::vector<JournalRow> rows;
  long long sum = 0;
  for (int i = 0; i < 50; ++i) {
    // i = 0, 3, 6, … 48 give the 17 expenses of -100; the other 33 give 40 + i, so record 2 (i =
    // 1) is a receipt of 41 and record 30 (i = 29) one of 69.
    const double amount = (i % 3 == 0) ? -100 : 40 + i;
    // The running sum is kept in whole hundredths so the chained balances build up without float
    // drift; record 1 ends at -10000, record 2 at -5900.
    sum += Hellers(amount);
    // Days cycle through 1 + i % 28, so i = 28 falls back to day 1.
    rows.push_back({2024, 6, 1 + i % 28, numbers[i].c_str(), amount, sum / 100.0, amount < 0 ? "V01" : "P01"});
  }
  ReplaceJournal(dir, rows);
}

// True if any recorded box contains the text anywhere, not only as its whole message.
bool Said(const MessageBoxRecorder& boxes, const std::string& text) {
  for (const auto& b : boxes.Boxes())
    if (b.Text.find(text) != std::string::npos) return true;
  return false;
}

// A child process standing for another station, holding a lock until told.
class OtherStation {
 public:
  // The lambda captures by value because it runs in the child process, where this constructor's
  // references are not valid.
  OtherStation(const std::string& table, const std::string& index, std::function<void(XBO_dBHandler&)> hold)
      : child_([=](Channel& channel) {
          XBO_dBHandler other(table, true, true, "");
          if (!index.empty()) other.OpenIndexFile(index);
          hold(other);
          channel.Send("holding");
          // Blocks until Release, so the lock taken in hold stays held for that whole time.
          channel.Receive();
          return 0;
        }) {
    // Waits for the child's first message; holding_ is true only when that message is "holding".
    holding_ = child_.channel().Receive() == "holding";
  }
  bool Holding() const { return holding_; }
  // Returns the child's exit code, 0 once it has passed its final Receive.
  int Release() {
    child_.channel().Send("release");
    return child_.Wait();
  }

 private:
  ChildProcess child_;
  bool holding_ = false;
};

// Whether another process can take the counter record's lock now.
bool CounterLockFree(const TempDataDir& dir) {
  // The lock is tried from a separate process; exit code 0 means record 1 of Cis0001.dbf could be
  // locked.
  ChildProcess child([&](Channel&) {
    XBO_dBHandler t(dir.Data("Cis0001.dbf"), true, true, "");
    t.GoRecord(1);
    return t.LockCurrentRecord() ? 0 : 1;
  });
  return child.Wait() == 0;
}

class NoPauses {
 public:
  // Installs a no-op sleep hook and keeps the old one, so pauses taken through the hook return at
  // once while this object lives.
  NoPauses() : previous_(SetSleepHook([](int) {})) {}
  // Restores the earlier hook, so later tests get their pauses back.
  ~NoPauses() { SetSleepHook(previous_); }

 private:
  std::function<void(int)> previous_;
};

TEST(EntryFaultsGui, TypeChangedWithoutTouchingTheAmountRebalancesWithTheNewSign) {
  TempDataDir dir(0);
  FiftyDocuments(dir);
  MessageBoxRecorder boxes;
  ProgramScope program;
  Data->Platebna->SetIndexName("");
  Data->Platebna->SetRecNo(2);  // a receipt of 41
  WithEntryForm(VK_F4, [&](TPlatebnaEditace* f) {
    Retype(f->DBEditKuvet1, "V02");
    KeyClick(f->DBEditKuvet1, VK_TAB);
    ClickOk(f);
  });
  // The record before is the expense of 100 at -10000, so the new -4100 chains to -10000 - 4100 =
  // -14100.
  EXPECT_EQ(Stored(dir, 2).amount, -4100);
  EXPECT_EQ(Stored(dir, 2).balance, -10000 - 4100);
  // -1 means every balance in the journal follows from the one before.
  EXPECT_EQ(ChainBreak(Chain(dir.DataDir(), "Pla0001.dbf")), -1);
}

TEST(EntryFaultsGui, TooLargeAnAmountSaysSoAndNamesTheLargest) {
  // The journal's amounts and balances are N 12.2: receipts and balances
  // up to 999 999 999,99, expenses and negative balances to 99 999 999,99.
  TempDataDir dir(0);
  FiftyDocuments(dir);
  // The fifty amounts sum to 2137 - 1700 = 437, so the largest receipt works out to 999 999 999,99
  // - 437 = 999 999 562,99 and the typed 999 999 999 is too much.
  const double balance = Stored(dir, 50).balance / 100.0;
  struct Case {
    const char* type;
    const char* typed;
    double largest;
  };
  const Case cases[] = {
      {"P01", "999999999", 999999999.99 - balance},
      {"V01", "100000000", 99999999.99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    MessageBoxRecorder boxes;
    ProgramScope program;
    const auto before = Snapshot(dir.DataDir());
    WithEntryForm(VK_F2, [&](TPlatebnaEditace* f) {
      FillDocument(f, c.type, c.typed);
      ClickOk(f);
      EXPECT_EQ(CurrentModalForm(), f) << "the form stays open";
      MouseClick(f->BitBtn2, 10, 10);
    });
    // Exactly one box per case, so the error is reported once and nothing else is shown.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text,
              Cz("Částka je příliš velká. Největší částka, kterou lze na tento doklad zapsat, je ") +
                  FormatFloat("#,##0.00", c.largest) + ".");
    // Comparing whole snapshots shows that the rejected entry wrote nothing at all, not even to
    // the counter.
    EXPECT_TRUE(Snapshot(dir.DataDir()) == before);
  }
}

TEST(EntryFaultsGui, CounterThatIsNoNumberKeepsTheFormOpenAndNothingLocked) {
  TempDataDir dir(10);
  // A counter value that cannot be parsed makes the commit fail after the amount has already been
  // taken.
  SetCounter(dir, "abc");
  MessageBoxRecorder boxes;
  ProgramScope program;
  const auto before = Snapshot(dir.DataDir());
  WithEntryForm(VK_F2, [&](TPlatebnaEditace* f) {
    FillDocument(f, "V01", "100");
    ClickOk(f);
    EXPECT_TRUE(Said(boxes, "'abc' is not a valid integer value"));
    EXPECT_EQ(CurrentModalForm(), f) << "the form stays open";
    EXPECT_EQ(Data->Platebna->State(), dsInsert);
    EXPECT_EQ(Data->Platebna->FieldByName("PLA_HOD")->AsFloat(), 100.0) << "the amount as typed";
    // Checked while the form is still open: the failed commit must not leave the counter record
    // locked.
    EXPECT_TRUE(CounterLockFree(dir));
    MouseClick(f->BitBtn2, 10, 10);
  });
  EXPECT_TRUE(Snapshot(dir.DataDir()) == before);
  EXPECT_TRUE(CounterLockFree(dir));
}

TEST(EntryFaultsGuiMultiprocess, IndexLockedElsewhereFailsTheOkAndALaterOkPostsOnce) {
  TempDataDir dir(10);
  NoPauses pauses;
  MessageBoxRecorder boxes;
  ProgramScope program;
  const long long last = Stored(dir, 10).balance;
  WithEntryForm(VK_F2, [&](TPlatebnaEditace* f) {
    FillDocument(f, "V01", "100");
    // Set up inside the form, so the lock is taken after the entry was filled and just before OK.
    OtherStation other(dir.Data("Pla0001.dbf"), dir.Data("Pla0001.cdx"), [](XBO_dBHandler& t) { t.LockIndexes(); });
    ASSERT_TRUE(other.Holding());
    ClickOk(f);
    EXPECT_TRUE(Said(boxes, "Could not lock indexes"));
    EXPECT_EQ(CurrentModalForm(), f);
    // Still 10 records: the failed OK added no row.
    EXPECT_EQ(RecordCount(dir), 10);
    // Frees the index lock; the second OK below must then succeed.
    EXPECT_EQ(other.Release(), 0);
    ClickOk(f);
  });
  ASSERT_EQ(RecordCount(dir), 11);
  EXPECT_EQ(Stored(dir, 11).amount, -10000);
  EXPECT_EQ(Stored(dir, 11).balance, last - 10000);
  // The failed attempt used no document number: the row gets 11 and the counter moves from 11 to
  // 12.
  EXPECT_EQ(Stored(dir, 11).number, "11");
  EXPECT_EQ(Counter(dir), "12");
}

TEST(EntryFaultsGui, MissingTypeOnACorrectionKeepsTheSignOfTheChosenType) {
  TempDataDir dir(0);
  FiftyDocuments(dir);
  {
    // Renames the V01 type to V91 in the types table, so documents still marked V01 point to a
    // type that no longer exists there.
    auto types = OpenTable(dir.DataDir(), "Fin0000.dbf");
    ASSERT_TRUE(types->Locate("FIN_TYP", Variant(AnsiString("V01")), {}));
    types->Edit();
    types->FieldByName("FIN_TYP")->SetAsString("V91");
    types->Post();
  }
  MessageBoxRecorder boxes;
  ProgramScope program;
  Data->Platebna->SetIndexName("");
  // Record 4 (i = 3) is an expense of 100 of the renamed type.
  Data->Platebna->SetRecNo(4);  // an expense of 100 of the renamed type
  WithEntryForm(VK_F4, [&](TPlatebnaEditace* f) {
    EXPECT_EQ(Data->Platebna->FieldByName("PLA_HOD")->AsFloat(), 100.0);
    Retype(f->DBEditKuvet1, "V02");
    KeyClick(f->DBEditKuvet1, VK_TAB);
    ClickOk(f);
  });
  EXPECT_TRUE(Said(boxes, Cz("Nelze najít typ operace V01")));
  // The missing old type is reported, but the amount still takes the sign of the newly chosen V02.
  EXPECT_EQ(Stored(dir, 4).amount, -10000);
  EXPECT_EQ(ChainBreak(Chain(dir.DataDir(), "Pla0001.dbf")), -1);
}

TEST(EntryFaultsGui, OkSignsByTheDocumentsOwnType) {
  TempDataDir dir(10);
  MessageBoxRecorder boxes;
  ProgramScope program;
  // No type given: OK asks for one; cancelling posts nothing.
  WithEntryForm(VK_F2, [&](TPlatebnaEditace* f) {
    Retype(f->DBEditKuvet3, "100");
    // OnNextModal handles the type picker that OK opens; Esc there picks nothing.
    OnNextModal([](TCustomForm* p) { KeyClick(dynamic_cast<TPlatebnaTypy*>(p)->DbGridKuvet1, VK_ESCAPE); });
    ClickOk(f);
    EXPECT_EQ(CurrentModalForm(), f);
    // Esc closes the entry form without posting.
    KeyClick(f->DBEditKuvet2, VK_ESCAPE);
  });
  EXPECT_EQ(RecordCount(dir), 10);
  // The counter stays at 11, so cancelling the entry uses no number.
  EXPECT_EQ(Counter(dir), "11");
  // An expense type, the picker browsed to a receipt and left by Esc.
  WithEntryForm(VK_F2, [&](TPlatebnaEditace* f) {
    FillDocument(f, "V01", "100");
    OnNextModal([](TCustomForm* p) {
      auto* grid = dynamic_cast<TPlatebnaTypy*>(p)->DbGridKuvet1;
      // Ctrl+Home moves the picker grid to its first row before it is left by Esc.
      KeyClick(grid, VK_HOME, {ssCtrl});
      KeyClick(grid, VK_ESCAPE);
    });
    f->DBEditKuvet1->OnClickButton(f->DBEditKuvet1);
    ClickOk(f);
  });
  ASSERT_EQ(RecordCount(dir), 11);
  // Still negative: the typed V01 decides the sign, not the row the picker was left on.
  EXPECT_EQ(Stored(dir, 11).amount, -10000);
}

TEST(EntryFaultsGuiMultiprocess, LockMetDuringTheCarryForwardIsReportedAndRepairable) {
  TempDataDir dir(0);
  FiftyDocuments(dir);
  MessageBoxRecorder boxes;
  ProgramScope program;
  OtherStation other(dir.Data("Pla0001.dbf"), dir.Data("Pla0001.cdx"), [](XBO_dBHandler& t) {
    t.GoRecord(40);
    // Throwing here keeps the child from sending "holding", so Holding() stays false and the
    // assertion below stops the test.
    if (!t.LockCurrentRecord()) throw Exception("no lock");
  });
  ASSERT_TRUE(other.Holding());
  Data->Platebna->SetIndexName("");
  Data->Platebna->SetRecNo(30);  // a receipt of 69
  WithEntryForm(VK_F4, [&](TPlatebnaEditace* f) {
    // Changing record 30 from 69 to 169 makes every later balance need a carry forward, which
    // reaches the locked record 40.
    Retype(f->DBEditKuvet3, "169");
    KeyClick(f->DBEditKuvet3, VK_TAB);
    ClickOk(f);
  });
  EXPECT_TRUE(Said(boxes, "Record is locked by another user"));
  EXPECT_EQ(Stored(dir, 30).amount, 16900);
  // The edit itself stays posted, and the dataset is back in browse mode rather than stuck in
  // edit.
  EXPECT_EQ(Data->Platebna->State(), dsBrowse);
  const auto chain = Chain(dir.DataDir(), "Pla0001.dbf");
  EXPECT_EQ(ChainBreak(chain), 39) << "records 31-39 carried, 40 not";
  EXPECT_EQ(other.Release(), 0);
  // Once the lock is released, this click recomputes the carried balances and joins the chain
  // again.
  Platebna->Pepoetzstatk1->Click();
  EXPECT_EQ(ChainBreak(Chain(dir.DataDir(), "Pla0001.dbf")), -1);
}

TEST(EntryFaultsGui, CorrectionOfAnEmptyJournalOpensNothing) {
  TempDataDir dir(0);
  ProgramScope program;
  const auto before = Snapshot(dir.DataDir());
  // With no record there is nothing to correct, so F4 must open no form.
  KeyClick(Platebna->DBGrid1, VK_F4);  // a form would hang here
  EXPECT_EQ(CurrentModalForm(), nullptr);
  EXPECT_TRUE(Snapshot(dir.DataDir()) == before);
}

TEST(EntryFaultsGui, ClosingTheFormAnyOtherWayLeavesNothingPending) {
  TempDataDir dir(20);
  ProgramScope program;
  const auto before = Snapshot(dir.DataDir());
  // Two ways out besides OK or Esc: Alt+F4 on a field, and closing the form's widget directly.
  const std::function<void(TPlatebnaEditace*)> closers[] = {
      [](TPlatebnaEditace* f) { KeyClick(f->DBEditKuvet2, VK_F4, {ssAlt}); },
      [](TPlatebnaEditace* f) { f->Widget()->close(); },
  };
  for (Word key : {VK_F4, VK_F2})
    for (const auto& close : closers) {
      WithEntryForm(key, [&](TPlatebnaEditace* f) {
        Retype(f->DBEditKuvet2, "zmena");
        close(f);
      });
      // Moving off the row and back would post any edit or insert left pending in the dataset, so
      // the snapshot check below catches it.
      KeyClick(Platebna->DBGrid1, VK_DOWN);
      KeyClick(Platebna->DBGrid1, VK_UP);
    }
  EXPECT_TRUE(Snapshot(dir.DataDir()) == before);
}

TEST(EntryFaultsGui, InputQueuedBeforeTheCommitTakesNoEffect) {
  TempDataDir dir(0);
  FiftyDocuments(dir);
  ProgramScope program;
  int added = 0;
  // Counts every run of Button2's handler, so any queued key that reaches it shows up as added >
  // 0.
  Platebna->Button2->OnClick = [&](TObject*) { ++added; };
  Data->Platebna->SetIndexName("");
  Data->Platebna->SetRecNo(5);
  WithEntryForm(VK_F4, [&](TPlatebnaEditace* f) {
    Retype(f->DBEditKuvet3, "10");
    KeyClick(f->DBEditKuvet3, VK_TAB);
    QWidget* grid = Platebna->DBGrid1->Widget();
    // Posted events only queue up; they are delivered when the event loop runs again, that is
    // during or after the commit started by ClickOk.
    QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier));
    QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    ClickOk(f);
  });
  // Settle delivers what is still queued before the checks run.
  ProgramScope::Settle();
  EXPECT_EQ(added, 0);
  EXPECT_EQ(Data->Platebna->RecNo(), 5);
  // The typed 10 is stored as 1000 hundredths, and the row stayed at record 5, so the queued Down
  // had no effect either.
  EXPECT_EQ(Stored(dir, 5).amount, 1000);
  EXPECT_EQ(ChainBreak(Chain(dir.DataDir(), "Pla0001.dbf")), -1);
}

}  // namespace
