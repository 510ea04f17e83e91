/*
 * Hands a web address to a replaceable opener or, when none is installed, to the desktop. The
 * desktop way tries Qt's URL service first and then falls back to the program registered for HTML
 * pages: xdg-mime names its desktop entry, the entry's Exec line is read, and
 * CommandBeforePlaceholder turns that line into a program and arguments.
 */
#include "runtime/ui/web_address_opener.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include "runtime/ui/qt_text.h"

namespace {

// A function-local static is built at first use, so the opener can be set or read even during the
// start-up of other static objects. It starts out empty, which selects the desktop's way.
WebAddressOpener& InstalledOpener() {
  static WebAddressOpener opener;
  return opener;
}

bool IsFileFieldCode(const QString& argument) {
  return argument == QStringLiteral("%u") || argument == QStringLiteral("%U") ||
         argument == QStringLiteral("%f") || argument == QStringLiteral("%F");
}

// The Exec line of the desktop entry that the desktop opens HTML pages with.
QString HtmlHandlerExec() {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"),
              {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
  // The caller is blocked for up to 3 seconds here. A query that did not start, hangs or crashed
  // is killed and waited for briefly, so that the QProcess is not destroyed while its child still
  // runs.
  if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit) {
    query.kill();
    query.waitForFinished(1000);
    return QString();
  }
  const QString entry = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
  if (entry.isEmpty()) return QString();
  const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  QTextStream in(&file);
  // A desktop entry may hold further groups, such as actions, with Exec lines of their own; only
  // the one in the main group counts.
  bool inMainGroup = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inMainGroup = line == QStringLiteral("[Desktop Entry]");
    } else if (inMainGroup && line.startsWith(QStringLiteral("Exec="))) {
      return line.mid(5);
    }
  }
  return QString();
}

void OpenWithDesktop(const Text& address) {
  const QString url = ToQString(address);
  if (QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode))) return;
  // Every failure in HtmlHandlerExec gives an empty string, which splits into an empty list and
  // ends the attempt on the next line.
  const QStringList command = CommandBeforePlaceholder(HtmlHandlerExec());
  if (command.isEmpty()) return;
  // No shell: the address goes to the program as one argument, whatever it holds.
  QProcess::startDetached(command.front(), command.mid(1) << url);
}

}  // namespace

// Splitting comes first and removes the quotes, so a quoted placeholder compares equal to a bare
// one. For example, viewer %i --zoom 100%% %U --extra gives viewer, --zoom and 100%: %i is
// dropped, and %U ends the loop before --extra.
QStringList CommandBeforePlaceholder(const QString& exec) {
  QStringList kept;
  for (const QString& argument : QProcess::splitCommand(exec)) {
    if (IsFileFieldCode(argument)) break;
    if (argument.size() == 2 && argument.front() == QLatin1Char('%') && argument.back() != QLatin1Char('%'))
      continue;  // another field code (%i, %c, %k): nothing to put there
    QString literal = argument;
    kept << literal.replace(QStringLiteral("%%"), QStringLiteral("%"));
  }
  return kept;
}

void OpenWebAddress(const Text& address) {
  const WebAddressOpener& opener = InstalledOpener();
  if (opener) {
    opener(address);
  } else {
    OpenWithDesktop(address);
  }
}

void SetWebAddressOpener(WebAddressOpener opener) { InstalledOpener() = std::move(opener); }
