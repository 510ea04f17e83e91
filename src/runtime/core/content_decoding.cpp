#include "runtime/core/content_decoding.h"

#include <zlib.h>

#include <string>

#include "runtime/core/ascii.h"

namespace {

constexpr size_t kOutputChunk = 64 * 1024;

}  // namespace

ContentCoding ReadContentCoding(std::string_view value) {
  ContentCoding coding = ContentCoding::kIdentity;
  while (!value.empty()) {
    const size_t comma = value.find(',');
    const std::string_view item = TrimmedHeaderValue(value.substr(0, comma));
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    if (item.empty() || EqualsIgnoringAsciiCase(item, "identity")) continue;
    // Codings applied one over another are not undone: no site sends them.
    if (coding != ContentCoding::kIdentity) return ContentCoding::kUnsupported;
    if (EqualsIgnoringAsciiCase(item, "gzip") || EqualsIgnoringAsciiCase(item, "x-gzip")) {
      coding = ContentCoding::kGzip;
    } else if (EqualsIgnoringAsciiCase(item, "deflate")) {
      coding = ContentCoding::kDeflate;
    } else {
      return ContentCoding::kUnsupported;
    }
  }
  return coding;
}

struct ContentDecoder::Stream {
  z_stream z{};
  bool open = false;
  bool ended = false;        // the coding's end was reached
  bool raw = false;          // deflate data without its zlib wrapper
  bool producedAny = false;  // a first try as zlib data is still open to change
  bool fed = false;          // bytes were fed before this call

  bool Open(int windowBits) {
    if (open) inflateEnd(&z);
    z = z_stream{};
    open = inflateInit2(&z, windowBits) == Z_OK;
    return open;
  }
  ~Stream() {
    if (open) inflateEnd(&z);
  }
};

ContentDecoder::ContentDecoder(ContentCoding coding) : coding_(coding), stream_(std::make_unique<Stream>()) {
  if (coding_ == ContentCoding::kGzip) {
    corrupt_ = !stream_->Open(15 + 16);
  } else if (coding_ == ContentCoding::kDeflate) {
    corrupt_ = !stream_->Open(15);
  } else if (coding_ == ContentCoding::kUnsupported) {
    corrupt_ = true;
  }
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::Feed(std::string_view bytes, const std::function<bool(std::string_view)>& out) {
  if (corrupt_) return false;
  if (coding_ == ContentCoding::kIdentity) return bytes.empty() || out(bytes);
  Stream& s = *stream_;
  std::string buffer(kOutputChunk, '\0');
  const std::string_view whole = bytes;
  while (!bytes.empty()) {
    if (s.ended) {
      // A gzip file may hold several members one after another; after the
      // last only padding may follow, which browsers ignore too.
      if (coding_ != ContentCoding::kGzip || static_cast<unsigned char>(bytes.front()) != 0x1F) return true;
      if (!s.Open(15 + 16)) return !(corrupt_ = true);
      s.ended = false;
    }
    s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s.z.avail_in = uInt(bytes.size());
    s.z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    s.z.avail_out = uInt(buffer.size());
    const int result = inflate(&s.z, Z_NO_FLUSH);
    const size_t produced = buffer.size() - s.z.avail_out;
    const size_t consumed = bytes.size() - s.z.avail_in;
    if (result == Z_DATA_ERROR && coding_ == ContentCoding::kDeflate && !s.raw && !s.producedAny && !s.fed) {
      // Not zlib data: try the bare deflate data from the start.
      if (!s.Open(-15)) return !(corrupt_ = true);
      s.raw = true;
      bytes = whole;
      continue;
    }
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return !(corrupt_ = true);
    if (result == Z_BUF_ERROR && produced == 0 && consumed == 0) return !(corrupt_ = true);
    bytes.remove_prefix(consumed);
    if (produced > 0) {
      s.producedAny = true;
      if (!out(std::string_view(buffer.data(), produced))) return false;
    }
    if (result == Z_STREAM_END) s.ended = true;
  }
  if (!whole.empty()) s.fed = true;
  // Output that did not fit in one buffer may still wait inside zlib.
  while (!s.ended) {
    s.z.next_in = nullptr;
    s.z.avail_in = 0;
    s.z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    s.z.avail_out = uInt(buffer.size());
    const int result = inflate(&s.z, Z_NO_FLUSH);
    const size_t produced = buffer.size() - s.z.avail_out;
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return !(corrupt_ = true);
    if (produced > 0) {
      s.producedAny = true;
      if (!out(std::string_view(buffer.data(), produced))) return false;
    }
    if (result == Z_STREAM_END) s.ended = true;
    if (produced == 0) break;
  }
  return true;
}

bool ContentDecoder::Complete() const {
  if (coding_ == ContentCoding::kIdentity) return true;
  // No bytes at all is an empty body, whatever coding it names.
  return !corrupt_ && (stream_->ended || !stream_->fed);
}
