#include "runtime/core/download_transfer.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/core/ascii.h"
#include "runtime/core/content_decoding.h"
#include "runtime/core/download_folder.h"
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
// Longer links than browsers take are refused before any request.
constexpr size_t kMaxUrlBytes = 2 * 1024 * 1024;

// Why the system refused a file, in the user's words for the errors a
// download meets; the system's own text for the rest.
std::string ErrorText(int error) {
  switch (error) {
    case EFBIG:
      return "文件超过了系统允许的大小";
    case ENOSPC:
      return "磁盘空间不足";
    case EDQUOT:
      return "超出了磁盘配额";
    case EACCES:
    case EPERM:
      return "没有写入权限";
    case EROFS:
      return "磁盘是只读的";
    default:
      return std::error_code(error, std::generic_category()).message();
  }
}

bool IsHtml(std::string_view contentType) {
  return EqualsIgnoringAsciiCase(TrimmedHeaderValue(contentType.substr(0, contentType.find(';'))),
                                 "text/html");
}

bool EndsWithIgnoringAsciiCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsIgnoringAsciiCase(s.substr(s.size() - suffix.size()), suffix);
}

// An absolute http or https link with a host: the only links a request is made for.
bool IsWebLink(std::string_view url) {
  const std::string_view scheme = UrlScheme(url);
  if (!EqualsIgnoringAsciiCase(scheme, "http") && !EqualsIgnoringAsciiCase(scheme, "https")) return false;
  const std::string_view rest = url.substr(scheme.size() + 1);
  return rest.starts_with("//") && rest.size() > 2 && rest.find_first_of("/?#", 2) != 2;
}

// A Content-Length value as a byte count; -1 when it is no decimal number a
// file can have.
int64_t ParseLength(std::string_view value) {
  value = TrimmedHeaderValue(value);
  if (value.empty() || value.size() > 18) return -1;  // 18 digits always fit in 64 bits
  int64_t length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return -1;
    length = length * 10 + (c - '0');
  }
  return length;
}

// What the window says of a final answer that is not the file.
std::string StatusReason(long status) {
  const char* meaning = nullptr;
  switch (status) {
    case 204:
      meaning = "没有内容";
      break;
    case 400:
      meaning = "请求无效";
      break;
    case 401:
      meaning = "需要登录";
      break;
    case 403:
      meaning = "禁止访问";
      break;
    case 404:
      meaning = "找不到文件";
      break;
    case 410:
      meaning = "文件已被删除";
      break;
    case 429:
      meaning = "请求过于频繁";
      break;
    case 500:
      meaning = "服务器内部错误";
      break;
    case 502:
      meaning = "网关错误";
      break;
    case 503:
      meaning = "服务器暂时不可用";
      break;
    case 504:
      meaning = "网关超时";
      break;
    default:
      break;
  }
  std::string reason = "服务器回应 HTTP " + std::to_string(status);
  if (meaning != nullptr) reason += std::string("（") + meaning + "）";
  return reason;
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
  bool Whole() const;
  std::string Reason(HttpError error) const;
  void Emit(DownloadEvent::Kind kind, std::string text = {});

  DownloadRequest request_;
  std::shared_ptr<DownloadControl> control_;
  DownloadListener listener_;
  HttpTransfer http_;
  std::string urlName_;  // the link's file name, for a load that fails before any file
  // Of the response being received:
  std::string disposition_;
  std::vector<std::string> contentLengths_;
  bool chunked_ = false;
  Mode mode_ = Mode::kUndecided;
  std::string failure_;     // why the download cannot be written
  std::string pageReason_;  // why the answer is no file
  std::unique_ptr<ContentDecoder> decoder_;
  bool corrupt_ = false;  // the body was not of its content coding
  PartFile part_;
  int writeError_ = 0;
  int64_t received_ = 0;
  int64_t total_ = -1;
  std::chrono::steady_clock::time_point lastProgress_{};
};

void Transfer::Run() {
  urlName_ = FileNameFromUrl(request_.url);
  if (!urlName_.empty()) urlName_ = SafeFileName(urlName_);
  if (request_.url.size() > kMaxUrlBytes || !IsWebLink(request_.url)) {
    Emit(DownloadEvent::Kind::kFailed,
         request_.url.size() > kMaxUrlBytes ? "链接太长" : "链接无效：只能下载 http 或 https 开头的完整链接");
    Emit(DownloadEvent::Kind::kEnded);
    return;
  }
  http_.onHeader = [this](std::string_view line) { OnHeader(line); };
  http_.onBody = [this](std::string_view bytes) { return OnBody(bytes); };
  http_.onTick = [this] { return OnTick(); };
  HttpRequest request;
  request.url = request_.url;
  request.userAgent = request_.userAgent;
  request.headers = {"Accept-Encoding: gzip, deflate"};  // undone here, as a browser does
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
    // A new response: a redirect's headers are not the file's.
    disposition_.clear();
    contentLengths_.clear();
    chunked_ = false;
  } else if (StartsWithIgnoringAsciiCase(line, "content-disposition:")) {
    disposition_ = std::string(TrimmedHeaderValue(line.substr(20)));
  } else if (StartsWithIgnoringAsciiCase(line, "content-length:")) {
    contentLengths_.emplace_back(TrimmedHeaderValue(line.substr(15)));
  } else if (StartsWithIgnoringAsciiCase(line, "transfer-encoding:")) {
    // Chunks frame the body themselves; a Content-Length beside them is void.
    chunked_ = AsciiLowered(line).find("chunked") != std::string::npos;
  }
}

