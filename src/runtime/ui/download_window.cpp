#include "runtime/ui/download_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kProgressSteps = 1000;
constexpr int kWidth = 380;

}  // namespace

QString FormatByteCount(qint64 bytes) {
  if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
  if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
  if (bytes < 1024LL * 1024 * 1024)
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
  return QStringLiteral("%1 GB").arg(double(bytes) / (1024.0 * 1024 * 1024), 0, 'f', 2);
}

DownloadWindow::DownloadWindow(const QString& fileName, qint64 total, QWidget* owner)
    : QWidget(owner, Qt::Window), fileName_(fileName) {
  setObjectName(QStringLiteral("DownloadWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("文件下载"));
  setMinimumWidth(kWidth);

  auto* name = new QLabel(QStringLiteral("文件：%1").arg(fileName), this);
  name->setObjectName(QStringLiteral("DownloadName"));
  name->setTextFormat(Qt::PlainText);  // a site's name is never markup
  name->setWordWrap(true);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("DownloadProgress"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("DownloadStatus"));
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("DownloadClose"));
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(name);
  layout->addWidget(progress_);
  layout->addWidget(status_);
  layout->addLayout(buttons);
  ShowProgress(0, total);
}

void DownloadWindow::ShowProgress(qint64 received, qint64 total) {
  if (finished_) return;
  if (total > 0) {
    progress_->setRange(0, kProgressSteps);
    progress_->setValue(int(qMin(received, total) * kProgressSteps / total));
    status_->setText(
        QStringLiteral("正在下载：%1 / %2").arg(FormatByteCount(received), FormatByteCount(total)));
  } else {
    progress_->setRange(0, 0);  // size unknown: a busy bar
    status_->setText(QStringLiteral("正在下载：%1").arg(FormatByteCount(received)));
  }
}

void DownloadWindow::ShowSaved(const QString& path) {
  finished_ = true;
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(kProgressSteps);
  status_->setText(QStringLiteral("下载完成，已保存到：%1").arg(path));
}

void DownloadWindow::ShowFailed(const QString& reason) {
  finished_ = true;
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  status_->setText(QStringLiteral("下载失败：%1").arg(reason));
}

QString DownloadWindow::statusText() const { return status_->text(); }
