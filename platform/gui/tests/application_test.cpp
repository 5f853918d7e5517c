// The application object: re-entrant message processing, idle work, the
// format-settings notice, key toggles, beeps and closing forms.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

#include <memory>

#include "platform/gui/application.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/testing/gui_input.h"
#include "platform/gui/testing/gui_modal.h"

namespace {

// The lambda queues itself again from inside its own ProcessMessages call, so each later run
// starts while an earlier run is still inside ProcessMessages. The guard ran < 3 lets runs 1 and 2
// queue a successor and run 3 queue none. ran equal to 3 shows every queued call ran, and maxDepth
// of at least 2 shows the calls nested rather than waiting for the outer call to return.
TEST(ApplicationGui, ProcessMessagesIsReentrant) {
  int depth = 0, maxDepth = 0, ran = 0;
  std::function<void()> nested = [&] {
    ++depth;
    ++ran;
    maxDepth = std::max(maxDepth, depth);
    if (ran < 3) QTimer::singleShot(0, qApp, nested);
    Application->ProcessMessages();
    --depth;
  };
  QTimer::singleShot(0, qApp, nested);
  Application->ProcessMessages();
  EXPECT_EQ(ran, 3);
  EXPECT_GE(maxDepth, 2);
}

// Traced: the first DoIdle and FormatSettingsChanged each count once. The second
// FormatSettingsChanged falls while SetUpdateFormatSettings(false) holds, so it must not reach the
// listener. After both removals keyed by the same object, neither call reaches a listener, so both
// counts stay at 1.
TEST(ApplicationGui, IdleListenersAndFormatSettingsListenersRunAndGo) {
  TObject key;
  int idle = 0, settings = 0;
  Application->AddIdleListener(&key, [&] { ++idle; });
  Application->AddFormatSettingsListener(&key, [&] { ++settings; });
  Application->DoIdle();
  Application->FormatSettingsChanged();
  Application->SetUpdateFormatSettings(false);
  Application->FormatSettingsChanged();
  Application->SetUpdateFormatSettings(true);
  Application->RemoveIdleListener(&key);
  Application->RemoveFormatSettingsListener(&key);
  Application->DoIdle();
  Application->FormatSettingsChanged();
  EXPECT_EQ(idle, 1);
  EXPECT_EQ(settings, 1);
}

TEST(ApplicationGui, KeyTogglesFollowPressesOrTheOverride) {
  auto* f = NewForm<TForm>(Application);
  auto* e = new TEdit(f);
  e->SetParent(f);
  f->Show();
  Application->ProcessMessages();
  bool before = GetKeyToggled(VK_INSERT);
  // Insert's toggle is checked against a real key press sent to the edit, so the form is shown and
  // its messages processed first.
  KeyClick(e, VK_INSERT);
  EXPECT_NE(GetKeyToggled(VK_INSERT), before);
  // An override of 1 or 0 forces the reported Caps Lock toggle whatever the key state is; -1 is
  // set once the checks are done.
  SetKeyToggledOverride(VK_CAPITAL, 1);
  EXPECT_TRUE(GetKeyToggled(VK_CAPITAL));
  SetKeyToggledOverride(VK_CAPITAL, 0);
  EXPECT_FALSE(GetKeyToggled(VK_CAPITAL));
  SetKeyToggledOverride(VK_CAPITAL, -1);
  // MessageBeep is checked through its counter, which must rise by exactly one per call.
  int beeps = MessageBeepCount();
  MessageBeep(0);
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  delete f;
}

TEST(ApplicationGui, CloseQueryCanRefuseAndCloseActionsDecide) {
  auto* f = NewForm<TForm>(Application);
  bool allow = false;
  f->OnCloseQuery = [&](TObject*, bool& can) { can = allow; };
  f->Show();
  // OnCloseQuery leaves can false, so Close must leave the form showing. Once it is allowed, the
  // default close hides the form and OnHide fires once.
  f->Close();
  EXPECT_TRUE(f->Visible());
  allow = true;
  int hides = 0;
  f->OnHide = [&](TObject*) { ++hides; };
  f->Close();
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(hides, 1);
  // caFree frees the form once the events in hand are done.
  bool destroyed = false;
  f->OnDestroy = [&](TObject*) { destroyed = true; };
  f->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
  f->Show();
  f->Close();
  // With caFree, Close returns with the form still alive. Only the next message pass destroys it
  // and takes it out of AllForms.
  EXPECT_FALSE(destroyed);
  Application->ProcessMessages();
  EXPECT_TRUE(destroyed);
  // f is gone by now and is only compared here, never dereferenced.
  EXPECT_EQ(std::count(TCustomForm::AllForms().begin(), TCustomForm::AllForms().end(), f), 0);
}

TEST(ApplicationGui, ModalFormBlocksInputToTheFormBehind) {
  auto* main = NewForm<TForm>(Application);
  auto* edit = new TEdit(main);
  edit->SetParent(main);
  main->Show();
  Application->ProcessMessages();
  auto* dialog = NewForm<TForm>(main);
  // Typing and a click aimed at the edit on the form behind both run while the dialog is modal.
  // The edit's text staying empty shows that neither reached it. The modal result set last ends
  // the run.
  RunModal(dialog, [&](TCustomForm* d) {
    TypeText(edit, "x");
    MouseClick(edit, 2, 2);
    d->SetModalResult(mrOk);
  });
  EXPECT_EQ(edit->Text(), "");
  delete main;
}

}  // namespace

namespace {

TEST(ApplicationGui, HidingAModalFormEndsItsRunWithCancel) {
  auto* f = NewForm<TForm>(Application);
  // Hiding a modal form that has set no result ends RunModal with mrCancel and clears Modal().
  TModalResult r = RunModal(f, [](TCustomForm* m) { m->Hide(); });
  EXPECT_EQ(r, mrCancel);
  EXPECT_FALSE(f->Modal());
  delete f;
}

}  // namespace

#include "testing/child_process.h"

namespace {

TEST(ApplicationGui, TerminateOutsideRunLeavesLaterModalRunsWorking) {
  // A program (or a test) that closes its main form without Run's loop: a
  // modal run open then ends, and later ones run normally.
  std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
  // Terminate inside the modal run ends it with mrCancel and leaves Terminated set. After
  // Initialize, the next modal run ends with the result the form sets.
  EXPECT_EQ(RunModal(form.get(), [](TCustomForm*) { Application->Terminate(); }), mrCancel);
  EXPECT_TRUE(Application->Terminated());
  Application->Initialize();
  EXPECT_EQ(RunModal(form.get(), [](TCustomForm* f) { f->SetModalResult(mrOk); }), mrOk);
}

// Run is exercised in a forked child, so its ending cannot end the test process. A timer 20 ms
// into Run records whether the main form is visible and then closes it. The child exits with 2 if
// CreateForm did not make the form the main form, with 1 if any later check fails, and with 0
// otherwise.
TEST(ApplicationMultiprocess, RunShowsTheMainFormAndEndsWhenItCloses) {
  if (QGuiApplication::platformName() != "offscreen")
    GTEST_SKIP() << "a forked child would share the parent's display connection";
  ChildProcess child([](Channel&) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    if (Application->MainForm() != main) return 2;
    bool shown = false;
    QTimer::singleShot(20, [&] {
      shown = main->Visible();
      main->Close();
    });
    Application->Run();
    return shown && Application->Terminated() && !Application->MainForm() ? 0 : 1;
  });
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
