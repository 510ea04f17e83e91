/*
 * Configures a QLabel once, in its constructor, as a passive caption with colours of its own.
 */
#include "runtime/ui/label.h"

#include "runtime/ui/qt_text.h"

Label::Label(QWidget* parent, const LabelSettings& settings, const Text& caption) : QLabel(parent) {
  setFocusPolicy(Qt::NoFocus);
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  setFrameShape(QFrame::NoFrame);
  setWordWrap(false);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, settings.background);
  colours.setColor(QPalette::WindowText, settings.text);
  setPalette(colours);
  // Without this a child label leaves its background unpainted and the Window colour has no
  // effect.
  setAutoFillBackground(true);
  setText(ToQString(caption));
}
