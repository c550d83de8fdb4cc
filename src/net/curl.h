// Owning handles for libcurl objects.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace tarvix::net {

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlMultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

struct CurlUrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlFreeDeleter {
  void operator()(char* p) const { curl_free(p); }
};
// A text that libcurl allocated.
using CurlText = std::unique_ptr<char, CurlFreeDeleter>;

// A header list that frees itself.
class CurlHeaders {
 public:
  CurlHeaders() = default;
  CurlHeaders(const CurlHeaders&) = delete;
  CurlHeaders& operator=(const CurlHeaders&) = delete;
  ~CurlHeaders() { curl_slist_free_all(list_); }
  // Adds one "Name: value" line.
  void add(const std::string& name, const std::string& value) {
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // Keeps libcurl from sending its own header of that name.
  void suppress(const std::string& name) { append(name + ":"); }
  curl_slist* get() const { return list_; }

 private:
  void append(const std::string& line) {
    if (curl_slist* next = curl_slist_append(list_, line.c_str())) list_ = next;
  }
  curl_slist* list_ = nullptr;
};

// A new easy handle; null only when libcurl cannot allocate one.
inline CurlEasy make_curl_easy() {
  return CurlEasy(curl_easy_init());
}

}  // namespace tarvix::net
