#include "runtime/core/download_transfer.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "runtime/core/ascii.h"
#include "runtime/core/download_name.h"
#include "runtime/core/download_part_files.h"
#include "runtime/core/http_client.h"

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

bool IsHtml(std::string_view contentType) {
  return EqualsIgnoringAsciiCase(Trimmed(contentType.substr(0, contentType.find(';'))), "text/html");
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

  void OnHeader(std::string_view line);
  bool OnBody(std::string_view bytes);
  bool OnTick();

  // Page or download, once the final response's headers are in. False when
  // the download cannot be written, which ends the transfer.
  bool Decide();
  bool Fail(const std::string& name, std::string why);
  void Finish(HttpError error);
  std::string Reason(HttpError error) const;
  void Emit(DownloadEvent::Kind kind, std::string text = {});

  DownloadRequest request_;
  std::shared_ptr<DownloadControl> control_;
  DownloadListener listener_;
  HttpTransfer http_;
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
  http_.onHeader = [this](std::string_view line) { OnHeader(line); };
  http_.onBody = [this](std::string_view bytes) { return OnBody(bytes); };
  http_.onTick = [this] { return OnTick(); };
  HttpRequest request;
  request.url = request_.url;
  request.userAgent = request_.userAgent;
  request.maxRedirects = kMaxRedirects;
  request.cookies = true;
  request.connectTimeoutSeconds = kConnectTimeoutSeconds;
  request.stallSeconds = kStallSeconds;

  const HttpError error = http_.Perform(request);
  // A download of no bytes at all calls no body callback.
  if (error == HttpError::kNone && mode_ == Mode::kUndecided && !control_->cancelled()) Decide();
  Finish(error);
  Emit(DownloadEvent::Kind::kEnded);
}

void Transfer::OnHeader(std::string_view line) {
  if (StartsWithIgnoringAsciiCase(line, "http/")) {
    disposition_.clear();  // a new response: a redirect's headers are not the file's
  } else if (StartsWithIgnoringAsciiCase(line, "content-disposition:")) {
    disposition_ = std::string(Trimmed(line.substr(20)));
  }
}

bool Transfer::OnBody(std::string_view bytes) {
  if (control_->cancelled()) return false;
  if (mode_ == Mode::kUndecided && !Decide()) return false;
  if (mode_ == Mode::kPage) return true;  // loaded and dropped
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t written = write(part_.fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      writeError_ = errno;
      return false;
    }
    done += size_t(written);
  }
  received_ += int64_t(bytes.size());
  return true;
}

bool Transfer::OnTick() {
  if (control_->cancelled()) return false;
  if (mode_ == Mode::kDownload) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastProgress_ >= kProgressInterval) {
      lastProgress_ = now;
      Emit(DownloadEvent::Kind::kProgress);
    }
  }
  return true;
}

bool Transfer::Decide() {
  const long status = http_.Status();
  const std::string contentType = http_.ContentType();
  const ContentDisposition disposition = ParseContentDisposition(disposition_);
  // An error page, or a page, is what a browser shows, not a file to save.
  const bool success = status >= 200 && status < 300 && status != 204;
  if (!success || !(disposition.attachment || !IsHtml(contentType))) {
    mode_ = Mode::kPage;
    return true;
  }

  std::string name = disposition.fileName;
  if (name.empty()) name = FileNameFromUrl(http_.EffectiveUrl());
  name = SafeFileName(name);
  total_ = http_.ContentLength();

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

void Transfer::Finish(HttpError error) {
  if (mode_ == Mode::kFailed) {
    Emit(DownloadEvent::Kind::kFailed, failure_);
    return;
  }
  if (mode_ != Mode::kDownload) return;  // a page, or nothing came
  const int closed = close(part_.fd) == 0 ? 0 : errno;
  part_.fd = -1;
  if (error == HttpError::kNone && closed == 0 && !control_->cancelled()) {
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
  Emit(DownloadEvent::Kind::kFailed, closed != 0 ? "无法写入文件：" + ErrorText(closed) : Reason(error));
}

std::string Transfer::Reason(HttpError error) const {
  if (control_->cancelled()) return "下载已取消";
  if (writeError_ != 0) return "无法写入文件：" + ErrorText(writeError_);
  switch (error) {
    case HttpError::kCut:
      return "连接中断，文件没有下载完整";
    case HttpError::kStalled:
    case HttpError::kTimeout:
      return "网络超时，文件没有下载完整";
    default:
      return "网络错误：" + http_.ErrorDetail();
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
