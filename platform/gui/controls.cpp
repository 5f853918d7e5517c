// The control tree over Qt widgets, the bridge from widget events to the
// controls' hooks and the pictures of self-painting controls.
//
// Invariants: a control's widget is a child of its parent's widget exactly
// while it has a parent; its geometry is the stored bounds moved by the
// parent's non-client insets; a hidden control's widget is hidden; every
// hook called from Qt runs inside Guard.
#include "platform/gui/controls.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPalette>
#include <QToolTip>

#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/widget_bridge.h"

namespace gui_detail {

// Runs fn and reports any exception it throws to the application handler on behalf of sender. It
// returns true only when fn finished, so callers can stop a chain of hooks after one has failed;
// for example, MouseUp is skipped when Click threw.
bool Guard(TObject* sender, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    ApplicationHandleException(sender, e);
  } catch (...) {
    // An exception that is not derived from std::exception is reported as an Exception with a
    // fixed message, so the handler always gets something it can show.
    ApplicationHandleException(sender, Exception("Unknown exception"));
  }
  return false;
}

// ----------------------------------------------------------- ControlSurface

class ControlSurface::Target : public CanvasTarget {
 public:
  // Connects a TCanvas to the surface's picture. The client target draws in client coordinates, so
  // its origin is the non-client insets; the window target draws in widget coordinates.
  Target(ControlSurface* surface, bool client) : surface_(surface), client_(client) {}
  // Each request first sizes the picture to the widget. For the client target it also refreshes
  // origin from the current insets, so client drawing lands inside the frame even after the insets
  // change.
  QImage* Image() override {
    surface_->EnsureImage();
    if (client_) {
      TRect in = surface_->control_->NonClientInsets();
      origin = QPoint(in.Left, in.Top);
    }
    return &surface_->image;
  }
  // Drawing outside a paint cycle lands in the picture; this asks Qt to repaint that area, moved
  // by origin into widget coordinates, so the screen shows it.
  void Touched(const QRect& r) override {
    QWidget* w = surface_->control_->Widget();
    if (w) w->update(r.translated(origin));
  }

 private:
  ControlSurface* surface_;
  bool client_;
};

// Each canvas gets its own target. The client canvas starts with the control's font, and
// FontObjectChanged keeps it in step afterwards.
ControlSurface::ControlSurface(TControl* control)
    : control_(control),
      clientTarget_(std::make_unique<Target>(this, true)),
      windowTarget_(std::make_unique<Target>(this, false)) {
  canvas.SetTarget(clientTarget_.get());
  windowCanvas.SetTarget(windowTarget_.get());
  canvas.Font()->Assign(control->Font());
}

ControlSurface::~ControlSurface() = default;

// The picture always matches the widget's size. An empty widget gets a 1x1 picture, so the image
// is never null. A size change replaces the picture with a transparent one, dropping its old
// content, and marks all of it pending.
void ControlSurface::EnsureImage() {
  QSize size = control_->Widget()->size();
  if (size.isEmpty()) size = QSize(1, 1);
  if (image.size() == size) return;
  QImage next(size, QImage::Format_ARGB32_Premultiplied);
  next.fill(Qt::transparent);
  image = next;
  pending = QRegion(image.rect());
}

// This uses the widget's size rather than the picture's. Anything beyond a stale picture is
// clipped away in PaintPending.
void ControlSurface::InvalidateAll() { pending = QRegion(QRect(QPoint(0, 0), control_->Widget()->size())); }

void ControlSurface::Invalidate(const QRect& widgetRect) { pending += widgetRect; }

