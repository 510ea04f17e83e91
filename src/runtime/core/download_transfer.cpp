#include "runtime/core/download_transfer.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "runtime/core/download_cookies.h"
#include "runtime/core/download_name.h"
#include "runtime/core/download_part_files.h"

namespace {

std::atomic<int> gRunningTransfers{0};

// As browsers do: enough for any site's chain of redirects, never a loop.
constexpr long kMaxRedirects = 10;
constexpr long kConnectTimeoutSeconds = 30;
// A download that receives nothing for this long has failed.
constexpr long kStallSeconds = 120;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsHtml(const char* contentType) {
  if (contentType == nullptr) return false;
  std::string_view type(contentType);
  type = Trimmed(type.substr(0, type.find(';')));
  return type.size() == 9 && StartsWithNoCase(type, "text/html");
}

class Transfer final {
 public:
  Transfer(DownloadRequest request, std::shared_ptr<DownloadControl> control, DownloadListener listener)
      : request_(std::move(request)), control_(std::move(control)), listener_(std::move(listener)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  void Run();

 private:
  enum class Mode { kUndecided, kPage, kDownload, kFailed };

  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  // Page or download, once the final response's headers are in. False when
  // the download cannot be written, which ends the transfer.
  bool Decide();
  bool Fail(const std::string& name, std::string why);
  void Finish(CURLcode code);
  std::string Reason(CURLcode code) const;
  void Emit(DownloadEvent::Kind kind, std::string text = {});

  DownloadRequest request_;
  std::shared_ptr<DownloadControl> control_;
  DownloadListener listener_;
  CURL* easy_ = nullptr;
  std::string disposition_;  // of the response being received
  Mode mode_ = Mode::kUndecided;
  std::string failure_;
  PartFile part_;
  int writeError_ = 0;
  int64_t received_ = 0;
  int64_t total_ = -1;
  std::chrono::steady_clock::time_point lastProgress_{};
};

void Transfer::Run() {
  easy_ = curl_easy_init();
  if (easy_ == nullptr) {
    Emit(DownloadEvent::Kind::kEnded);
    return;
  }
  curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy_, CURLOPT_USERAGENT, request_.userAgent.c_str());
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  if (request_.cookies) request_.cookies->UseFor(easy_);

  const CURLcode code = curl_easy_perform(easy_);
  // A download of no bytes at all calls no body callback.
  if (code == CURLE_OK && mode_ == Mode::kUndecided && !control_->cancelled()) Decide();
  Finish(code);
  curl_easy_cleanup(easy_);
  easy_ = nullptr;
  Emit(DownloadEvent::Kind::kEnded);
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  const std::string_view line(data, size * count);
  if (StartsWithNoCase(line, "http/")) {
    transfer->disposition_.clear();  // a new response: a redirect's headers are not the file's
  } else if (StartsWithNoCase(line, "content-disposition:")) {
    transfer->disposition_ = std::string(Trimmed(line.substr(20)));
  }
  return size * count;
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  const size_t length = size * count;
  if (transfer->control_->cancelled()) return 0;
  if (transfer->mode_ == Mode::kUndecided && !transfer->Decide()) return 0;
  if (transfer->mode_ == Mode::kPage) return length;  // loaded and dropped
  for (size_t done = 0; done < length;) {
    const ssize_t written = write(transfer->part_.fd, data + done, length - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      transfer->writeError_ = errno;
      return 0;
    }
    done += size_t(written);
  }
  transfer->received_ += int64_t(length);
  return length;
}

int Transfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(self);
  if (transfer->control_->cancelled()) return 1;
  if (transfer->mode_ == Mode::kDownload) {
    const auto now = std::chrono::steady_clock::now();
    if (now - transfer->lastProgress_ >= kProgressInterval) {
      transfer->lastProgress_ = now;
      transfer->Emit(DownloadEvent::Kind::kProgress);
    }
  }
  return 0;
}

