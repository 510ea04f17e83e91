#pragma once
// Label: a passive caption on one line, centred both ways, no border.

#include <QColor>
#include <QLabel>

#include "runtime/core/text.h"

struct LabelSettings {
  QColor text;
  QColor background;
};

class Label final : public QLabel {
  Q_OBJECT
 public:
  Label(QWidget* parent, const LabelSettings& settings, const Text& caption);
};
