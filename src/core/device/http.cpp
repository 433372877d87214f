/*
 * Speaks plain HTTP to the controller through libcurl. DeviceHostOf reduces a text to a host with
 * an optional port, the form THttpClient needs, since Perform joins the host into the URL without
 * checking it again. Get, PostJson and PostFile differ in the time allowed and in how they set up
 * the body; Perform makes a fresh handle per request, runs it and turns transport failures and
 * redirects into errors. During the transfer libcurl calls KeepBody and CheckCancel.
 */
#include "core/device/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "core/utf8.h"

namespace {

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

void StartCurl() {
  // libcurl's global set-up has to come before its other calls and is not thread-safe in every
  // version, so it runs once even when several threads start their first request together.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TMimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct TListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl reports a body stopped by KeepBody as a plain write error, so TooLarge keeps the real
// cause for ReasonOf.
struct TReceived {
  std::string Body;
  bool TooLarge = false;
};

extern "C" std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* received = static_cast<TReceived*>(user);
  const std::size_t bytes = size * count;
  // Compared by subtraction: Body never grows past MaxDeviceAnswer, so the difference cannot wrap.
  if (bytes > MaxDeviceAnswer - received->Body.size()) {
    received->TooLarge = true;
    return 0;  // ends the transfer
  }
  received->Body.append(data, bytes);
  return bytes;
}

// libcurl polls this during a transfer, and a nonzero return ends it with
// CURLE_ABORTED_BY_CALLBACK, which ReasonOf words as "cancelled". With a null pointer the request
// cannot be cancelled.
extern "C" int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel != nullptr && cancel->load() ? 1 : 0;
}

TError ReasonOf(CURLcode code, const TReceived& received, const THttpLimits& limits) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return TError(TErrorKind::UnknownHost, "no such host");
    case CURLE_COULDNT_CONNECT:
      return TError(TErrorKind::Refused, "the device cannot be reached (connection refused)");
    case CURLE_OPERATION_TIMEDOUT:
      return TError(TErrorKind::Unreachable, "the device did not answer in time (connect within " +
                                                 std::to_string(limits.Connect.count()) +
                                                 " ms, nothing moving for " +
                                                 std::to_string(limits.Stall.count()) +
                                                 " s, or the whole request too long)");
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
      // An oversized answer shows in two ways: libcurl refuses a size announced up front, and
      // KeepBody stops one that was not announced. A write error without TooLarge gets libcurl's
      // own wording below.
      if (received.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return TError(TErrorKind::Failed, "the device's answer is over " +
                                              std::to_string(MaxDeviceAnswer / (1024 * 1024)) +
                                              " MiB, which is more than any answer it gives");
      }
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      return TError(TErrorKind::Failed, "cancelled");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
      return TError(TErrorKind::Failed, std::string("the device closed the connection early (") +
                                            curl_easy_strerror(code) + ")");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:  // an answer of no HTTP version: only http:// is asked
      return TError(TErrorKind::Failed, "the device's answer is not HTTP");
    default:
      break;
  }
  return TError(TErrorKind::Failed, curl_easy_strerror(code));
}

}  // namespace

