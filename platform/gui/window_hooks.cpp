// Per-form hook chains, form notices, user-move detection and keep-above.
//
// Invariants: a form's chain lists its hooks in the order they were added;
// dispatch walks a snapshot and skips hooks removed meanwhile, so a hook may
// leave (or be freed) inside its own handler; the per-form state dies with
// the form (FormGone from its destructor).
#include "platform/gui/window_hooks.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/widget_bridge.h"

namespace {

// One record per form: its hooks in the order added; the client-area top-left last requested,
// which a Move event must match to count as the program's own; keepAbove as last set; the last
// nonzero native window id seen; and the settle timer, created on the first user move.
struct FormState {
  std::vector<TWindowHook*> hooks;
  TPoint requested{-32768, -32768};
  bool keepAbove = false;
  unsigned long long lastWinId = 0;
  std::unique_ptr<QTimer> settle;
};

// Never destroyed: forms freed from an exit handler still look here.
std::map<const TCustomForm*, FormState>& States() {
  static auto* states = new std::map<const TCustomForm*, FormState>;
  return *states;
}

// Only looks the form up and never inserts, unlike States()[form], which creates a record.
FormState* Find(const TCustomForm* form) {
  auto it = States().find(form);
  return it == States().end() ? nullptr : &it->second;
}

// Walks a snapshot of the chain by recursion from the newest hook. With A then B added, the order
// is B.Before, A.Before, own, A.After, B.After. If B sets handled, neither A nor own runs, the
// result is true, and B.After still runs. With no own handler the innermost step yields false.
bool Dispatch(TCustomForm* form, TWindowMessage& message, const std::function<bool()>& own) {
  FormState* state = Find(form);
  std::vector<TWindowHook*> chain = state ? state->hooks : std::vector<TWindowHook*>{};
  // Newest hook first; each one wraps the older ones and the form.
  std::function<bool(int)> step = [&](int i) -> bool {
    if (i < 0) return own ? own() : false;
    TWindowHook* hook = chain[static_cast<std::size_t>(i)];
    // Reads the live chain, so a hook removed after the snapshot was taken is skipped.
    if (!HasWindowHook(form, hook)) return step(i - 1);
    bool handled = false;
    const bool ok = gui_detail::Guard(form, [&] { hook->BeforeMessage(message, handled); });
    // When Guard reports that BeforeMessage failed, that hook's AfterMessage is skipped and the
    // message goes on inward.
    if (!ok) return step(i - 1);
    const bool result = handled ? true : step(i - 1);
    // Checked again because the hook, or an inner one, may have removed it while the message was
    // inside.
    if (HasWindowHook(form, hook)) gui_detail::Guard(form, [&] { hook->AfterMessage(message); });
    return result;
  };
  return step(static_cast<int>(chain.size()) - 1);
}

// Timer callback. If a pointer button is still down the drag may go on, so it re-arms at 50 ms. It
// does nothing once FormGone has erased the state.
void Settle(TCustomForm* form) {
  FormState* state = Find(form);
  if (!state || !state->settle) return;
  if (PointerButtonsHeld()) {
    state->settle->start(50);
    return;
  }
  SendFormNotice(form, TFormNotice::MoveSettled);
}

}  // namespace

void AddWindowHook(TCustomForm* form, TWindowHook* hook) {
  if (!form || !hook) return;
  auto& hooks = States()[form].hooks;
  // Duplicates are ignored, so a hook added twice runs once per message.
  if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void RemoveWindowHook(TCustomForm* form, TWindowHook* hook) {
  // Uses Find, so removing from a form with no record creates none.
  if (FormState* state = Find(form))
    state->hooks.erase(std::remove(state->hooks.begin(), state->hooks.end(), hook), state->hooks.end());
}

bool HasWindowHook(TCustomForm* form, const TWindowHook* hook) {
  FormState* state = Find(form);
  return state && std::find(state->hooks.begin(), state->hooks.end(), hook) != state->hooks.end();
}

int WindowHookCount(TCustomForm* form) {
  FormState* state = Find(form);
  return state ? static_cast<int>(state->hooks.size()) : 0;
}

void SendFormNotice(TCustomForm* form, TFormNotice notice, int param) {
  if (!form) return;
  TWindowMessage message;
  message.Notice = notice;
  message.Param = param;
  Dispatch(form, message, nullptr);
}

void PostFormNotice(TCustomForm* form, TFormNotice notice, int param) {
  if (!form) return;
  QPointer<QWidget> window = form->Widget();
  QTimer::singleShot(0, window.data(), [form, window, notice, param] {
    // Runs on a later loop turn with the widget as context. It is dropped if the widget is
    // destroyed or FormGone has erased the form's state.
    if (window && Find(form)) SendFormNotice(form, notice, param);
  });
}

unsigned long long NativeWindowId(TCustomForm* form) {
  QWidget* w = form ? form->Widget() : nullptr;
  // internalWinId is 0 until a native window exists, and that maps to 0 here.
  return w && w->internalWinId() ? static_cast<unsigned long long>(w->internalWinId()) : 0;
}

void RecreateWnd(TCustomForm* form) {
  if (form) form->RecreateWnd();
}

void SetKeepAbove(TCustomForm* form, bool on) {
  if (!form) return;
  States()[form].keepAbove = on;
  QWidget* w = form->Widget();
  Qt::WindowFlags flags = w->windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, on);
  // overrideWindowFlags keeps the widget's record in step without the
  // hide-and-recreate that setWindowFlags does; the native window changes
  // its state in place.
  w->overrideWindowFlags(flags);
  // Without a native window yet, only the widget's flag record is updated.
  if (QWindow* handle = w->windowHandle()) handle->setFlags(flags);
}