bool Transfer::Decide() {
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  const char* contentType = nullptr;
  curl_easy_getinfo(easy_, CURLINFO_CONTENT_TYPE, &contentType);
  const ContentDisposition disposition = ParseContentDisposition(disposition_);
  // An error page, or a page, is what a browser shows, not a file to save.
  const bool success = status >= 200 && status < 300 && status != 204;
  if (!success || !(disposition.attachment || !IsHtml(contentType))) {
    mode_ = Mode::kPage;
    return true;
  }

  std::string name = disposition.fileName;
  if (name.empty()) {
    const char* finalUrl = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &finalUrl);
    name = FileNameFromUrl(finalUrl != nullptr ? finalUrl : "");
  }
  name = SafeFileName(name);
  curl_off_t length = -1;
  curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  total_ = length >= 0 ? int64_t(length) : -1;

  // No home, no download folder: never a file relative to wherever the process stands.
  if (request_.folder.empty() || request_.folder.front() != '/') return Fail(name, "找不到下载文件夹");
  std::error_code error;
  std::filesystem::create_directories(request_.folder, error);
  if (error) return Fail(name, "无法创建下载文件夹：" + error.message());
  if (const int code = CreatePartFile(request_.folder, name, &part_); code != 0) {
    return Fail(name, "无法创建文件：" + ErrorText(code));
  }
  control_->SetPartId(part_.id);
  mode_ = Mode::kDownload;
  DownloadEvent started;
  started.kind = DownloadEvent::Kind::kStarted;
  started.name = part_.name;
  started.total = total_;
  listener_(started);
  return !control_->cancelled();
}

bool Transfer::Fail(const std::string& name, std::string why) {
  mode_ = Mode::kFailed;
  failure_ = std::move(why);
  DownloadEvent started;
  started.kind = DownloadEvent::Kind::kStarted;
  started.name = name;
  started.total = total_;
  listener_(started);
  return false;
}

void Transfer::Finish(CURLcode code) {
  if (mode_ == Mode::kFailed) {
    Emit(DownloadEvent::Kind::kFailed, failure_);
    return;
  }
  if (mode_ != Mode::kDownload) return;  // a page, or nothing came
  const int closed = close(part_.fd) == 0 ? 0 : errno;
  part_.fd = -1;
  if (code == CURLE_OK && closed == 0 && !control_->cancelled()) {
    const std::string path = CommitPartFile(&part_);
    if (!path.empty()) {
      Emit(DownloadEvent::Kind::kProgress);
      Emit(DownloadEvent::Kind::kSaved, path);
      return;
    }
    Emit(DownloadEvent::Kind::kFailed, "无法保存文件");
    return;
  }
  DiscardPartFile(part_.id);
  Emit(DownloadEvent::Kind::kFailed, closed != 0 ? "无法写入文件：" + ErrorText(closed) : Reason(code));
}

std::string Transfer::Reason(CURLcode code) const {
  if (control_->cancelled()) return "下载已取消";
  if (writeError_ != 0) return "无法写入文件：" + ErrorText(writeError_);
  switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return "连接中断，文件没有下载完整";
    case CURLE_OPERATION_TIMEDOUT:
      return "网络超时，文件没有下载完整";
    default:
      return std::string("网络错误：") + curl_easy_strerror(code);
  }
}

void Transfer::Emit(DownloadEvent::Kind kind, std::string text) {
  DownloadEvent event;
  event.kind = kind;
  event.name = part_.name;
  event.text = std::move(text);
  event.received = received_;
  event.total = total_;
  listener_(event);
}

}  // namespace

void DownloadControl::Cancel() {
  cancelled_.store(true);
  if (const uint64_t id = partId_.load(); id != 0) DiscardPartFile(id);
}

void DownloadControl::SetPartId(uint64_t id) {
  partId_.store(id);
  // Cancelled before the id was known: Cancel could not remove it.
  if (cancelled_.load()) DiscardPartFile(id);
}

std::shared_ptr<DownloadControl> StartDownloadTransfer(DownloadRequest request, DownloadListener listener) {
  EnsureCurlGlobalInit();
  auto control = std::make_shared<DownloadControl>();
  ++gRunningTransfers;
  try {
    std::thread([request = std::move(request), control, listener = std::move(listener)]() mutable {
      {
        Transfer transfer(std::move(request), std::move(control), std::move(listener));
        transfer.Run();
      }
      --gRunningTransfers;
    }).detach();
  } catch (const std::system_error&) {
    --gRunningTransfers;
    return nullptr;
  }
  return control;
}

int RunningDownloadTransfers() { return gRunningTransfers.load(); }
