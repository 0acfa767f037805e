/*
 * Keeps received cookies in table_, a list of entries keyed by Domain + Path, each holding its
 * cookies in the order first stored, numbered from stored_. AddCookie and AddCookie2 parse a
 * header into the matching cookie type and pass it to Store. Store checks the cookie, then stores
 * it or replaces an older one, and trims the store by age through DropOldest. Writers take lock_
 * exclusively, while GenerateCookieList and Cookies take it shared.
 */
#include "IdCookieManager.h"

#include <algorithm>
#include <mutex>

#include "utStrings.h"

void TIdCookieManager::AddCookie(std::string_view headerValue, std::string_view host,
                                 std::time_t now) {
  auto cookie = std::make_unique<TIdCookieRFC2109>();
  cookie->Parse(headerValue, host, now);
  Store(std::move(cookie), host);
}

void TIdCookieManager::AddCookie2(std::string_view headerValue, std::string_view host,
                                  std::time_t now) {
  auto cookie = std::make_unique<TIdCookieRFC2965>();
  cookie->Parse(headerValue, host, now);
  Store(std::move(cookie), host);
}

// Refused cookies end here without a trace. That covers a domain the host may not set, a name and
// value over 4096 bytes together, or accept set false by OnNewCookie, which runs before lock_ is
// taken.
void TIdCookieManager::Store(std::unique_ptr<TIdNetscapeCookie> cookie, std::string_view host) {
  if (!IsValidCookieForHost(*cookie, host)) return;
  if (cookie->CookieName.size() + cookie->Value.size() > kMaxCookieSize) return;
  bool accept = true;
  if (OnNewCookie) OnNewCookie(*this, *cookie, accept);
  if (!accept) return;
  // Entries are found by key ignoring letter case, and cookies within one by exact name. A
  // same-named cookie replaces the old one in place and keeps its created number, so it is not
  // counted again.
  const std::string key = cookie->Domain + cookie->Path;
  const std::string domain = cookie->Domain;
  std::unique_lock lock(lock_);
  auto entry = std::find_if(table_.begin(), table_.end(),
                            [&](const TEntry& e) { return SameText(e.key, key); });
  if (entry == table_.end()) {
    table_.push_back({key, {}});
    entry = table_.end() - 1;
  }
  for (TStored& stored : entry->cookies) {
    if (stored.cookie->CookieName == cookie->CookieName) {
      stored.cookie = std::move(cookie);
      return;
    }
  }
  entry->cookies.push_back({std::move(cookie), ++stored_});
  // The new cookie has the highest number, so it goes last. With 50 cookies of a.com stored, a
  // 51st removes the oldest of a.com, and then the total is held to 3000.
  DropOldest(&domain, kMaxCookiesPerDomain);
  DropOldest(nullptr, kMaxCookies);
}

// Counts once, then each pass scans the whole table for the smallest created among the counted
// cookies (the first found on a tie) and erases it. Entries left empty are removed at the end.
void TIdCookieManager::DropOldest(const std::string* domain, size_t limit) {
  const auto counts = [&](const TStored& s) {
    return !domain || SameText(s.cookie->Domain, *domain);
  };
  size_t count = 0;
  for (const TEntry& e : table_) count += std::count_if(e.cookies.begin(), e.cookies.end(), counts);
  for (; count > limit; --count) {
    TEntry* oldestEntry = nullptr;
    size_t oldest = 0;
    for (TEntry& e : table_)
      for (size_t i = 0; i < e.cookies.size(); ++i)
        if (counts(e.cookies[i]) &&
            (!oldestEntry || e.cookies[i].created < oldestEntry->cookies[oldest].created)) {
          oldestEntry = &e;
          oldest = i;
        }
    oldestEntry->cookies.erase(oldestEntry->cookies.begin() + static_cast<std::ptrdiff_t>(oldest));
  }
  std::erase_if(table_, [](const TEntry& e) { return e.cookies.empty(); });
}

void TIdCookieManager::RemoveExpired(std::time_t now) {
  std::unique_lock lock(lock_);
  for (TEntry& entry : table_)
    std::erase_if(entry.cookies, [now](const TStored& s) { return s.cookie->IsExpired(now); });
  std::erase_if(table_, [](const TEntry& e) { return e.cookies.empty(); });
}

std::string TIdCookieManager::GenerateCookieList(std::string_view host, std::string_view path,
                                                 bool secure) const {
  std::vector<const TIdNetscapeCookie*> chosen;
  {
    std::shared_lock lock(lock_);
    for (const TEntry& entry : table_)
      for (const TStored& s : entry.cookies) {
        const TIdNetscapeCookie* c = s.cookie.get();
        if (CookieDomainMatches(host, c->Domain) && !c->Path.empty() && StartsWith(path, c->Path) &&
            !c->Value.empty() && (!c->Secure || secure))
          chosen.push_back(c);
      }
    // Descending order puts "/a/b" before "/a"; cookies with equal paths keep table order.
    std::stable_sort(chosen.begin(), chosen.end(), [](const auto* a, const auto* b) {
      return CompareText(a->Path, b->Path) > 0;
    });
    std::string header;
    for (const TIdNetscapeCookie* c : chosen) {
      if (!header.empty()) header += "; ";
      header += c->ClientCookie();
    }
    return header;
  }
}

// The pointers belong to the table: a replacing Store, DropOldest, RemoveExpired or Clear frees
// them once they take the lock.
std::vector<const TIdNetscapeCookie*> TIdCookieManager::Cookies() const {
  std::shared_lock lock(lock_);
  std::vector<const TIdNetscapeCookie*> all;
  for (const TEntry& entry : table_)
    for (const TStored& s : entry.cookies) all.push_back(s.cookie.get());
  return all;
}

void TIdCookieManager::Clear() {
  std::unique_lock lock(lock_);
  table_.clear();
}
