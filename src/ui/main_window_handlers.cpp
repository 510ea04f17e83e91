// MainWindow's own two handlers: its created event and its destroy event.
#include "runtime/ui/edit_box.h"
#include "runtime/ui/egrid.h"
#include "state/globals.h"
#include "state/texts.h"
#include "ui/handlers.h"
#include "ui/main_window.h"

void OnMainWindowCreated() {
  // Row 0 and every row that comes later take their colour by row number.
  ResultGrid().SetAlternateRowColours(1, QColor(232, 253, 255), QColor(193, 255, 234));
  // Column 1 holds each hit's link and is never seen.
  ResultGrid().SetColumnWidth(1, 0);
  ResultGrid().SetCellData(0, 0, 1, HintText());
  KeywordBox().setFocus();
  ThePermit().Create();
}

void OnMainWindowDestroying() {
  // Waits for a worker that holds the permit; workers that come later stop.
  ThePermit().Delete();
}
