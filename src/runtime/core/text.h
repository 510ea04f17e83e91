#pragma once
// Texts: every text the tool handles is a string of GBK (code page 936) bytes.
// The empty string is the absent Text. Conversion to and from UTF-16 happens
// only at the edge of a control.

#include <string>
#include <string_view>

using Text = std::string;

// GBK bytes to UTF-16. An invalid or incomplete byte sequence becomes U+FFFD
// and the conversion goes on with the next byte.
std::u16string GbkToUtf16(std::string_view gbk);

// UTF-16 to GBK bytes. A character GBK lacks (or a lone surrogate) becomes "?".
Text Utf16ToGbk(std::u16string_view utf16);

// UTF-8 source literals to GBK, and GBK to UTF-8 for logs and tests.
Text Gbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

// Drops the blanks at both ends: the ASCII space and the full-width space
// A1 A1, the latter only where a character begins. Tabs and line breaks stay.
Text TrimBlanks(std::string_view text);

// Bytes to text: everything up to, not including, the first NUL byte.
Text BytesToText(std::string_view bytes);
