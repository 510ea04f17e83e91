#pragma once
// HtmlViewer: the embedded browser behind the hidden download control. It is
// navigated to a URL and handles whatever comes back itself: a page is loaded
// and dropped, a download is saved into the user's download folder.

#include <QWidget>

#include "runtime/core/text.h"

class HtmlViewer final : public QWidget {
  Q_OBJECT
 public:
  explicit HtmlViewer(QWidget* parent = nullptr);
  ~HtmlViewer() override;

  // The component's own settings, as the window definition gives them.
  void SetTextSize(int size);  // 0..4, 2 the middle one
  void SetOffline(bool offline);
  void SetSilent(bool silent);

  // Begins loading the URL (GBK, converted to UTF-16 as it stands) and returns at once.
  void Navigate(const Text& url);

 private:
  int textSize_ = 2;
  bool offline_ = false;
  bool silent_ = false;
};
