// An accessibility tree of the test's own: nodes with a name, a role,
// attributes, a text and children, as the bus would show browsers.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BrowserAccessibility.h"

// One node of the fake tree. Views hold it through shared_ptr, so a change made to a node after
// its views exist is seen by them.
struct TFakeNode {
  std::string name, role;
  std::map<std::string, std::string> attributes;
  // Read only by DocumentAttribute. ChromiumFrame puts the page's URI here.
  std::map<std::string, std::string> documentAttributes;
  // Text fails unless this is set, so a node without text is told apart from one whose text is
  // empty.
  bool hasText = false;
  std::string text;
  // Returned by ProcessId. It stays 0 unless the test sets it.
  int pid = 0;
  std::vector<std::shared_ptr<TFakeNode>> children;

  // Returns the added child as a raw pointer so builders can chain Add calls. The object stays put
  // while the parent holds it, even when the vector grows.
  TFakeNode* Add(std::shared_ptr<TFakeNode> child) {
    children.push_back(std::move(child));
    return children.back().get();
  }
};

inline std::shared_ptr<TFakeNode> Node(std::string role, std::string name = "",
                                       std::map<std::string, std::string> attributes = {}) {
  auto node = std::make_shared<TFakeNode>();
  node->role = std::move(role);
  node->name = std::move(name);
  node->attributes = std::move(attributes);
  return node;
}

// Only TextNode sets hasText, so a plain Node gives a node whose Text call fails.
inline std::shared_ptr<TFakeNode> TextNode(std::string role, std::string name, std::string text,
                                           std::map<std::string, std::string> attributes = {}) {
  auto node = Node(std::move(role), std::move(name), std::move(attributes));
  node->hasText = true;
  node->text = std::move(text);
  return node;
}

class TFakeAccessible : public TAccessible {
 public:
  // delayMs: how long each call takes, as a busy bus makes it.
  TFakeAccessible(std::shared_ptr<TFakeNode> node, std::atomic<int>* calls, int delayMs = 0)
      : node_(std::move(node)), calls_(calls), delayMs_(delayMs) {}
  // The comma operator runs Count first and then returns the field. Every override below counts
  // and delays before it answers.
  std::string Name() override { return Count(), node_->name; }
  std::string RoleName() override { return Count(), node_->role; }
  std::string Attribute(const std::string& name) override {
    Count();
    const auto it = node_->attributes.find(name);
    return it == node_->attributes.end() ? "" : it->second;
  }
  int ChildCount() override { return Count(), static_cast<int>(node_->children.size()); }
  std::unique_ptr<TAccessible> Child(int index) override {
    Count();
    // An index out of range gives nullptr. The child view shares this view's counter and delay, so
    // a walk down the tree keeps counting against the same total.
    if (index < 0 || index >= static_cast<int>(node_->children.size())) return nullptr;
    return std::make_unique<TFakeAccessible>(node_->children[static_cast<size_t>(index)], calls_,
                                             delayMs_);
  }
  bool Text(size_t maxChars, std::string& text) override {
    Count();
    if (!node_->hasText) return false;
    // substr stops at maxChars. With text "abcdef" and maxChars 3 the result is "abc"; a maxChars
    // past the end gives the whole text.
    text = node_->text.substr(0, maxChars);
    return true;
  }
  std::string DocumentAttribute(const std::string& name) override {
    Count();
    const auto it = node_->documentAttributes.find(name);
    return it == node_->documentAttributes.end() ? "" : it->second;
  }
  int ProcessId() override { return Count(), node_->pid; }

 private:
  // Every TAccessible call passes through here. A null counter skips the counting, and a positive
  // delay makes each call as slow as a busy bus would.
  void Count() {
    if (calls_) ++*calls_;
    if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
  }
  std::shared_ptr<TFakeNode> node_;
  // Not owned. TFakeDesktop passes the address of its own calls, so the desktop must outlive every
  // view made from it.
  std::atomic<int>* calls_;
  int delayMs_ = 0;
};

// The desktop: its applications; with a call limit, the time is up once
// that many calls were made.
class TFakeDesktop : public TAccessibilityDesktop {
 public:
  std::vector<std::shared_ptr<TFakeNode>> applications;
  std::atomic<int> calls{0};
  // A negative value means no limit, so TimeIsUp stays false.
  int callLimit = -1;
  int callDelayMs = 0;

  // Fresh views are built on each call, all pointing at this desktop's counter, so calls totals
  // the whole walk whatever view made them.
  std::vector<std::unique_ptr<TAccessible>> Applications() override {
    std::vector<std::unique_ptr<TAccessible>> out;
    for (const auto& app : applications)
      out.push_back(std::make_unique<TFakeAccessible>(app, &calls, callDelayMs));
    return out;
  }
  // With callLimit 3 this turns true once the third call has been counted. A callLimit of 0 is up
  // from the start.
  bool TimeIsUp() override { return callLimit >= 0 && calls >= callLimit; }
};

// A browser's frame with its address field, in the shapes the browsers use.
inline std::shared_ptr<TFakeNode> ChromiumFrame(const std::string& title, const std::string& shown,
                                                const std::string& pageURI) {
  // The address entry is the OmniboxViewViews entry in the first panel's tool bar. The page's
  // address is kept apart as the document's URI, so shown and pageURI can differ.
  auto frame = Node("frame", title, {{"class", "BrowserRootView"}});
  auto* toolbar = frame->Add(Node("panel"))->Add(Node("tool bar"));
  toolbar->Add(Node("push button", "Reload"));
  toolbar->Add(TextNode("entry", "Address and search bar", shown, {{"class", "OmniboxViewViews"}}));
  auto* page = frame->Add(Node("panel"))->Add(Node("document web", title));
  page->documentAttributes["URI"] = pageURI;
  // What the page holds is never read.
  page->Add(TextNode("entry", "Your address", "typed into the page"));
  return frame;
}

inline std::shared_ptr<TFakeNode> FirefoxFrame(const std::string& title, const std::string& shown) {
  auto frame = Node("frame", title);
  auto* navigation = frame->Add(Node("tool bar", "Navigation", {{"id", "nav-bar"}}));
  navigation->Add(
      TextNode("combo box", "Search or enter address", shown, {{"id", "urlbar-input"}}));
  // A second text field in the navigation tool bar, after the address combo box.
  navigation->Add(TextNode("entry", "Search", "second field, never read"));
  return frame;
}