TResult<std::string> DeviceHostOf(std::string_view text) {
  std::string_view host = text;
  if (const std::size_t scheme = host.find("://"); scheme != std::string_view::npos) {
    if (host.substr(0, scheme) != "http") {
      return InvalidArgument("the controller is reached by http:// only");
    }
    host.remove_prefix(scheme + 3);
  }
  if (!host.empty() && host.back() == '/') host.remove_suffix(1);
  if (host.empty()) return InvalidArgument("no host named");
  if (host.size() > 261) return InvalidArgument("the host is too long");
  std::string_view name = host;
  std::string_view port;
  if (host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return InvalidArgument("an IPv6 address with no ']'");
    for (const char c : host.substr(1, close - 1)) {
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex && c != ':' && c != '.') return InvalidArgument("not an IPv6 address in brackets");
    }
    if (close == 1) return InvalidArgument("not an IPv6 address in brackets");
    name = host.substr(0, close + 1);
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return InvalidArgument("a host is followed by :PORT only");
      port = rest.substr(1);
    }
  } else {
    // An IPv6 address without brackets is split at its first colon as well and then fails the port
    // check: "fe80::1" leaves ":1" as the port.
    if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
      name = host.substr(0, colon);
      port = host.substr(colon + 1);
    }
    if (name.empty()) return InvalidArgument("no host named");
    if (name.front() == '-' || name.front() == '.') {
      return InvalidArgument("a host name starts with a letter or digit");
    }
    // This list of characters is what keeps '@', '/', '?' and spaces out of the URL that Perform
    // puts together.
    for (const char c : name) {
      if (!IsHostCharacter(c)) {
        return InvalidArgument(
            "a host is a name or address alone (no user, path or query): letters, digits, '.', "
            "'-' and '_'");
      }
    }
  }
  // A host longer than its name had a colon, so "host:" with nothing after it is refused and not
  // read as having no port.
  if (host.size() != name.size()) {
    int number = 0;
    // Five digits at most keep the sum at or below 99999, so it cannot overflow before the range
    // check.
    bool digits = !port.empty() && port.size() <= 5;
    for (const char c : port) {
      if (c < '0' || c > '9') digits = false;
    }
    if (digits) {
      for (const char c : port) number = number * 10 + (c - '0');
    }
    if (!digits || number < 1 || number > 65535) {
      return InvalidArgument("the port is a number from 1 to 65535");
    }
  }
  return std::string(host);
}

THttpClient::THttpClient(std::string host, THttpLimits limits, const std::atomic<bool>* cancel)
    : host_(std::move(host)), limits_(limits), cancel_(cancel) {}

namespace {

// One request, put together by `prepare` on a fresh handle.
template <class Prepare>
TResult<THttpAnswer> Perform(const std::string& host, std::string_view path,
                             const THttpLimits& limits, std::chrono::milliseconds total,
                             const std::atomic<bool>* cancel, Prepare prepare) {
  StartCurl();
  std::unique_ptr<CURL, TEasyDeleter> easy(curl_easy_init());
  if (!easy) return TError(TErrorKind::Failed, "libcurl could not start a request");
  CURL* handle = easy.get();
  const std::string url = "http://" + host + std::string(path);
  TReceived received;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  // A redirect is left to the status check below, which reports it as an error that names the
  // target.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty string turns proxies off, including one set in the environment such as http_proxy.
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  // Without this, libcurl may use signals to time out name lookups, which disturbs a program with
  // several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.Connect.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.Stall.count()));
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxDeviceAnswer));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
  // Progress reports are off by default, and CheckCancel would then not be called.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckCancel);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "speckwork");
  // A controller's small web server answers each request on its own connection.
  curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
  // No "Expect: 100-continue": small servers do not all answer it, and the
  // upload would wait a second for nothing.
  std::unique_ptr<curl_slist, TListDeleter> headers(curl_slist_append(nullptr, "Expect:"));
  if (!headers) return TError(TErrorKind::Failed, "out of memory");
  // prepare may add to the header list, so the list is given to libcurl only afterwards. libcurl
  // does not copy it, which is why headers has to live until the transfer is done.
  TStatus prepared = prepare(handle, headers);
  if (prepared) return *prepared;
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) return ReasonOf(code, received, limits);
  THttpAnswer answer;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.Status);
  // Other statuses, 404 and 500 among them, come back as an answer, so the caller has to look at
  // Status.
  if (answer.Status >= 300 && answer.Status < 400) {
    char* location = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    // Appended piece by piece: GCC 12 at -O2 sees an overlap in '"'" + text + "'"'
    // that is not there (-Wrestrict).
    std::string reason = "the device redirected the request (HTTP ";
    reason += std::to_string(answer.Status);
    reason += ") to ";
    if (location != nullptr) {
      reason += '\'';
      reason += ShownText(location);
      reason += '\'';
    } else {
      reason += "nowhere given";
    }
    reason += "; redirects are not followed";
    return TError(TErrorKind::Refused, std::move(reason));
  }
  answer.Body = std::move(received.Body);
  return answer;
}

}  // namespace

