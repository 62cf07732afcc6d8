// tarn-view: opens an instrument bundle's editor in a top-level X11 window of its own, as a
// host does: the view is embedded in our window, resizes it through the plug frame and runs on
// our run loop. Optionally plays a held chord, writes a screenshot, reports the CPU time used
// while the editor sits idle, logs the edit gestures the editor sends to the host, sets
// parameters as a host's automation does, reports the output level and lists the programs the
// host sees.

#include "framework/vst3/vst3_strings.h"
#include "host/vst3host.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{

// A parameter change the host makes after `afterMs`, with a plain value.
struct HostParam
{
    // The id is given on the command line and is not checked against the controller.
    Vst::ParamID id = 0;
    // A plain value, converted to normalised by the controller when it is sent.
    double plain = 0.0;
    int afterMs = 0;
    // Set only once the change was accepted, so a rejected send is retried on the next loop pass.
    bool sent = false;
};

// A content scale the host gives the view: before it opens (afterMs < 0) or while it is open.
struct ContentScale
{
    float factor = 1.f;
    // Negative means apply before the view is attached; otherwise the delay in milliseconds after
    // opening.
    int afterMs = -1;
    bool sent = false;
};

struct Options
{
    std::string bundle;
    // Runs until the window closes when negative; 0 closes on the first loop pass.
    double seconds = -1.0; // < 0: until the window closes
    bool chord = false;
    std::string screenshot;
    int screenshotDelayMs = 1000;
    bool idleCpu = false;
    bool logEdits = false;
    std::vector<HostParam> hostParams;
    int levelEveryMs = 0; // 0: no level reports
    bool programList = false;
    std::vector<ContentScale> contentScales;
};

void usage(std::FILE* to)
{
    std::fprintf(
        to, "usage: tarn-view [options] [BUNDLE.vst3]\n"
            "  BUNDLE.vst3            the instrument (default: ~/.vst3/TARN.vst3)\n"
            "  --seconds N            close the editor after N seconds (default: when the window\n"
            "                         is closed)\n"
            "  --chord                play a held C major chord while the editor is open\n"
            "  --screenshot FILE.png  write the window's pixels to FILE.png after the delay\n"
            "  --screenshot-delay MS  the delay before the screenshot (1000)\n"
            "  --idle-cpu             report the CPU time used while the editor was open\n"
            "  --component-handler    print every begin, perform and end edit the editor sends\n"
            "  --host-param ID=V@MS   after MS milliseconds set parameter ID to the plain value V\n"
            "                         as a host's automation does: through the edit controller\n"
            "                         and the processor's next block (repeatable)\n"
            "  --report-level MS      print \"level DB\" every MS milliseconds: the RMS of the\n"
            "                         output (both channels) in dBFS, -inf when silent; needs\n"
            "                         --chord\n"
            "  --program-list         print the host-visible program list on exit, one\n"
            "                         \"program N NAME\" line per program\n"
            "  --content-scale F[@MS] the host's content scale F (0.5 to 4) before the editor\n"
            "                         opens, or after MS milliseconds while it is open\n"
            "                         (repeatable)\n"
            "  --help                 this text\n"
            "Prints \"window ID\" (the top-level window, decimal) once the editor is open.\n");
}

