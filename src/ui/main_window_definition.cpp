/*
 * Describes the main window as data: its size, buttons, lifecycle hooks and a table of controls
 * with their place, look and event handlers. BuiltInWindowDefinitions builds the description once
 * and hands it out by reference. BindMainWindowControls looks controls up by the English names
 * given here, so a rename must be made in both places. Key, click, grid press and balloon link
 * events reach their handlers through the event sets attached to the controls.
 */
#include "ui/main_window_definition.h"

#include "state/settings.h"
#include "state/texts.h"
#include "ui/handlers.h"
#include "ui/main_window.h"

namespace {

const QColor kLime(128, 224, 0);
const QColor kDeepBlue(0, 96, 192);
const QColor kLinkGreen(0, 255, 0);
const QColor kLinkYellow(255, 255, 0);

// The parent is given by its definition name or kMainWindowIdentity, not by its English name. The
// initialiser below is positional, so its order must follow the fields of ControlDefinition.
ControlDefinition Control(const char* definitionName, const char* name, const char* parent, QRect place,
                          bool visible, bool tabStop, int tabOrder, Text caption, ControlSettings settings,
                          ControlEvents events = {}) {
  return ControlDefinition{
      definitionName,      name,  parent, place, visible, tabStop, tabOrder, std::move(caption),
      std::move(settings), events};
}

// In TopPanel the label, box and button abut: 2 + 32 = 34 and 34 + 134 = 168, so widening one
// means shifting those to its right.
WindowDefinition MainWindowDefinition() {
  WindowDefinition window;
  window.identity = kMainWindowIdentity;
  window.title = WindowTitleText();
  // The two panels fill this height exactly: 29 + 436 = 465.
  window.clientSize = QSize(615, 465);
  window.visible = true;
  window.minimiseButton = true;
  window.maximiseButton = false;
  window.escCloses = true;
  window.created = OnMainWindowCreated;
  window.destroying = OnMainWindowDestroying;
  window.bindControls = BindMainWindowControls;
  window.releaseControls = ReleaseMainWindowControls;

  // clang-format off
  const ShapeBoxSettings topPanel{kLime, 2, kDeepBlue};
  const ShapeBoxSettings resultPanel{kLime, 2, std::nullopt};
  const HyperLinkerSettings microblog{MicroblogUrl, kLinkGreen, kLinkYellow, kDeepBlue};
  const HyperLinkerSettings home{HomePageUrl, kLinkGreen, kLinkYellow, kDeepBlue};
  const LabelSettings label{Qt::black, kLime};
  const EditBoxSettings keywordBox{Qt::black, Qt::white};
  const SuperBtnSettings searchButton{
      Qt::black, kLime,                            // normal
      QColor(255, 0, 0), QColor(0, 224, 128),      // pointer on it, or held down
      Qt::black, kLime};                           // has the focus, pointer elsewhere
  // Column 1 carries the link that OnResultGridMouseDown reads; the one initial row is for the
  // hint, so hits start at row 1.
  const EGridSettings grid{
      2, 1, {592, 592}, 18,                        // columns, rows, widths, row height
      QColor(192, 192, 192),                       // grid lines
      Qt::black, Qt::white,                        // cell text and background
      Qt::black, QColor(236, 236, 236)};           // selected rows
  const HtmlViewerSettings browser{2, true, false};  // middle text size, offline, not silent
  // Pane 0 holds the fixed caption; pane 1 starts empty and takes the progress texts, so its index
  // must stay 1.
  const StatusBarSettings statusBar{{{50, StatusCaptionText()}, {200, Text()}}};
  // clang-format on

  const ControlEvents keyDown{.keyDown = OnKeywordKeyDown};
  const ControlEvents clicked{.clicked = StartSearch};
  const ControlEvents leftButtonDown{.leftButtonDown = OnResultGridMouseDown};
  // The handler navigates DownloadBrowser, which is why that control is in the table although it
  // is invisible.
  const ControlEvents link{.link = OpenDownloadLink};

  // clang-format off
  window.controls = {
      //      definition name  English name       parent               place in the parent    visible, tab stop and order, caption, settings, events
      Control("外形框1",       "TopPanel",        kMainWindowIdentity, {0, 0, 615, 29},       true,  false, 0, Text(), topPanel),
      Control("超级链接框2",   "MicroblogLink",   "外形框1",           {422, 7, 187, 16},     true,  false, 0, MicroblogPrefixText() + MicroblogUrl, microblog),
      Control("超级链接框1",   "HomeLink",        "外形框1",           {237, 6, 171, 16},     true,  false, 0, HomeLinkPrefixText() + HomePageUrl, home),
      Control("标签2",         "KeywordLabel",    "外形框1",           {2, 2, 32, 25},        true,  false, 0, SearchCaptionText(), label),
      Control("编辑框1",       "KeywordBox",      "外形框1",           {34, 2, 134, 25},      true,  true,  1, Text(), keywordBox, keyDown),
      Control("超级按钮13",    "SearchButton",    "外形框1",           {168, 2, 64, 25},      true,  true,  3, SearchCaptionText(), searchButton, clicked),
      Control("外形框3",       "ResultPanel",     kMainWindowIdentity, {0, 29, 615, 436},     true,  false, 0, Text(), resultPanel),
      Control("高级表格1",     "ResultGrid",      "外形框3",           {1, 2, 612, 433},      true,  true,  2, Text(), grid, leftButtonDown),
      Control("超文本浏览框1", "DownloadBrowser", "外形框3",           {192, 278, 40, 32},    false, true,  4, Text(), browser),
      // A component: its placeholder is never shown; the balloon is a window of its own.
      Control("下载",          "DownloadBalloon", "外形框3",           {360, 222, 80, 48},    false, false, 0, Text(), Q_tipSettings{}, link),
      // Docked along the bottom at its standard height; no rectangle applies.
      Control("状态条1",       "MainStatusBar",   kMainWindowIdentity, QRect(),               true,  false, 0, Text(), statusBar),
  };
  // clang-format on
  return window;
}

}  // namespace

// Call it only after static initialisation: the colours and the address Texts are namespace-scope
// objects, and a copy taken too early would be kept for good.
const WindowDefinitions& BuiltInWindowDefinitions() {
  static const WindowDefinitions definitions{MainWindowDefinition()};
  return definitions;
}
