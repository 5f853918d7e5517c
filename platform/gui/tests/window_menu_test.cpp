// The program's own window menu: its items and their states, how it opens,
// what choosing an item does, and the menu bar's corner.
#include "platform/gui/window_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <memory>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/window_hooks.h"

namespace {

// Builds a 400x300 form at 40,40 with the given border icons and style, and a main menu holding
// one top-level item so the form has a menu bar. The caller owns the form, and the menu is
// parented to it.
std::unique_ptr<TForm> FormWithMenu(TBorderIcons icons, TFormBorderStyle border = bsSizeable) {
  std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
  form->SetBorderStyle(border);
  form->SetBorderIcons(icons);
  form->SetBounds(40, 40, 400, 300);
  auto* menu = new TMainMenu(form.get());
  auto* item = new TMenuItem(menu);
  item->SetCaption("&Soubor");
  menu->Items()->Add(item);
  form->SetMenu(menu);
  return form;
}

TEST(WindowMenuGui, ItemsFollowTheBorderIconsAndTheState) {
  // The temporary form lives only for this full expression. Without biSystemMenu in its icons, Of
  // finds no window menu.
  EXPECT_EQ(TWindowMenu::Of(FormWithMenu({biMinimize}).get()), nullptr) << "no system menu, no window menu";
  auto form = FormWithMenu({biSystemMenu, biMinimize});
  form->Show();
  TWindowMenu* menu = TWindowMenu::Of(form.get());
  // Seven entries: the six standard commands checked below plus the separator at index 5.
  ASSERT_EQ(menu->Count(), 7);
  EXPECT_TRUE(menu->Item(5).IsSeparator());
  struct Expect {
    int command;
    bool enabled;
  };
  // Refresh is called before reading Enabled so the items match the current window state. In a
  // normal sizeable window with no biMaximize icon, Restore and Maximize are off.
  menu->Refresh();
  for (Expect e : {Expect{SC_RESTORE, false}, Expect{SC_MOVE, true}, Expect{SC_SIZE, true}, Expect{SC_MINIMIZE, true},
                   Expect{SC_MAXIMIZE, false}, Expect{SC_CLOSE, true}})
    EXPECT_EQ(menu->Item(menu->IndexOfCommand(e.command)).Enabled, e.enabled) << std::hex << e.command;
  // Choosing an item acts on the form at once. After a fresh Refresh the states flip: Restore on,
  // Minimize off.
  menu->Choose(SC_MINIMIZE);
  EXPECT_EQ(form->WindowState(), wsMinimized);
  menu->Refresh();
  EXPECT_TRUE(menu->Item(menu->IndexOfCommand(SC_RESTORE)).Enabled);
  EXPECT_FALSE(menu->Item(menu->IndexOfCommand(SC_MINIMIZE)).Enabled);
  menu->Choose(SC_RESTORE);
  EXPECT_EQ(form->WindowState(), wsNormal);
  // This form is never shown. Refresh still works, and with bsSingle the item at index 2, the
  // sizing item, is disabled.
  auto fixed = FormWithMenu({biSystemMenu}, bsSingle);
  TWindowMenu::Of(fixed.get())->Refresh();
  EXPECT_FALSE(TWindowMenu::Of(fixed.get())->Item(2).Enabled) << "a fixed frame cannot be sized";
}

class CommandHook : public TWindowHook {
 public:
  void AfterMessage(TWindowMessage& m) override {
    // Records the Param of every WindowMenuCommand notice in arrival order, after the chain and
    // form have seen it.
    if (m.Notice == TFormNotice::WindowMenuCommand) commands.push_back(m.Param);
  }
  std::vector<int> commands;
};

TEST(WindowMenuGui, OwnItemsSendTheirCommandAndTheBarOpensTheMenu) {
  auto form = FormWithMenu({biSystemMenu, biMinimize});
  form->Show();
  TWindowMenu* menu = TWindowMenu::Of(form.get());
  // Index 7 is just past the seven standard entries, so the own item goes at the end.
  menu->Insert(7, TWindowMenuItem{5000, "Own", true, false, nullptr});
  CommandHook hook;
  AddWindowHook(form.get(), &hook);
  menu->Choose(5000);
  // Checked with no event processing in between, so the command notice reaches the chain
  // synchronously from Choose.
  EXPECT_EQ(hook.commands, std::vector<int>{5000});
  // The hook is a local. It leaves the chain before it goes out of scope so the form keeps no
  // dangling pointer.
  RemoveWindowHook(form.get(), &hook);
  // A right click on the free part of the bar opens the menu; on a title it
  // does not.
  QMenuBar* bar = form->Menu()->Bar();
  // 40 px from the bar's right end lies past the single title; the event carries both the local
  // and the global position.
  const QPoint free(bar->width() - 40, 5);
  QContextMenuEvent onFree(QContextMenuEvent::Mouse, free, bar->mapToGlobal(free));
  QApplication::sendEvent(bar, &onFree);
  EXPECT_TRUE(menu->Showing());
  // Closes the popup and drains events so the corner checks run with no popup open.
  if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) popup->close();
  QApplication::processEvents();
  // The corner widget sits at the bar's right end.
  auto* corner = new QWidget;
  corner->setMinimumSize(20, 19);
  // Installing the corner reparents the widget into the bar. After clearing it with nullptr, the
  // test deletes the widget itself.
  SetMenuBarCorner(form.get(), corner);
  EXPECT_EQ(MenuBarCorner(form.get()), corner);
  EXPECT_EQ(corner->parentWidget(), bar);
  SetMenuBarCorner(form.get(), nullptr);
  delete corner;
}

TEST(WindowMenuGui, TheOpenMenuTakesItsKeys) {
  auto form = FormWithMenu({biSystemMenu, biMinimize});
  int closes = 0;
  // caNone keeps the form open, so each close request only bumps the counter.
  form->OnClose = [&](TObject*, TCloseAction& action) {
    ++closes;
    action = caNone;
  };
  form->Show();
  // Lets the window finish showing before the menu is popped up on it.
  QApplication::processEvents();
  TWindowMenu* menu = TWindowMenu::Of(form.get());
  // Esc closes it choosing nothing; Up and Enter choose the last item.
  ASSERT_TRUE(OpenWindowMenu(form.get()));
  auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  QTest::keyClick(popup, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(menu->Showing());
  ASSERT_TRUE(OpenWindowMenu(form.get()));
  popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  // With nothing highlighted, Up moves to the last item. Return then sends one close request
  // through OnClose.
  QTest::keyClick(popup, Qt::Key_Up);
  ASSERT_NE(popup->activeAction(), nullptr);
  EXPECT_EQ(popup->activeAction()->text(), QString::fromUtf8("&Zavřít"));
  QTest::keyClick(popup, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(menu->Showing());
}

}  // namespace
