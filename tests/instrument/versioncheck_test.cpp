// The online version check against a local server: what each answer shows, returns and opens.

#include "instrument/versioncheck.h"

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/ScriptedPlatform.h"
#include "tests/support/instrument.h"
#include "tests/support/local_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <optional>
#include <thread>

namespace
{

using Behaviour = LocalHttpServer::Behaviour;

// The two kinds of box a dialog can show: an information box only continues, while a question
// hands a yes or no answer to what follows.
enum class Kind
{
    kInformation,
    kQuestion,
};

// One recorded box; equality compares kind, text and title, so comparing vectors of boxes checks
// their order as well.
struct Box
{
    Kind kind;
    std::string text;
    std::string title;
    bool operator==(const Box& other) const
    {
        return kind == other.kind && text == other.text && title == other.title;
    }
};

// Lets gtest print a mismatching box as its kind, quoted title and text.
std::ostream& operator<<(std::ostream& out, const Box& box)
{
    return out << (box.kind == Kind::kQuestion ? "question " : "information ") << '"'
               << box.title << "\": \"" << box.text << '"';
}

// Records every box and answers questions as scripted.
class ScriptedDialogs : public VersionCheckDialogs
{
public:
    explicit ScriptedDialogs(bool answerYes) : mAnswerYes(answerYes) {}

    // Records the box, then runs the continuation before returning, so everything that follows the
    // box happens inside this call.
    void inform(const std::string& text, const std::string& title,
                std::function<void()> then) override
    {
        boxes.push_back({Kind::kInformation, text, title});
        then();
    }
    // Every question of a run gets the same scripted answer.
    void ask(const std::string& text, const std::string& title,
             std::function<void(bool)> then) override
    {
        boxes.push_back({Kind::kQuestion, text, title});
        then(mAnswerYes);
    }
    // Only records the address; nothing is opened.
    void openURL(const std::string& url) override { urls.push_back(url); }