bool Transfer::OnBody(std::string_view bytes) {
  if (control_->cancelled()) return false;
  if (mode_ == Mode::kUndecided && !Decide()) return false;
  if (mode_ == Mode::kPage) return true;  // loaded and dropped
  // Counted as sent, like the size the site gave.
  received_ += int64_t(bytes.size());
  const bool fed = decoder_->Feed(bytes, [this](std::string_view decoded) {
    for (size_t done = 0; done < decoded.size();) {
      const ssize_t written = write(part_.fd, decoded.data() + done, decoded.size() - done);
      if (written < 0) {
        if (errno == EINTR) continue;
        writeError_ = errno;
        return false;
      }
      done += size_t(written);
    }
    return true;
  });
  if (!fed && decoder_->corrupt()) corrupt_ = true;
  return fed;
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
    pageReason_ = success ? "链接打开的是网页，不是可以下载的文件" : StatusReason(status);
    return true;
  }

  std::string name = disposition.fileName;
  if (name.empty()) name = FileNameFromUrl(http_.EffectiveUrl());
  name = SafeFileName(name);
  total_ = http_.ContentLength();

  const std::string encoding = http_.Header("Content-Encoding");
  ContentCoding coding = ReadContentCoding(encoding);
  // A ".gz" file sent as gzip data is the file as it is meant to be kept.
  if (coding == ContentCoding::kGzip &&
      (EndsWithIgnoringAsciiCase(name, ".gz") || EndsWithIgnoringAsciiCase(name, ".tgz"))) {
    coding = ContentCoding::kIdentity;
  }
  if (coding == ContentCoding::kUnsupported) return Fail(name, "无法解开服务器所用的压缩格式：" + encoding);
  decoder_ = std::make_unique<ContentDecoder>(coding);

  // No home, no download folder: never a file relative to wherever the process stands.
  if (request_.folder.empty() || request_.folder.front() != '/') return Fail(name, "找不到下载文件夹");
  // A folder that cannot be used is named plainly, not by the system's error for it.
  if (std::string problem = DownloadFolderProblem(request_.folder); !problem.empty()) {
    return Fail(name, std::move(problem));
  }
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
  if (mode_ == Mode::kPage) {
    Emit(DownloadEvent::Kind::kFailed, control_->cancelled() ? Reason(error) : pageReason_);
    return;
  }
  if (mode_ == Mode::kUndecided) {  // nothing came
    Emit(DownloadEvent::Kind::kFailed, Reason(error));
    return;
  }
  const int closed = close(part_.fd) == 0 ? 0 : errno;
  part_.fd = -1;
  if (error == HttpError::kNone && closed == 0 && !control_->cancelled() && !Whole()) {
    DiscardPartFile(part_.id);
    Emit(DownloadEvent::Kind::kFailed, "连接中断，文件没有下载完整");
    return;
  }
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

// libcurl reads a body whose Content-Length it cannot read (no number, or one
// beyond 64 bits) to the close and calls that complete; a length that was
// not met, or data whose coding did not end, is a cut-off file all the same.
bool Transfer::Whole() const {
  if (!decoder_->Complete()) return false;
  if (chunked_ || contentLengths_.empty()) return true;
  const int64_t length = ParseLength(contentLengths_.front());
  for (const std::string& value : contentLengths_) {
    if (ParseLength(value) != length) return false;
  }
  return length >= 0 && http_.BodyBytesReceived() == length;
}

std::string Transfer::Reason(HttpError error) const {
  if (control_->cancelled()) return "下载已取消";
  if (writeError_ != 0) return "无法写入文件：" + ErrorText(writeError_);
  if (corrupt_) return "文件数据已损坏，无法解压";
  switch (error) {
    case HttpError::kCut:
      return "连接中断，文件没有下载完整";
    case HttpError::kStalled:
      return "网络超时，文件没有下载完整";
    case HttpError::kTimeout:
      return "连接服务器超时";
    case HttpError::kHostNotFound:
      return "找不到服务器";
    case HttpError::kCannotConnect:
      return "无法连接到服务器";
    case HttpError::kProxy:
      return "无法连接到代理服务器";
    case HttpError::kCertificate:
      return "证书不可信";
    case HttpError::kTls:
      return "无法建立安全连接";
    case HttpError::kBadResponse:
      return "服务器的回应无法识别";
    case HttpError::kTooManyRedirects:
      return "跳转次数过多";
    case HttpError::kInvalidUrl:
      return "链接无效";
    case HttpError::kNoClient:
      return "网络组件无法启动";
    default:
      return "网络错误：" + http_.ErrorDetail();
  }
}

void Transfer::Emit(DownloadEvent::Kind kind, std::string text) {
  DownloadEvent event;
  event.kind = kind;
  event.name = part_.name.empty() ? urlName_ : part_.name;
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
