#pragma once
// Opening a web address in the desktop's browser, as the hyperlinks do: first
// the desktop's own handler for the address; if that fails, the command that
// the desktop registers for HTML pages, cut before its file placeholder, with
// the address as its one further argument. Nothing is shown when both fail.

#include <QStringList>
#include <functional>

#include "runtime/core/text.h"

void OpenWebAddress(const Text& address);

// Replaces how addresses are opened, so tests can record the call; an empty
// function brings the desktop's way back.
using WebAddressOpener = std::function<void(const Text& address)>;
void SetWebAddressOpener(WebAddressOpener opener);

// A desktop entry's Exec line cut before its file placeholder (%u, %U, %f or
// %F, quoted or not), split into the program and its arguments; the other
// field codes are dropped and "%%" becomes "%". Empty when no program is left.
QStringList CommandBeforePlaceholder(const QString& exec);
