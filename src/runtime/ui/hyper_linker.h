#pragma once
// HyperLinker: a caption that is a link to a web address. It opens the address
// on the press of the left button, not on the release; while the pointer is
// over it the caption shows its hover colour. An opened link keeps its colour.

#include <QColor>
#include <QWidget>

#include "runtime/core/text.h"

struct HyperLinkerSettings {
  Text address;
  QColor text;
  QColor hoverText;
  QColor background;
};

class HyperLinker final : public QWidget {
  Q_OBJECT
 public:
  HyperLinker(QWidget* parent, const HyperLinkerSettings& settings, const Text& caption);

  const Text& Address() const { return settings_.address; }
  const Text& Caption() const { return caption_; }
  QColor CurrentTextColour() const { return hovered_ ? settings_.hoverText : settings_.text; }

  // Opens the address, as a press of the left button does.
  void Open() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  HyperLinkerSettings settings_;
  Text caption_;
  bool hovered_ = false;
};
