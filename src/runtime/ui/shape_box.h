#pragma once
// ShapeBox: a passive rectangle. It fills its place with the default colour
// and draws a flat frame of its own colour inside its edges; the inside of
// the frame may have a fill of its own.

#include <QColor>
#include <QWidget>
#include <optional>

struct ShapeBoxSettings {
  QColor frame;
  int frameWidth = 1;
  std::optional<QColor> innerFill;  // none: the default colour shows
};

class ShapeBox final : public QWidget {
  Q_OBJECT
 public:
  ShapeBox(QWidget* parent, const ShapeBoxSettings& settings);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ShapeBoxSettings settings_;
};