// Pending is taken and emptied before the hooks run, so an Invalidate made from inside Paint stays
// queued for the next cycle.
void ControlSurface::PaintPending() {
  EnsureImage();
  pending &= QRegion(image.rect());
  if (pending.isEmpty()) return;
  QRegion region = pending;
  pending = QRegion();
  QPainter p(&image);
  p.setClipRegion(region);
  // Source mode makes the transparent fill replace the old pixels; with SourceOver a transparent
  // fill would leave them unchanged. SourceOver is restored for the hooks.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(region.boundingRect(), Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  TRect in = control_->NonClientInsets();
  // The frame hook runs only when at least one inset is non-zero.
  bool hasFrame = in.Left || in.Top || in.Right || in.Bottom;
  if (hasFrame) {
    // The painter is set only while the hook runs and is cleared afterwards, because p lives only
    // for this call.
    windowTarget_->painter = &p;
    windowTarget_->origin = QPoint();
    Guard(control_, [&] { control_->PaintNonClient(&windowCanvas); });
    windowTarget_->painter = nullptr;
  }
  // The client area inside the frame. For example, a 100x50 picture with insets of 2 on every side
  // gives (2, 2, 96, 46).
  QRect client(in.Left, in.Top, image.width() - in.Left - in.Right, image.height() - in.Top - in.Bottom);
  p.save();
  // Client painting is clipped to both the pending region and the client area, so Paint cannot
  // draw over the frame. The translation lets Paint use client coordinates.
  p.setClipRegion(region & QRegion(client));
  p.translate(in.Left, in.Top);
  clientTarget_->origin = QPoint(in.Left, in.Top);
  clientTarget_->painter = &p;
  Guard(control_, [&] { control_->Paint(); });
  clientTarget_->painter = nullptr;
  p.restore();
}

// ----------------------------------------------------------- ControlBinding

ControlBinding::ControlBinding(QWidget* self) : self_(self) {
  // Mouse tracking delivers moves without a pressed button, so MouseMove hears hovering. NoFocus
  // keeps Qt from moving the focus to the widget on its own.
  self->setMouseTracking(true);
  self->setFocusPolicy(Qt::NoFocus);
}

ControlBinding::~ControlBinding() = default;

// Null for any QObject that is not a ControlBinding.
ControlBinding* BindingOf(QObject* w) { return dynamic_cast<ControlBinding*>(w); }

// Walks up the Qt parents to the nearest widget still bound to a control. It returns null when
// none is found, and also for a binding whose control has been destroyed, because the destructor
// clears the binding.
TControl* ControlOf(QObject* o) {
  for (; o; o = o->parent()) {
    ControlBinding* b = BindingOf(o);
    if (b && b->control) return b->control;
  }
  return nullptr;
}

// Widget coordinates to client coordinates. With insets left 2 and top 20, the point (10.6, 25)
// rounds to (11, 25) and becomes (9, 5).
TPoint ControlBinding::ClientPos(const QPointF& widgetPos) const {
  TRect in = control->NonClientInsets();
  QPoint p = widgetPos.toPoint();
  return Point(p.x() - in.Left, p.y() - in.Top);
}

// Returns false for controls that do not paint themselves. Otherwise it creates the surface on
// demand through Canvas, brings the pending areas up to date and copies the exposed rectangle from
// the picture.
bool ControlBinding::Paint(QPaintEvent* e) {
  if (!control || !control->PaintsItself()) return false;
  ControlSurface* s = control->surface_.get();
  if (!s) {
    control->Canvas();
    s = control->surface_.get();
  }
  s->PaintPending();
  QPainter wp(self_);
  wp.drawImage(e->rect(), s->image, e->rect());
  return true;
}

namespace {

// Any button other than right or middle, extra buttons included, is reported as the left button.
TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton:
      return mbRight;
    case Qt::MiddleButton:
      return mbMiddle;
    default:
      return mbLeft;
  }
}

}  // namespace

void ControlBinding::MousePressed(QMouseEvent* e) {
  if (!control) return;
  TControl* c = control;
  TPoint p = ClientPos(e->position());
  // Only a left press arms the click that the matching release may fire.
  if (e->button() == Qt::LeftButton) leftPressed_ = true;
  Guard(c, [&] { c->MouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), p.x, p.y); });
}

void ControlBinding::MouseReleased(QMouseEvent* e, bool native) {
  if (!control) return;
  TControl* c = control;
  TPoint p = ClientPos(e->position());
  // A click needs a left press that began on this control. The flag is cleared on every left
  // release, whether or not a click fires.
  bool click = e->button() == Qt::LeftButton && leftPressed_;
  if (e->button() == Qt::LeftButton) leftPressed_ = false;
  // The pointer is released over the control: that is a click, unless the
  // widget reports its own clicks.
  if (click && !native && c->ControlStyle().Contains(csClickEvents) &&
      QRect(QPoint(0, 0), self_->size()).contains(e->position().toPoint())) {
    if (!Guard(c, [&] { c->Click(); })) return;
    if (BindingOf(self_)->control != c) return;  // freed by its own click
  }
  // MouseUp comes after Click, and it is skipped when Click threw.
  Guard(c, [&] { c->MouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), p.x, p.y); });
}

