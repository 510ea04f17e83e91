#include "runtime/ui/download_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kProgressSteps = 1000;
constexpr int kWidth = 420;
// The speed is what arrived over about the last few seconds, so it follows a
// change of pace soon but does not jump with every packet.
constexpr qint64 kSpeedSpanMs = 3000;
// Before this much time has gone by there is no speed worth showing.
constexpr qint64 kFirstSpeedMs = 500;

}  // namespace

// One line of text that never wraps and never asks the window to grow: text
// wider than the line is cut in the middle, so the start and the end (a
// path's folder and file name) stay in sight, and the whole text is the tool
// tip and what a screen reader reads.
class DownloadLine final : public QLabel {
 public:
  explicit DownloadLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);  // a site's name is never markup
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }

  void SetFullText(const QString& text) {
    full_ = text;
    setAccessibleName(full_);  // a screen reader reads the whole line, not the cut one
    Elide();
  }
  const QString& FullText() const { return full_; }

  QSize sizeHint() const override {
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().averageCharWidth() * 12 + margins.left() + margins.right(),
                 fontMetrics().height() + margins.top() + margins.bottom());
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Elide();
  }

 private:
  void Elide() {
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width());
    if (shown != text()) setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
  }

  QString full_;
};

QString FormatByteCount(qint64 bytes) {
  if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
  if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
  if (bytes < 1024LL * 1024 * 1024)
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
  return QStringLiteral("%1 GB").arg(double(bytes) / (1024.0 * 1024 * 1024), 0, 'f', 2);
}

QString FormatDuration(qint64 seconds) {
  if (seconds < 60) return QStringLiteral("%1 秒").arg(seconds);
  if (seconds < 3600) return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
  return QStringLiteral("%1 小时 %2 分").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

DownloadWindow::DownloadWindow(const QString& fileName, qint64 total, QWidget* owner)
    : QWidget(owner, Qt::Window), fileName_(fileName) {
  setObjectName(QStringLiteral("DownloadWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("文件下载"));
  setMinimumWidth(kWidth);
  clock_.start();

  auto* name = new DownloadLine(this);
  name->setObjectName(QStringLiteral("DownloadName"));
  name->SetFullText(QStringLiteral("文件：%1").arg(fileName));
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("DownloadProgress"));
  status_ = new DownloadLine(this);
  status_->setObjectName(QStringLiteral("DownloadStatus"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  rate_ = new DownloadLine(this);
  rate_->setObjectName(QStringLiteral("DownloadRate"));
  button_ = new QPushButton(QStringLiteral("取消"), this);
  button_->setObjectName(QStringLiteral("DownloadClose"));
  // While the download runs, closing is cancelling (closeEvent).
  connect(button_, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(button_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(name);
  layout->addWidget(progress_);
  layout->addWidget(status_);
  layout->addWidget(rate_);
  layout->addLayout(buttons);
  ShowProgressAt(0, total, 0);
}

void DownloadWindow::ShowProgress(qint64 received, qint64 total) {
  ShowProgressAt(received, total, clock_.elapsed());
}

void DownloadWindow::ShowProgressAt(qint64 received, qint64 total, qint64 elapsedMs) {
  if (finished_) return;
  if (total > 0) {
    progress_->setRange(0, kProgressSteps);
    progress_->setValue(int(qMin(received, total) * kProgressSteps / total));
    status_->SetFullText(
        QStringLiteral("正在下载：%1 / %2").arg(FormatByteCount(received), FormatByteCount(total)));
  } else {
    progress_->setRange(0, 0);  // size unknown: a busy bar
    status_->SetFullText(QStringLiteral("正在下载：%1").arg(FormatByteCount(received)));
  }

  // The oldest sample kept is the last one at least the span old.
  samples_.push_back({elapsedMs, received});
  while (samples_.size() > 2 && elapsedMs - samples_[1].ms >= kSpeedSpanMs) samples_.pop_front();
  const Sample& since = samples_.front();
  const qint64 span = elapsedMs - since.ms;
  if (span < kFirstSpeedMs) {
    rate_->SetFullText(QString());
    return;
  }
  const double bytesPerSecond = double(qMax<qint64>(received - since.bytes, 0)) * 1000 / double(span);
  QString rate = QStringLiteral("速度：%1/秒").arg(FormatByteCount(qint64(bytesPerSecond)));
  if (total > 0) {
    const qint64 left = qMax<qint64>(total - received, 0);
    const QString time = bytesPerSecond >= 1
                             ? FormatDuration(qint64(std::ceil(double(left) / bytesPerSecond)))
                             : QStringLiteral("未知");
    rate += QStringLiteral("，剩余时间：%1").arg(time);
  }
  rate_->SetFullText(rate);
}

void DownloadWindow::End() {
  finished_ = true;
  rate_->SetFullText(QString());
  button_->setText(QStringLiteral("关闭"));
}

void DownloadWindow::ShowSaved(const QString& path) {
  End();
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(kProgressSteps);
  status_->SetFullText(QStringLiteral("下载完成，已保存到：%1").arg(path));
}

void DownloadWindow::ShowFailed(const QString& reason) {
  End();
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  status_->SetFullText(QStringLiteral("下载失败：%1").arg(reason));
}

QString DownloadWindow::statusText() const { return status_->FullText(); }

QString DownloadWindow::rateText() const { return rate_->FullText(); }

void DownloadWindow::closeEvent(QCloseEvent* event) {
  if (!finished_ && !cancelled_) {
    cancelled_ = true;
    emit cancelRequested();
  }
  QWidget::closeEvent(event);
}
