// The online version check as the editor's option menu runs it: the check's boxes and the
// browser go through the open editor's platform services.
#include "instrument/synth.h"

using iplug::igraphics::IGEditorDelegate;

namespace
{

// The version check's dialogs on the editor. With the editor closed the delegate shows nothing
// and opens no browser.
class EditorDialogs : public VersionCheckDialogs
{
public:
    explicit EditorDialogs(IGEditorDelegate& delegate) : mDelegate(delegate) {}

    void inform(const std::string& text, const std::string& title) override
    {
        mDelegate.ShowMessageBoxFromDelegate(text.c_str(), title.c_str(),
                                             IGEditorDelegate::kMessageBoxOK);
    }
    bool ask(const std::string& text, const std::string& title) override
    {
        return mDelegate.ShowMessageBoxFromDelegate(text.c_str(), title.c_str(),
                                                    IGEditorDelegate::kMessageBoxYesNo) !=
               IGEditorDelegate::kMessageBoxNo;
    }
    void openURL(const std::string& url) override { mDelegate.OpenURLFromDelegate(url.c_str()); }

private:
    IGEditorDelegate& mDelegate;
};

} // namespace

int Synth::checkVersionAgainstWeb()
{
    EditorDialogs dialogs(*this);
    return mVersionCheck.run(dialogs);
}
