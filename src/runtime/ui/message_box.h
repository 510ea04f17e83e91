#pragma once
// The message box as the program uses it: its text under a caption, one OK
// button, no icon and no owner window. It is not modal: the program's other
// windows stay usable while it is open.

#include <functional>

#include "runtime/core/text.h"

class QMessageBox;

// Shows the box and returns at once; `closed` runs on the UI thread when the
// user has closed it, in whatever way. The box deletes itself then.
QMessageBox* ShowInformationBox(const Text& text, const Text& caption, std::function<void()> closed);