// Each option that takes a value consumes the next argument; one missing its value falls to the
// final else and fails. The first argument not starting with '-' is the bundle, and a second such
// argument fails.
bool parseArgs(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help")
        {
            usage(stdout);
            std::exit(0);
        }
        else if (arg == "--seconds" && hasValue)
        {
            char* end = nullptr;
            options.seconds = std::strtod(argv[++i], &end);
            // The trailing-character check rejects text like "5s", and the negated comparison
            // rejects NaN and negative values.
            if (*end || !(options.seconds >= 0.0)) return false;
        }
        else if (arg == "--screenshot" && hasValue)
            options.screenshot = argv[++i];
        else if (arg == "--screenshot-delay" && hasValue)
        {
            char* end = nullptr;
            const long ms = std::strtol(argv[++i], &end, 10);
            if (*end || ms < 0 || ms > 3600000) return false;
            options.screenshotDelayMs = static_cast<int>(ms);
        }
        else if (arg == "--chord")
            options.chord = true;
        else if (arg == "--idle-cpu")
            options.idleCpu = true;
        else if (arg == "--component-handler")
            options.logEdits = true;
        else if (arg == "--host-param" && hasValue)
        {
            HostParam param;
            unsigned id = 0;
            int consumed = 0;
            // %n records how many characters were read and is not counted in the result of 3, so
            // trailing text is caught. "12=0.75@500" gives id 12, plain 0.75 and 500 ms, while
            // "12=0.75@500x" fails.
            if (std::sscanf(argv[++i], "%u=%lf@%d%n", &id, &param.plain, &param.afterMs,
                            &consumed) != 3 ||
                argv[i][consumed] != '\0' || param.afterMs < 0 || !std::isfinite(param.plain))
                return false;
            param.id = id;
            options.hostParams.push_back(param);
        }
        else if (arg == "--report-level" && hasValue)
        {
            char* end = nullptr;
            const long ms = std::strtol(argv[++i], &end, 10);
            if (*end || ms < 1 || ms > 3600000) return false;
            options.levelEveryMs = static_cast<int>(ms);
        }
        else if (arg == "--program-list")
            options.programList = true;
        else if (arg == "--content-scale" && hasValue)
        {
            ContentScale scale;
            int consumed = 0;
            const char* text = argv[++i];
            // "1.5@2000" gives factor 1.5 after 2000 ms. A bare "2" keeps afterMs at -1 and is
            // applied before the editor opens.
            if (std::sscanf(text, "%f%n", &scale.factor, &consumed) != 1 ||
                !(scale.factor >= 0.5f && scale.factor <= 4.f))
                return false;
            if (text[consumed] == '@')
            {
                int more = 0;
                if (std::sscanf(text + consumed + 1, "%d%n", &scale.afterMs, &more) != 1 ||
                    scale.afterMs < 0)
                    return false;
                consumed += 1 + more;
            }
            if (text[consumed] != '\0') return false;
            options.contentScales.push_back(scale);
        }
        else if (!arg.empty() && arg[0] != '-' && options.bundle.empty())
            options.bundle = arg;
        else
            return false;
    }
    if (options.bundle.empty())
    {
        const char* home = std::getenv("HOME");
        // Without HOME the default path starts at the root.
        options.bundle = std::string(home ? home : "") + "/.vst3/TARN.vst3";
    }
    return true;
}

// Set by the signal handler and polled by the main loop; atomic, so the write from the handler is
// seen.
std::atomic<bool> gQuit{false};

void onSignal(int)
{
    gQuit = true;
}

