// The version request on Windows, through WinINet in its asynchronous mode. Every step that
// waits for the server (sending the request, reading the reply) is started, then waited for
// together with cancel(): a server that never answers, or answers a byte at a time, never holds
// the worker, whether or not closing a handle ends a blocked call (wine's WinINet does not).
// Redirects are followed here rather than by WinINet: up to five, http and https only, and
// never from https to http. Only a 2xx reply is read as a version.

#include "UpdateCheck.h"
#include "VersionFetch.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wininet.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace
{
/** Long enough for a slow link, short enough that a silent server never keeps a worker busy. */
constexpr DWORD connectionTimeoutMs = 4000;

/** Bounds the whole request, redirects and a server that trickles bytes included. */
constexpr DWORD requestTimeoutMs = 10000;

constexpr int maxRedirects = 5;

/** Only the web's own schemes: the address never points the request at anything else. */
bool isWebAddress (const juce::URL& address)
{
    const auto scheme = address.getScheme().toLowerCase();
    return scheme == "http" || scheme == "https";
}

bool isRedirect (DWORD statusCode)
{
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
}

/** Where a redirect points, resolved against the address that gave it. */
juce::URL redirectTarget (const juce::URL& from, const juce::String& location)
{
    if (location.contains ("://"))
        return juce::URL (location);

    if (location.startsWithChar ('/'))
        return from.withNewSubPath (location.substring (1));

    return juce::URL (from.toString (false).upToLastOccurrenceOf ("/", true, false) + location);
}

/** What the worker and WinINet's callback share for one request: WinINet signals `completed`
    when a step that went pending ends, cancel() signals `cancelled`. */
struct Transfer
{
    Transfer() = default;

    ~Transfer()
    {
        CloseHandle (completed);
        CloseHandle (cancelled);
    }

    HANDLE completed = CreateEventW (nullptr, FALSE, FALSE, nullptr);
    HANDLE cancelled = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> stepError { ERROR_SUCCESS };

    /** A step went pending and its end was not seen: WinINet may still write into `chunk`. */
    bool stepPending = false;

    /** Where reading puts each piece of the reply; WinINet fills it, possibly later. */
    char chunk[4096];
    DWORD received = 0;

    DWORD deadline = GetTickCount() + requestTimeoutMs;

    JUCE_DECLARE_NON_COPYABLE (Transfer)
};

/** The transfers WinINet's callback may reach, by a number that is never used twice. The
    callback looks its transfer up and uses it under the registry's lock, and a transfer leaves
    the registry (under the same lock) before it is freed: a callback that comes late, even one
    that had already entered, finds nothing rather than a freed transfer. */
class TransferRegistry
{
public:
    static TransferRegistry& instance()
    {
        static TransferRegistry registry;
        return registry;
    }

    DWORD_PTR add (Transfer& transfer)
    {
        const std::scoped_lock hold (lock);
        transfers[nextNumber] = &transfer;
        return nextNumber++;
    }

    void remove (DWORD_PTR number)
    {
        const std::scoped_lock hold (lock);
        transfers.erase (number);
    }

    /** Calls use with the transfer under the lock, when it is still registered. */
    template <typename Use>
    void withTransfer (DWORD_PTR number, Use&& use)
    {
        const std::scoped_lock hold (lock);

        if (const auto found = transfers.find (number); found != transfers.end())
            use (*found->second);
    }

private:
    std::mutex lock;
    std::map<DWORD_PTR, Transfer*> transfers;
    DWORD_PTR nextNumber = 1; // 0 is the session handle's "no context"
};

void CALLBACK onInternetStatus (HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD)
{
    if (context == 0 || status != INTERNET_STATUS_REQUEST_COMPLETE)
        return;

    const auto error = static_cast<const INTERNET_ASYNC_RESULT*> (information)->dwError;

    TransferRegistry::instance().withTransfer (context,
                                               [error] (Transfer& transfer)
                                               {
                                                   transfer.stepError = error;
                                                   SetEvent (transfer.completed);
                                               });
}

/** Keeps this module, and so WinINet, which it imports, mapped for the rest of the process.
    A request cancelled while a step is pending (a name lookup can take seconds) is left to
    WinINet to finish rather than making the last instance wait for it; WinINet then reports
    through the status callback, which lives here, and refuses to take the callback off a handle
    with work pending. Without this, a host that unloads the plug-in in the meantime would have
    WinINet call into unmapped code. Requests that end normally take nothing. */
void keepModuleForWorkLeftToWinInet()
{
    [[maybe_unused]] static const bool kept = []
    {
        HMODULE module = nullptr;
        return GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                   reinterpret_cast<LPCWSTR> (&onInternetStatus), &module)
               != 0;
    }();
}

