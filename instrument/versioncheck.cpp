// The online version check: one HTTPS GET through libcurl, then the answer's meaning for the
// user.
#include "instrument/versioncheck.h"

#include <curl/curl.h>

#include <cctype>
#include <climits>
#include <mutex>

#ifndef TARN_WEB_HOST
#define TARN_WEB_HOST "https://www.kettletonemusic.com"
#endif

namespace
{

constexpr const char* kProductName = "TARN";
constexpr const char* kOwnVersionText = "1.0.2";
constexpr const char* kQueryPath = "/music/version/?file=tarn";
constexpr const char* kDownloadPath = "/music/vst.html";
constexpr const char* kCheckTitle = "Check Online for Update";
constexpr const char* kUpToDate = "Your version is up to date.";
constexpr long kReadPieceBytes = 1024; // the body arrives in pieces of at most this size

// libcurl's global set-up is not safe to race with the first easy handle; once per process.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Appends one piece of the body; a body past the limit ends the transfer as an error.
size_t appendPiece(char* data, size_t size, size_t count, void* userData)
{
    auto* body = static_cast<std::string*>(userData);
    const size_t bytes = size * count;
    const size_t room = VersionCheck::kMaxBodyBytes - body->size();
    if (bytes > room)
    {
        body->append(data, room);
        return 0;
    }
    body->append(data, bytes);
    return bytes;
}

// libcurl asks this about once a second and more often while data flows; non-zero aborts.
int checkCancel(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(userData);
    return cancel && cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

// Frees the easy handle on every path out of fetch.
struct EasyHandle
{
    CURL* curl = curl_easy_init();
    ~EasyHandle()
    {
        if (curl) curl_easy_cleanup(curl);
    }
};

} // namespace

VersionCheck::VersionCheck() : mWebHost(TARN_WEB_HOST) {}

VersionCheck::~VersionCheck()
{
    mCancel = true;
    if (mWorker.joinable()) mWorker.join();
}

bool VersionCheck::startFetch()
{
    if (mWorker.joinable()) return false;
    mCancel = false;
    mAnswered = false;
    // The worker gets copies: the settings may change on this thread meanwhile.
    mWorker = std::thread(
        [this, url = queryURL(), connectMs = mConnectTimeoutMs, totalMs = mTotalTimeoutMs]
        {
            Answer answer = fetchFrom(url, connectMs, totalMs, &mCancel);
            mAnswer = std::move(answer);
            mAnswered.store(true, std::memory_order_release);
        });
    return true;
}

bool VersionCheck::takeAnswer(Answer& answer)
{
    if (!mWorker.joinable() || !mAnswered.load(std::memory_order_acquire)) return false;
    mWorker.join();
    answer = std::move(mAnswer);
    mAnswer = Answer();
    return true;
}

void VersionCheck::setTimeouts(long connectMs, long totalMs)
{
    mConnectTimeoutMs = connectMs > 0 ? connectMs : kConnectTimeoutMs;
    mTotalTimeoutMs = totalMs > 0 ? totalMs : kTotalTimeoutMs;
}

std::string VersionCheck::queryURL() const
{
    return mWebHost + kQueryPath;
}

std::string VersionCheck::downloadURL() const
{
    return mWebHost + kDownloadPath;
}

std::string VersionCheck::webDomain() const
{
    const size_t scheme = mWebHost.find("://");
    return scheme == std::string::npos ? mWebHost : mWebHost.substr(scheme + 3);
}

int VersionCheck::run(VersionCheckDialogs& dialogs) const
{
    return decide(fetch(), dialogs);
}

VersionCheck::Answer VersionCheck::fetch(const std::atomic<bool>* cancel) const
{
    return fetchFrom(queryURL(), mConnectTimeoutMs, mTotalTimeoutMs, cancel);
}

VersionCheck::Answer VersionCheck::fetchFrom(const std::string& url, long connectTimeoutMs,
                                             long totalTimeoutMs, const std::atomic<bool>* cancel)
{
    Answer answer;
    initCurlOnce();
    EasyHandle handle;
    if (!handle.curl)
    {
        answer.failed = true;
        return answer;
    }
    CURL* curl = handle.curl;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Only the web: a misconfigured host must not reach files or other protocols.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A moved page is followed, a few times and only to the web.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
    // Hosts run many threads; time-outs must not use signals.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReadPieceBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendPiece);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancel);
    answer.failed = curl_easy_perform(curl) != CURLE_OK;
    return answer;
}

int VersionCheck::decide(const Answer& answer, VersionCheckDialogs& dialogs) const
{
    if (answer.body.empty())
    {
        showError(dialogs);
        return kNoAnswer;
    }
    // An HTML page (an error page of the server, a captive portal) is no answer at all; the
    // transfer's own error adds nothing to that.
    if (answer.body.find('<') != std::string::npos)
    {
        dialogs.inform("Invalid call to " + webDomain() + ".", kCheckTitle, [] {});
        return kInvalidAnswer;
    }
    // A transfer that broke off is told after the decision has been answered.
    const bool failed = answer.failed;
    std::function<void()> afterDecision = [this, failed, &dialogs]
    {
        if (failed) showError(dialogs);
    };
    if (parseReleaseNumber(answer.body) <= kOwnVersion)
        dialogs.inform(kUpToDate, kCheckTitle, afterDecision);
    else
        offerDownload(answer.body, dialogs, afterDecision);
    return failed ? kTransferError : kDone;
}

long VersionCheck::parseReleaseNumber(const std::string& body)
{
    size_t i = 0;
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i])))
        ++i;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-'))
        negative = body[i++] == '-';
    long magnitude = 0;
    for (; i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])); ++i)
    {
        const int digit = body[i] - '0';
        magnitude = magnitude > (LONG_MAX - digit) / 10 ? LONG_MAX : magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

std::string VersionCheck::versionText(const std::string& body)
{
    // A newer release has at least four digits, so the body is never shorter than this.
    if (body.size() < 3) return body;
    return body.substr(0, 1) + "." + body.substr(1, 1) + "." + body.substr(body[2] == '0' ? 3 : 2);
}

void VersionCheck::showError(VersionCheckDialogs& dialogs) const
{
    dialogs.inform("An error occurred while contacting " + webDomain() + ".", kCheckTitle, [] {});
}

void VersionCheck::offerDownload(const std::string& body, VersionCheckDialogs& dialogs,
                                 std::function<void()> then) const
{
    const std::string text = std::string("A new version of ") + kProductName +
                             " is available.\n\n" + "\tYour version: \t" + kOwnVersionText +
                             "\n" + "\tNew version: \t" + versionText(body) + "\n" +
                             "\nDo you want to go to " + webDomain() +
                             " to get the new version?";
    const std::string title = std::string("New Version of ") + kProductName + " Detected";
    const std::string url = downloadURL();
    dialogs.ask(text, title,
                [&dialogs, url, then](bool yes)
                {
                    if (yes) dialogs.openURL(url);
                    then();
                });
}