// A monotonic clock, so schedule timing is not disturbed by wall-clock changes.
double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// who is RUSAGE_SELF for the whole process or RUSAGE_THREAD for the calling thread; the result
// adds user and system time.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t)
    { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// An X error on any connection of the process (ours or the editor's) is reported, never fatal:
// a window that vanished under us must not end the program.
int onXError(Display* display, XErrorEvent* error)
{
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    std::fprintf(stderr, "tarn-view: X error: %s\n", text);
    return 0;
}

// The top-level window the editor is embedded in.
class HostWindow
{
public:
    explicit HostWindow(Display* display) : mDisplay(display) {}

    // StructureNotifyMask delivers the DestroyNotify that handleEvents watches. WM_DELETE_WINDOW
    // makes the close button send a ClientMessage instead of ending the connection. XSync makes
    // sure the window exists on the server before its id is handed to the editor.
    bool open(int width, int height)
    {
        const int screen = DefaultScreen(mDisplay);
        XSetWindowAttributes attributes{};
        attributes.background_pixel = BlackPixel(mDisplay, screen);
        attributes.event_mask = StructureNotifyMask;
        mWindow = XCreateWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0,
                                static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixel | CWEventMask, &attributes);
        if (!mWindow) return false;
        XStoreName(mDisplay, mWindow, "TARN");
        mDeleteAtom = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(mDisplay, mWindow, &mDeleteAtom, 1);
        fixSize(width, height);
        XMapWindow(mDisplay, mWindow);
        XSync(mDisplay, False);
        return true;
    }

    // The editor's size changes only through the editor.
    void resize(int width, int height)
    {
        // The hints are updated before the resize, because min and max sizes are equal and a
        // window manager that honours them would otherwise hold the old size.
        fixSize(width, height);
        XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XFlush(mDisplay);
    }

    // Handles our own events; false once the window was closed.
    bool handleEvents()
    {
        // Drains only the events already queued, so this never blocks the run loop.
        while (XPending(mDisplay))
        {
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (event.type == ClientMessage &&
                static_cast<Atom>(event.xclient.data.l[0]) == mDeleteAtom)
                mOpen = false;
            if (event.type == DestroyNotify && event.xdestroywindow.window == mWindow)
            {
                mOpen = false;
                // Cleared so that destroy does not destroy a window that is already gone.
                mWindow = 0;
            }
        }
        return mOpen;
    }

    // The window's pixels (with the editor's child window in it) as a PNG.
    bool screenshot(const std::string& path)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(mDisplay, mWindow, &attributes)) return false;
        // Read from the top-level window, so the editor's child window appears as it is drawn on
        // screen.
        XImage* image = XGetImage(mDisplay, mWindow, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image) return false;
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < attributes.height; ++y)
        {
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            for (int x = 0; x < attributes.width; ++x)
            {
                const unsigned long pixel = XGetPixel(image, x, y);
                // The low 24 bits become cairo RGB24 pixels, whose top byte is ignored.
                row[x] = static_cast<uint32_t>(pixel & 0xFFFFFF);
            }
        }
        // Required after writing into a cairo surface's data directly, before cairo uses the
        // surface again.
        cairo_surface_mark_dirty(surface);
        const bool written =
            cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        XDestroyImage(image);
        return written;
    }

    Window window() const { return mWindow; }
    void destroy()
    {
        if (mWindow) XDestroyWindow(mDisplay, mWindow);
        mWindow = 0;
        XSync(mDisplay, False);
    }

private:
    void fixSize(int width, int height)
    {
        // Equal minimum and maximum sizes keep the user from resizing the window; only the editor
        // changes its size.
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(mDisplay, mWindow, hints);
        XFree(hints);
    }

    Display* mDisplay;
    Window mWindow = 0;
    Atom mDeleteAtom = 0;
    bool mOpen = true;
};

// Plays the chord: renders blocks in real time on a thread of its own while the editor is
// open, as a host's audio thread does; the first block carries the note-ons.
class AudioThread
{
public:
    explicit AudioThread(tarnhost::Instance& instance) : mInstance(instance) {}
    ~AudioThread() { stop(); }

    void start()
    {
        // The C major note-ons are queued before the thread starts; run clears the events after
        // each block, so they reach only the first block and the notes then stay held.
        for (int pitch : {48, 60, 64, 67})
        {
            Vst::Event note = tarnhost::EventList::noteOn(0, 0, pitch, 0.8f);
            mInstance.inputEvents.addEvent(note);
        }
        mThread = std::thread([this] { run(); });
    }

    void stop()
    {
        // Safe to call repeatedly, since join happens only while the thread is joinable; the
        // destructor calls it as well.
        mRunning = false;
        if (mThread.joinable()) mThread.join();
    }

    // True from start until stop has joined the thread, and false when no chord was started.
    bool running() const { return mThread.joinable(); }

    // Hands a parameter change to the next block; false while the previous one is pending.
    bool post(Vst::ParamID id, double normalized)
    {
        // A one-slot handoff: the id and value are written before mPending is set, and the audio
        // thread reads them only after seeing the flag, then clears it. While one change waits,
        // further posts are refused and the caller retries.
        if (mPending) return false;
        mPendingId = id;
        mPendingValue = normalized;
        mPending = true;
        return true;
    }

