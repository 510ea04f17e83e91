/*
 * Extends QLineEdit into a text entry that reports a key press to a callback before acting on it.
 * Content passes through ToText and ToQString, key events through KeyDownCode and KeyDownFlags.
 * Painting has two layers: Qt's line edit first, then the sunken panel over its margins.
 */
#include "runtime/ui/edit_box.h"

#include <qdrawutil.h>

#include <QKeyEvent>
#include <QPainter>
#include <climits>

#include "runtime/ui/modifier_flags.h"
#include "runtime/ui/qt_text.h"

namespace {

// The width of the sunken 3-D border the box draws around itself.
constexpr int kBorder = 2;

}  // namespace

int KeyDownCode(const QKeyEvent& event) {
  const int key = event.key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return 13;
  // Qt numbers these keys by their upper-case ASCII codes, which Windows uses too: A gives 65,
  // with or without Shift.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  // Both numberings run without gaps, so an offset is enough: F5 gives 0x70 + 4 = 0x74.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Shift:
      return 0x10;
    case Qt::Key_Control:
      return 0x11;
    case Qt::Key_Alt:
      return 0x12;
    case Qt::Key_Pause:
      return 0x13;
    case Qt::Key_CapsLock:
      return 0x14;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return 0x23;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Insert:
      return 0x2D;
    case Qt::Key_Delete:
      return 0x2E;
    default:
      return 0;
  }
}

int KeyDownFlags(const QKeyEvent& event) { return ModifierFlags(event.modifiers()); }

EditBox::EditBox(QWidget* parent, const EditBoxSettings& settings) : QLineEdit(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Replaces QLineEdit's default limit of 32767 characters, which would cut longer content.
  setMaxLength(INT_MAX);
  setEchoMode(QLineEdit::Normal);
  // The box draws its own sunken border; the text keeps clear of it.
  setFrame(false);
  // Must match the two-pixel edge qDrawWinPanel draws; changing kBorder moves only the text.
  setTextMargins(kBorder, kBorder, kBorder, kBorder);
  QPalette colours = palette();
  // The Disabled group keeps its inherited colours.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    colours.setColor(group, QPalette::Base, settings.background);
    colours.setColor(group, QPalette::Text, settings.text);
  }
  setPalette(colours);
}

Text EditBox::Content() const { return ToText(text()); }

void EditBox::SetContent(const Text& content) { setText(ToQString(content)); }

void EditBox::keyPressEvent(QKeyEvent* event) {
  // The callback still sees the content from before this key. Calling an empty std::function would
  // throw, hence the test.
  if (onKeyDown) onKeyDown(KeyDownCode(*event), KeyDownFlags(*event));
  QLineEdit::keyPressEvent(event);
}

void EditBox::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  // No fill brush is passed, so only the edges are drawn and the text beneath survives.
  qDrawWinPanel(&painter, rect(), palette(), true);
}