TResult<THttpAnswer> THttpClient::Get(std::string_view path) const {
  return Perform(host_, path, limits_, limits_.Total, cancel_,
                 [](CURL* handle, std::unique_ptr<curl_slist, TListDeleter>&) -> TStatus {
                   curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
                   return std::nullopt;
                 });
}

TResult<THttpAnswer> THttpClient::PostJson(std::string_view path, std::string_view json) const {
  return Perform(
      host_, path, limits_, limits_.Total, cancel_,
      [&](CURL* handle, std::unique_ptr<curl_slist, TListDeleter>& headers) -> TStatus {
        // Appending to a list that is not empty returns the same head, so headers stays the owner
        // and the result only tells success from failure.
        curl_slist* more = curl_slist_append(headers.get(), "Content-Type: application/json");
        if (!more) return TError(TErrorKind::Failed, "out of memory");
        // The size is given because a string_view need not end in a NUL. CURLOPT_POSTFIELDS keeps
        // the pointer and makes no copy, which works because Perform ends the transfer before this
        // method returns.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, json.data());
        return std::nullopt;
      });
}

TResult<THttpAnswer> THttpClient::PostFile(std::string_view path, std::string_view fileName,
                                           std::string_view bytes) const {
  // A larger file gets more time: at 50,000 bytes a second, 200,000 bytes add 4 seconds to Total.
  // max() avoids a division by zero.
  const std::chrono::milliseconds total =
      limits_.Total +
      std::chrono::seconds(bytes.size() / std::max<std::size_t>(1, limits_.UploadBytesPerSecond));
  // Declared outside Perform so that it is freed after the easy handle that uses it, which Perform
  // cleans up on its return.
  std::unique_ptr<curl_mime, TMimeDeleter> mime;
  const std::string name(fileName);
  return Perform(host_, path, limits_, total, cancel_,
                 [&](CURL* handle, std::unique_ptr<curl_slist, TListDeleter>&) -> TStatus {
                   mime.reset(curl_mime_init(handle));
                   curl_mimepart* part = mime ? curl_mime_addpart(mime.get()) : nullptr;
                   if (!part) return TError(TErrorKind::Failed, "out of memory");
                   curl_mime_name(part, "data");
                   curl_mime_filename(part, name.c_str());
                   curl_mime_type(part, "application/octet-stream");
                   curl_mime_data(part, bytes.data(), bytes.size());
                   curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
                   return std::nullopt;
                 });
}

// The limit counts characters, not bytes, a '?' included, and the closing dots come on top: "abcd"
// with a limit of 3 gives "abc...".
std::string ShownText(std::string_view text, std::size_t most) {
  std::string shown;
  std::size_t characters = 0;
  std::size_t at = 0;
  for (; at < text.size() && characters < most; ++characters) {
    const TUtf8Character character = ReadUtf8(text, at);
    // C0 and C1 controls (a terminal's escapes among them) and bytes that are no
    // UTF-8 are shown as '?'.
    const char32_t code = character.CodePoint;
    if (character.Problem != nullptr || code < 0x20 || (code >= 0x7F && code < 0xA0)) {
      shown += '?';
      // A bad byte is stepped over alone, so reading picks up again at the very next byte. A
      // control character is skipped whole, since the C1 controls take two bytes in UTF-8.
      at += character.Problem != nullptr ? 1 : character.Length;
      continue;
    }
    shown.append(text.substr(at, character.Length));
    at += character.Length;
  }
  if (at < text.size()) shown += "...";
  return shown;
}