// The second press of a double click reaches MouseDown with ssDouble added. Clearing leftPressed_
// keeps the release that follows from firing Click again.
void ControlBinding::MouseDoubleClicked(QMouseEvent* e) {
  if (!control) return;
  TControl* c = control;
  TPoint p = ClientPos(e->position());
  if (e->button() == Qt::LeftButton) leftPressed_ = false;
  TShiftState shift = ShiftOf(e->modifiers(), e->buttons()) << ssDouble;
  if (!Guard(c, [&] { c->MouseDown(ButtonOf(e->button()), shift, p.x, p.y); })) return;
  // DblClick fires only for the left button, only with csDoubleClicks, and only when MouseDown did
  // not throw.
  if (e->button() == Qt::LeftButton && c->ControlStyle().Contains(csDoubleClicks)) Guard(c, [&] { c->DblClick(); });
}

void ControlBinding::MouseMoved(QMouseEvent* e) {
  if (!control) return;
  TControl* c = control;
  TPoint p = ClientPos(e->position());
  Guard(c, [&] { c->MouseMove(ShiftOf(e->modifiers(), e->buttons()), p.x, p.y); });
}

void ControlBinding::Entered() {
  if (control) Guard(control, [&] { control->MouseEnter(); });
}

void ControlBinding::Left() {
  if (control) Guard(control, [&] { control->MouseLeave(); });
}

// Only the vertical wheel angle is passed on. The result is the hook's answer, and false when the
// hook threw.
bool ControlBinding::Wheel(QWheelEvent* e) {
  if (!control) return false;
  bool handled = false;
  TPoint p = ClientPos(e->position());
  Guard(control, [&] { handled = control->MouseWheel(ShiftOf(e->modifiers(), e->buttons()), e->angleDelta().y(), p); });
  return handled;
}

// The control's own ContextPopup gets the first chance. The position is converted to client
// coordinates, while the menu opens at the global position of the request.
bool ControlBinding::ContextMenu(QContextMenuEvent* e) {
  if (!control) return false;
  bool handled = false;
  TPoint at = ClientPos(QPointF(e->pos()));
  Guard(control, [&] { handled = control->ContextPopup(at); });
  if (handled) return true;
  // The nearest control with a pop-up menu shows it, as the message goes up
  // the parents on the original platform.
  for (TControl* c = control; c; c = c->Parent()) {
    TPopupMenu* menu = c->PopupMenu();
    if (menu && menu->AutoPopup()) {
      // The popup component is the control the request came from, not the ancestor that owns the
      // menu.
      menu->SetPopupComponent(control);
      QPoint g = e->globalPos();
      Guard(menu, [&] { menu->Popup(g.x(), g.y()); });
      return true;
    }
  }
  return false;
}

void ControlBinding::Resized() {
  if (!control) return;
  // The whole picture is marked pending; EnsureImage reallocates it at the new size on the next
  // paint.
  if (control->surface_) control->surface_->InvalidateAll();
}


}  // namespace gui_detail

using namespace gui_detail;

// ------------------------------------------------------------------ TControl

TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), widget_(widget) {
  // Built in code like a streamed form: a component made for a loading
  // owner loads too, so Loaded reaches it.
  if (owner && owner->IsLoading()) BeginLoading();
  // Binding the widget is what lets its Qt events reach this control's hooks.
  if (ControlBinding* b = BindingOf(widget_)) b->control = this;
  font_.OnChange = [this](TObject*) { FontObjectChanged(); };
  // The widget stays hidden until the control has a parent, as UpdateWidgetVisibility requires.
  widget_->hide();
  widget_->setFont(QtFontOf(font_));
}

