// The magnet on the form's hook chain.
#include "ui/window_addons/form_magnet.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/window_hooks.h"

namespace {

// Reads the pointer's position in global screen coordinates, which is what the outer frame
// rectangles are compared against.
TPoint CursorPos() {
  const QPoint p = QCursor::pos();
  return TPoint{p.x(), p.y()};
}

// Forms snap by the frame the user sees, which the window manager may draw
// wider or narrower than the form's nominal frame.
void MoveOuterTo(TCustomForm* form, TPoint outerTopLeft) {
  // FormPositionForOuter turns the wanted outer top-left into the form's own position; the width
  // and height stay as they are.
  const TPoint p = FormPositionForOuter(form, outerTopLeft);
  form->SetBounds(p.x, p.y, form->Width(), form->Height());
}

// Appends every magnet owned by root; with deep set it also walks each owned component's own
// components. A magnet reachable twice is appended twice, and Partners drops the repeat.
void Collect(TComponent* root, bool deep, std::vector<TwaFormMagnet*>& out) {
  for (int i = 0; i < root->ComponentCount(); ++i) {
    TComponent* c = root->Components(i);
    if (auto* m = dynamic_cast<TwaFormMagnet*>(c)) out.push_back(m);
    if (deep) Collect(c, deep, out);
  }
}

}  // namespace

TwaFormMagnet::TwaFormMagnet(TComponent* owner) : TwaFormHookComponent(owner) {
  // Starts settled_ at the current outer frame, so glue has a starting place before any move is
  // seen.
  if (TCustomForm* form = HookedWindow()) settled_ = OuterFrameRect(form);
}

TwaFormMagnet::~TwaFormMagnet() = default;

void TwaFormMagnet::SetActive(bool on) {
  active_ = on;
  TCustomForm* form = HookedWindow();
  // Only a change at run time docks; a form being built keeps its place.
  if (on && form && !IsLoading() && !form->IsLoading()) DockNow();
}

// saFullScreen snaps to the whole screen, for example 0,0 to 1920,1080; any other setting uses the
// work area.
TRect TwaFormMagnet::ReferenceArea() const {
  if (screenMagnet_.Area() == saFullScreen) return Rect(0, 0, Screen->Width(), Screen->Height());
  return Screen->WorkAreaRect();
}

std::vector<TwaFormMagnet*> TwaFormMagnet::Partners(bool skipGlued) const {
  std::vector<TwaFormMagnet*> all;
  // Application's components are searched deeply only when this magnet has a name.
  if (Application) Collect(Application, !Name().empty(), all);
  // Forms owned by no one are on the screen list only.
  for (int i = 0; Screen && i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f->Owner() != Application) Collect(f, true, all);
  }
  std::vector<TwaFormMagnet*> out;
  TCustomForm* own = HookedWindow();
  for (TwaFormMagnet* m : all) {
    // Partners must be active magnets of the same class, on a showing form other than this one,
    // with the same parent.
    if (m == this || m->ClassName() != ClassName() || !m->Active()) continue;
    if (std::find(out.begin(), out.end(), m) != out.end()) continue;
    TCustomForm* form = m->HookedWindow();
    if (!form || form == own || !form->Showing() || form->Parent() != (own ? own->Parent() : nullptr)) continue;
    // With skipGlued set, partners already glued to this form are left out, so a group moving
    // together is not snapped to itself.
    if (skipGlued && std::any_of(glued_.begin(), glued_.end(), [&](const TwaGluedObject& g) { return g.Magnet == m; }))
      continue;
    out.push_back(m);
  }
  return out;
}

void TwaFormMagnet::SnapToForms(TRect& r, bool& snapped) {
  for (TwaFormMagnet* m : Partners(true)) {
    TCustomForm* other = m->HookedWindow();
    auto allow = [&] {
      bool allowed = true;
      // OnMagnet may veto snapping to this one partner by clearing allowed.
      if (OnMagnet) OnMagnet(this, other, allowed);
      return allowed;
    };
    r = SnapToRect(r, OuterFrameRect(other), power_, allow, snapped);
  }
}

void TwaFormMagnet::SnapToArea(TRect& r) {
  r = ::SnapToArea(r, ReferenceArea(), screenMagnet_.Edges(), screenMagnet_.ScreenPower());
}

// Rebuilds glued_ from partners whose frames touch own exactly, keeping each one's offset: own
// Left 100 and partner Left 500 give DX 400.
void TwaFormMagnet::CollectAgainst(const TRect& own) {
  glued_.clear();
  for (TwaFormMagnet* m : Partners(false)) {
    TCustomForm* other = m->HookedWindow();
    const TRect o = OuterFrameRect(other);
    if (!TouchesExactly(own, o)) continue;
    bool allow = true;
    if (OnGlue) OnGlue(this, other, allow);
    if (allow) glued_.push_back({m, o.Left - own.Left, o.Top - own.Top});
  }
}

