#pragma once
// The narrow interface by which worker threads change the window. Every call
// hands its change over to the UI thread, which carries the changes out in
// the order one worker handed them over. Once the window is gone, hand-overs
// are dropped. Tests of the workers install a recording fake instead.

#include "runtime/core/text.h"

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  // Removes every hit row of earlier searches; row 0, the hint row, stays.
  virtual void ClearHitRows() = 0;

  // One unit: appends a row after the last row with the title in column 0,
  // then sets column 1 of that same row to the link.
  virtual void AppendHitRow(Text title, Text link) = 0;

  // Sets the text of one pane of the status bar.
  virtual void SetStatusPane(int pane, Text text) = 0;

  // Shows an information box (caption "信息：", one OK button, no icon, no
  // owner, the window stays usable) and returns when the user has closed it,
  // or at once when the window is gone.
  virtual void ShowMessageBoxAndWait(Text text) = 0;

  // Pops the download balloon up at the mouse pointer, offset by (dx, dy);
  // the pointer is read when the UI thread carries the pop-up out.
  virtual void PopUpBalloonAtPointer(Text markup, int dx, int dy, int iconIndex, bool autoHide) = 0;
};

// The port that the workers use. The object installed must outlive every
// worker; the window's own port lives as long as the process.
void InstallWindowPort(WindowPort* port);
WindowPort& CurrentWindowPort();