    std::vector<Box> boxes;
    std::vector<std::string> urls;

private:
    bool mAnswerYes;
};

const char* const kCheckTitle = "Check Online for Update";
const char* const kNewTitle = "New Version of TARN Detected";

// The texts with "{site}" standing for the server's address without its scheme.
const char* const kError = "An error occurred while contacting {site}.";
const char* const kInvalid = "Invalid call to {site}.";
const char* const kUpToDate = "Your version is up to date.";
// The text of the question box for a newer release: the installed version is fixed at 1.0.2, and
// the shown text is inserted unchanged, so a "\r\n" from the body appears inside the box.
std::string newVersionText(const std::string& shown)
{
    return "A new version of TARN is available.\n\n\tYour version: \t1.0.2\n\tNew version: \t" +
           shown + "\n\nDo you want to go to {site} to get the new version?";
}

// Replaces only the first "{site}" (six characters); a text without it comes back unchanged, as
// for kUpToDate.
std::string withSite(std::string text, const std::string& site)
{
    const size_t at = text.find("{site}");
    if (at != std::string::npos) text.replace(at, 6, site);
    return text;
}

// One server behaviour and body with everything it must produce: the value run returns, the boxes
// in order, and whether the download page is opened.
struct AnswerCase
{
    const char* name;
    std::optional<Behaviour> server; // none: nothing listens
    std::string body;
    bool answerYes;
    int result;
    std::vector<Box> boxes; // texts with "{site}"
    bool opensDownloadPage;
};

// A body that is no release number: the table expects the invalid-call box and -3 for it.
const std::string kHtmlPage = "<html><body><h1>404 Not Found</h1></body></html>\n";

std::vector<AnswerCase> answerCases()
{
    const Box error{Kind::kInformation, kError, kCheckTitle};
    const Box upToDate{Kind::kInformation, kUpToDate, kCheckTitle};
    const Box invalid{Kind::kInformation, kInvalid, kCheckTitle};
    auto question = [](const std::string& shown)
    { return Box{Kind::kQuestion, newVersionText(shown), kNewTitle}; };
    // A body with no digits reads as up to date with 0, while an empty body gives the error box
    // and -1. A reset or an oversized body still shows the box for the digits received, then the
    // error box, and returns -5.
    return {
        {"same version", Behaviour::kAnswer, "1002", true, 0, {upToDate}, false},
        {"older version", Behaviour::kAnswer, "1001\n", true, 0, {upToDate}, false},
        {"newer, Yes", Behaviour::kAnswer, "1003", true, 0, {question("1.0.3")}, true},
        {"newer, No", Behaviour::kAnswer, "1003", false, 0, {question("1.0.3")}, false},
        {"two-digit patch", Behaviour::kAnswer, "1010", true, 0, {question("1.0.10")}, true},
        {"minor release", Behaviour::kAnswer, "1100", false, 0, {question("1.1.0")}, false},
        {"line end carried", Behaviour::kAnswer, "1003\r\n", false, 0, {question("1.0.3\r\n")},
         false},
        {"text without digits", Behaviour::kAnswer, "up to date", true, 0, {upToDate}, false},
        {"HTML page", Behaviour::kAnswer, kHtmlPage, true, -3, {invalid}, false},
        {"empty body", Behaviour::kAnswer, "", true, -1, {error}, false},
        {"connection refused", std::nullopt, "", true, -1, {error}, false},
        {"reset after 1002", Behaviour::kResetMidAnswer, "1002", true, -5, {upToDate, error},
         false},
        {"reset after 1003, Yes", Behaviour::kResetMidAnswer, "1003", true, -5,
         {question("1.0.3"), error}, true},
        {"reset after HTML", Behaviour::kResetMidAnswer, kHtmlPage, true, -3, {invalid}, false},
        {"oversized body", Behaviour::kAnswer, "1002" + std::string(100000, ' '), true, -5,
         {upToDate, error}, false},
        {"never answers", Behaviour::kSilent, "", true, -1, {error}, false},
    };
}

TEST(VersionCheck, EachAnswerShowsItsBoxesReturnsItsResultAndOpensThePageOnlyOnYes)
{
    for (const AnswerCase& c : answerCases())
    {
        SCOPED_TRACE(c.name);
        // With no behaviour no server is started, and refusingURL supplies an address where
        // nothing listens.
        std::optional<LocalHttpServer> server;
        if (c.server) server.emplace(*c.server, c.body);
        ASSERT_TRUE(!server || server->running());
        const std::string host = server ? server->url() : LocalHttpServer::refusingURL();
        const std::string site = host.substr(std::string("http://").size());

        VersionCheck check;
        check.setWebHost(host);
        // Both time-outs at 2000 ms, so the "never answers" case ends in about two seconds.
        check.setTimeouts(2000, 2000); // the silent server: given up after 2 s, not 30 s
        ScriptedDialogs dialogs(c.answerYes);
        EXPECT_EQ(check.run(dialogs), c.result);

        // Expected texts get the same site substituted that the check was given.
        std::vector<Box> expected;
        for (const Box& box : c.boxes)
            expected.push_back({box.kind, withSite(box.text, site), box.title});
        EXPECT_EQ(dialogs.boxes, expected);
        const std::vector<std::string> noURL;
        EXPECT_EQ(dialogs.urls,
                  c.opensDownloadPage ? std::vector<std::string>{host + "/music/vst.html"} : noURL);
        if (server)
        {
            // Each case must send exactly one request, and its request line is compared up to the
            // first "\r\n".
            const std::vector<std::string> requests = server->requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")),
                      "GET /music/version/?file=tarn HTTP/1.1");
            // Nothing of ours rides along: no user agent, no body.
            EXPECT_EQ(requests[0].find("User-Agent"), std::string::npos) << requests[0];
            EXPECT_EQ(requests[0].find("Content-Length"), std::string::npos) << requests[0];
        }
    }
}

