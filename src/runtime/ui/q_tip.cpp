// Placeholder until the balloon lands.
#include "runtime/ui/q_tip.h"

struct Q_tip::Impl {};
Q_tip::Q_tip(QWidget*) : impl_(nullptr) {}
Q_tip::~Q_tip() = default;
bool Q_tip::PopUp(int, int, const Text&, int, bool) { return true; }
void Q_tip::Hide() {}
bool Q_tip::IsShown() const { return false; }
QWidget* Q_tip::window() const { return nullptr; }
