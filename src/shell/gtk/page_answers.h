// Answers to the page's requests. Each answer is a call of the page's answer function with
// string arguments, whose result is not asked for: the window keeps no engine context or
// value to answer with, so nothing of the engine outlives the handler that got a message.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace tarvix::shell::gtk {

// One request of the page: the mark of the document that made it and its number there.
struct PageRequest {
  std::string page;
  std::string id;
};

class PageAnswers {
 public:
  // `view` must outlive the answers; they are given on the main thread only.
  explicit PageAnswers(WebKitWebView* view);

  // Hands `text` to the document that made `request`, while the view shows the application
  // origin; a document the request is not from ignores it. `text` may be a secret: the copy
  // made for the engine is wiped when the engine lets it go.
  void answer(const PageRequest& request, const std::string& text) const;

 private:
  WebKitWebView* view_;
  std::string body_;  // the function run in the page for each answer
};

}  // namespace tarvix::shell::gtk
