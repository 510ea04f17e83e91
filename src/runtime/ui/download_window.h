#pragma once
// The small window the hidden browser shows for each download, as a browser's
// download handling does: the file's name, how much has arrived, how fast and
// how long yet, and at the end where the file was saved or why it failed. A
// top-level window of its own, not modal, shown without taking the focus from
// the main window. While the download runs its one button reads "取消", and
// the button or closing the window stops the download; after the end the
// button reads "关闭". Its lines never wrap: a name or a path too long for
// the window is cut in the middle and shown whole in the line's tool tip.

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <deque>

class DownloadLine;
class QProgressBar;
class QPushButton;

class DownloadWindow final : public QWidget {
  Q_OBJECT
 public:
  DownloadWindow(const QString& fileName, qint64 total, QWidget* owner);

  void ShowProgress(qint64 received, qint64 total);
  // The same, as seen `elapsedMs` after the window opened: the speed and the
  // time left are reckoned from these times.
  void ShowProgressAt(qint64 received, qint64 total, qint64 elapsedMs);
  void ShowSaved(const QString& path);
  void ShowFailed(const QString& reason);

  QString fileName() const { return fileName_; }
  QString statusText() const;  // whole, however the line shows it
  QString rateText() const;    // the speed and the time left; empty when not known or ended
  bool finished() const { return finished_; }

 signals:
  // The user stopped the running download: its button, or closing the window.
  void cancelRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Sample {
    qint64 ms;
    qint64 bytes;
  };
  void End();

  QString fileName_;
  DownloadLine* status_ = nullptr;
  DownloadLine* rate_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* button_ = nullptr;
  QElapsedTimer clock_;
  std::deque<Sample> samples_;
  bool finished_ = false;
  bool cancelled_ = false;
};

// "1.5 MB" and the like.
QString FormatByteCount(qint64 bytes);

// "9 秒", "3 分 20 秒", "2 小时 5 分".
QString FormatDuration(qint64 seconds);
