#pragma once
// What assistive technology reads of the controls that draw their own text.
// Qt's widgets (the edit box, the grid, the labels, the buttons) describe
// themselves; a control that paints its caption with a QPainter has nothing
// for a screen reader unless it says so here:
//
//   HyperLinker    a link named by its caption; "press" opens its address
//   StatusBar      status text named by its panes' texts, the panes as its
//                  children; a pane's new text is announced as a name change
//   BalloonWindow  a tool tip named by the balloon's text, its links as its
//                  children; "press" on a link is a press of the left button
//   LoadedWindow, DownloadWindow   windows, named by their titles
//
// A ShapeBox keeps Qt's plain interface: an unnamed container that says
// nothing of itself and leads to the controls inside it.

class StatusBar;

// Adds these interfaces to Qt's accessibility; the first call does it, later
// ones do nothing. It runs when the application is made, before any window
// exists, and each control above calls it when it is made as well, which also
// keeps this file in every program that has one of them. UI thread only.
void InstallAccessibleControls();

// Announces the pane's new text: a name change of the pane and of the bar.
void AnnounceStatusPaneText(StatusBar* bar, int pane);
