// Edit masks on QLineEdit's input masks: our mask is translated into Qt's
// (whose "0" and "9" mean the opposite of ours), literals escaped.
#include "platform/gui/mask_edit.h"

#include <QLineEdit>

#include "platform/gui/widget_bridge.h"
#include "platform/rtl/format_settings.h"

using namespace gui_detail;

namespace {

// Qt reads these characters as mask or meta characters, so a literal slot holding one of them gets
// a backslash in front of it; any other literal goes over as itself.
bool QtSpecial(char c) {
  static const std::string special = "AaNnXx90Dd#HhBb><![]{}\\;";
  return special.find(c) != std::string::npos;
}

}  // namespace

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}
TCustomMaskEdit::TCustomMaskEdit(TComponent* owner, QWidget* widget) : TCustomEdit(owner, widget) {}

// Everything up to the first ';' becomes one slot per position. For example "!99/99/9999;1;_"
// gives ten slots: two digits, a separator literal, two digits, a separator literal and four
// digits, with literals saved and '_' as the blank. An unsupported character throws before any
// member changes, so the edit keeps its previous mask.
void TCustomMaskEdit::SetEditMask(const AnsiString& mask) {
  std::vector<Slot> parsed;
  bool save = true;
  char blank = '_';
  std::size_t i = 0;
  for (; i < mask.size(); ++i) {
    char c = mask[i];
    if (c == ';') break;
    switch (c) {
      // '!' produces no slot, so it takes up no position in the shown text.
      case '!':
        break;
      case '9':
        parsed.push_back({false, false, 0});
        break;
      case '0':
        parsed.push_back({false, true, 0});
        break;
      case '/':
        parsed.push_back({true, false, FormatSettings().DateSeparator});
        break;
      case ':':
        parsed.push_back({true, false, FormatSettings().TimeSeparator});
        break;
      case '\\':
        // A backslash that is the last character of the mask adds nothing.
        if (i + 1 < mask.size()) parsed.push_back({true, false, mask[++i]});
        break;
      case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '#': case '>': case '<': case '_':
        throw EInvalidEditMask(Format("Edit mask '%s': the mask character '%s' is not supported", mask,
                                      AnsiString(1, c)));
      default:
        parsed.push_back({true, false, c});
    }
  }
  // Fields after the mask: literals saved (0/1), then the blank character.
  if (i < mask.size()) {
    // Example: for "!99/99/9999;0;*" i is 11, second is 13, saveField is "0" (so literals are
    // dropped) and blank is '*'. Any save field other than "0", including an empty one, keeps the
    // literals.
    std::size_t second = mask.find(';', i + 1);
    AnsiString saveField = mask.substr(i + 1, second == std::string::npos ? std::string::npos : second - i - 1);
    save = saveField != "0";
    if (second != std::string::npos && second + 1 < mask.size()) blank = mask[second + 1];
  }
  // A blank below space would be a control character in the display, so space takes its place.
  if (blank < ' ') blank = ' ';
  // The text is read through the old slots before they are replaced, then laid out again under the
  // new mask at the end.
  AnsiString text = Text();
  mask_ = mask;
  slots_ = parsed;
  saveLiterals_ = save;
  blank_ = blank;
  QString qt;
  for (const Slot& s : slots_) {
    if (s.literal) {
      if (QtSpecial(s.ch)) qt += '\\';
      qt += ToQt(AnsiString(1, s.ch), CodePage());
    } else {
      qt += s.required ? '9' : '0';
    }
  }
  // The blank goes after Qt's ';' so that empty positions show our blank character.
  if (!mask_.empty()) qt += ';' + ToQt(AnsiString(1, blank_), CodePage());
  Edit()->setInputMask(mask_.empty() ? QString() : qt);
  if (!text.empty()) SetControlText(text);
}

AnsiString TCustomMaskEdit::EditText() const { return FromQt(Edit()->displayText(), CodePage()); }

// Each slot takes the text character at the same index. Literal slots ignore that character and
// show the mask's, and spaces or missing characters become the blank. Example: with "99/99", blank
// '_' and text "1 x34", the result is "1_/34".
void TCustomMaskEdit::SetEditText(const AnsiString& text) {
  if (!IsMasked()) {
    TCustomEdit::SetControlText(text);
    return;
  }
  AnsiString shown;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].literal) {
      shown += slots_[i].ch;
    } else {
      char c = i < text.size() ? text[i] : blank_;
      shown += (c == ' ' ? blank_ : c);
    }
  }
  TCustomEdit::SetControlText(shown);
}

// This is the inverse of SetEditText: blanks become spaces, and literals appear only when they are
// saved. Example: "08.12.____" gives "08.12.    " when literals are saved and "0812    " when they
// are not.
AnsiString TCustomMaskEdit::GetControlText() const {
  if (!IsMasked()) return TCustomEdit::GetControlText();
  AnsiString shown = EditText();
  AnsiString out;
  for (std::size_t i = 0; i < slots_.size() && i < shown.size(); ++i) {
    if (slots_[i].literal) {
      if (saveLiterals_) out += shown[i];
    } else {
      out += shown[i] == blank_ ? ' ' : shown[i];
    }
  }
  return out;
}

// k walks the text separately from the slots. When literals are saved, the text has a character at
// each literal position; it is skipped unchecked and the mask's literal is used. Example: with
// mask "99/99", "08-12" (saved) and "0812" (not saved) both give "08/12".
void TCustomMaskEdit::SetControlText(const AnsiString& text) {
  if (!IsMasked()) {
    TCustomEdit::SetControlText(text);
    return;
  }
  // The text comes in Text's layout: with the literals when they are kept.
  AnsiString full;
  std::size_t k = 0;
  for (const Slot& s : slots_) {
    if (s.literal) {
      full += s.ch;
      if (saveLiterals_ && k < text.size()) ++k;
    } else {
      full += k < text.size() ? text[k++] : ' ';
    }
  }
  SetEditText(full);
}

// A required slot counts as empty when it is past the shown text or holds the blank or a space.
void TCustomMaskEdit::ValidateEdit() {
  if (!IsMasked()) return;
  AnsiString shown = EditText();
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (!slots_[i].literal && slots_[i].required && (i >= shown.size() || shown[i] == blank_ || shown[i] == ' '))
      throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
}

// original_ is the text captured on entering the control. Reset changes nothing when the text is
// unmodified.
void TCustomMaskEdit::Reset() {
  if (!Modified()) return;
  SetControlText(original_);
  SetModified(false);
}

// The base handler runs first. Setting key to 0 consumes the Esc so that nothing after this sees
// it.
void TCustomMaskEdit::KeyDown(Word& key, TShiftState shift) {
  TCustomEdit::KeyDown(key, shift);
  if (key == VK_ESCAPE && shift.Empty() && IsMasked() && Modified()) {
    Reset();
    SelectAll();
    key = 0;
  }
}

// 27 is the Esc character, handled here in the same way for the character path.
void TCustomMaskEdit::KeyPress(char& key) {
  TCustomEdit::KeyPress(key);
  if (key == 27 && IsMasked() && Modified()) {
    Reset();
    SelectAll();
    key = 0;
  }
}

// The text is captured before the base enter handling runs, so it is the text from before any
// editing.
void TCustomMaskEdit::DoEnter() {
  original_ = Text();
  TCustomEdit::DoEnter();
}

// When ValidateEdit throws, the base DoExit is not reached.
void TCustomMaskEdit::DoExit() {
  if (IsMasked()) ValidateEdit();
  TCustomEdit::DoExit();
}