// The binding is cleared before the widget is deleted, so an event the widget still delivers finds
// no control. Leaving the parent first removes the control from the parent's lists.
TControl::~TControl() {
  Destroying();
  if (parent_) parent_->RemoveControl(this);
  parent_ = nullptr;
  if (ControlBinding* b = BindingOf(widget_)) b->control = nullptr;
  surface_.reset();
  delete widget_;
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Pairs with FreeNotification in SetPopupMenu, so PopupMenu never returns a menu that has been
  // freed.
  if (operation == TOperation::opRemove && component == popupMenu_) popupMenu_ = nullptr;
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // Walks up from the new parent. Meeting this control means the move would create a cycle, such
  // as a panel put into its own child, and the exception is thrown before anything changes.
  for (TWinControl* p = parent; p; p = p->parent_)
    if (p == this) throw EInvalidOperation("Control cannot have itself as parent");
  if (parent_) {
    // The form is told before the control leaves, so a focus inside it can be dropped while the
    // tree is still intact.
    if (TCustomForm* form = GetParentForm(this)) form->ControlGoing(this);
    parent_->RemoveControl(this);
  }
  parent_ = parent;
  // Keeps the invariant that the widget is a child of the parent's widget exactly while the
  // control has a parent.
  widget_->setParent(parent ? parent->widget_ : nullptr);
  if (parent) {
    parent->InsertControl(this);
    if (parentFont_) {
      // fontFromParent_ tells FontObjectChanged that this change comes from the parent, so
      // parentFont_ stays set.
      fontFromParent_ = true;
      font_.Assign(&parent->font_);
      fontFromParent_ = false;
    }
    // The inherited colour is stored directly; ColorChanged and the children's notices are not
    // fired here.
    if (parentColor_ && color_ != parent->color_) {
      color_ = parent->color_;
      ApplyFontAndColor();
    }
  }
  ApplyGeometry();
  UpdateWidgetVisibility();
  UpdateToolTip();
  if (parent && align_ != alNone) parent->Realign();
}

// Negative stored sizes are placed as 0. For example, bounds at (5, 3) inside a parent with insets
// (2, 20) put the widget at (7, 23).
void TControl::ApplyGeometry() {
  TRect in = parent_ ? parent_->NonClientInsets() : TRect{};
  widget_->setGeometry(left_ + in.Left, top_ + in.Top, std::max(0, width_), std::max(0, height_));
}

// Stores the bounds without moving the widget or realigning. The caller must call ApplyGeometry
// for the widget to follow.
void TControl::SetBoundsQuietly(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Sizes are clamped before the comparison, so SetWidth(-5) on a control of width 0 changes
  // nothing.
  width = std::max(0, width);
  height = std::max(0, height);
  bool sized = width != width_ || height != height_;
  bool moved = left != left_ || top != top_;
  if (!sized && !moved) return;
  SetBoundsQuietly(left, top, width, height);
  ApplyGeometry();
  // On a size change the control repaints, re-places its own aligned children and only then fires
  // Resize, so OnResize already sees the children in place.
  if (sized) {
    Invalidate();
    if (auto* w = dynamic_cast<TWinControl*>(this)) w->Realign();
    Resize();
  }
  // While the parent is aligning, its AlignControls is what called SetBounds, so realigning here
  // would only repeat it. The same check lets DisableAlign suppress the realign.
  if (align_ != alNone && parent_ && parent_->aligning_ == 0) parent_->Realign();
}

TRect TControl::ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }

// Never negative: a width of 10 with insets of 8 on each side gives 0.
int TControl::ClientWidth() const {
  TRect in = NonClientInsets();
  return std::max(0, width_ - in.Left - in.Right);
}

int TControl::ClientHeight() const {
  TRect in = NonClientInsets();
  return std::max(0, height_ - in.Top - in.Bottom);
}

// For example, insets of 2 on the left and right with SetClientWidth(96) give a width of 100.
void TControl::SetClientWidth(int w) {
  TRect in = NonClientInsets();
  SetWidth(w + in.Left + in.Right);
}

void TControl::SetClientHeight(int h) {
  TRect in = NonClientInsets();
  SetHeight(h + in.Top + in.Bottom);
}

// The client area's (0, 0) is the widget's (in.Left, in.Top), mapped to the screen. ClientToScreen
// and ScreenToClient add or subtract this origin.
TPoint TControl::ClientOrigin() const {
  TRect in = NonClientInsets();
  QPoint g = widget_->mapToGlobal(QPoint(in.Left, in.Top));
  return Point(g.x(), g.y());
}

TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = ClientOrigin();
  return Point(p.x + o.x, p.y + o.y);
}

TPoint TControl::ScreenToClient(TPoint p) const {
  TPoint o = ClientOrigin();
  return Point(p.x - o.x, p.y - o.y);
}

// Changing to alNone realigns too, but a control that is no longer aligned keeps the bounds it was
// last given.
void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_) parent_->Realign();
}

