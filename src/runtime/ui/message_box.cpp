/*
 * Builds a message box on the heap, shows it and returns without waiting; its finished signal
 * later runs the caller's callback.
 */
#include "runtime/ui/message_box.h"

#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include "runtime/ui/qt_text.h"

QMessageBox* ShowInformationBox(const Text& text, const Text& caption, std::function<void()> closed) {
  QString shown = ToQString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  auto* box = new QMessageBox(QMessageBox::NoIcon, ToQString(caption), shown, QMessageBox::Ok, nullptr);
  box->setTextFormat(Qt::PlainText);
  box->button(QMessageBox::Ok)->setIcon(QIcon());  // a plain OK button, as message boxes have
  // Closing deletes the box, so the returned pointer must not be used after that.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] {
    if (closed) closed();
  });
  box->show();
  return box;
}
