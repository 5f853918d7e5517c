// Forms: the top-level window, its nominal frame, showing and closing,
// modal runs and the focus and dialog-key logic every form shares.
//
// Invariants: the Qt window is the client area plus the menu bar, placed
// inside the nominal frame of the border style; activeControl_ is the
// control keys go to (recorded before the exit handlers run);
// enteredControl_ is the control whose enter handlers have run.
#include "platform/gui/forms.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <set>

#include "platform/gui/actions.h"
#include "platform/gui/application.h"
#include "platform/gui/menus.h"
#include "platform/gui/std_controls.h"
#include "platform/gui/widget_bridge.h"
#include "platform/gui/window_hooks.h"
#include "platform/gui/window_menu.h"

using namespace gui_detail;

namespace {

// Never destroyed: a program that ends through exit() (Halt) frees its
// forms from an exit handler that may run after the statics are gone.
std::vector<TCustomForm*>& FormList() {
  static auto* forms = new std::vector<TCustomForm*>;
  return *forms;
}

std::set<TCustomForm*>& Released() {
  static auto* released = new std::set<TCustomForm*>;
  return *released;
}

TCustomForm* gActiveForm = nullptr;

}  // namespace

// Each border style maps to fixed pixel sizes for its border and caption rather than ones queried
// from the window manager; ClientWidth, ClientHeight, ApplyGeometry and FrameFromWindow all derive
// the client rectangle from these, so changing a value moves every form's client area.
TFrameMetrics FrameMetricsOf(TFormBorderStyle style) {
  switch (style) {
    case bsNone:
      return {0, 0};
    case bsSingle:
    case bsDialog:
      return {3, 19};
    case bsSizeable:
      return {4, 19};
    case bsToolWindow:
      return {3, 16};
    case bsSizeToolWin:
      return {4, 16};
  }
  // Reached only for a value outside the enumeration, which is then treated like bsNone with no
  // frame.
  return {0, 0};
}

TSize CaptionButtonSizeOf(bool smallCaption) { return smallCaption ? TSize{12, 15} : TSize{18, 18}; }

// The form's window: the client area with the menu bar on top.
class TCustomForm::Window : public BridgeWidget<QWidget> {
 public:
  // Set by the form's constructor and cleared by its destructor, so events that reach the widget
  // after the form is gone are passed through without touching it.
  TCustomForm* form = nullptr;

 protected:
  // Qt never closes the window by itself: the request goes to WindowCloseRequested and then Close,
  // which may hide, minimise, release or veto.
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (form) Guard(form, [&] { form->WindowCloseRequested(); });
  }
  // Rebuilds the nominal frame from the new position; only moves that ApplyGeometry did not cause
  // (syncingFrame_ unset) are reported through NoteWindowMoved.
  void moveEvent(QMoveEvent* e) override {
    BridgeWidget<QWidget>::moveEvent(e);
    if (form) {
      form->FrameFromWindow();
      if (!form->syncingFrame_) NoteWindowMoved(form, Point(geometry().x(), geometry().y()));
    }
  }
  void resizeEvent(QResizeEvent* e) override {
    BridgeWidget<QWidget>::resizeEvent(e);
    if (form) form->FrameFromWindow();
  }
  bool event(QEvent* e) override {
    // The form's hook chain (window add-ons) sees every event around the
    // form's own handling.
    if (form) return RunWindowHooks(form, e, [&] { return OwnEvent(e); });
    return OwnEvent(e);
  }
  // Activation and deactivation drive WindowActivated before the base class sees the event, so
  // gActiveForm and the focus are updated first.
  bool OwnEvent(QEvent* e) {
    if (form) {
      if (e->type() == QEvent::WindowActivate) form->WindowActivated(true);
      if (e->type() == QEvent::WindowDeactivate) form->WindowActivated(false);
    }
    return BridgeWidget<QWidget>::event(e);
  }

 public:
  // The native window is destroyed and made again; a window that was visible is hidden first and
  // shown again afterwards.
  void Recreate() {
    const bool shown = isVisible();
    if (shown) hide();
    destroy(true, true);
    create();
    if (shown) show();
  }
};

