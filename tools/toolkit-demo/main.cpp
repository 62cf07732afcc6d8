// tarn-toolkit-demo: a window of the graphics toolkit without a host. Knobs and switches are
// bound to a handful of parameters; every change the user makes is printed on stdout:
//
//   ready <window id>            the window is open
//   begin <index> / end <index>  a gesture on a parameter
//   param <index> <name> <normalised value> <display text>
//   menu <chosen text or "none"> ticks <idle timer ticks while the menu was open>
//   text <typed text>, message <result>, file <path or "cancelled">
//
// Options: --scale S (draw scale, default 1), --screen-scale N (1 or 2), --png FILE (draw the
// window offscreen into FILE and exit), --quit-after MS.

#include "DemoArt.h"
#include "DemoControls.h"

#include "framework/graphics/IControls.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IGraphicsEditorDelegate.h"
#include "framework/graphics/OffscreenPlatform.h"
#include "framework/graphics/platform/PollRunLoop.h"
#include "framework/graphics/platform/X11Platform.h"
#include "framework/timer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace iplug;
using namespace iplug::igraphics;

namespace
{

// Loaded under the name "Roboto-Regular.ttf", which every IText in the demo uses.
constexpr const char* kFontFile =
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

// Values are parameter indices; kNumParams sizes the delegate, and controls are tagged 100 plus
// the index.
enum DemoParams
{
    kCutoff = 0,
    kResonance,
    kVolume,
    kOctave,
    kMode,
    kPower,
    kNumParams
};

// The demo's stand-in for an instrument: parameters and a printout of what the editor does.
class DemoDelegate : public IGEditorDelegate
{
public:
    DemoDelegate() : IGEditorDelegate(kNumParams)
    {
        // The power curve shape spreads the 20 to 20000 Hz range unevenly over the knob's travel.
        GetParam(kCutoff)->InitDouble("Cutoff", 1000.0, 20.0, 20000.0, 1.0, "Hz", 0, "",
                                      IParam::ShapePowCurve(3.0));
        GetParam(kResonance)->InitDouble("Resonance", 20.0, 0.0, 100.0, 0.1, "%");
        GetParam(kVolume)->InitDouble("Volume", -6.0, -60.0, 6.0, 0.1, "dB");
        GetParam(kOctave)->InitInt("Octave", 0, -2, 2);
        GetParam(kMode)->InitEnum("Mode", 0, {"Low", "Band", "High"});
        // A 0 to 1 integer, matching the two-frame switch strip.
        GetParam(kPower)->InitInt("Power", 1, 0, 1);
    }

    void BeginInformHostOfParamChangeFromUI(int paramIdx) override
    {
        // Each line is flushed at once so a process reading stdout sees events as they happen.
        std::printf("begin %d\n", paramIdx);
        std::fflush(stdout);
    }
    void EndInformHostOfParamChangeFromUI(int paramIdx) override
    {
        std::printf("end %d\n", paramIdx);
        std::fflush(stdout);
    }
    // UI thread: a user change of a bound value.
    void SendParameterValueFromUI(int paramIdx, double normalized) override
    {
        IParam* param = GetParam(paramIdx);
        // The parameter is updated before its display text is read, so the printed text matches
        // the new value.
        param->SetNormalized(normalized);
        WDL_String display;
        param->GetDisplay(display);
        std::printf("param %d %s %.4f %s\n", paramIdx, param->GetName(), normalized, display.Get());
        std::fflush(stdout);
        IGEditorDelegate::SendParameterValueFromUI(paramIdx, normalized);
    }
};

std::string MakeArtFolder()
{
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/tarn-toolkit-demo-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder) return "";
    const std::string base(folder);
    bool ok = true;
    // The && chain stops writing after the first failure; any failure returns an empty string,
    // which main treats as an error.
    ok = ok && WriteKnobStrip(base + "/knob.png", 65, 64, 1);
    ok = ok && WriteKnobStrip(base + "/knob@2x.png", 65, 64, 2);
    ok = ok && WriteKnobStrip(base + "/knob_small.png", 65, 44, 1);
    ok = ok && WriteKnobStrip(base + "/knob_small@2x.png", 65, 44, 2);
    ok = ok && WriteSwitchStrip(base + "/switch.png", 48, 24, 1);
    ok = ok && WriteSwitchStrip(base + "/switch@2x.png", 48, 24, 2);
    return ok ? base : "";
}

void RemoveArtFolder(const std::string& folder)
{
    // Removes exactly the six strips written above, then the folder; rmdir fails if anything else
    // is left in it.
    for (const char* name : {"knob.png", "knob@2x.png", "knob_small.png", "knob_small@2x.png",
                             "switch.png", "switch@2x.png"})
        std::remove((folder + "/" + name).c_str());
    rmdir(folder.c_str());
}

