// Delivery through an SMTP server with libcurl.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/mail/delivery.h"

namespace mail {
namespace {

// Read position over the message text for libcurl's upload callback; text must stay alive until
// the transfer ends, and sent only grows, from 0 up to text->size().
struct Upload {
    const std::string* text;
    std::size_t sent = 0;
};

// libcurl calls this during curl_easy_perform to fill its buffer. Each call copies as many bytes
// as fit in size*count, starting where the last call stopped. Returning 0 once sent reaches the
// end tells libcurl the body is complete. For example, a 100-byte text with 64 bytes of room gives
// 64, then 36, then 0.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const std::size_t room = size * count;
    const std::size_t left = upload->text->size() - upload->sent;
    const std::size_t n = std::min(room, left);
    std::memcpy(buffer, upload->text->data() + upload->sent, n);
    upload->sent += n;
    return n;
}

struct UrlParts {
    std::string host;
    std::string scheme;
};

// The URL is split with libcurl's own parser, so the host checked here is the host libcurl will
// connect to. Any parse failure leaves both fields empty, which smtpDeliver treats as naming no
// host.
UrlParts urlParts(const std::string& url)
{
    UrlParts parts;
    CURLU* handle = curl_url();
    if (handle == nullptr)
        return parts;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* value = nullptr;
        if (curl_url_get(handle, CURLUPART_HOST, &value, 0) == CURLUE_OK) {
            parts.host = value;
            curl_free(value);
        }
        if (curl_url_get(handle, CURLUPART_SCHEME, &value, 0) == CURLUE_OK) {
            parts.scheme = value;
            curl_free(value);
        }
    }
    curl_url_cleanup(handle);
    return parts;
}

// Only an address that cannot name another machine counts: a literal 127.x.y.z, ::1, or
// "localhost". A name such as "127.example.com" is whatever its DNS says.
bool isLoopbackHost(const std::string& host)
{
    if (strcasecmp(host.c_str(), "localhost") == 0)
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    std::string bare = host;
    // The host taken from a URL keeps the brackets of an IPv6 literal, as in "[::1]", so they are
    // stripped before parsing.
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    in6_addr v6{};
    return ::inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Overwrites a secret's whole buffer before the memory goes back to the heap.
void wipe(std::string& secret)
{
    // The size is grown to the capacity so that bytes past the current end, left over from longer
    // earlier contents, are overwritten too.
    secret.resize(secret.capacity());
    ::explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

// Holds the password for the life of smtpDeliver; the destructor wipes it on every return path,
// early errors included.
struct Wiped {
    std::string value;
    ~Wiped() { wipe(value); }
};

}  // namespace

bool smtpDeliver(const std::string& text, const std::string& from, const std::string& recipient,
                 const MailSettings& settings, std::string& error)
{
    // curl_global_init must run once, before any easy handle exists, and is not itself
    // thread-safe; call_once guarantees this when several senders run at the same time.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const UrlParts url = urlParts(settings.server);
    if (url.host.empty()) {
        error = "the SMTP server URL names no host";
        return false;
    }
    const bool implicitTls = strcasecmp(url.scheme.c_str(), "smtps") == 0;
    const std::string where = "the SMTP server " + url.host;

    Wiped password;
    if (!settings.user.empty()) {
        // A login over a channel anyone on the way can read gives the password away.
        if (!implicitTls && settings.tls != TlsMode::Required && !isLoopbackHost(url.host)) {
            error = "a login to " + url.host +
                    " without TLS is refused; set TLS=required or use smtps://";
            return false;
        }
        auto secret = loginPassword(settings, error);
        if (!secret)
            return false;
        // The copy moves into the self-wiping holder, and the optional's own buffer is wiped at
        // once.
        password.value = *secret;
        wipe(*secret);
    }

    // Both the handle and the recipient list are released by their unique_ptr on every return
    // below.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        error = "cannot start the SMTP client";
        return false;
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(
        curl_slist_append(nullptr, ("<" + recipient + ">").c_str()), &curl_slist_free_all);
    Upload upload{&text};
    // libcurl writes a detailed message here on failure. The buffer starts zero-filled, so an
    // empty first byte means no message was written.
    char curlError[CURL_ERROR_SIZE] = {};
    const std::string mailFrom = "<" + from + ">";
    const long seconds = settings.timeoutSeconds;

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, settings.server.c_str());
    // The handle may speak only the two mail protocols, whatever scheme the configured URL names.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Timeouts then work without signals, which is needed when transfers run on several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A proxy set for the web in the environment must not carry mail for this machine.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curlError);
    // The connection phase and the whole transfer are bounded by the same configured number of
    // seconds.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, seconds);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seconds);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
    if (!implicitTls) {
        // Required makes the transfer fail when STARTTLS cannot be used. Optional tries STARTTLS
        // and goes on in plain text if it fails. None never asks for it.
        const long useSsl = settings.tls == TlsMode::Required   ? long(CURLUSESSL_ALL)
                            : settings.tls == TlsMode::Optional ? long(CURLUSESSL_TRY)
                                                                : long(CURLUSESSL_NONE);
        curl_easy_setopt(h, CURLOPT_USE_SSL, useSsl);
    }
    if (!settings.user.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.value.c_str());
    }

    // Blocks until the message is sent or the transfer fails; readUpload supplies the body along
    // the way.
    const CURLcode code = curl_easy_perform(h);
    // libcurl keeps its own copy of the password in the handle, so it is overwritten before the
    // handle is cleaned up.
    if (!settings.user.empty())
        curl_easy_setopt(h, CURLOPT_PASSWORD, "");
    if (code != CURLE_OK) {
        // libcurl's detailed message is preferred; the generic text for the result code is used
        // when the buffer is empty.
        error = "cannot send through " + where + ": " +
                (curlError[0] != '\0' ? std::string(curlError) : curl_easy_strerror(code));
        return false;
    }
    return true;
}

}  // namespace mail
