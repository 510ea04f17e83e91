#pragma once
// Undoes a response's Content-Encoding as a browser does, for the download
// transfer: gzip and deflate, the ones it asks for. Fed the body as it
// arrives, hands on the decoded bytes.

#include <functional>
#include <memory>
#include <string_view>

enum class ContentCoding {
  kIdentity,     // nothing to undo
  kGzip,         // "gzip", "x-gzip"
  kDeflate,      // "deflate": zlib data, or the raw deflate data some servers send
  kUnsupported,  // any other, or more than one
};

// A Content-Encoding header's value read ("" is identity).
ContentCoding ReadContentCoding(std::string_view headerValue);

class ContentDecoder final {
 public:
  explicit ContentDecoder(ContentCoding coding);
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // Decodes the next bytes, handing what they give to `out` (false from `out`
  // stops). False when the data is not of its coding, or `out` stopped.
  bool Feed(std::string_view bytes, const std::function<bool(std::string_view)>& out);
  // Whether the data ended where its coding says it ends (a cut-off stream
  // has not); an empty body is complete.
  bool Complete() const;
  bool corrupt() const { return corrupt_; }

 private:
  struct Stream;
  ContentCoding coding_;
  std::unique_ptr<Stream> stream_;
  bool corrupt_ = false;
};