// Counts idle-timer ticks, to show that timers keep running while a menu is open.
int gIdleTicks = 0;

// Installed as the delegate's layout function; it builds every control once the graphics context
// exists.
void Layout(IGraphics* g)
{
    g->LoadFont("Roboto-Regular.ttf", kFontFile);
    g->EnableMouseOver(true);
    g->AttachControl(new DemoPanel(g->GetBounds()));
    g->SetScaleConstraints(0.5f, 2.f);

    // Frame counts must match the strips written by MakeArtFolder: 65 for knobs, 2 for the switch.
    const IBitmap knob = g->LoadBitmap("knob.png", 65);
    const IBitmap small = g->LoadBitmap("knob_small.png", 65);
    const IBitmap toggle = g->LoadBitmap("switch.png", 2);

    struct KnobSpec
    {
        float x;
        int param;
        bool big;
    };
    const KnobSpec knobs[] = {
        {40, kCutoff, true}, {160, kResonance, true}, {280, kVolume, true}, {410, kOctave, false}};
    for (const KnobSpec& k : knobs)
    {
        const IBitmap& strip = k.big ? knob : small;
        // Big knobs are 64 units at y 70 and small ones 44 units at y 80, so both are centred on y
        // 102.
        const float y = k.big ? 70.f : 80.f;
        g->AttachControl(new IBKnobControl(k.x, y, strip, k.param), 100 + k.param);
        // The label spans 30 units past each side of the strip, for example Cutoff at x 40 with a
        // 64-unit strip gives 10 to 134.
        g->AttachControl(new ValueLabel(IRECT(k.x - 30, 146, k.x + strip.FW() + 30, 166), k.param));
    }
    // Mode uses the small strip with vertical dragging and a gearing of 1.0.
    g->AttachControl(new IBKnobControl(510, 80, small, kMode, kVertical, 1.0), 100 + kMode);
    g->AttachControl(new ValueLabel(IRECT(480, 146, 584, 166), kMode));
    g->AttachControl(new IBSwitchControl(530, 190, toggle, kPower), 100 + kPower);
    g->AttachControl(new ValueLabel(IRECT(480, 222, 584, 242), kPower));

    // Static because the popup is shown by reference later, after Layout returns; Clear keeps
    // items from doubling if Layout runs more than once.
    static IPopupMenu menu;
    menu.Clear();
    menu.AddItem("Copy Program");
    menu.AddItem("Paste Program", -1, IPopupMenu::Item::kDisabled);
    menu.AddSeparator();
    // Submenu shown under "Window Size"; it is handed to the menu item.
    auto* sizes = new IPopupMenu;
    for (const char* size : {"50%", "75%", "100%", "200%"})
        sizes->AddItem(size);
    // Index 2 is "100%".
    sizes->CheckItem(2, true);
    menu.AddItem("Window Size", sizes);
    menu.AddItem("Start In Edit Mode", -1, IPopupMenu::Item::kChecked);
    // Static so the captureless press and menu lambdas can share it.
    static int ticksAtOpen = 0;
    auto* menuButton = new DemoButton(IRECT(30, 200, 130, 232), "Menu",
                                      [](DemoButton& b, float, float)
                                      {
                                          ticksAtOpen = gIdleTicks;
                                          b.GetUI()->CreatePopupMenu(b, menu, b.GetRECT());
                                      });
    menuButton->onMenu = [](IPopupMenu* chosen)
    {
        // A null menu means nothing was chosen; the tick count shows how many idle ticks ran while
        // the menu was open.
        const char* text = chosen ? chosen->GetItemText(chosen->GetChosenItemIdx()) : "none";
        std::printf("menu %s ticks %d\n", text, gIdleTicks - ticksAtOpen);
        std::fflush(stdout);
    };
    g->AttachControl(menuButton);

    auto* rename = new DemoButton(IRECT(140, 200, 240, 232), "Rename",
                                  [](DemoButton& b, float, float)
                                  {
                                      b.GetUI()->CreateTextEntry(
                                          b, IText(16.f, COLOR_BLACK, "Roboto-Regular.ttf"),
                                          b.GetRECT().GetPadded(-2.f), "Init", 0);
                                  });
    // Captures the button pointer to relabel it; empty input restores "Rename".
    rename->onText = [rename](const char* text)
    {
        std::printf("text %s\n", text);
        std::fflush(stdout);
        rename->SetLabel(*text ? text : "Rename");
    };
    g->AttachControl(rename);

    g->AttachControl(new DemoButton(IRECT(250, 200, 350, 232), "Message",
                                    [](DemoButton& b, float, float)
                                    {
                                        // The chosen result is printed later by the callback,
                                        // separately from the "message shown" line.
                                        b.GetUI()->ShowMessageBox(
                                            "Save the changes to the current program?", "TARN",
                                            kMB_YESNOCANCEL,
                                            [](int result)
                                            {
                                                std::printf("message %d\n", result);
                                                std::fflush(stdout);
                                            });
                                        std::printf("message shown\n");
                                        std::fflush(stdout);
                                    }));

    g->AttachControl(new DemoButton(
        IRECT(360, 200, 460, 232), "Open...",
        [](DemoButton& b, float, float)
        {
            b.GetUI()->PromptForFile(
                WDL_String("init.fxb"), WDL_String("/tmp"), kFileOpen, "fxb",
                [](const WDL_String& name, const WDL_String&)
                {
                    // An empty name is reported as "cancelled".
                    std::printf("file %s\n", name.GetLength() ? name.Get() : "cancelled");
                    std::fflush(stdout);
                },
                "Open Bank");
        }));

    // Dragging the corner changes the draw scale, kept within the 0.5 to 2 limits set above.
    g->AttachCornerResizer(new ICornerResizerControl(g->GetBounds(), 24.f, IColor(60, 255, 168, 46),
                                                     IColor(160, 255, 168, 46),
                                                     IColor(255, 255, 168, 46)),
                           kUIResizerScale, false);
}

} // namespace

