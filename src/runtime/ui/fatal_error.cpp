#include "runtime/ui/fatal_error.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "runtime/ui/application.h"
#include "runtime/ui/qt_text.h"

namespace {

const Text& Caption() {
  static const Text text = Gbk("错误");
  return text;
}

}  // namespace

const Text& WindowDefinitionErrorText() {
  static const Text text = Gbk("载入窗口模板数据段出错!");
  return text;
}

const Text& StartWindowErrorText() {
  static const Text text = Gbk("载入启动窗口失败");
  return text;
}

Text FatalErrorMessage(const Text& errorText) {
  return Gbk("运行时出错!") + "\r\n\r\n" + Gbk("错误信息：") + errorText + "\r\n";
}

void FatalRuntimeError(const Text& errorText) {
  const Text message = FatalErrorMessage(errorText);
  // Without a windowing platform (no display could be opened) there is no
  // box to show: the message goes to standard error.
  if (ApplicationReady()) {
    // Qt breaks lines at LF alone; the box shows the same lines.
    QString shown = ToQString(message);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Critical, ToQString(Caption()), shown, QMessageBox::Ok, nullptr);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
  } else {
    std::fputs(GbkToUtf8(message).c_str(), stderr);
  }
  ForgetCleanupRoutine();
  EndRoutine(-1);
}
