#pragma once
// The hidden browser's cookies: kept in memory for the run and shared by all
// of its requests, as a browser keeps a site's session across its pages.
// Several transfers use the jar at once, each on its own thread.

#include <curl/curl.h>

#include <mutex>

class DownloadCookies final {
 public:
  DownloadCookies();
  ~DownloadCookies();
  DownloadCookies(const DownloadCookies&) = delete;
  DownloadCookies& operator=(const DownloadCookies&) = delete;

  // Makes the request keep and send the jar's cookies.
  void UseFor(CURL* easy);

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void Unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_ = nullptr;
  std::mutex mutexes_[CURL_LOCK_DATA_LAST];
};

// Once per process, whoever comes first.
void EnsureCurlGlobalInit();