// A control without a parent always has a hidden widget, whatever visible_ says.
void TControl::UpdateWidgetVisibility() { widget_->setVisible(visible_ && parent_ != nullptr); }

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  UpdateWidgetVisibility();
  if (!visible) {
    // The form learns that the control went out of view, so a focus inside it can move elsewhere.
    if (TCustomForm* form = GetParentForm(this)) form->ControlGoing(this);
  }
  VisibleChanged();
  // AlignControls skips hidden controls, so the remaining siblings take the freed space.
  if (parent_ && align_ != alNone) parent_->Realign();
}

// The check recurses up the parents, so an unparented control is not showing unless a subclass
// overrides this.
bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  widget_->setEnabled(enabled);
  if (!enabled) {
    // As with hiding, a focus inside a control that has just been disabled is handed to the form.
    if (TCustomForm* form = GetParentForm(this)) form->ControlGoing(this);
  }
  EnabledChanged();
}

void TControl::SetControlText(const AnsiString& text) {
  // TextChanged fires only on a real change.
  if (text == text_) return;
  text_ = text;
  TextChanged();
}

int TControl::CodePage() const { return CodePageOf(font_.Charset()); }

// Turning the flag off keeps the current font. Turning it on copies the parent's font, and the
// flag marks that copy as inherited.
void TControl::SetParentFont(bool on) {
  parentFont_ = on;
  if (on && parent_) {
    fontFromParent_ = true;
    font_.Assign(&parent_->font_);
    fontFromParent_ = false;
  }
}

// Runs on every change of font_. A change that does not come from the parent ends the inheritance.
// The surface's canvas, the widget and the children then follow the new font.
void TControl::FontObjectChanged() {
  if (!fontFromParent_) parentFont_ = false;
  if (surface_) surface_->canvas.Font()->Assign(&font_);
  ApplyFontAndColor();
  FontChanged();
  NotifyChildrenOfFont();
}

// Only direct children are visited. Each child's own font change runs its FontObjectChanged, which
// passes the font on to that child's children.
void TControl::NotifyChildrenOfFont() {
  auto* w = dynamic_cast<TWinControl*>(this);
  if (!w) return;
  for (TControl* c : w->controls_) {
    if (!c->parentFont_) continue;
    c->fontFromParent_ = true;
    c->font_.Assign(&font_);
    c->fontFromParent_ = false;
    c->ParentFontChanged();
  }
}

void TControl::SetColor(TColor color) {
  // Setting the same colour still proceeds while the colour is inherited, so an explicit SetColor
  // always detaches from the parent.
  if (color == color_ && !parentColor_) return;
  color_ = color;
  parentColor_ = false;
  ApplyFontAndColor();
  ColorChanged();
  NotifyChildrenOfColor();
}

// Turning inheritance off keeps the current colour. Turning it on copies the parent's colour only
// when it differs.
void TControl::SetParentColor(bool on) {
  if (on == parentColor_) return;
  parentColor_ = on;
  if (on && parent_ && parent_->color_ != color_) {
    color_ = parent_->color_;
    ApplyFontAndColor();
    ParentColorChanged();
    NotifyChildrenOfColor();
  }
}

// color_ is a plain field with no change notice, so this walk calls itself to reach deeper
// inheriting descendants.
void TControl::NotifyChildrenOfColor() {
  auto* w = dynamic_cast<TWinControl*>(this);
  if (!w) return;
  for (TControl* c : w->controls_) {
    if (!c->parentColor_) continue;
    c->color_ = color_;
    c->ApplyFontAndColor();
    c->ParentColorChanged();
    c->NotifyChildrenOfColor();
  }
}

void TControl::PaintColorChanged() {
  ApplyFontAndColor();
  Invalidate();
}

// True from a left press on this control until its release or a double click clears the flag.
bool TControl::HoldsMouse() const {
  ControlBinding* b = BindingOf(widget_);
  return b && b->LeftPressed();
}

// A null or empty bitmap is ignored. Without Qt's DrawChildren flag the render leaves child
// widgets out.
void TControl::PaintTo(TBitmap* bitmap, TPoint offset) {
  if (!bitmap || bitmap->Empty()) return;
  QImage& image = bitmap->MutableImage();
  widget_->render(&image, QPoint(offset.x, offset.y), QRegion(), QWidget::DrawWindowBackground);
}