/** Starts a step and, when WinINet leaves it pending, waits for its end: true when it
    succeeded, false when it failed, was cancelled or outlived the request's time. */
template <typename Start>
bool runStep (Transfer& transfer, Start&& start)
{
    ResetEvent (transfer.completed);

    if (start())
        return true;

    if (GetLastError() != ERROR_IO_PENDING)
        return false;

    transfer.stepPending = true;
    const auto now = GetTickCount();
    const auto remaining = (LONG) (transfer.deadline - now) > 0 ? transfer.deadline - now : 0;
    const HANDLE events[] = { transfer.completed, transfer.cancelled };

    if (WaitForMultipleObjects (2, events, FALSE, remaining) != WAIT_OBJECT_0)
        return false;

    transfer.stepPending = false;
    return transfer.stepError == ERROR_SUCCESS;
}

/** A WinINet handle whose callbacks are switched off before it closes, where WinINet allows. */
class InternetHandle
{
public:
    explicit InternetHandle (HINTERNET handleToOwn) :
        handle (handleToOwn)
    {
    }

    ~InternetHandle()
    {
        if (handle == nullptr)
            return;

        if (InternetSetStatusCallbackW (handle, nullptr) == INTERNET_INVALID_STATUS_CALLBACK)
            keepModuleForWorkLeftToWinInet();

        InternetCloseHandle (handle);
    }

    HINTERNET get() const { return handle; }

private:
    HINTERNET handle;

    JUCE_DECLARE_NON_COPYABLE (InternetHandle)
};

std::optional<DWORD> numberHeader (HINTERNET request, DWORD query)
{
    DWORD value = 0, size = sizeof (value), index = 0;

    if (HttpQueryInfoW (request, query | HTTP_QUERY_FLAG_NUMBER, &value, &size, &index))
        return value;

    return std::nullopt;
}

juce::String textHeader (HINTERNET request, DWORD query)
{
    wchar_t text[2048] = {};
    DWORD size = sizeof (text) - sizeof (wchar_t), index = 0;

    if (HttpQueryInfoW (request, query, text, &size, &index))
        return juce::String (text);

    return {};
}

/** Reads the body into at most replyCapacity bytes; false when reading fails or is cut short. */
bool readBody (HINTERNET request, Transfer& transfer, juce::MemoryBlock& body)
{
    while (body.getSize() < (size_t) UpdateCheck::replyCapacity)
    {
        const auto wanted = (DWORD) juce::jmin (sizeof (transfer.chunk), (size_t) UpdateCheck::replyCapacity - body.getSize());
        transfer.received = 0;

        if (! runStep (transfer, [&] { return InternetReadFile (request, transfer.chunk, wanted, &transfer.received); }))
            return false;

        if (transfer.received == 0)
            break;

        body.append (transfer.chunk, transfer.received);
    }

    return true;
}

struct Reply
{
    DWORD statusCode = 0;
    juce::String location;
    juce::int64 statedLength = -1;
    juce::MemoryBlock body;
};

/** One POST with an empty body, no redirect followed; nothing when it fails. WinINet's callbacks
    reach the transfer through its registry number. */