TEST(VersionCheck, DefaultsAskTheMakersHostOverHTTPSWithinTenAndThirtySeconds)
{
    VersionCheck check;
    EXPECT_EQ(check.connectTimeoutMs(), 10000);
    EXPECT_EQ(check.totalTimeoutMs(), 30000);
    const std::string host = check.webHost();
    ASSERT_EQ(host.rfind("https://", 0), 0u) << host;
    EXPECT_EQ(check.queryURL(), host + "/music/version/?file=tarn");
    EXPECT_EQ(check.downloadURL(), host + "/music/vst.html");
    EXPECT_EQ(check.webDomain(), host.substr(8));

    // A time-out of zero would mean "wait forever": the defaults stay instead.
    check.setTimeouts(0, -1);
    EXPECT_EQ(check.connectTimeoutMs(), 10000);
    EXPECT_EQ(check.totalTimeoutMs(), 30000);
}

TEST(VersionCheck, ReleaseNumberAndVersionTextAreReadFromTheBodyAsReceived)
{
    struct Case
    {
        std::string body;
        long number;
        std::string text; // "" where no text is shown (not newer)
    };
    // The number skips leading blanks, takes a sign, stops at the first non-digit, gives 0 without
    // digits and LONG_MAX on overflow; the shown text is built from the body as received, so a
    // blank or sign stays in it.
    const Case cases[] = {
        {"1003", 1003, "1.0.3"},
        {"1012", 1012, "1.0.12"},
        {"1100", 1100, "1.1.0"},
        {"2000", 2000, "2.0.0"},
        {" 1003", 1003, " .1.03"}, // a leading blank shifts the digits shown
        {"+1003", 1003, "+.1.03"},
        {"\t\n1002", 1002, ""},
        {"-2000", -2000, ""},
        {"1002.5", 1002, ""},
        {"abc", 0, ""},
        {"99999999999999999999999", LONG_MAX, "9.9.999999999999999999999"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(VersionCheck::parseReleaseNumber(c.body), c.number);
        // Only bodies newer than 1002 have their text checked.
        if (!c.text.empty())
        {
            EXPECT_EQ(VersionCheck::versionText(c.body), c.text);
        }
    }
}

// An instrument whose editor opens on a scripted platform.
struct ScriptedEditor
{
    // Replaces the editor factory so that each OpenWindow builds its IGraphics on a fresh
    // ScriptedPlatform; platform is updated on every open and so always names the newest editor's
    // platform, which the IGraphics owns.
    explicit ScriptedEditor(TARN& plug) : plug(plug)
    {
        plug.mMakeGraphicsFunc = [this, &plug]
        {
            auto scripted = std::make_unique<iplug::igraphics::ScriptedPlatform>();
            platform = scripted.get();
            return new iplug::igraphics::IGraphics(plug, 1100, 512, 60, 1.f, std::move(scripted));
        };
    }
    // Runs the idle timer until the check's answer has been taken (at most `ms`).
    bool idleUntilAnswered(int ms = 5000)
    {
        // Polls OnIdle every 5 ms until fetching() turns false, returning false at the deadline so
        // callers can assert on it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline)
        {
            plug.OnIdle();
            if (!plug.versionCheck().fetching()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    TARN& plug;
    iplug::igraphics::ScriptedPlatform* platform = nullptr;
};

// The instrument shows the check's boxes in its open editor and opens the browser there.
TEST(SynthVersionCheck, BoxesAndBrowserGoThroughTheOpenEditorOnly)
{
    OfflineRenderer renderer(testInstanceInfo());
    TARN& plug = renderer.plug();
    ScriptedEditor editor(plug);
    LocalHttpServer server(Behaviour::kAnswer, "1003");
    ASSERT_TRUE(server.running());
    plug.versionCheck().setWebHost(server.url());

    ASSERT_NE(plug.OpenWindow(nullptr), nullptr);
    iplug::igraphics::ScriptedPlatform* platform = editor.platform;
    // The answer is queued before the check starts, so the question box receives Yes.
    platform->QueueMessageBoxResult(iplug::igraphics::kYES);
    // The call returns kPending at once; boxes appear only during later OnIdle calls.
    EXPECT_EQ(plug.checkVersionAgainstWeb(), VersionCheck::kPending);
    ASSERT_TRUE(editor.idleUntilAnswered());
    ASSERT_EQ(platform->messageBoxesShown.size(), 1u);
    EXPECT_EQ(platform->messageBoxesShown[0].type, iplug::igraphics::kMB_YESNO);
    EXPECT_EQ(platform->messageBoxesShown[0].caption, kNewTitle);
    // Yes opens the download page through the editor's platform.
    EXPECT_EQ(platform->urlsOpened, std::vector<std::string>{server.url() + "/music/vst.html"});

    // No still shows a second box but opens no second page.
    platform->QueueMessageBoxResult(iplug::igraphics::kNO);
    plug.checkVersionAgainstWeb();
    ASSERT_TRUE(editor.idleUntilAnswered());
    EXPECT_EQ(platform->messageBoxesShown.size(), 2u);
    EXPECT_EQ(platform->urlsOpened.size(), 1u);

    // Closed: nothing to show on and no browser to open, yet the check still completes.
    plug.CloseWindow();
    // With the editor closed, only the server's third request shows that the check ran to its end.
    plug.checkVersionAgainstWeb();
    ASSERT_TRUE(editor.idleUntilAnswered());
    EXPECT_EQ(server.requests().size(), 3u);
}

// The request runs off the UI thread: the menu command returns at once although the server
// stays silent, the UI thread's idle timer keeps running meanwhile, and an editor closed
// before the answer shows nothing. An instance destroyed mid-request does not wait out the
// time-outs.
TEST(SynthVersionCheck, ASilentServerNeverHoldsTheUIThread)
{
    LocalHttpServer silent(Behaviour::kSilent);
    ASSERT_TRUE(silent.running());
    {
        OfflineRenderer renderer(testInstanceInfo());
        TARN& plug = renderer.plug();
        ScriptedEditor editor(plug);
        plug.versionCheck().setWebHost(silent.url());
        plug.versionCheck().setTimeouts(1000, 1000);
        ASSERT_NE(plug.OpenWindow(nullptr), nullptr);

        const auto started = std::chrono::steady_clock::now();
        plug.checkVersionAgainstWeb();
        const auto took = std::chrono::steady_clock::now() - started;
        // 200 ms is well below the one-second time-outs, so the call cannot have waited for the
        // server.
        EXPECT_LT(took, std::chrono::milliseconds(200));
        plug.OnIdle();
        EXPECT_TRUE(editor.platform->messageBoxesShown.empty()) << "no answer yet";
        EXPECT_TRUE(plug.versionCheck().fetching());

        // Reopening after the answer builds a new platform through the factory, whose box list
        // must stay empty.
        plug.CloseWindow(); // the user closes the editor while the request runs
        ASSERT_TRUE(editor.idleUntilAnswered());
        ASSERT_NE(plug.OpenWindow(nullptr), nullptr);
        EXPECT_TRUE(editor.platform->messageBoxesShown.empty()) << "nothing reached the new one";
        plug.CloseWindow();
    }
    {
        // Held in an optional so that reset destroys the instance while its request is still
        // waiting.
        std::optional<OfflineRenderer> renderer(std::in_place, testInstanceInfo());
        TARN& plug = renderer->plug();
        plug.versionCheck().setWebHost(silent.url()); // the full 10 s and 30 s time-outs
        plug.checkVersionAgainstWeb();
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // connected and waiting
        const auto closing = std::chrono::steady_clock::now();
        renderer.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(3));
    }
}

// A moved page is followed up to five times; a sixth redirect is an error.
TEST(VersionCheck, FollowsUpToFiveRedirects)
{
    const struct
    {
        int redirects;
        Kind shown;
    } cases[] = {{1, Kind::kQuestion}, {5, Kind::kQuestion}, {6, Kind::kInformation}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.redirects);
        LocalHttpServer server(Behaviour::kAnswer, "1003");
        server.setRedirects(c.redirects);
        VersionCheck check;
        check.setWebHost(server.url());
        ScriptedDialogs dialogs(false);
        check.run(dialogs);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].kind, c.shown);
        if (c.shown == Kind::kInformation)
        {
            EXPECT_EQ(dialogs.boxes[0].text, withSite(kError, server.url().substr(7)));
        }
        // The first request plus one per followed redirect, at most five: six redirects give six
        // requests, the sixth redirect not being followed.
        EXPECT_EQ(server.requests().size(), static_cast<size_t>(std::min(c.redirects, 5) + 1));
    }
}

} // namespace