// Unknown options, or an option missing its value, print usage and exit with status 2.
int main(int argc, char** argv)
{
    float scale = 1.f;
    // Zero leaves the screen scale at its default; it is applied only when positive.
    float screenScale = 0.f;
    const char* png = nullptr;
    int quitAfter = 0;
    for (int i = 1; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "--scale") && i + 1 < argc)
            scale = static_cast<float>(std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--screen-scale") && i + 1 < argc)
            screenScale = static_cast<float>(std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--png") && i + 1 < argc)
            png = argv[++i];
        else if (!std::strcmp(argv[i], "--quit-after") && i + 1 < argc)
            quitAfter = std::atoi(argv[++i]);
        else
        {
            std::fprintf(stderr,
                         "usage: %s [--scale S] [--screen-scale N] [--png FILE] "
                         "[--quit-after MS]\n",
                         argv[0]);
            return 2;
        }
    }

    // The strips must exist before the window opens, since the graphics context loads them from
    // this folder.
    const std::string art = MakeArtFolder();
    if (art.empty())
    {
        std::fprintf(stderr, "cannot write the demo's film strips\n");
        return 1;
    }
    // Without --png the X11 platform is installed; otherwise the default platform stays, which the
    // --png branch reads as OffscreenPlatform.
    if (!png) SetPlatformFactory(MakeX11Platform);

    DemoDelegate dlg;
    dlg.mMakeGraphicsFunc = [&]
    {
        // A 600 x 280 window at 60 frames per second, drawn at the requested scale.
        IGraphics* g = MakeGraphics(dlg, 600, 280, 60, scale);
        g->SetResourceFolder(art.c_str());
        return g;
    };
    dlg.mLayoutFunc = Layout;
    if (screenScale > 0.f) dlg.SetScreenScale(screenScale);

    // Ticks every 20 ms for as long as main runs; the menu report reads the count.
    Timer idle([](Timer&) { ++gIdleTicks; }, 20);

    int status = 0;
    // On failure the status is 1, but the window is still closed and the art folder removed below.
    if (!dlg.OpenWindow(nullptr))
    {
        std::fprintf(stderr, "cannot open a window (is DISPLAY set?)\n");
        status = 1;
    }
    else if (png)
    {
        auto& offscreen = static_cast<OffscreenPlatform&>(dlg.GetUI()->GetPlatform());
        status = offscreen.WriteToPNG(png) ? 0 : 1;
    }
    else
    {
        auto& platform = static_cast<X11Platform&>(dlg.GetUI()->GetPlatform());
        platform.SetTitle("TARN toolkit demo");
        // Closing the window stops the run loop, so the cleanup below runs.
        platform.SetCloseHandler([] { DefaultRunLoop().Quit(); });
        std::printf("ready %lu\n", platform.GetWindow());
        std::fflush(stdout);
        // With a positive --quit-after, a one-shot timer stops the loop after that many
        // milliseconds.
        if (quitAfter > 0)
            DefaultRunLoop().AddTimer(static_cast<uint32_t>(quitAfter),
                                      [] { DefaultRunLoop().Quit(); });
        DefaultRunLoop().Run();
    }
    // The window is closed before the art folder is removed.
    dlg.CloseWindow();
    RemoveArtFolder(art);
    return status;
}
