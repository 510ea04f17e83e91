#pragma once
// The diagram site as the end-to-end tests serve it: a loopback site whose
// answers are scripted per path, that counts what reached it, and that can
// hold an answer back until the test lets it go.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/text.h"
#include "support/loopback_site.h"
#include "support/site_pages.h"

namespace guitest {

using testsite::Request;
using testsite::Responder;

// A door that answers wait until the test opens it. An answer never waits
// longer than the bound, so a test that fails early leaves no site hanging.
class Gate final {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  // True once open; false when the bound ran out first.
  bool Pass(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, bound, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class E2eSite final {
 public:
  using Answer = std::function<void(const Request&, Responder&)>;

  E2eSite() : site_([this](const Request& request, Responder& out) { Dispatch(request, out); }) {}

  // Answers the requests whose target begins with `prefix`; the longest
  // matching prefix wins, a later route for the same prefix replaces one.
  void Route(const std::string& prefix, Answer answer) {
    std::lock_guard lock(mutex_);
    for (auto& route : routes_) {
      if (route.first == prefix) {
        route.second = std::move(answer);
        return;
      }
    }
    routes_.emplace_back(prefix, std::move(answer));
  }
  // Answers with a fixed page of that type.
  void Serve(const std::string& prefix, std::string body, std::string type = "text/html; charset=gb2312") {
    Route(prefix, [body = std::move(body), type = std::move(type)](const Request&, Responder& out) {
      out.respond(200, body, {{"Content-Type", type}});
    });
  }

  std::string root() const { return site_.root(); }
  uint16_t port() const { return site_.port(); }

  // The targets of the requests so far whose target begins with `prefix`, in arrival order.
  std::vector<std::string> Targets(const std::string& prefix = "") const {
    std::vector<std::string> targets;
    for (const Request& request : site_.requests()) {
      if (request.target.rfind(prefix, 0) == 0) targets.push_back(request.target);
    }
    return targets;
  }
  size_t Count(const std::string& prefix = "") const { return Targets(prefix).size(); }
  std::vector<Request> Requests() const { return site_.requests(); }

 private:
  void Dispatch(const Request& request, Responder& out) {
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      size_t best = 0;
      for (const auto& [prefix, candidate] : routes_) {
        if (request.target.rfind(prefix, 0) == 0 && (!answer || prefix.size() > best)) {
          answer = candidate;
          best = prefix.size();
        }
      }
    }
    if (answer) {
      answer(request, out);
    } else {
      out.respond(404, "<html><body>404</body></html>", {{"Content-Type", "text/html"}});
    }
  }

  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Answer>> routes_;
  testsite::LoopbackSite site_;  // last: it stops serving before the routes go
};

// The site's page forms come from the kit.
using testkit::Hit;
using testkit::HitPage;
using testkit::ResultPage;

}  // namespace guitest
