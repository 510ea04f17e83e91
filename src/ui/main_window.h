#pragma once
// References to MainWindow's controls, for the handlers and the workers'
// window port. Valid while the window exists: from just before its created
// event until just after its destroy event.

class EditBox;
class SuperBtn;
class EGrid;
class StatusBar;
class HtmlViewer;
class Q_tip;
class QWidget;
class LoadedWindow;

EditBox& KeywordBox();
SuperBtn& SearchButton();
EGrid& ResultGrid();
StatusBar& MainStatusBar();
HtmlViewer& DownloadBrowser();
Q_tip& DownloadBalloon();
// The window itself; nullptr while it does not exist.
QWidget* MainWindowWidget();

// Bound by the runtime once the controls exist; the workers' window port goes
// to this window then. Released after the destroy event; the port drops what
// is still handed over.
void BindMainWindowControls(LoadedWindow& window);
void ReleaseMainWindowControls();
