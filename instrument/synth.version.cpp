// The online version check as the editor's option menu runs it: the request on a worker
// thread, the answer's boxes and the browser through the open editor's platform services.
#include "instrument/synth.h"

using iplug::igraphics::IGEditorDelegate;

namespace
{

// The version check's dialogs on the editor. With the editor closed the delegate shows nothing
// and opens no browser; a box that cannot be shown counts as answered at once (not with No).
class EditorDialogs : public VersionCheckDialogs
{
public:
    explicit EditorDialogs(IGEditorDelegate& delegate) : mDelegate(delegate) {}

    void inform(const std::string& text, const std::string& title,
                std::function<void()> then) override
    {
        mDelegate.ShowMessageBoxFromDelegate(
            text.c_str(), title.c_str(), IGEditorDelegate::kMessageBoxOK, [then](int) { then(); });
    }
    void ask(const std::string& text, const std::string& title,
             std::function<void(bool yes)> then) override
    {
        mDelegate.ShowMessageBoxFromDelegate(
            text.c_str(), title.c_str(), IGEditorDelegate::kMessageBoxYesNo,
            [then](int result) { then(result != IGEditorDelegate::kMessageBoxNo); });
    }
    void openURL(const std::string& url) override { mDelegate.OpenURLFromDelegate(url.c_str()); }

private:
    IGEditorDelegate& mDelegate;
};

} // namespace

int Synth::checkVersionAgainstWeb()
{
    mVersionCheck.startFetch(); // a check still running goes on; the user sees its answer
    return VersionCheck::kPending;
}

void Synth::finishVersionCheck()
{
    VersionCheck::Answer answer;
    if (!mVersionCheck.takeAnswer(answer)) return;
    if (!mVersionDialogs) mVersionDialogs = std::make_unique<EditorDialogs>(*this);
    mVersionCheck.decide(answer, *mVersionDialogs);
}
