#pragma once
// The small window the hidden browser shows for each download, as a browser's
// download handling does: the file's name, how much has arrived, and at the
// end where the file was saved or why it failed. A top-level window of its
// own, not modal, shown without taking the focus from the main window.

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

class DownloadWindow final : public QWidget {
  Q_OBJECT
 public:
  DownloadWindow(const QString& fileName, qint64 total, QWidget* owner);

  void ShowProgress(qint64 received, qint64 total);
  void ShowSaved(const QString& path);
  void ShowFailed(const QString& reason);

  QString fileName() const { return fileName_; }
  QString statusText() const;
  bool finished() const { return finished_; }

 private:
  QString fileName_;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  bool finished_ = false;
};

// "1.5 MB" and the like.
QString FormatByteCount(qint64 bytes);
