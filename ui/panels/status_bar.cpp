// The status bar. The size grip is Qt's own grip widget over the grip's
// rectangle, above the panes (the last of them reaches under it): it shows
// the grip as the bar draws it and lets the window system size the window
// from its bottom-right corner.
#include "ui/panels/status_bar.h"

#include <QImage>
#include <QPainter>
#include <QSizeGrip>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/gui/forms.h"
#include "ui/panels/theme_services.h"

// Paints the grip's part of the bar, as produced by GripPicture, so the widget looks the same as
// the grip the bar draws under it. QSizeGrip itself still handles the mouse and asks the window
// system to size the window.
class StatusBarGrip : public QSizeGrip {
 public:
  StatusBarGrip(TFxStatusBar* bar, QWidget* parent) : QSizeGrip(parent), bar_(bar) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, bar_->GripPicture());
  }

 private:
  TFxStatusBar* bar_;
};

// The grip widget is a child of the bar's widget and starts hidden. UpdateSizeGrip alone decides
// when it shows: from Loaded, from Paint and Resize, and from SetShowSizeGrip.
TFxStatusBar::TFxStatusBar(TComponent* owner) : TFxCustomPanel(owner) {
  SetAlign(alBottom);
  SetThemeAware(true);
  SetFlatColor(clBtnShadow);
  SetFlatColorAdjustment(30);
  grip_ = new StatusBarGrip(this, Widget());
  grip_->setCursor(Qt::SizeFDiagCursor);
  grip_->hide();
  ApplyAutoStyle();
}

TFxStatusBar::~TFxStatusBar() = default;

// The border setters clear autoStyle_ on any real change, so applyingAutoStyle_ holds them off
// while the standard look is set. The saved value is then put back, so applying the style never
// turns AutoStyle off.
void TFxStatusBar::ApplyAutoStyle() {
  const bool keep = autoStyle_;
  applyingAutoStyle_ = true;
  SetBorderInner(fsNone);
  SetBorderOuter(fsNone);
  SetBorderSides(AllSides());
  SetHeight(19);
  SetBorderWidth(0);
  applyingAutoStyle_ = false;
  autoStyle_ = keep;
}

// Loaded re-applies the standard look once the stored properties are in, because loading them may
// have gone through the border setters. It then places the grip for the form as loaded.
void TFxStatusBar::Loaded() {
  TFxCustomPanel::Loaded();
  if (autoStyle_) ApplyAutoStyle();
  UpdateSizeGrip();
}

void TFxStatusBar::SetBorderInner(TFrameStyleEx s) {
  // The comparison lets a setter called with the value already in place keep AutoStyle on.
  if (s != BorderInner() && !applyingAutoStyle_) autoStyle_ = false;
  TFxCustomPanel::SetBorderInner(s);
}

void TFxStatusBar::SetBorderOuter(TFrameStyleEx s) {
  if (s != BorderOuter() && !applyingAutoStyle_) autoStyle_ = false;
  TFxCustomPanel::SetBorderOuter(s);
}

void TFxStatusBar::SetBorderSides(TSides s) {
  if (s != BorderSides() && !applyingAutoStyle_) autoStyle_ = false;
  TFxCustomPanel::SetBorderSides(s);
}

void TFxStatusBar::SetShowSizeGrip(bool on) {
  showSizeGrip_ = on;
  UpdateSizeGrip();
  Invalidate();
}

void TFxStatusBar::SetSimpleCaption(const AnsiString& text) {
  simpleCaption_ = text;
  Invalidate();
}

void TFxStatusBar::SetSimpleFrameStyle(TFrameStyle s) {
  simpleFrameStyle_ = s;
  Invalidate();
}

// Hides the panes when simple mode is on and shows them again when it is off. Alignment is held
// off around the loop so the panes are realigned once, not once per child.
void TFxStatusBar::SetSimpleStatus(bool on) {
  simpleStatus_ = on;
  DisableAlign();
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->SetVisible(!on);
  EnableAlign();
  Repaint();
}

// Without themes, the rectangle grows one pixel at the bottom. Outside simple mode it also grows
// one pixel at each side with its top at 1. In simple mode its top is at 2. With themes, only
// simple mode changes it, by one pixel in from the left, top and right.
TRect TFxStatusBar::BarClientRect() const {
  TRect r = ClientRect();
  if (!SharedThemeServices()->ThemesAvailable()) {
    r.Bottom += 1;
    if (simpleStatus_) {
      r.Top = 2;
    } else {
      r.Top = 1;
      r.Left -= 1;
      r.Right += 1;
    }
  } else if (simpleStatus_) {
    r.Left += 1;
    r.Top += 1;
    r.Right -= 1;
  }
  return r;
}

TRect TFxStatusBar::AlignRect() const { return BarClientRect(); }

// With no parent form, or a form that is not sizeable, or one that is maximised, there is no grip,
// since dragging it could not size the window.
bool TFxStatusBar::SizeGripAllowed() const {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  const bool sizeable = form->BorderStyle() == bsSizeable || form->BorderStyle() == bsSizeToolWin;
  return sizeable && form->WindowState() != wsMaximized;
}

bool TFxStatusBar::SizeGripShown() const { return showSizeGrip_ && SizeGripAllowed(); }

// Also called on every Paint, so the grip follows changes of the form's border style or window
// state that the bar is not told about.
void TFxStatusBar::UpdateSizeGrip() {
  if (!grip_) return;
  if (SizeGripShown()) {
    const TRect r = GripWidgetRect();
    grip_->setGeometry(r.Left, r.Top, r.Width(), r.Height());
    grip_->raise();
    grip_->show();
  } else {
    grip_->hide();
  }
}

