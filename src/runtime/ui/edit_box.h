#pragma once
// EditBox: the single-line text entry. It has no length limit of its own and
// scrolls its text sideways. Its key-down event is raised for every key press
// addressed to it (auto-repeats and keys held with Alt included) before the
// box handles the key; the key then reaches the box as usual. Tab and Esc
// belong to the window and never get here.

#include <QColor>
#include <QLineEdit>
#include <functional>

#include "runtime/core/text.h"

struct EditBoxSettings {
  QColor text;
  QColor background;
};

class QKeyEvent;

// The key code a key-down event carries: 13 for either Enter key whatever the
// modifiers, the Windows virtual-key code for letters, digits and the common
// editing and navigation keys, 0 for the rest.
int KeyDownCode(const QKeyEvent& event);
// The key event's modifier flags, as ModifierFlags gives them: 1 Ctrl, 2 Shift, 4 Alt.
int KeyDownFlags(const QKeyEvent& event);

class EditBox final : public QLineEdit {
  Q_OBJECT
 public:
  EditBox(QWidget* parent, const EditBoxSettings& settings);

  Text Content() const;
  void SetContent(const Text& content);

  std::function<void(int keyCode, int flags)> onKeyDown;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};