void TwaFormMagnet::CollectGlued() {
  if (TCustomForm* form = HookedWindow()) CollectAgainst(OuterFrameRect(form));
}

void TwaFormMagnet::MoveGlued(const TRect& r) {
  const auto* hooks = TwaHookList::Instance();
  for (const TwaGluedObject& g : glued_) {
    // A partner freed during the move is skipped.
    if (!hooks || std::find(hooks->Items().begin(), hooks->Items().end(), g.Magnet) == hooks->Items().end())
      continue;
    TCustomForm* form = g.Magnet->HookedWindow();
    if (!form) continue;
    // The flag stops the partner's own BeforeMessage from treating this move as a drag of its own.
    g.Magnet->movedByPartner_ = true;
    MoveOuterTo(form, Point(r.Left + g.DX, r.Top + g.DY));
    g.Magnet->movedByPartner_ = false;
    g.Magnet->settled_ = OuterFrameRect(form);
  }
}

// fromCursor rebuilds the rectangle from the pointer minus the offset grabbed at drag start. Form
// snapping runs first; the screen edges are tried only if no form snapped, or always when glue is
// on. Glued partners follow r even when snap is false.
TRect TwaFormMagnet::ComputeSnap(TRect r, bool fromCursor, bool snap) {
  if (fromCursor) {
    const TPoint c = CursorPos();
    r = Bounds(c.x - cursorOffset_.x, c.y - cursorOffset_.y, r.Width(), r.Height());
  }
  if (snap) {
    bool snapped = false;
    SnapToForms(r, snapped);
    if (!snapped || glue_) SnapToArea(r);
  }
  if (glue_) MoveGlued(r);
  return r;
}

void TwaFormMagnet::DockNow() {
  TCustomForm* form = HookedWindow();
  if (!form) return;
  const TRect r = ComputeSnap(OuterFrameRect(form), false, true);
  MoveOuterTo(form, Point(r.Left, r.Top));
  settled_ = OuterFrameRect(form);
}

void TwaFormMagnet::BeforeMessage(TWindowMessage& message, bool& handled) {
  TwaFormHookComponent::BeforeMessage(message, handled);
  TCustomForm* form = HookedWindow();
  if (!form) return;
  // The first UserMoved of a drag grabs the pointer offset and collects glued partners against
  // settled_, the frame before this drag; later ones only drag the partners along.
  if (message.Notice == TFormNotice::UserMoved && active_ && !movedByPartner_) {
    if (!dragStarted_) {
      const TPoint c = CursorPos();
      const TRect outer = OuterFrameRect(form);
      cursorOffset_ = TPoint{c.x - outer.Left, c.y - outer.Top};
      if (glue_) CollectAgainst(settled_);
      dragStarted_ = true;
    }
    if (glue_) MoveGlued(OuterFrameRect(form));
    if (OnDragMove) OnDragMove(this);
  } else if (message.Notice == TFormNotice::MoveSettled) {
    dragStarted_ = false;
    if (active_ && !movedByPartner_) {
      const TRect outer = OuterFrameRect(form);
      const TRect r = ComputeSnap(outer, false, true);
      // The form is moved only when snapping changed its place.
      if (r.Left != outer.Left || r.Top != outer.Top) MoveOuterTo(form, Point(r.Left, r.Top));
    }
    // Glue is collected again at the next drag.
    glued_.clear();
    settled_ = OuterFrameRect(form);
  }
}

void TwaFormMagnet::AfterMessage(TWindowMessage& message) {
  TwaFormHookComponent::AfterMessage(message);
  TCustomForm* form = HookedWindow();
  QEvent* e = message.Event;
  if (!form || !e) return;
  switch (e->type()) {
    case QEvent::Move:
      // The program placed the form: glue is measured from here.
      if (!dragStarted_) settled_ = OuterFrameRect(form);
      break;
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      // With dragable_ set, a left press anywhere on the form starts a move.
      if (!dragable_ || m->button() != Qt::LeftButton) break;
      if (!StartSystemMove(form)) {
        // No window manager to hand the move to: follow the mouse.
        following_ = true;
        const QPoint g = m->globalPosition().toPoint();
        // The offset is taken from the form's Left and Top, not its outer frame.
        followOffset_ = TPoint{g.x() - form->Left(), g.y() - form->Top()};
      }
      break;
    }
    case QEvent::MouseMove:
      if (following_) {
        const QPoint g = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        SimulateUserMove(form, g.x() - followOffset_.x, g.y() - followOffset_.y);
      }
      break;
    case QEvent::MouseButtonRelease:
      // Any release ends following, whichever button it was.
      following_ = false;
      break;
    default:
      break;
  }
}
