#include "utWinINet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "NetCurl.h"
#include "utIniFile.h"
#include "utStrings.h"

namespace {

std::string& UnitUserAgent() {
  static std::string agent = "utWinINet";
  return agent;
}

// The receive block of a transfer (libcurl's largest).
constexpr int32_t kReceiveBlock = 512 * 1024;

// The largest description file utHTTPDownload reads into memory, and the
// longest it may take to come.
constexpr int64_t kMaxDescriptionBytes = 1 << 20;
constexpr int kDescriptionSeconds = 30;

struct TTransfer {
  TutInternetHTTP* self;
  std::ostream* stream;
  CURL* curl;
  // The length the answer announced; 0 when it named none or its text is
  // no length (which the transfer then reads until the server closes).
  int64_t announced = 0;
  bool started = false;
  bool notFound = false;
  bool tooLarge = false;
  bool writeFailed = false;
  // Every announced byte has come: the transfer ends even if the server
  // keeps the connection open.
  bool complete = false;
};

// The Content-Length of an answer, read as the body's length when it is a
// decimal number of 0 or more; any other text counts as no length at all.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) t.announced = 0;  // a new answer's head
  constexpr std::string_view kLength = "content-length:";
  if (line.size() > kLength.size() && LowerCaseAZ(line.substr(0, kLength.size())) == kLength) {
    long long value = 0;
    t.announced = TryStrToInt64(Trim(line.substr(kLength.size())), value) && value > 0 ? value : 0;
  }
  return size * count;
}

int TransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TTransfer*>(user)->complete ? 1 : 0;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const size_t n = size * count;
  if (!t.started) {
    t.started = true;
    long status = 0;
    if (curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
      t.self->FireDebug("- HttpQueryInfo (" + WinINetErrorMessage(0) + ")");
      status = 0;
    }
    t.self->FireDebug("+ HttpQueryInfo status=" + std::to_string(status));
    if (status == 404) {
      t.notFound = true;
      return 0;
    }
    t.self->FTotalBytes = t.announced;
  }
  if (t.self->MaxBytes > 0 && t.self->FCurrentBytes + static_cast<int64_t>(n) > t.self->MaxBytes) {
    t.tooLarge = true;
    return 0;
  }
  t.stream->write(data, static_cast<std::streamsize>(n));
  // No exception may pass through the library's frames: the failure is
  // raised once the transfer has returned.
  if (!*t.stream) {
    t.writeFailed = true;
    return 0;
  }
  t.self->FCurrentBytes += static_cast<int64_t>(n);
  t.self->FireProgress();
  if (t.announced > 0 && t.self->FCurrentBytes >= t.announced) t.complete = true;
  return n;
}

uint32_t CodeOf(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return kInetNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kInetCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kInetTimeout;
    case CURLE_PARTIAL_FILE:
      return kInetPartial;
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return kInetConnectionReset;
    default:
      return 12000 + static_cast<uint32_t>(rc);
  }
}

}  // namespace

void utInetSetUserAgent(const std::string& UserAgent) { UnitUserAgent() = UserAgent; }

std::string WinINetErrorMessage(int32_t ErrorCode) {
  switch (ErrorCode) {
    case kInetNotFound:
      return "File not found on server!";
    case kInetNameNotResolved:
      return "Could not find server!";
    case kInetCannotConnect:
      return "Could not connect to server!";
    case kInetNoScheme:
      return "1: Incorrect function.";
    case kInetTimeout:
      return "12002: The operation timed out.";
    case kInetConnectionReset:
      return "12030: The connection with the server was terminated abnormally.";
    case kInetTooLarge:
      return "20001: The server sent more than was expected.";
    case kInetPartial:
      return "20002: The transfer ended before the whole file had arrived.";
    default:
      return "Unknown error #" + std::to_string(ErrorCode);
  }
}

TutInternet::TutInternet() : FUserAgent(UnitUserAgent()) {
  CurlGlobalInit();
  FInternetHandle = curl_easy_init();
  if (!FInternetHandle) FErrorCode = 12000;
}

TutInternet::~TutInternet() {
  if (FInternetHandle) curl_easy_cleanup(static_cast<CURL*>(FInternetHandle));
  if (FMulti) curl_multi_cleanup(static_cast<CURLM*>(FMulti));
}

void TutInternet::FireProgress() {
  if (!FOnProgress) return;
  uint8_t percent = 0;
  if (FTotalBytes > 0) {
    percent = FCurrentBytes == FTotalBytes
                  ? 100
                  : static_cast<uint8_t>(std::min<int64_t>(
                        100, std::llround(static_cast<double>(FCurrentBytes) * 100 /
                                          static_cast<double>(FTotalBytes))));
  }
  FOnProgress(FCurrentBytes, FTotalBytes, percent);
}

