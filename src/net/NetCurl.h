// Transfers of libcurl on the user-interface thread: the transfer runs on a
// multi handle while the window has its turn after every wait slice, as the
// socket layer's own waits give it.
#pragma once

#include <curl/curl.h>

// Initializes libcurl once per process.
void CurlGlobalInit();

// Runs the transfer of easy to its end on multi and returns its result.
// Pending window messages are processed after every slice of at most
// kAntiFreezeIdleTimeOut; when that raises (the window closed, or the work
// was stopped), the transfer is abandoned: easy leaves multi, and with it
// its connection, on every path.
CURLcode PerformWithWindowTurns(CURLM* multi, CURL* easy);
