#pragma once
// The edge between the program's GBK Texts and the UTF-16 strings of the
// controls: every control converts here, and nowhere else.

#include <QString>

#include "runtime/core/text.h"

inline QString ToQString(const Text& text) { return QString::fromStdU16String(GbkToUtf16(text)); }

inline Text ToText(const QString& text) { return Utf16ToGbk(text.toStdU16String()); }