void TControl::ApplyFontAndColor() {
  widget_->setFont(QtFontOf(font_));
  QPalette pal = widget_->palette();
  QColor fg = ToQColor(font_.Color());
  // The background comes from PaintColor, not from Color, so a control can show a state colour
  // without changing Color.
  QColor bg = ToQColor(PaintColor());
  // The font colour is the enabled text's; a disabled control keeps the
  // grey text of the system colours, so it does not look enabled.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::WindowText, fg);
    pal.setColor(group, QPalette::Text, fg);
    pal.setColor(group, QPalette::ButtonText, fg);
  }
  const QColor grey = ToQColor(clGrayText);
  pal.setColor(QPalette::Disabled, QPalette::WindowText, grey);
  pal.setColor(QPalette::Disabled, QPalette::Text, grey);
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, grey);
  // Without a colour group, setColor sets the Window role for every group, disabled included.
  pal.setColor(QPalette::Window, bg);
  widget_->setPalette(pal);
}

void TControl::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  // Unsetting lets the widget show its parent widget's cursor.
  if (cursor == crDefault)
    widget_->unsetCursor();
  else
    widget_->setCursor(CursorFor(cursor));
}

void TControl::SetHint(const AnsiString& hint) {
  hint_ = hint;
  UpdateToolTip();
}

bool TControl::ShowHint() const {
  // Inheritance follows the parents as long as they inherit too. The topmost control uses its own
  // flag.
  if (parentShowHint_ && parent_) return parent_->ShowHint();
  return showHint_;
}

void TControl::SetShowHint(bool on) {
  showHint_ = on;
  // An explicit setting ends the inheritance.
  parentShowHint_ = false;
  UpdateToolTip();
}

void TControl::SetParentShowHint(bool on) {
  parentShowHint_ = on;
  UpdateToolTip();
}

void TControl::UpdateToolTip() {
  // The short hint is the text before the first '|': "Save|Saves the file" gives "Save". Without a
  // '|', find returns npos and the whole hint is used.
  AnsiString shortHint = hint_.substr(0, hint_.find('|'));
  bool show = ShowHint() && !shortHint.empty();
  widget_->setToolTip(show ? ToQt(shortHint, CodePage()) : QString());
  // Children may inherit ShowHint, so their tooltips are recomputed as well.
  if (auto* w = dynamic_cast<TWinControl*>(this))
    for (TControl* c : w->controls_) c->UpdateToolTip();
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  // Moving the free notification from the old menu to the new one keeps Notification watching only
  // the current menu.
  if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
  popupMenu_ = menu;
  if (menu) menu->FreeNotification(this);
}

void TControl::SetBiDiMode(TBiDiMode mode) {
  if (mode == biDiMode_) return;
  biDiMode_ = mode;
  // Only bdRightToLeft mirrors the layout; the other right-to-left modes leave it left to right.
  widget_->setLayoutDirection(UseRightToLeftAlignment() ? Qt::RightToLeft : Qt::LeftToRight);
  Invalidate();
}

// Marks the whole picture pending, if there is one, and asks Qt for a paint event.
// ControlBinding::Paint then redraws the pending areas.
void TControl::Invalidate() {
  if (surface_) surface_->InvalidateAll();
  widget_->update();
}

void TControl::InvalidateRect(const TRect& r) {
  TRect in = NonClientInsets();
  // Client to widget coordinates: with insets (2, 20), the client rectangle (0, 0, 10, 10) becomes
  // (2, 20, 12, 30).
  QRect wr = ToQRect(r).translated(in.Left, in.Top);
  if (surface_) surface_->Invalidate(wr);
  widget_->update(wr);
}

// Paints synchronously, so the pending areas are drawn before this returns.
void TControl::Update() { widget_->repaint(); }

void TControl::Repaint() {
  Invalidate();
  widget_->repaint();
}

TCanvas* TControl::Canvas() {
  // The surface is created on the first request. ControlBinding::Paint also goes through here when
  // it finds none.
  if (!surface_) surface_ = std::make_unique<ControlSurface>(this);
  return &surface_->canvas;
}

// Moving the control to the end of controls_ also changes the order in which AlignControls places
// it and DialogChar asks it. Top-level widgets are raised through RaiseWindow.
void TControl::BringToFront() {
  if (parent_) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
  }
  if (widget_->isWindow())
    RaiseWindow(widget_);
  else
    widget_->raise();
}