void TutInternet::FireDebug(const std::string& AText) {
  if (FOnDebug) FOnDebug(AText);
}

bool TutInternetHTTP::Download(const std::string& URL, std::ostream& Stream) {
  const size_t scheme = URL.find("://");
  if (scheme == std::string::npos) {
    FErrorCode = kInetNoScheme;
    return false;
  }
  const std::string rest = URL.substr(scheme + 3);
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return Download(rest, "/", Stream);
  return Download(rest.substr(0, slash), rest.substr(slash), Stream);
}

bool TutInternetHTTP::Download(const std::string& Server, const std::string& Path,
                               std::ostream& Stream) {
  FCurrentBytes = 0;
  FTotalBytes = 0;
  if (!FInternetHandle) return false;
  std::string host = Server;
  long port = 80;
  if (const size_t colon = host.find(':'); colon != std::string::npos) {
    long long value = 0;
    port = TryStrToInt64(host.substr(colon + 1), value) && value > 0 && value < 65536 ? value : 80;
    host = host.substr(0, colon);
  }
  CURL* curl = static_cast<CURL*>(FInternetHandle);
  curl_easy_reset(curl);
  const std::string url = "http://" + host + Path;
  TTransfer t{this, &Stream, curl};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PORT, port);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, FUserAgent.c_str());
  // The library receives in larger blocks than FBlockSize where it can: a
  // block per call costs a large download much of its speed, and the bytes
  // reach the stream in the same order either way.
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE,
                   static_cast<long>(std::max<int32_t>(FBlockSize, kReceiveBlock)));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ConnectSeconds));
  // A transfer that stalls ends instead of waiting for ever, and one that
  // may not take longer than TotalSeconds ends then.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(StallSeconds));
  if (TotalSeconds > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(TotalSeconds));
  // The length is the transfer's own reading of Content-Length: a text that
  // is no number counts as no length and the body is stored all the same
  // (libcurl would fail the transfer), read until the server closes.
  curl_slist* headers = curl_slist_append(nullptr, "Connection: close");
  struct THeaders {
    curl_slist* list;
    ~THeaders() { curl_slist_free_all(list); }
  } freeHeaders{headers};
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, TransferProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  if (!FMulti) FMulti = curl_multi_init();
  if (!FMulti) {
    FErrorCode = 12000;
    return false;
  }
  // The window has its turn every slice while the bytes come.
  CURLcode rc = PerformWithWindowTurns(static_cast<CURLM*>(FMulti), curl);
  if (rc == CURLE_ABORTED_BY_CALLBACK && t.complete) rc = CURLE_OK;
  if (t.writeFailed) throw std::runtime_error("Cannot write the downloaded data.");
  if (t.notFound) {
    FErrorCode = kInetNotFound;
    return false;
  }
  if (t.tooLarge) {
    FErrorCode = kInetTooLarge;
    return false;
  }
  if (rc == CURLE_OK && t.announced > 0 && FCurrentBytes < t.announced) rc = CURLE_PARTIAL_FILE;
  if (rc != CURLE_OK) {
    FErrorCode = CodeOf(rc);
    Stream.clear();
    Stream.seekp(0);
    return false;
  }
  if (!t.started) {
    // An empty body: the status still counts.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    FireDebug("+ HttpQueryInfo status=" + std::to_string(status));
    if (status == 404) {
      FErrorCode = kInetNotFound;
      return false;
    }
  }
  FireProgress();
  FireProgress();
  Stream.seekp(0);
  return true;
}

bool utHTTPDownload(const std::string& URL, std::ostream& Stream, uint32_t& ErrorCode) {
  TutInternetHTTP http;
  const bool ok = http.Download(URL, Stream);
  ErrorCode = http.FErrorCode;
  return ok;
}

bool utHTTPDownload(const std::string& URL, TStringList& Strings, uint32_t& ErrorCode) {
  TutInternetHTTP http;
  http.MaxBytes = kMaxDescriptionBytes;
  http.TotalSeconds = kDescriptionSeconds;
  std::ostringstream body;
  const bool ok = http.Download(URL, body);
  ErrorCode = http.FErrorCode;
  Strings.SetText(ok ? body.str() : std::string());
  return ok;
}

bool DownloadFileName(const std::string& url, std::string& name) {
  name = url.substr(url.rfind('/') + 1);
  // No folder part of any kind may reach the desktop folder.
  if (const size_t back = name.rfind('\\'); back != std::string::npos) name = name.substr(back + 1);
  // Nor a name that is not what it seems: a NUL would end the name the
  // file system sees ("..\0x" is ".."), other control characters hide in it.
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return !name.empty() && name != "." && name != "..";
}