    // The RMS level of the blocks rendered since the last call, in dBFS.
    double takeLevelDb()
    {
        // Each total is read and reset in one step. For example, a sum of 0.5 over 2048 samples
        // gives a mean of about 2.44e-4, which is about -36.1 dB.
        const double sum = mSquares.exchange(0.0);
        const long count = mSamples.exchange(0);
        if (count == 0 || sum <= 0.0) return -INFINITY;
        return 10.0 * std::log10(sum / static_cast<double>(count));
    }

private:
    void run()
    {
        constexpr int kBlock = 512;
        // 512 frames at 48000 Hz is about 10.67 ms per block.
        const double blockSeconds = kBlock / mInstance.sampleRate();
        std::vector<double> left, right;
        // due advances by a fixed step rather than from the time after sleeping, so timing does
        // not drift. When processing falls behind, the wait is negative and blocks run back to
        // back until they catch up.
        double due = monotonicSeconds();
        while (mRunning)
        {
            if (mPending)
            {
                mInstance.inputChanges.add(mPendingId, 0, mPendingValue);
                mPending = false;
            }
            mInstance.process(kBlock, left, right);
            // Cleared after each block so that note-ons and parameter changes apply once.
            mInstance.inputEvents.clear();
            mInstance.inputChanges.clear();
            accumulate(left, right);
            due += blockSeconds;
            const double wait = due - monotonicSeconds();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }

    void accumulate(const std::vector<double>& left, const std::vector<double>& right)
    {
        double sum = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
            sum += left[i] * left[i] + right[i] * right[i];
        // The compare-exchange loop adds this block's sum atomically against concurrent exchanges
        // from takeLevelDb on the UI thread.
        double old = mSquares.load();
        while (!mSquares.compare_exchange_weak(old, old + sum)) {}
        // Both channels are counted, matching the sum of squares over both channels.
        mSamples += static_cast<long>(2 * left.size());
    }

    tarnhost::Instance& mInstance;
    std::atomic<bool> mRunning{true};
    std::thread mThread;
    std::atomic<bool> mPending{false};
    Vst::ParamID mPendingId = 0;
    double mPendingValue = 0.0;
    std::atomic<double> mSquares{0.0};
    std::atomic<long> mSamples{0};
};

// Sets a parameter as a host does for automation: the controller learns the value at once,
// the processor with its next block (rendered here when no chord plays).
bool sendHostParam(tarnhost::Instance& instance, AudioThread& audio, const HostParam& param)
{
    // The controller converts the plain value using its own range for this parameter.
    const double normalized = instance.controller->plainParamToNormalized(param.id, param.plain);
    if (audio.running())
    {
        if (!audio.post(param.id, normalized)) return false;
    }
    else
    {
        std::vector<double> left, right;
        instance.inputChanges.add(param.id, 0, normalized);
        // Without the audio thread, one 512-frame block is rendered just to deliver the change,
        // and its output is discarded.
        instance.process(512, left, right);
        instance.inputChanges.clear();
    }
    // The controller learns the value only after the processor path accepted it; a refused post
    // returns before this, leaving the controller unchanged for the retry.
    instance.controller->setParamNormalized(param.id, normalized);
    std::printf("host-param %u %.6f\n", param.id, normalized);
    std::fflush(stdout);
    return true;
}

// Gives the view the host's content scale; prints "content-scale F" once it took it.
void setContentScale(IPlugView* view, float factor)
{
    IPlugViewContentScaleSupport* scaling = QueryInterface<IPlugViewContentScaleSupport>(view);
    // Taken only on kResultTrue. The queried interface is released whether or not the factor was
    // accepted.
    const bool taken = scaling && scaling->setContentScaleFactor(factor) == kResultTrue;
    if (scaling) scaling->release();
    std::printf(taken ? "content-scale %g\n" : "content-scale %g refused\n",
                static_cast<double>(factor));
    std::fflush(stdout);
}

void printProgramList(Vst::IEditController* controller)
{
    // Programs are read through IUnitInfo; an editor controller without it prints nothing. Program
    // numbers are indexes within each list, so several lists can print the same number.
    Vst::IUnitInfo* units = QueryInterface<Vst::IUnitInfo>(controller);
    const int32 lists = units ? units->getProgramListCount() : 0;
    for (int32 list = 0; list < lists; ++list)
    {
        Vst::ProgramListInfo info{};
        if (units->getProgramListInfo(list, info) != kResultOk) continue;
        for (int32 program = 0; program < info.programCount; ++program)
        {
            Vst::String128 name = {};
            if (units->getProgramName(info.id, program, name) != kResultOk) continue;
            std::printf("program %d %s\n", program, Utf16ToUtf8(name, 128).c_str());
        }
    }
    if (units) units->release();
}

int run(const Options& options)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "tarn-view: cannot open the X display (is DISPLAY set?)\n");
        return 1;
    }
    // Xlib error handlers apply to the whole process, so this also covers the editor's own
    // connections.
    XSetErrorHandler(onXError);

    tarnhost::Module module;
    tarnhost::HostApplication host("tarn-view");
    tarnhost::Instance instance;
    std::string error;
    // The instance always runs at 48000 Hz with 512-frame blocks and 32-bit samples.
    if (!module.load(options.bundle, error) || !instance.create(module.factory(), host, error) ||
        !instance.start(48000.0, 512, false, error))
    {
        std::fprintf(stderr, "tarn-view: %s\n", error.c_str());
        XCloseDisplay(display);
        return 1;
    }
    if (options.logEdits)
    {
        // Only perform, begin and end calls are printed; other call kinds are ignored.
        instance.handler.onCall = [](const tarnhost::ComponentHandler::Call& call)
        {
            if (call.what == "perform")
                std::printf("perform %u %.6f\n", call.id, call.value);
            else if (call.what == "begin" || call.what == "end")
                std::printf("%s %u\n", call.what.c_str(), call.id);
            std::fflush(stdout);
        };
    }

    IPlugView* view = instance.controller->createView(kEditorViewName);
    if (!view || view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        std::fprintf(stderr, "tarn-view: the instrument offers no X11 editor\n");
        if (view) view->release();
        XCloseDisplay(display);
        return 1;
    }

    tarnhost::EditorRunLoop runLoop;
    tarnhost::PlugFrame frame(&runLoop);
    HostWindow window(display);
    // Resize requests from the editor arrive through the plug frame, resize our window and print
    // the new size.
    frame.onResize = [&window](int width, int height)
    {
        window.resize(width, height);
        std::printf("size %d %d\n", width, height);
        std::fflush(stdout);
    };
    // The frame is set before any content scale is applied or the view is attached, so the view
    // can already ask for resizes.
    view->setFrame(&frame);
    std::vector<ContentScale> contentScales = options.contentScales;
    // Scales without a delay are applied before the size is read, so a view that resizes for its
    // scale reports the scaled size to the window.
    for (ContentScale& scale : contentScales)
    {
        if (scale.afterMs >= 0) continue;
        setContentScale(view, scale.factor);
        scale.sent = true;
    }
    ViewRect rect;
    if (view->getSize(&rect) != kResultTrue || rect.getWidth() <= 0 || rect.getHeight() <= 0 ||
        !window.open(rect.getWidth(), rect.getHeight()))
    {
        std::fprintf(stderr, "tarn-view: the editor reports no size\n");
        view->setFrame(nullptr);
        view->release();
        XCloseDisplay(display);
        return 1;
    }
    // Registers the X connection with an empty callback so that runOnce wakes when X events
    // arrive; the events themselves are read by handleEvents at the top of the loop.
    runLoop.watchHostFd(ConnectionNumber(display), [] {});

    // The X11EmbedWindowID platform type takes the parent's X window id, passed through a void
    // pointer.
    const auto parent = reinterpret_cast<void*>(static_cast<uintptr_t>(window.window()));
    if (view->attached(parent, kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        std::fprintf(stderr, "tarn-view: the editor did not open\n");
        view->setFrame(nullptr);
        view->release();
        window.destroy();
        XCloseDisplay(display);
        return 1;
    }
    // Read again after attaching, since the view may have changed its size while opening.
    view->getSize(&rect);
    std::printf("size %d %d\nwindow %lu\n", rect.getWidth(), rect.getHeight(), window.window());
    std::fflush(stdout);

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // Audio runs only with the chord, so that --idle-cpu measures the editor alone.
    AudioThread audio(instance);
    if (options.chord) audio.start();

    const double opened = monotonicSeconds();
    // The baselines are taken after the editor opened, so only time spent open is counted.
    // RUSAGE_THREAD measures this thread alone, which runs the editor's run loop.
    const double processCpuAtOpen = cpuSeconds(RUSAGE_SELF);
    const double uiCpuAtOpen = cpuSeconds(RUSAGE_THREAD);
    bool screenshotDone = options.screenshot.empty();
    std::vector<HostParam> hostParams = options.hostParams;
    double nextLevelMs = options.levelEveryMs;
    int status = 0;
    // Each pass handles window events, checks the schedules and then waits in runOnce for up to 50
    // ms, so scheduled actions fire up to about 50 ms late.
    while (!gQuit && window.handleEvents())
    {
        const double elapsed = monotonicSeconds() - opened;
        if (options.seconds >= 0.0 && elapsed >= options.seconds) break;
        for (HostParam& param : hostParams)
        {
            if (!param.sent && elapsed * 1000.0 >= param.afterMs)
                param.sent = sendHostParam(instance, audio, param);
        }
        for (ContentScale& scale : contentScales)
        {
            if (scale.sent || elapsed * 1000.0 < scale.afterMs) continue;
            setContentScale(view, scale.factor);
            scale.sent = true;
        }
        // nextLevelMs advances by a fixed step: with 250 ms, reports are due at 250, 500, 750 and
        // so on. A late pass prints one report, and any backlog follows on later passes.
        if (options.levelEveryMs > 0 && options.chord && elapsed * 1000.0 >= nextLevelMs)
        {
            nextLevelMs += options.levelEveryMs;
            std::printf("level %.1f\n", audio.takeLevelDb());
            std::fflush(stdout);
        }
        // The screenshot is taken once. A failure sets exit status 1 but the editor stays open.
        if (!screenshotDone && elapsed * 1000.0 >= options.screenshotDelayMs)
        {
            screenshotDone = true;
            if (window.screenshot(options.screenshot))
                std::printf("screenshot %s\n", options.screenshot.c_str());
            else
            {
                std::fprintf(stderr, "tarn-view: cannot write %s\n", options.screenshot.c_str());
                status = 1;
            }
            std::fflush(stdout);
        }
        runLoop.runOnce(50);
    }
    // Measured before teardown, so closing the editor is not counted.
    const double openSeconds = monotonicSeconds() - opened;
    const double processCpu = cpuSeconds(RUSAGE_SELF) - processCpuAtOpen;
    const double uiCpu = cpuSeconds(RUSAGE_THREAD) - uiCpuAtOpen;

    // The audio thread is stopped before the view and instance are torn down, so no block is
    // rendered during teardown.
    audio.stop();
    view->removed();
    view->setFrame(nullptr);
    view->release();
    // Reports what the run loop still holds after the view was removed and released.
    std::printf("closed; left registered: %zu event handlers, %zu timers\n",
                runLoop.eventHandlerCount(), runLoop.timerCount());
    if (options.programList) printProgramList(instance.controller);
    if (options.idleCpu && openSeconds > 0.0)
    {
        // Percentages of one core: for example, 0.3 s of CPU over 10 s open prints 3.00%.
        std::printf("idle-cpu process %.2f%% ui-thread %.2f%% of a core over %.1f s%s\n",
                    100.0 * processCpu / openSeconds, 100.0 * uiCpu / openSeconds, openSeconds,
                    options.chord ? " (with the chord playing)" : "");
    }
    std::fflush(stdout);

    // The instance is destroyed before its module is unloaded; the window and display go last.
    instance.destroy();
    module.unload();
    window.destroy();
    XCloseDisplay(display);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseArgs(argc, argv, options))
    {
        usage(stderr);
        // Bad arguments exit with 2, while runtime failures in run exit with 1.
        return 2;
    }
    return run(options);
}