// First in controls_: aligned and asked before its siblings.
void TControl::SendToBack() {
  if (parent_) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
  }
  widget_->lower();
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

// By default the wheel is not handled, so Wheel reports false.
bool TControl::MouseWheel(TShiftState, int, TPoint) { return false; }

// Draws nothing by default; self-painting controls override it.
void TControl::Paint() {}

// Most change notices default to a full repaint.
void TControl::FontChanged() { Invalidate(); }
void TControl::ColorChanged() { Invalidate(); }
void TControl::ParentFontChanged() {}
void TControl::ParentColorChanged() { Invalidate(); }
void TControl::EnabledChanged() { Invalidate(); }
void TControl::VisibleChanged() {}
void TControl::TextChanged() { Invalidate(); }
void TControl::SysColorChanged() { Invalidate(); }
// Does nothing by default; pop-ups and drop-downs override it to close.
void TControl::CancelMode(TControl*) {}

// Fired from SetBounds after the control's own children have been realigned.
void TControl::Resize() {
  if (OnResize) OnResize(this);
}

// --------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {}

// Destroying is called here as well because the children still need the parent's windowed members.
TWinControl::~TWinControl() {
  Destroying();
  // The form forgets a focus inside this control before anything goes.
  if (TCustomForm* form = GetParentForm(this)) form->ControlGoing(this);
  // Children go with their parent, whoever owns them.
  while (!controls_.empty()) delete controls_.back();
  // Leave the parent while this is still a windowed control: past this
  // destructor the parent could no longer tell it from a graphic one and
  // would keep it in its tab order, where a later focus walk reads it.
  if (parent_) {
    parent_->RemoveControl(this);
    parent_ = nullptr;
  }
}

// True for the control itself as well as for any descendant.
bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    // A windowed child returns to its remembered tab position. Out-of-range values such as -1 put
    // it last: a pending 1 in a list of 3 inserts at index 1.
    int at = w->pendingTabOrder_;
    if (at < 0 || at > static_cast<int>(tabList_.size())) at = static_cast<int>(tabList_.size());
    tabList_.insert(tabList_.begin() + at, w);
  }
  ControlsChanged();
}

void TWinControl::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    // The position is saved while the child is still in the list, so moving it to another parent
    // keeps the position, clamped on insert.
    w->pendingTabOrder_ = w->TabOrder();
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), w), tabList_.end());
  }
  ControlsChanged();
}

