/*
 * Keeps one libcurl share handle for cookies and attaches requests to it. libcurl calls Lock and
 * Unlock around its use of the shared data, and each kind of data has its own mutex. The object
 * must outlive the requests that use it.
 */
#include "runtime/core/download_cookies.h"

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

DownloadCookies::DownloadCookies() {
  EnsureCurlGlobalInit();
  share_ = curl_share_init();
  if (share_ == nullptr) return;
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &DownloadCookies::Lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &DownloadCookies::Unlock);
  // The callbacks are static, so this pointer is their only way to mutexes_.
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

DownloadCookies::~DownloadCookies() {
  if (share_ != nullptr) curl_share_cleanup(share_);
}

void DownloadCookies::UseFor(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine, with no file behind it
  // Without a share handle the request still has a cookie engine, but one of its own.
  if (share_ != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, share_);
}

void DownloadCookies::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) static_cast<DownloadCookies*>(self)->mutexes_[data].lock();
}

void DownloadCookies::Unlock(CURL*, curl_lock_data data, void* self) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) static_cast<DownloadCookies*>(self)->mutexes_[data].unlock();
}