void TFxStatusBar::DrawSimpleFrame(const TRect& rect) {
  TCanvas* c = Canvas();
  TThemeServices* themes = SharedThemeServices();
  if (ThemeAware() && themes->ThemesInUse()) {
    themes->DrawElement(c, kStatusPane, rect);
    return;
  }
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(rect);
  c->Pen()->SetWidth(1);
  // The flat frame is four lines that each stop one pixel short of the corners, so the corner
  // pixels keep the fill colour.
  if (simpleFrameStyle_ == fsFlat) {
    const TColor line = AdjustedColor(FlatColor(), FlatColorAdjustment());
    c->Pen()->SetColor(line);
    c->MoveTo(rect.Left + 1, rect.Top);
    c->LineTo(rect.Right - 1, rect.Top);
    c->MoveTo(rect.Right - 1, rect.Top + 1);
    c->LineTo(rect.Right - 1, rect.Bottom - 1);
    c->MoveTo(rect.Left + 1, rect.Bottom - 1);
    c->LineTo(rect.Right - 1, rect.Bottom - 1);
    c->MoveTo(rect.Left, rect.Top + 1);
    c->LineTo(rect.Left, rect.Bottom - 1);
  } else {
    PaintFrameStyle(c, rect, simpleFrameStyle_);
  }
}

// The grip is drawn against the bottom-right of BarClientRect, one pixel above its bottom. Without
// themes it is six two-pixel squares in a stair, light ones with shadow ones one pixel up and
// left. The leftmost shadow square starts at R-14, inside the 15-pixel GripWidgetRect.
void TFxStatusBar::DrawSizeGrip(TCanvas* c) {
  TRect r = BarClientRect();
  r.Bottom -= 1;
  const int R = r.Right, B = r.Bottom;
  TThemeServices* themes = SharedThemeServices();
  if (ThemeAware() && themes->ThemesInUse()) {
    themes->DrawElement(c, kStatusGripper, Rect(R - 20, r.Top, R, B));
    return;
  }
  const TPoint squares[] = {{R - 5, B - 12}, {R - 5, B - 8}, {R - 5, B - 4},
                            {R - 9, B - 8},  {R - 9, B - 4}, {R - 13, B - 4}};
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnHighlight);
  for (TPoint p : squares) c->FillRect(Rect(p.x, p.y, p.x + 2, p.y + 2));
  c->Brush()->SetColor(clBtnShadow);
  for (TPoint p : squares) c->FillRect(Rect(p.x - 1, p.y - 1, p.x + 1, p.y + 1));
}

// Draws the grip onto a bitmap the size of the bar and crops it to the grip widget's rectangle, so
// the squares land where DrawSizeGrip puts them. The sizes are kept at least 1 so a bar not yet
// sized still gives a bitmap.
QImage TFxStatusBar::GripPicture() {
  TBitmap picture;
  picture.SetSize(std::max(1, Width()), std::max(1, Height()));
  TCanvas* c = picture.Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(Rect(0, 0, Width(), Height()));
  DrawSizeGrip(c);
  const TRect r = GripWidgetRect();
  return picture.Image().copy(r.Left, r.Top, r.Width(), r.Height());
}

void TFxStatusBar::Paint() {
  TCanvas* c = Canvas();
  TThemeServices* themes = SharedThemeServices();
  const TRect client = BarClientRect();
  if (ThemeAware() && themes->ThemesInUse()) {
    themes->DrawElement(c, kStatusRoot, Rect(0, 0, Width(), Height()));
    if (simpleStatus_ && !simpleCaption_.empty()) {
      c->SetFont(Font());
      themes->DrawText(c, kStatusPane, simpleCaption_, client);
    }
  } else {
    PaintPanel(c);
    if (simpleStatus_) {
      TRect r = client;
      r.Bottom -= 1;
      DrawSimpleFrame(r);
      r = InflateRect(r, -1, -1);
      c->SetFont(Font());
      c->Brush()->SetColor(Color());
      c->Brush()->SetStyle(bsSolid);
      c->SetTextAlign(TA_LEFT | TA_TOP);
      // Centres one line of text vertically, measured from a sample with an ascender and a
      // descender.
      const int y = r.Top + (r.Height() - c->TextHeight("Pp")) / 2;
      c->TextRect(r, r.Left + 2, y, simpleCaption_);
    }
  }
  UpdateSizeGrip();
  // The bar draws the grip itself as well as showing the widget over it.
  if (SizeGripShown()) DrawSizeGrip(c);
  if (OnPaint) OnPaint(this);
}

// lastChange_ is the width change since the last resize, and 0 on the first. With scaling on, each
// pane grows by the change times its share of the old width. For example, going from 400 to 500, a
// 200-wide pane gets 100 × 0.5 = 50 and becomes 250.
void TFxStatusBar::Resize() {
  TFxCustomPanel::Resize();
  if (firstResize_) {
    firstResize_ = false;
    lastChange_ = 0;
  } else {
    lastChange_ = Width() - previousWidth_;
  }
  // previousWidth_ of 0 would divide by zero in the ratio.
  if (autoScalePanes_ && ControlCount() > 0 && lastChange_ != 0 && previousWidth_ != 0) {
    DisableAlign();
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* child = Controls(i);
      const float ratio = static_cast<float>(child->Width()) / static_cast<float>(previousWidth_);
      child->SetWidth(child->Width() + static_cast<int>(std::nearbyint(static_cast<float>(lastChange_) * ratio)));
    }
    EnableAlign();
  }
  previousWidth_ = Width();
  UpdateSizeGrip();
}