std::optional<Reply> post (const juce::URL& address, Transfer& transfer, DWORD_PTR registryNumber)
{
    const auto text = address.toString (true);

    wchar_t host[512] = {}, path[4096] = {};
    URL_COMPONENTSW parts {};
    parts.dwStructSize = sizeof (parts);
    parts.lpszHostName = host;
    parts.dwHostNameLength = (DWORD) std::size (host);
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = (DWORD) std::size (path);

    if (! InternetCrackUrlW (text.toWideCharPointer(), 0, 0, &parts))
        return std::nullopt;

    const InternetHandle session (InternetOpenW (L"Vendrill", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC));

    if (session.get() == nullptr || InternetSetStatusCallbackW (session.get(), onInternetStatus) == INTERNET_INVALID_STATUS_CALLBACK)
        return std::nullopt;

    for (const auto option :
         std::initializer_list<DWORD> { INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT })
    {
        auto timeout = connectionTimeoutMs;
        InternetSetOptionW (session.get(), option, &timeout, sizeof (timeout));
    }

    const auto context = registryNumber;
    const InternetHandle connection (
        InternetConnectW (session.get(), host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, context));

    if (connection.get() == nullptr)
        return std::nullopt;

    auto flags = (DWORD) (INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTO_REDIRECT |
                          INTERNET_FLAG_NO_UI);

    if (parts.nScheme == INTERNET_SCHEME_HTTPS)
        flags |= INTERNET_FLAG_SECURE;

    const InternetHandle request (HttpOpenRequestW (connection.get(), L"POST", path, nullptr, nullptr, nullptr, flags, context));

    if (request.get() == nullptr || ! runStep (transfer, [&] { return HttpSendRequestW (request.get(), nullptr, 0, nullptr, 0); }))
        return std::nullopt;

    Reply reply;
    reply.statusCode = numberHeader (request.get(), HTTP_QUERY_STATUS_CODE).value_or (0);

    if (isRedirect (reply.statusCode))
    {
        reply.location = textHeader (request.get(), HTTP_QUERY_LOCATION);
        return reply;
    }

    if (const auto length = numberHeader (request.get(), HTTP_QUERY_CONTENT_LENGTH))
        reply.statedLength = *length;

    if (! readBody (request.get(), transfer, reply.body))
        return std::nullopt;

    return reply;
}

} // namespace

juce::String VersionFetch::run (const juce::URL& requested)
{
    auto current = std::make_unique<Transfer>();

    {
        const std::scoped_lock lock (transferLock);
        transfer = current.get();
    }

    auto address = requested;
    std::optional<Reply> reply;
    const auto registryNumber = TransferRegistry::instance().add (*current);

    // A request that starts on https stays on https: a redirect to plain http ends it.
    const auto secure = requested.getScheme().equalsIgnoreCase ("https");
    const auto allowed = [secure] (const juce::URL& next)
    { return isWebAddress (next) && (! secure || next.getScheme().equalsIgnoreCase ("https")); };

    for (int redirects = 0; redirects <= maxRedirects && ! cancelled && allowed (address); ++redirects)
    {
        reply = post (address, *current, registryNumber);

        if (! reply.has_value() || ! isRedirect (reply->statusCode))
            break;

        // A redirect that names no target ends the request, as it does on Linux.
        if (reply->location.isEmpty())
        {
            reply.reset();
            break;
        }

        address = redirectTarget (address, reply->location);
        reply.reset();
    }

    {
        const std::scoped_lock lock (transferLock);
        transfer = nullptr;
    }

    TransferRegistry::instance().remove (registryNumber);

    // A step cut short may still be finished by WinINet after its handles are closed, into the
    // transfer's buffer and through the status callback: such a transfer (a few kilobytes, only
    // when a request is cancelled or times out mid-step) is left allocated rather than freed
    // under WinINet's feet, and the callback's module stays mapped.
    if (current->stepPending)
    {
        keepModuleForWorkLeftToWinInet();
        [[maybe_unused]] auto* abandoned = current.release();
    }

    // Only a success counts: an error page's text is no version.
    if (cancelled || ! reply.has_value() || reply->statusCode < 200 || reply->statusCode > 299)
        return UpdateCheck::fallbackVersion;

    juce::MemoryInputStream stream (reply->body, false);
    return UpdateCheck::readVersionReply (stream, reply->statedLength, [] { return false; });
}

void VersionFetch::cancel()
{
    cancelled = true;
    const std::scoped_lock lock (transferLock);

    if (transfer != nullptr)
        SetEvent (static_cast<Transfer*> (transfer)->cancelled);
}
