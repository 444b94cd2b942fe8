// libcurl, opened at its first use. The helper starts for every Claude Code hook and status line; loading libcurl
// and the thirty libraries it pulls in (TLS, Kerberos, LDAP …) at each start costs more time and memory than the
// rest of such a call, and only the relay commands ever need it. These definitions stand in for the functions the
// relay client calls and forward each to libcurl.so.4; without it they report the failure their callers handle.
#include <curl/curl.h>

#include <cstdarg>

#include "Base/LazyLibrary.hpp"

namespace {
constinit murvo::LazyLibrary libcurl("libcurl.so.4");
}  // namespace

#define MURVO_CURL_FORWARD(Result, name, Parameters, Arguments, failure) \
  MURVO_LAZY_FORWARD(libcurl, Result, name, Parameters, Arguments, failure)

MURVO_CURL_FORWARD(CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
MURVO_CURL_FORWARD(CURL*, curl_easy_init, (void), (), nullptr)
MURVO_CURL_FORWARD(void, curl_easy_cleanup, (CURL * handle), (handle), void())
MURVO_CURL_FORWARD(void, curl_easy_reset, (CURL * handle), (handle), void())
MURVO_CURL_FORWARD(CURLcode, curl_easy_perform, (CURL * handle), (handle), CURLE_FAILED_INIT)
MURVO_CURL_FORWARD(const char*, curl_easy_strerror, (CURLcode code), (code), "libcurl.so.4 cannot be loaded")
MURVO_CURL_FORWARD(char*, curl_easy_escape, (CURL * handle, const char* text, int length), (handle, text, length),
                   nullptr)
MURVO_CURL_FORWARD(void, curl_free, (void* pointer), (pointer), void())
MURVO_CURL_FORWARD(curl_slist*, curl_slist_append, (curl_slist * list, const char* text), (list, text), nullptr)
MURVO_CURL_FORWARD(void, curl_slist_free_all, (curl_slist * list), (list), void())
MURVO_CURL_FORWARD(CURLU*, curl_url, (void), (), nullptr)
MURVO_CURL_FORWARD(void, curl_url_cleanup, (CURLU * url), (url), void())
MURVO_CURL_FORWARD(CURLUcode, curl_url_get, (CURLU * url, CURLUPart part, char** text, unsigned int flags),
                   (url, part, text, flags), CURLUE_OUT_OF_MEMORY)
MURVO_CURL_FORWARD(CURLUcode, curl_url_set, (CURLU * url, CURLUPart part, const char* text, unsigned int flags),
                   (url, part, text, flags), CURLUE_OUT_OF_MEMORY)

#undef MURVO_CURL_FORWARD

// The option and info calls take one value after the code: a long, a pointer, a function or a curl_off_t, which the
// calling convention passes alike, so it is handed on as one pointer-sized word.
extern "C" CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  static const auto function = libcurl.function<CURLcode (*)(CURL*, CURLoption, ...)>("curl_easy_setopt");
  if (!function) return CURLE_FAILED_INIT;
  va_list values;
  va_start(values, option);
  void* value = va_arg(values, void*);
  va_end(values);
  return function(handle, option, value);
}

extern "C" CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  static const auto function = libcurl.function<CURLcode (*)(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
  if (!function) return CURLE_FAILED_INIT;
  va_list values;
  va_start(values, info);
  void* value = va_arg(values, void*);
  va_end(values);
  return function(handle, info, value);
}