bool KeepAbove(const TCustomForm* form) {
  const FormState* state = Find(form);
  return state && state->keepAbove;
}

bool StartSystemMove(TCustomForm* form) {
  QWindow* handle = form ? form->Widget()->windowHandle() : nullptr;
  // False for a hidden form or one with no native window; otherwise the window system's answer.
  return handle && form->Widget()->isVisible() && handle->startSystemMove();
}

bool StartSystemResize(TCustomForm* form) {
  QWindow* handle = form ? form->Widget()->windowHandle() : nullptr;
  return handle && form->Widget()->isVisible() && handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
}

namespace {

// When set, returned for every visible form that has a native window.
std::optional<TRect> gFrameOverride;

TRect NominalExtents(const TCustomForm* form) {
  const TFrameMetrics m = FrameMetricsOf(form->BorderStyle());
  // For example, border 4 and caption 20 give (4, 24, 4, 4).
  return Rect(m.border, m.border + m.caption, m.border, m.border);
}

}  // namespace

TRect WindowFrameExtents(TCustomForm* form) {
  QWidget* w = form->Widget();
  QWindow* handle = w->windowHandle();
  // Order matters: a hidden form reports nominal extents even while an override is set.
  if (!handle || !w->isVisible()) return NominalExtents(form);
  if (gFrameOverride) return *gFrameOverride;
  // The offscreen platform draws no frame and invents its own margins.
  if (QGuiApplication::platformName() == "offscreen") return NominalExtents(form);
  const QMargins m = handle->frameMargins();
  return Rect(m.left(), m.top(), m.right(), m.bottom());
}

TRect OuterFrameRect(TCustomForm* form) {
  const TRect e = WindowFrameExtents(form);
  const TRect n = NominalExtents(form);
  // BoundsRect includes the nominal frame, which is swapped for the real one. With bounds
  // (100,100,500,400), nominal (4,24,4,4) and real (1,30,1,1), the result is (103,94,497,397).
  const TRect b = form->BoundsRect();
  return Rect(b.Left + n.Left - e.Left, b.Top + n.Top - e.Top, b.Right - n.Right + e.Right,
              b.Bottom - n.Bottom + e.Bottom);
}

TPoint FormPositionForOuter(TCustomForm* form, TPoint p) {
  const TRect e = WindowFrameExtents(form);
  const TRect n = NominalExtents(form);
  // Inverse of OuterFrameRect's corner: with the numbers above, p = (103,94) gives (103+1-4,
  // 94+30-24) = (100,100).
  return Point(p.x + e.Left - n.Left, p.y + e.Top - n.Top);
}

void SetWindowFrameExtentsOverride(const TRect* extents) {
  if (extents)
    gFrameOverride = *extents;
  else
    gFrameOverride.reset();
}

void SimulateUserMove(TCustomForm* form, int left, int top) {
  if (!form) return;
  TFrameMetrics m = FrameMetricsOf(form->BorderStyle());
  QWidget* w = form->Widget();
  // Moves the client area to left+border, top+border+caption and keeps the size. No requested
  // position is noted, so NoteWindowMoved takes the move as the user's.
  w->setGeometry(QRect(QPoint(left + m.border, top + m.border + m.caption), w->size()));
}

namespace gui_detail {

// Must be noted before the move is asked for, so the Move event that follows matches it and is
// ignored.
void NoteRequestedPosition(TCustomForm* form, TPoint clientTopLeft) { States()[form].requested = clientTopLeft; }

void NoteWindowMoved(TCustomForm* form, TPoint clientTopLeft) {
  FormState& state = States()[form];
  if (clientTopLeft.x == state.requested.x && clientTopLeft.y == state.requested.y) return;
  if (!form->Widget()->isVisible()) return;
  if (!state.settle) {
    state.settle = std::make_unique<QTimer>();
    state.settle->setSingleShot(true);
    // The timer is owned by the form's state and destroyed by FormGone's erase, so the raw form
    // pointer is not used after the form is gone.
    QObject::connect(state.settle.get(), &QTimer::timeout, [form] { Settle(form); });
  }
  // Restarted by every user move, so MoveSettled comes only 120 ms after the last one.
  state.settle->start(120);
  SendFormNotice(form, TFormNotice::UserMoved);
}

bool RunWindowHooks(TCustomForm* form, QEvent* event, const std::function<bool()>& ownHandling) {
  if (event->type() == QEvent::WinIdChange) {
    FormState& state = States()[form];
    const unsigned long long id = NativeWindowId(form);
    if (id != 0) {
      // The first nonzero id is only recorded. A later, different one posts WindowRecreated, while
      // a change to 0 is ignored.
      if (state.lastWinId != 0 && state.lastWinId != id) PostFormNotice(form, TFormNotice::WindowRecreated);
      state.lastWinId = id;
    }
  }
  // A form with no hooks skips building a message.
  if (!FormHasHooks(form)) return ownHandling();
  TWindowMessage message;
  message.Event = event;
  return Dispatch(form, message, ownHandling);
}

bool FormHasHooks(const TCustomForm* form) {
  const FormState* state = Find(form);
  return state && !state->hooks.empty();
}

// Erasing destroys the settle timer and the chain. Later lookups find nothing, so pending posted
// notices and Settle do nothing.
void FormGone(TCustomForm* form) { States().erase(form); }

}  // namespace gui_detail