// Without a parent this is the pending position. With a parent it is the index in the parent's tab
// list, or -1 when the control is not there.
int TWinControl::TabOrder() const {
  if (!parent_) return pendingTabOrder_;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Without a parent the value is stored raw and clamped on insert. With a parent, an order of 10
// among 3 other entries becomes 3, the last place.
void TWinControl::SetTabOrder(int order) {
  if (!parent_) {
    pendingTabOrder_ = order;
    return;
  }
  auto& list = parent_->tabList_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (order < 0) order = 0;
  if (order > static_cast<int>(list.size())) order = static_cast<int>(list.size());
  list.insert(list.begin() + order, this);
}

// No form means no focus. Every control from this one up to the form, the form excluded, must be
// visible and enabled, and then the form must be enabled.
bool TWinControl::CanFocus() const {
  const TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  for (const TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return form->Enabled();
}

bool TWinControl::Focused() const {
  const TCustomForm* form = GetParentForm(this);
  return form && form->ActiveControl() == this;
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  // Only a missing form throws here; otherwise FocusControl decides.
  if (!form) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  form->FocusControl(this);
}

void TWinControl::SetCtl3D(bool on) {
  if (on == ctl3D_) return;
  ctl3D_ = on;
  // The insets may depend on the 3D look, so the children are placed and painted again.
  Realign();
  Invalidate();
}

// Appends without clearing and ignores TabStop and CanFocus. Children A (holding A1 and A2) and B
// give A, A1, A2, B.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* c : tabList_) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

// The counter both blocks re-entry and lets DisableAlign suppress aligning. It is restored before
// an exception leaves.
void TWinControl::Realign() {
  if (aligning_) return;
  ++aligning_;
  try {
    AlignControls();
  } catch (...) {
    --aligning_;
    throw;
  }
  --aligning_;
}

void TWinControl::EnableAlign() {
  // An EnableAlign with no matching DisableAlign is ignored.
  if (aligning_ > 0 && --aligning_ == 0) Realign();
}

// Each group takes its strip from a shrinking rectangle. In a 200x100 client, a top control of
// height 20, a left control of width 50 and a client control get (0,0,200,20), (0,20,50,80) and
// (50,20,150,80).
void TWinControl::AlignControls() {
  TRect r = AlignRect();
  for (TAlign group : {alTop, alBottom, alLeft, alRight, alClient}) {
    // The iteration runs over a copy, because the hooks run by SetBounds can change the control
    // list.
    for (TControl* c : std::vector<TControl*>(controls_)) {
      if (c->align_ != group || !c->visible_) continue;
      // Top and bottom controls keep their stored height, and left and right controls keep their
      // stored width. The size SetBounds clamps at 0 once the space runs out.
      int w = c->width_, h = c->height_;
      switch (group) {
        case alTop:
          c->SetBounds(r.Left, r.Top, r.Width(), h);
          r.Top += h;
          break;
        case alBottom:
          c->SetBounds(r.Left, r.Bottom - h, r.Width(), h);
          r.Bottom -= h;
          break;
        case alLeft:
          c->SetBounds(r.Left, r.Top, w, r.Height());
          r.Left += w;
          break;
        case alRight:
          c->SetBounds(r.Right - w, r.Top, w, r.Height());
          r.Right -= w;
          break;
        case alClient:
          c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
          break;
        case alNone:
          break;
      }
    }
  }
}

void TWinControl::ApplyGeometry() {
  TControl::ApplyGeometry();
  // Children sit inside the non-client insets, which may have changed.
  for (TControl* c : controls_) c->ApplyGeometry();
}

// The first visible, enabled child that handles the key stops the search. The walk runs over a
// copy of the list.
bool TWinControl::DialogChar(char key) {
  for (TControl* c : std::vector<TControl*>(controls_)) {
    if (!c->Visible() || !c->Enabled()) continue;
    if (c->DialogChar(key)) return true;
  }
  return false;
}

QWidget* TWinControl::FocusWidget() const { return widget_; }

void TWinControl::KeyDown(Word& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(Word& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// ------------------------------------------------------ graphic and custom

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner, MakeWidget<PlainWidget>()) {}

// Delegates with a plain widget of its own.
TCustomControl::TCustomControl(TComponent* owner) : TCustomControl(owner, MakeWidget<PlainWidget>()) {}

TCustomControl::TCustomControl(TComponent* owner, QWidget* widget) : TWinControl(owner, widget) {}

TCustomControl::~TCustomControl() {
  // Only a control that is showing as a pop-up is registered, so only that case is unregistered.
  if (popupOwner_) UnregisterPopup(this);
}

// Registration happens once, even when the pop-up is shown again while already showing. Without an
// owner the control owns itself, and the widget becomes a top-level window with no parent.
void TCustomControl::ShowPopup(TPoint screenPos, TWinControl* owner) {
  QWidget* window = owner ? owner->Widget()->window() : nullptr;
  if (!popupOwner_) RegisterPopup(this);
  popupOwner_ = owner ? owner : this;
  // A tool window of the owner's window: above it, never activated, and
  // not blocked while that window is modal.
  widget_->setParent(window, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  // Qt hides a widget when its parent changes, so the widget is shown again explicitly at the
  // screen position.
  widget_->setAttribute(Qt::WA_ShowWithoutActivating);
  widget_->setGeometry(screenPos.x, screenPos.y, width_, height_);
  widget_->show();
  // Raising is skipped on the offscreen platform.
  if (QGuiApplication::platformName() != "offscreen") widget_->raise();
}

// Does nothing unless the control is showing as a pop-up. Otherwise the widget goes back under the
// parent's widget, and geometry and visibility are restored from the stored bounds and flags.
void TCustomControl::HidePopup() {
  if (!popupOwner_) return;
  popupOwner_ = nullptr;
  UnregisterPopup(this);
  widget_->hide();
  widget_->setParent(parent_ ? parent_->widget_ : nullptr, Qt::Widget);
  ApplyGeometry();
  UpdateWidgetVisibility();
}

// Follows the parents to the topmost control and returns it only if it is a form. An unparented
// form returns itself.
TCustomForm* GetParentForm(const TControl* control) {
  const TControl* c = control;
  while (c && c->Parent()) c = c->Parent();
  return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(c));
}
