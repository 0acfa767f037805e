/*
 * Runs a libcurl transfer through a multi handle in poll slices of kAntiFreezeIdleTimeOut and
 * processes pending window messages after each slice; libcurl's global setup runs once per process
 * through call_once.
 */
#include "NetCurl.h"

#include <mutex>

#include "NetAntiFreeze.h"

void CurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLcode PerformWithWindowTurns(CURLM* multi, CURL* easy) {
  // The guard's destructor takes easy out of multi on every exit, including a throw.
  struct TAttached {
    CURLM* multi;
    CURL* easy;
    ~TAttached() { curl_multi_remove_handle(multi, easy); }
  } attached{multi, easy};
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  for (int running = 1; running;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    if (!running) break;
    curl_multi_poll(multi, nullptr, 0, kAntiFreezeIdleTimeOut, nullptr);
    ProcessPendingMessages();
  }
  CURLcode result = CURLE_FAILED_INIT;
  int left = 0;
  // Without a done message for easy, the result stays CURLE_FAILED_INIT.
  while (CURLMsg* message = curl_multi_info_read(multi, &left))
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
      result = message->data.result;
  return result;
}
