// Placeholder until the download component lands.
#include "runtime/ui/html_viewer.h"

HtmlViewer::HtmlViewer(QWidget* parent) : QWidget(parent) {}
HtmlViewer::~HtmlViewer() = default;
void HtmlViewer::SetTextSize(int size) { textSize_ = size; }
void HtmlViewer::SetOffline(bool offline) { offline_ = offline; }
void HtmlViewer::SetSilent(bool silent) { silent_ = silent; }
void HtmlViewer::Navigate(const Text&) {}
