#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

// What the version check shows the user. Boxes do not block: each calls its `then` once the
// user has answered, and the check shows its next box from there.
//
// Threads: UI thread only.
class VersionCheckDialogs
{
public:
    virtual ~VersionCheckDialogs() = default;
    // An information box with an OK button.
    virtual void inform(const std::string& text, const std::string& title,
                        std::function<void()> then) = 0;
    // A question box with Yes and No buttons; `then` gets false only when the user answered No.
    virtual void ask(const std::string& text, const std::string& title,
                     std::function<void(bool yes)> then) = 0;
    // Hands a web address to the system's web browser.
    virtual void openURL(const std::string& url) = 0;
};

// Asks the maker's web server for the number of the latest release, compares it with this
// build's 1.0.2 and tells the user; when a newer release exists, offers the download page.
// The release number is a decimal integer: one digit major, one digit minor, two digits patch
// (1.0.2 is 1002).
//
// Threads: UI thread, except the worker thread that startFetch starts. The request runs on
// that worker, so the UI thread never waits for the network; takeAnswer hands the answer back.
class VersionCheck
{
public:
    // Results of `run` and `decide`.
    static constexpr int kPending = 1; // the request runs; the answer comes later
    static constexpr int kDone = 0;
    static constexpr int kNoAnswer = -1;      // empty body: nothing reached us
    static constexpr int kInvalidAnswer = -3; // the body holds "<" (an HTML page)
    static constexpr int kTransferError = -5; // a decision was shown, but the transfer failed

    static constexpr int kOwnVersion = 1002;    // 1.0.2
    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr long kTotalTimeoutMs = 30000;
    // A longer body is cut here and counts as a failed transfer: no sane answer is that long.
    static constexpr size_t kMaxBodyBytes = 64 * 1024;
    // A moved page is followed this many times; one more redirect is an error.
    static constexpr long kMaxRedirects = 5;

    // The maker's web host from the build configuration, such as "https://www.example.com".
    VersionCheck();
    // Cancels a running request and waits for its worker, which notices within about a second.
    ~VersionCheck();
    VersionCheck(const VersionCheck&) = delete;
    VersionCheck& operator=(const VersionCheck&) = delete;

    // Scheme and authority without a trailing "/". Tests point it at a local server.
    void setWebHost(const std::string& host) { mWebHost = host; }
    const std::string& webHost() const { return mWebHost; }
    // Tests shorten the time-outs so that a silent server does not hold them for 30 s.
    void setTimeouts(long connectMs, long totalMs);
    long connectTimeoutMs() const { return mConnectTimeoutMs; }
    long totalTimeoutMs() const { return mTotalTimeoutMs; }

    std::string queryURL() const;    // the version query
    std::string downloadURL() const; // the download page
    std::string webDomain() const;   // the web host without its scheme, as the texts show it

    // Fetches the answer on the calling thread, then `decide`s. Returns a result code above.
    int run(VersionCheckDialogs& dialogs) const;

    // The server's answer: the body as received and whether the transfer ended in an error
    // rather than cleanly.
    struct Answer
    {
        std::string body;
        bool failed = false;
    };
    // Blocks the calling thread until the transfer ends; `cancel` set ends it early as failed.
    Answer fetch(const std::atomic<bool>* cancel = nullptr) const;

    // UI thread: starts fetching on a worker thread. False, and nothing new starts, while a
    // request is still running or its answer has not been taken.
    bool startFetch();
    // UI thread (the idle timer): true once, with the answer, when the worker has finished.
    bool takeAnswer(Answer& answer);
    bool fetching() const { return mWorker.joinable(); }
    // Tells the user what `answer` means, one box after the other as each is answered; returns
    // one of the result codes above at once.
    int decide(const Answer& answer, VersionCheckDialogs& dialogs) const;

    // The number at the start of a body: white space skipped, an optional sign, then digits up
    // to the first other character; 0 without digits. Saturates instead of overflowing.
    static long parseReleaseNumber(const std::string& body);
    // The release as "major.minor.patch", cut from the body text as received: the first two
    // characters, then the rest without a leading "0" of the patch level ("1012" -> "1.0.12").
    static std::string versionText(const std::string& body);

private:
    static Answer fetchFrom(const std::string& url, long connectTimeoutMs, long totalTimeoutMs,
                            const std::atomic<bool>* cancel);
    void showError(VersionCheckDialogs& dialogs) const;
    void offerDownload(const std::string& body, VersionCheckDialogs& dialogs,
                       std::function<void()> then) const;

    std::string mWebHost;
    long mConnectTimeoutMs = kConnectTimeoutMs;
    long mTotalTimeoutMs = kTotalTimeoutMs;

    // The worker's hand-over: it writes mAnswer, then sets mAnswered (release); the UI thread
    // reads mAnswer only after seeing mAnswered (acquire) and joins the worker.
    std::thread mWorker;
    std::atomic<bool> mCancel{false};
    std::atomic<bool> mAnswered{false};
    Answer mAnswer;
};