// ------------------------------------------------------------- TCustomForm

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner, MakeWidget<Window>()) {
  // Widget() is the Window built in the initializer list, so the downcast matches the type made.
  window_ = static_cast<Window*>(Widget());
  window_->form = this;
  // The form objects own the window's lifetime (delete or Release), so a Qt close must never
  // delete the widget behind a live form.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  // The form stays in the loading state until AfterConstruction; meanwhile SetActiveControl
  // accepts controls that cannot yet take focus.
  BeginLoading();
  visible_ = false;
  parentFont_ = false;
  parentColor_ = false;
  color_ = clBtnFace;
  // Quiet bounds first, then one ApplyGeometry, so no resize or move handlers run during
  // construction.
  SetBoundsQuietly(0, 0, 320, 240);
  ApplyWindowFlags();
  ApplyGeometry();
  ApplyFontAndColor();
  // Every form is registered here; the destructor removes it, and ShowModal checks this list
  // before reactivating a form that may have been freed.
  FormList().push_back(this);
}

TCustomForm::~TCustomForm() {
  // OnDestroy runs here only if Release's timer has not already fired it; destroyFired_ keeps it
  // to one call.
  BeforeDestruction();
  Destroying();
  // Cancels a pending Release, so its queued callback finds the form gone and does nothing.
  Released().erase(this);
  auto& list = FormList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (gActiveForm == this) gActiveForm = nullptr;
  if (menu_) {
    menu_->DetachFrom(this);
    menu_->RemoveFreeNotification(this);
  }
  menu_ = nullptr;
  activeControl_ = nullptr;
  enteredControl_ = nullptr;
  // Detaching the window first means Qt events raised by the remaining teardown no longer reach
  // this half-destroyed form.
  window_->form = nullptr;
  FormGone(this);
  WindowMenuFormGone(this);
}

TCustomForm* TCustomForm::ActiveFormInstance() { return gActiveForm; }
const std::vector<TCustomForm*>& TCustomForm::AllForms() { return FormList(); }

void TCustomForm::AfterConstruction() {
  // Runs once: SetVisible and ShowModal call it for a form shown before construction was
  // completed.
  if (created_) return;
  created_ = true;
  // Everything made in the constructor is loaded now, in creation order.
  BeginLoading();
  EndLoading();
  if (OnCreate) Guard(this, [&] { OnCreate(this); });
}

void TCustomForm::BeforeDestruction() {
  // Both Release's timer and the destructor call this; the flag keeps OnDestroy to one run.
  if (destroyFired_) return;
  destroyFired_ = true;
  if (OnDestroy) Guard(this, [&] { OnDestroy(this); });
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // The assigned menu was freed: drop the pointer without detaching and give the menu bar's height
  // back to the client area.
  if (operation == TOperation::opRemove && component == menu_) {
    menu_ = nullptr;
    ApplyGeometry();
  }
}

// ---- window

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == borderStyle_) return;
  // The frame rectangle stays; the client area follows the new frame.
  borderStyle_ = style;
  ApplyWindowFlags();
  ApplyGeometry();
  Realign();
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
  borderIcons_ = icons;
  ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
  formStyle_ = style;
  ApplyWindowFlags();
}

