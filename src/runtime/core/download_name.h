#pragma once
// The name under which the hidden browser saves a download. A site says what
// it wants in Content-Disposition, or the link's last path segment stands in;
// either way the name is the site's, and a site must not be able to pick where
// in the disk the file lands, hide it, or spoof it. Names here are UTF-8, the
// file system's own encoding.

#include <string>
#include <string_view>

// What a Content-Disposition header asks for. `fileName` is the name as the
// site gave it, decoded to UTF-8 but not yet made safe; empty when none.
struct ContentDisposition {
  bool attachment = false;
  std::string fileName;
};

// An absent or empty header is no attachment. Any disposition type but
// "inline" counts as an attachment, so does a header with parameters only.
// filename* (charset'language'%xx, in UTF-8, ISO-8859-1 or GBK) wins over
// filename, whose %xx escapes are decoded and whose bytes are then taken as
// UTF-8 when they are valid UTF-8 and as GBK otherwise.
ContentDisposition ParseContentDisposition(std::string_view header);

// The last segment of the URL's path, percent-decoded to UTF-8 (or from GBK
// when the decoded bytes are not UTF-8); empty when the path ends in "/".
// The query and the fragment play no part.
std::string FileNameFromUrl(std::string_view url);

// A plain file name for the download folder: only what follows the last "/"
// or "\", no control characters, no invisible ones (direction marks, zero
// widths, fillers, tags and the like), no "..", no leading dot, no blank of
// any kind (U+3000, U+00A0, ...) at either end, at most kMaxFileNameBytes
// bytes with an extension of up to 20 bytes kept, and "download" when nothing
// is left.
constexpr size_t kMaxFileNameBytes = 200;
std::string SafeFileName(std::string_view name);

// The name a download takes when `name` is taken: "report (1).pdf" for the
// first, and so on. Number 0 is the name itself.
std::string NumberedFileName(std::string_view name, int number);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);
