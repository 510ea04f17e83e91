#pragma once
// The modifier flags that the controls' key and mouse events carry: the sum
// of 1 for Ctrl, 2 for Shift and 4 for Alt. Any other modifier (the Windows
// key, the keypad, the group switch) adds nothing.

#include <Qt>

inline int ModifierFlags(Qt::KeyboardModifiers modifiers) {
  return (modifiers & Qt::ControlModifier ? 1 : 0) | (modifiers & Qt::ShiftModifier ? 2 : 0) |
         (modifiers & Qt::AltModifier ? 4 : 0);
}