namespace {

// CustomizeWindowHint makes Qt show only the buttons asked for; minimise and maximise need
// biSystemMenu too, and dialogs and tool windows never get them.
Qt::WindowFlags WindowFlagsFor(TFormBorderStyle style, TBorderIcons icons, TFormStyle formStyle) {
  Qt::WindowFlags f;
  switch (style) {
    case bsNone:
      f = Qt::Window | Qt::FramelessWindowHint;
      break;
    case bsSingle:
    case bsSizeable:
      f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      if (icons.Contains(biSystemMenu)) {
        if (icons.Contains(biMinimize)) f |= Qt::WindowMinimizeButtonHint;
        if (icons.Contains(biMaximize)) f |= Qt::WindowMaximizeButtonHint;
      }
      break;
    case bsDialog:
      f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      f = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      break;
  }
  // Close button and system menu come only with a border and biSystemMenu.
  if (style != bsNone && icons.Contains(biSystemMenu)) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (formStyle == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
  return f;
}

}  // namespace

// Qt hides a visible widget when its window flags change, so a shown form is shown again;
// identical flags return early to avoid that flicker.
void TCustomForm::ApplyWindowFlags() {
  bool shown = window_->isVisible();
  Qt::WindowFlags f = WindowFlagsFor(borderStyle_, borderIcons_, formStyle_);
  // A border or icon change keeps the keep-above state set in place.
  if (KeepAbove(this)) f |= Qt::WindowStaysOnTopHint;
  if (window_->windowFlags() == f) return;
  window_->setWindowFlags(f);
  if (shown) window_->show();
}

TWindowState TCustomForm::WindowState() const {
  // While hidden the state asked for is kept in pendingState_ and applied by SetVisible on the
  // next show.
  if (!window_->isVisible()) return pendingState_;
  Qt::WindowStates s = window_->windowState();
  if (s & Qt::WindowMinimized) return wsMinimized;
  if (s & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

// Normal clears both minimised and maximised; maximising also clears minimised, leaving other
// state bits as they were.
void TCustomForm::SetWindowState(TWindowState state) {
  pendingState_ = state;
  if (!window_->isVisible()) return;
  switch (state) {
    case wsNormal:
      window_->setWindowState(window_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
      break;
    case wsMinimized:
      window_->setWindowState(window_->windowState() | Qt::WindowMinimized);
      break;
    case wsMaximized:
      window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
      break;
  }
}

void TCustomForm::SetMenu(TMainMenu* menu) {
  if (menu == menu_) return;
  if (menu_) {
    menu_->DetachFrom(this);
    menu_->RemoveFreeNotification(this);
  }
  menu_ = menu;
  if (menu_) {
    // The free notification lets Notification clear menu_ if the menu is destroyed while attached.
    menu_->FreeNotification(this);
    menu_->AttachTo(this);
  }
  // The frame stays; the client area loses (or regains) the menu bar.
  ApplyGeometry();
  Realign();
}

// The menu bar sits inside the Qt window, so it is reported as a top inset of that window.
TRect TCustomForm::NonClientInsets() const { return Rect(0, menu_ ? kMenuBarHeight : 0, 0, 0); }

// Example: a bsNone form 320 wide has a client width of 320; the result never goes below zero.
int TCustomForm::ClientWidth() const {
  TFrameMetrics m = FrameMetricsOf(borderStyle_);
  return std::max(0, width_ - 2 * m.border);
}

// With bsNone, no menu and height 240 the client height is 240; with a menu it is 240 minus
// kMenuBarHeight, since the Qt window holds the menu bar above the client area.
int TCustomForm::ClientHeight() const {
  TFrameMetrics m = FrameMetricsOf(borderStyle_);
  return std::max(0, height_ - 2 * m.border - m.caption - (menu_ ? kMenuBarHeight : 0));
}

// The inverse of ClientWidth: the frame grows by both borders; the setter does not clamp negative
// input.
void TCustomForm::SetClientWidth(int w) {
  TFrameMetrics m = FrameMetricsOf(borderStyle_);
  SetWidth(w + 2 * m.border);
}

void TCustomForm::SetClientHeight(int h) {
  TFrameMetrics m = FrameMetricsOf(borderStyle_);
  SetHeight(h + 2 * m.border + m.caption + (menu_ ? kMenuBarHeight : 0));
}

// The Qt window is the frame minus borders and caption, menu bar included; sizes are kept at least
// 1 so Qt never gets an empty geometry.
void TCustomForm::ApplyGeometry() {
  TFrameMetrics m = FrameMetricsOf(borderStyle_);
  QRect client(left_ + m.border, top_ + m.border + m.caption, std::max(1, width_ - 2 * m.border),
               std::max(1, height_ - 2 * m.border - m.caption));
  NoteRequestedPosition(this, Point(client.x(), client.y()));
  // While syncingFrame_ is set, moveEvent and resizeEvent do not write the window's geometry back
  // into the frame nor report a user move.
  syncingFrame_ = true;
  bool fixed = borderStyle_ != bsSizeable && borderStyle_ != bsSizeToolWin;
  // Fixed styles pin the window to this size so the user cannot resize it; sizeable ones lift the
  // limits a previous fixed style left.
  if (fixed) {
    window_->setFixedSize(client.size());
  } else {
    window_->setMinimumSize(0, 0);
    window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  window_->setGeometry(client);
  syncingFrame_ = false;
  if (menu_) menu_->PlaceIn(window_, client.width());
  for (TControl* c : controls_) c->ApplyGeometry();
  if (surface_) surface_->InvalidateAll();
}

// The inverse of ApplyGeometry: the window's geometry is widened by borders and caption to give
// the nominal frame.
void TCustomForm::FrameFromWindow() {
  if (syncingFrame_ || !window_->isVisible()) return;
  // A maximised window's size is the form's size too: its controls are laid
  // out in the window the user sees, not in the size it had before.
  if (window_->windowState() & Qt::WindowMinimized) return;
  TFrameMetrics m = FrameMetricsOf(borderStyle_);
  QRect g = window_->geometry();
  int left = g.x() - m.border, top = g.y() - m.border - m.caption;
  int width = g.width() + 2 * m.border, height = g.height() + 2 * m.border + m.caption;
  // A pure move changes only left and top; realigning and the Resize handler run only when the
  // size changed.
  bool sized = width != width_ || height != height_;
  SetBoundsQuietly(left, top, width, height);
  if (sized) {
    if (menu_) menu_->PlaceIn(window_, g.width());
    Realign();
    Guard(this, [&] { Resize(); });
  }
}

// True only when the form wants to be visible and Qt has it shown as well.
bool TCustomForm::Showing() const { return visible_ && window_->isVisible(); }

void TCustomForm::RecreateWnd() { window_->Recreate(); }

void TCustomForm::TextChanged() {
  window_->setWindowTitle(ToQt(Caption(), CodePage()));
}

void TCustomForm::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
}

// ---- showing and closing

void TCustomForm::PlaceOnShow() {
  // Positions other than the centred ones keep the bounds as set.
  TCustomForm* center = nullptr;
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
      break;
    case poMainFormCenter:
      center = Application->MainForm();
      break;
    case poOwnerFormCenter:
      center = dynamic_cast<TCustomForm*>(Owner());
      if (!center) center = Application->MainForm();
      break;
    default:
      return;
  }
  int x, y;
  // Example: a form 200 wide centred on an owner at left 100 and 640 wide gets x = 100 + (640 -
  // 200) / 2 = 320; a result left of the screen edge is clamped to 0.
  if (center && center != this) {
    x = center->Left() + (center->Width() - width_) / 2;
    y = center->Top() + (center->Height() - height_) / 2;
  } else {
    x = (Screen->Width() - width_) / 2;
    y = (Screen->Height() - height_) / 2;
  }
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  SetBounds(x, y, width_, height_);
}

void TCustomForm::SetVisible(bool visible) {
  // Returns only when the flag and the Qt window agree, so a form whose window was hidden behind
  // its back can still be shown again.
  if (visible == visible_ && visible == window_->isVisible()) return;
  if (visible) {
    if (!created_) AfterConstruction();
    visible_ = true;
    PlaceOnShow();
    Guard(this, [&] { DoShow(); });
    if (!visible_) return;  // OnShow hid it again
    ApplyGeometry();
    StayAboveOwner();
    // A state set while hidden is applied as the window is first shown.
    if (pendingState_ == wsMinimized)
      window_->showMinimized();
    else if (pendingState_ == wsMaximized)
      window_->showMaximized();
    else
      window_->show();
    // With no control chosen yet, the first tab stop gets the focus.
    if (!activeControl_) FocusFirst();
    SyncQtFocus();
  } else {
    // A modal form that is hidden ends its run (else the loop would wait
    // for a window nobody can see).
    if (Modal() && modalResult_ == mrNone) SetModalResult(mrCancel);
    visible_ = false;
    Guard(this, [&] { DoHide(); });
    window_->hide();
    if (active_) WindowActivated(false);
  }
  VisibleChanged();
}

void TCustomForm::StayAboveOwner() {
  // A dialog stays above the form that owns it (or the main form) without
  // being a Qt child of it: the forms own each other, not the widgets.
  // A modal form belongs to the window that was active when it opened: a
  // window manager raises the window a dialog belongs to with it, so a
  // message box over a second window must not bring the main form up.
  TCustomForm* above = nullptr;
  if (Modal()) {
    TCustomForm* active = ActiveFormInstance();
    if (active && active != this && active->Visible()) above = active;
  }
  if (!above) above = dynamic_cast<TCustomForm*>(Owner());
  if (!above || !above->Visible()) above = Application->MainForm();
  if (!above || above == this || !above->Visible()) return;
  // winId() forces creation of the native window so that windowHandle() is not null below.
  window_->winId();
  QWindow* mine = window_->windowHandle();
  QWindow* theirs = above->window_->windowHandle();
  if (mine && theirs && mine != theirs) mine->setTransientParent(theirs);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::Show() {
  SetVisible(true);
  RaiseWindow(window_);
}

void TCustomForm::Hide() { SetVisible(false); }

// A busy form refuses to close; OnCloseQuery may set can to false to veto.
bool TCustomForm::CloseQuery() {
  if (IsBusy(this)) return false;
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::Close() {
  // A modal form only sets its result here; ShowModal's loop then runs CloseModal, which asks
  // CloseQuery and OnClose.
  if (Modal()) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // Closing the main form ends the application whatever action OnClose chose, unless it chose
  // caNone.
  if (Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    case caFree:
      Release();
      break;
    case caNone:
      break;
  }
}

// Returns false only when the form is busy; a close vetoed by the handlers still returns true.
bool TCustomForm::WindowCloseRequested() {
  if (IsBusy(this)) return false;
  Close();
  return true;
}

// Any result other than mrNone ends the current modal loop run; mrNone leaves it running.
void TCustomForm::SetModalResult(TModalResult result) {
  modalResult_ = result;
  if (result != mrNone && modalLoop_) modalLoop_->quit();
}

// A veto, a caNone action or an exception from a handler resets the result to mrNone, so
// ShowModal's loop keeps the form open.
void TCustomForm::CloseModal() {
  try {
    TCloseAction action = caNone;
    if (CloseQuery()) {
      action = caHide;
      DoClose(action);
    }
    if (action == caNone) modalResult_ = mrNone;
    if (action == caFree) Release();
  } catch (const std::exception& e) {
    modalResult_ = mrNone;
    Application->HandleException(this, e);
  }
}

TModalResult TCustomForm::ShowModal() {
  // A form that is visible, disabled or already modal cannot start a modal run.
  if (Visible() || !Enabled() || Modal()) throw EInvalidOperation("Cannot make a visible window modal");
  if (!created_) AfterConstruction();
  TCustomForm* previous = gActiveForm;
  modalResult_ = mrNone;
  // The form's, the application's and the global modal counters rise here and the first two fall
  // in finish, on both the normal and the exception path.
  ++modalLevel_;
  ++Application->modalLevel_;
  ++gModalStarts;
  QEventLoop loop;
  modalLoop_ = &loop;
  auto finish = [&] {
    modalLoop_ = nullptr;
    window_->hide();
    visible_ = false;
    window_->setWindowModality(Qt::NonModal);
    --modalLevel_;
    --Application->modalLevel_;
    if (active_) WindowActivated(false);
    // The form that was active before is reactivated only if it still exists and is visible, since
    // it may have been freed during the modal run.
    if (previous && previous != this && std::count(FormList().begin(), FormList().end(), previous) &&
        previous->Visible()) {
      previous->Widget()->activateWindow();
      previous->WindowActivated(true);
    }
  };
  try {
    window_->setWindowModality(Qt::ApplicationModal);
    Show();
    while (true) {
      // The loop runs only while there is no result; a result already set by Show or its handlers
      // skips it.
      if (modalResult_ == mrNone && !Application->Terminated()) loop.exec();
      if (Application->Terminated()) modalResult_ = mrCancel;
      if (modalResult_ == mrNone) continue;
      CloseModal();
      // Example: OnCloseQuery vetoes, CloseModal resets to mrNone and the loop runs again; after
      // Terminate the result is mrCancel, and if CloseModal then resets it the loop still ends and
      // the next line restores mrCancel.
      if (modalResult_ != mrNone || Application->Terminated()) break;
    }
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    Guard(this, [&] { DoHide(); });
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return modalResult_;
}

// Deletion is deferred to a zero-delay timer so the form outlives the handler that released it; a
// second Release queues another callback that finds the form already removed.
void TCustomForm::Release() {
  Released().insert(this);
  QTimer::singleShot(0, qApp, [form = this] {
    if (!Released().count(form)) return;
    Released().erase(form);
    form->BeforeDestruction();
    delete form;
  });
}

void TCustomForm::SetFocus() {
  // Does nothing for a form that is already active.
  if (!active_) {
    if (!Visible() || !Enabled()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    RaiseWindow(window_);
    WindowActivated(true);
  }
}

// ---- activation

void TCustomForm::WindowActivated(bool active) {
  // Repeated activation or deactivation is ignored, so handlers run once per change.
  if (active == active_) return;
  active_ = active;
  if (active) {
    gActiveForm = this;
    if (!activeControl_) FocusFirst();
    // Runs the exit and enter handlers when the remembered control differs from the one last
    // entered.
    if (activeControl_ && enteredControl_ != activeControl_) SetFocusedControl(activeControl_);
    SyncQtFocus();
    Guard(this, [&] { Activate(); });
  } else {
    if (gActiveForm == this) gActiveForm = nullptr;
    CancelPopups(nullptr, nullptr);
    Guard(this, [&] { Deactivate(); });
  }
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

// ---- focus

void TCustomForm::FocusFirst() {
  // Picks the first control in tab order that can take focus and is a tab stop; with none,
  // activeControl_ stays null.
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  for (TWinControl* c : list)
    if (c->CanFocus() && c->TabStop()) {
      activeControl_ = c;
      return;
    }
}

// With no active control, Qt focus rests on the window itself so keys still reach the form.
void TCustomForm::SyncQtFocus() {
  if (activeControl_) {
    if (QWidget* w = activeControl_->FocusWidget()) w->setFocus(Qt::OtherFocusReason);
  } else {
    window_->setFocus(Qt::OtherFocusReason);
  }
}

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control == activeControl_) return;
  // During loading the CanFocus test is skipped, so a control may be chosen before it is shown.
  if (control && (control == this || GetParentForm(control) != this || (!IsLoading() && !control->CanFocus())))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  // Only an active, showing form runs the exit and enter handlers; otherwise the choice is
  // recorded and applied on activation.
  if (active_ && Showing() && !IsLoading()) {
    SetFocusedControl(control);
    return;
  }
  activeControl_ = control;
  if (Showing()) SyncQtFocus();
}

void TCustomForm::FocusControl(TWinControl* control) {
  if (!control->CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  bool wasActive = active_;
  SetActiveControl(control);
  // An inactive form is also brought forward and activated.
  if (!wasActive) SetFocus();
}

namespace {

// Walks a and its parents outwards and returns the first one whose ContainsControl accepts b; null
// when none does.
TWinControl* CommonAncestor(TWinControl* a, TWinControl* b) {
  for (TWinControl* x = a; x; x = x->Parent())
    if (x->ContainsControl(b)) return x;
  return nullptr;
}

}  // namespace

// Every move bumps focusSerial_, so a handler that moves the focus again is seen as a change in
// the serial.
bool TCustomForm::SetFocusedControl(TWinControl* target) {
  if (inExit_) {
    // A handler moves the focus while the previous control is being left:
    // record it; the move in progress sees the change and gives way.
    activeControl_ = target;
    ++focusSerial_;
    return true;
  }
  // Re-focusing the control already entered only resyncs Qt focus and runs no handlers.
  if (target == enteredControl_ && target == activeControl_) {
    SyncQtFocus();
    return true;
  }
  TWinControl* old = enteredControl_;
  activeControl_ = target;
  int serial = ++focusSerial_;
  bool vetoed = false;
  if (old && old != target) {
    TWinControl* common = target ? CommonAncestor(old, target) : this;
    inExit_ = true;
    try {
      // Exit handlers run from the old control outwards to the common ancestor, which is not left.
      // Example: moving from an edit in panel A to one in panel B exits the edit and A, then
      // enters B and the new edit.
      for (TWinControl* c = old; c && c != common && c != this; c = c->Parent()) {
        c->DoExit();
        if (focusSerial_ != serial) break;
      }
    } catch (const std::exception& e) {
      inExit_ = false;
      activeControl_ = old;
      SyncQtFocus();
      Application->HandleException(old, e);
      Guard(old, [&] { old->FocusKept(); });
      return false;
    }
    inExit_ = false;
    if (focusSerial_ != serial) {
      vetoed = true;
      // A handler that sent the focus back to the old control, or to none, vetoes the move; one
      // that picked another control redirects it there.
      if (activeControl_ == old || !activeControl_) {
        activeControl_ = old;
        SyncQtFocus();
        Guard(old, [&] { old->FocusKept(); });
        return false;
      }
      target = activeControl_;
    }
  }
  TWinControl* from = old;
  enteredControl_ = target;
  if (from != target) NotifyFocusChanged(target);
  SyncQtFocus();
  // Pop-ups of the control left behind close.
  if (from && from != target) CancelPopupsOwnedBy(from, target);
  if (target) {
    TWinControl* common = from ? CommonAncestor(from, target) : this;
    std::vector<TWinControl*> chain;
    // The chain is built outermost first so containers are entered before the controls inside
    // them.
    for (TWinControl* c = target; c && c != common && c != this; c = c->Parent()) chain.insert(chain.begin(), c);
    int enterSerial = focusSerial_;
    for (TWinControl* c : chain) {
      Guard(c, [&] { c->DoEnter(); });
      // A focus move started by an enter handler stops the rest of the chain.
      if (focusSerial_ != enterSerial) break;
    }
  }
  // A redirected move still reports false to the caller.
  return !vetoed;
}

void TCustomForm::ControlGoing(TControl* control) {
  auto* w = dynamic_cast<TWinControl*>(control);
  if (!w) return;
  bool hadFocus = false;
  // A removed container that holds the focus leaves none behind; Qt focus parks on the window
  // unless the form itself is being destroyed.
  if (activeControl_ && w->ContainsControl(activeControl_)) {
    activeControl_ = nullptr;
    hadFocus = true;
  }
  if (enteredControl_ && w->ContainsControl(enteredControl_)) {
    enteredControl_ = nullptr;
    hadFocus = true;
  }
  if (hadFocus && !IsDestroying()) window_->setFocus(Qt::OtherFocusReason);
}

void TCustomForm::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  // Tab walks the whole form; arrows stay among current's siblings.
  TWinControl* scope = this;
  // Arrows search only current's parent and skip controls nested deeper; Tab searches the whole
  // form.
  if (!checkTabStop && current && current->Parent()) scope = current->Parent();
  std::vector<TWinControl*> list;
  scope->GetTabOrderList(list);
  if (list.empty()) return;
  int n = static_cast<int>(list.size());
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (list[static_cast<std::size_t>(i)] == current) start = i;
  // Example: with 3 controls and current not found, forward starts at -1 so the first candidate is
  // index 0; backward starts at 3 so it is index 2.
  if (start < 0) start = forward ? -1 : n;
  for (int step = 1; step <= n; ++step) {
    int i = ((start + (forward ? step : -step)) % n + n) % n;
    TWinControl* c = list[static_cast<std::size_t>(i)];
    // The search went all the way round to current without finding another control.
    if (c == current) return;
    if (!checkTabStop && c->Parent() != scope) continue;
    if (!c->CanFocus() || (checkTabStop && !c->TabStop())) continue;
    SetFocusedControl(c);
    return;
  }
}

TButton* TCustomForm::FindButton(bool wantDefault) const {
  // Every control directly in a container is tested before any nested in its child containers, and
  // the first focusable match wins.
  std::vector<const TWinControl*> stack{this};
  while (!stack.empty()) {
    const TWinControl* w = stack.back();
    stack.pop_back();
    for (int i = w->ControlCount() - 1; i >= 0; --i) {
      TControl* c = w->Controls(i);
      if (auto* b = dynamic_cast<TButton*>(c)) {
        if ((wantDefault ? b->Default() : b->Cancel()) && b->CanFocus()) return b;
      }
      if (auto* cw = dynamic_cast<TWinControl*>(c)) stack.push_back(cw);
    }
  }
  return nullptr;
}

bool TCustomForm::DialogKey(Word key, TShiftState shift) {
  // Any Alt combination is left to menus and shortcuts.
  if (shift.Contains(ssAlt)) return false;
  // Only Shift, Alt and Ctrl count as modifiers for Return and Escape.
  TShiftState keys = shift * TShiftState{ssShift, ssAlt, ssCtrl};
  switch (key) {
    case VK_TAB:
      if (shift.Contains(ssCtrl)) return false;
      SelectNext(activeControl_, !shift.Contains(ssShift), true);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (!activeControl_) return false;
      SelectNext(activeControl_, key == VK_RIGHT || key == VK_DOWN, false);
      return true;
    case VK_RETURN: {
      if (!keys.Empty()) return false;
      TButton* b = dynamic_cast<TButton*>(activeControl_);
      // The focused button is clicked by Return; otherwise the first focusable default button is.
      if (!b || !b->CanFocus()) b = FindButton(true);
      if (!b) return false;
      // When the focused control fails its exit check the key is still consumed but no click
      // happens.
      if (!CheckExitBeforeAction(b)) return true;
      b->Click();
      return true;
    }
    case VK_ESCAPE: {
      if (!keys.Empty()) return false;
      // Escape clicks the cancel button without any exit check on the focused control.
      TButton* b = FindButton(false);
      if (!b) return false;
      b->Click();
      return true;
    }
    default:
      return false;
  }
}

void TCustomForm::NotifyFocusChanged(TWinControl* focused) {
  // All controls are collected first, so a FocusChanged handler that alters the tree does not
  // disturb the walk.
  std::vector<TControl*> all;
  std::vector<const TWinControl*> stack{this};
  while (!stack.empty()) {
    const TWinControl* w = stack.back();
    stack.pop_back();
    for (int i = 0; i < w->ControlCount(); ++i) {
      TControl* c = w->Controls(i);
      all.push_back(c);
      if (auto* cw = dynamic_cast<TWinControl*>(c)) stack.push_back(cw);
    }
  }
  for (TControl* c : all) Guard(c, [&] { c->FocusChanged(focused); });
}

bool TCustomForm::CheckExitBeforeAction(const TControl* actor) {
  if (auto* b = dynamic_cast<const TButton*>(actor)) {
    // Cancel, mrCancel and mrAbort buttons skip validation of the focused control, so a form can
    // always be left by them.
    if (b->Cancel() || b->ModalResult() == mrCancel || b->ModalResult() == mrAbort) return true;
  }
  TWinControl* focused = activeControl_;
  if (!focused || focused == actor) return true;
  bool passed = true;
  try {
    passed = focused->ExitCheck();
  } catch (const std::exception& e) {
    Application->HandleException(focused, e);
    passed = false;
  }
  // A failed or throwing check keeps the focus where it is and tells the control through
  // FocusKept.
  if (!passed) Guard(focused, [&] { focused->FocusKept(); });
  return passed;
}

bool TCustomForm::IsShortCut(Word key, TShiftState shift) {
  TShortCut sc = ShortCut(key, shift);
  // Bare modifier keys from VK_SHIFT to VK_MENU are never shortcuts.
  if (sc == scNone || (key >= VK_SHIFT && key <= VK_MENU)) return false;
  // The main menu is asked first, then each action list among the form's components in order.
  if (menu_ && menu_->IsShortCut(sc)) return true;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* list = dynamic_cast<TActionList*>(Components(i)))
      if (list->IsShortCut(sc)) return true;
  return false;
}

// ------------------------------------------------------------- TDataModule

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) { BeginLoading(); }

// Runs OnDestroy unless it already ran; destroyFired_ prevents a second call.
TDataModule::~TDataModule() { BeforeDestruction(); }

// Mirrors the form: once only, ends loading, then fires OnCreate.
void TDataModule::AfterConstruction() {
  if (created_) return;
  created_ = true;
  BeginLoading();
  EndLoading();
  if (OnCreate) Guard(this, [&] { OnCreate(this); });
}

void TDataModule::BeforeDestruction() {
  if (destroyFired_) return;
  destroyFired_ = true;
  if (OnDestroy) Guard(this, [&] { OnDestroy(this); });
}
