#include "VersionFetch.h"
#include "UpdateCheck.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>

namespace
{
/** Long enough for a slow link, short enough that a silent server never keeps a worker busy. */
constexpr long connectionTimeoutMs = 4000;

/** Bounds the whole request, redirects and a server that trickles bytes included. */
constexpr long requestTimeoutMs = 10000;

constexpr long maxRedirects = 5;

struct Body
{
    juce::MemoryBlock bytes;
};

/** Keeps at most the reply buffer's capacity; a longer reply ends the transfer, and what was
    kept is judged by UpdateCheck::readVersionReply against the stated length. */
size_t appendToBody (char* data, size_t size, size_t count, void* destination)
{
    auto& body = static_cast<Body*> (destination)->bytes;
    const auto length = size * count;

    if (body.getSize() + length > (size_t) UpdateCheck::replyCapacity)
    {
        body.append (data, (size_t) UpdateCheck::replyCapacity - body.getSize());
        return 0;
    }

    body.append (data, length);
    return length;
}

struct EasyDeleter
{
    void operator() (CURL* easy) const { curl_easy_cleanup (easy); }
};

struct MultiDeleter
{
    void operator() (CURLM* multi) const { curl_multi_cleanup (multi); }
};

/** Keeps libcurl loaded for the rest of the process. A request cancelled during its name
    lookup leaves libcurl's resolver thread to finish on its own (CURLOPT_QUICK_EXIT) rather
    than making the last instance wait for the lookup, which can take seconds; that thread runs
    only libcurl's code, so libcurl must outlive it even when the host unloads the plug-in. */
bool pinLibcurl()
{
    static const bool pinned = []
    {
        Dl_info library {};

        if (dladdr (reinterpret_cast<void*> (&curl_easy_init), &library) == 0 || library.dli_fname == nullptr)
            return false;

        return dlopen (library.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();

    return pinned;
}

bool configure (CURL* easy, const std::string& address, Body& body, bool leaveLookupsBehind)
{
    // Only the web's own schemes, also after a redirect: a reply may never point the request
    // at a local file or another protocol, and a request begun on https never goes on over
    // plain http.
    const auto secure = juce::String (address).startsWithIgnoreCase ("https:");

    return curl_easy_setopt (easy, CURLOPT_URL, address.c_str()) == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, leaveLookupsBehind ? 1L : 0L) == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_POST, 1L) == CURLE_OK && curl_easy_setopt (easy, CURLOPT_POSTFIELDS, "") == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE, 0L) == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_MAXREDIRS, maxRedirects) == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, connectionTimeoutMs) == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, requestTimeoutMs) == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, appendToBody) == CURLE_OK &&
           curl_easy_setopt (easy, CURLOPT_WRITEDATA, &body) == CURLE_OK;
}
} // namespace

juce::String VersionFetch::run (const juce::URL& address)
{
    if (cancelled)
        return UpdateCheck::fallbackVersion;

    const auto leaveLookupsBehind = pinLibcurl();
    Body body;
    const std::unique_ptr<CURL, EasyDeleter> easy (curl_easy_init());
    const std::unique_ptr<CURLM, MultiDeleter> multi (curl_multi_init());

    const auto authorities = certificateAuthorities.getFullPathName().toStdString();

    if (easy == nullptr || multi == nullptr || ! configure (easy.get(), address.toString (true).toStdString(), body, leaveLookupsBehind) ||
        (! authorities.empty() && curl_easy_setopt (easy.get(), CURLOPT_CAINFO, authorities.c_str()) != CURLE_OK) ||
        curl_multi_add_handle (multi.get(), easy.get()) != CURLM_OK)
        return UpdateCheck::fallbackVersion;

    {
        const std::scoped_lock lock (transferLock);
        transfer = multi.get();
    }

    // The multi interface waits in curl_multi_poll, which cancel() wakes at once.
    int running = 1;

    while (running > 0 && ! cancelled)
        if (curl_multi_perform (multi.get(), &running) != CURLM_OK ||
            (running > 0 && curl_multi_poll (multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK))
            break;

    {
        const std::scoped_lock lock (transferLock);
        transfer = nullptr;
    }

    int messagesLeft = 0;
    const auto* message = curl_multi_info_read (multi.get(), &messagesLeft);
    const auto result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result : CURLE_RECV_ERROR;
    curl_multi_remove_handle (multi.get(), easy.get());

    const auto stoppedAtCapacity = result == CURLE_WRITE_ERROR && body.bytes.getSize() == (size_t) UpdateCheck::replyCapacity;

    if (cancelled || (result != CURLE_OK && ! stoppedAtCapacity))
        return UpdateCheck::fallbackVersion;

    // Only a success counts: an error page's text is no version.
    long status = 0;

    if (curl_easy_getinfo (easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 200 || status > 299)
        return UpdateCheck::fallbackVersion;

    curl_off_t statedLength = -1;
    curl_easy_getinfo (easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &statedLength);

    juce::MemoryInputStream stream (body.bytes, false);
    return UpdateCheck::readVersionReply (stream, (juce::int64) statedLength, [] { return false; });
}

void VersionFetch::cancel()
{
    cancelled = true;
    const std::scoped_lock lock (transferLock);

    if (transfer != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (transfer));
}
