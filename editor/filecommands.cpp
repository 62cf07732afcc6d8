/*
 * Carries out the instrument's file and configuration menu commands from its editor. Every command
 * enters runCommand, which finds the instrument and the graphics context, fills the folder
 * memories once and dispatches. Program and bank files pass through chained asynchronous
 * callbacks: a file chooser, a replace question for an existing save target, then useProgramFile,
 * which loads or saves and reports in a message box. Questions run their action only for the
 * answers their Proceed rule accepts. The process-wide gFolders decides where each chooser opens
 * and is updated by the commands that pick files or folders.
 */
#include "editor/filecommands.h"

#include "editor/instrumentcalls.h"
#include "editor/textcut.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "instrument/synth.h"

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <strings.h>

namespace tarn_editor
{

using namespace iplug::igraphics;

namespace
{

// SetFormatted truncates any longer text to this length.
constexpr int kMaxMessageLength = 1023;  // a formatted box text is cut here
// Passed to cutText as the limit before illegal characters are replaced.
constexpr size_t kMaxSuggestedName = 63; // bytes of the program name a save suggests
constexpr const char* kSuggestedBankName = "TARN";
constexpr const char* kLoadFailed = "Cannot load file!";
constexpr const char* kSaveFailed = "Cannot save file!";
constexpr const char* kErrorTitle = "Error";
constexpr const char* kReplaceText = "The file\n%s\nalready exists.\n\nDo you want to replace it?";

// One object for the whole process, so every instance's choosers share the remembered folders; its
// set flag records that rememberFoldersOnce filled it.
FolderMemories gFolders; // process-wide, UI thread

// A question with Yes and No. Some commands go ahead on any answer but No, others only on
// Yes; the two differ only for a box that can give a third answer.
enum class Proceed
{
    UnlessNo,
    OnlyOnYes,
};

struct Question
{
    const char* text; // may hold one %s for `detail`
    const char* title;
    Proceed proceed;
};

constexpr Question kPasteQuestion = {"Do you really want to overwrite the current program?",
                                     "Paste Program", Proceed::UnlessNo};
constexpr Question kInitQuestion = {"Do you really want to initialize the current program?",
                                    "Initialize Program", Proceed::UnlessNo};
constexpr Question kLoadStartupQuestion = {
    "The Startup Bank is:\n%s\n\nDo you really want to reload all programs?", "Load Startup Bank",
    Proceed::UnlessNo};
constexpr Question kUnselectStartupQuestion = {
    "The Startup Bank is:\n%s\n\nDo you really want to unselect it?", "Unselect Startup Bank",
    Proceed::UnlessNo};
constexpr Question kReloadConfigQuestion = {
    "The INI configuration file is:\n%s\n\nDo you really want to reload it?",
    "Reload Configuration", Proceed::OnlyOnYes};
constexpr Question kSaveConfigQuestion = {
    "The INI configuration file is:\n%s\n\nDo you really want to overwrite it?",
    "Save Configuration", Proceed::OnlyOnYes};

WDL_String formatted(const char* format, const std::string& detail)
{
    // The format gets detail as its only argument; formats without %s, like the paste and init
    // questions given "", ignore it.
    WDL_String text;
    text.SetFormatted(kMaxMessageLength, format, detail.c_str());
    return text;
}

// Shows the question; `proceed` runs once the user's answer lets the command go ahead.
void ask(IGraphics& g, const Question& question, const std::string& detail,
         std::function<void()> proceed)
{
    // The rule and the action are copied into the callback, which can run after `question` is
    // gone, as with the local replace question.
    const Proceed rule = question.proceed;
    g.ShowMessageBox(formatted(question.text, detail).Get(), question.title, kMB_YESNO,
                     [rule, proceed](int answer)
                     {
                         // UnlessNo runs on every answer except kNO; OnlyOnYes runs only on kYES.
                         if (rule == Proceed::UnlessNo ? answer != kNO : answer == kYES) proceed();
                     });
}

void inform(IGraphics& g, const char* text, const char* title)
{
    g.ShowMessageBox(text, title, kMB_OK);
}

// Tells what a program or bank load came to: "Cannot load file!" with the file's name and the
// reason on a second line, or, for a bank that held fewer than all programs, how many it gave.
void informOfLoad(IGraphics& g, const Synth& plug, const std::string& path, bool bank, bool loaded,
                  const iplug::FileLoadReport& report)
{
    // With no slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is the
    // name; "/a/b.fxb" gives "b.fxb".
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (loaded)
    {
        // Program loads and complete banks stay silent on success.
        if (!bank || report.programsLoaded >= plug.NPresets()) return;
        WDL_String text;
        text.SetFormatted(kMaxMessageLength,
                          "Only %d of the %d programs could be loaded from %s; the others are "
                          "unchanged.",
                          report.programsLoaded, plug.NPresets(), name.c_str());
        inform(g, text.Get(), "Load Bank");
        return;
    }
    const char* reason = iplug::FileLoadReason(report, bank);
    WDL_String text;
    text.SetFormatted(kMaxMessageLength, "%s\n%s %s", kLoadFailed, name.c_str(), reason);
    inform(g, text.Get(), kErrorTitle);
}

// Shows a file chooser; `chosen` gets the full path of the chosen file, empty when the user
// cancelled.
void chooseFile(IGraphics& g, EFileAction action, const std::string& suggestedName,
                const std::string& startFolder, const char* extension, const char* title,
                std::function<void(const std::string&)> chosen)
{
    // The second string of the callback is ignored; only the file name reaches `chosen`.
    g.PromptForFile(
        WDL_String(suggestedName.c_str()), WDL_String(startFolder.c_str()), action, extension,
        [chosen](const WDL_String& fileName, const WDL_String&) { chosen(fileName.Get()); }, title);
}

// The folder part of `path` (see makeNewFilePath).
std::string folderOf(const std::string& path)
{
    WDL_String chosen(path.c_str());
    WDL_String folder;
    // A path without an inner separator gives an empty folder.
    makeNewFilePath(folder, chosen);
    return folder.Get();
}

bool fileExists(const std::string& path)
{
    struct stat info;
    // Any existing entry counts, a folder included.
    return stat(path.c_str(), &info) == 0;
}

std::string suggestedProgramFileName(const Synth& plug)
{
    std::string name = cutText(plug.GetPresetName(plug.GetCurrentPresetIdx()), kMaxSuggestedName);
    // Works in place; on an empty name &name[0] points at the terminating null, so the loop ends
    // at once.
    replaceIllegalFileChar(&name[0]);
    return name;
}

void rememberFoldersOnce(const Synth& plug)
{
    // Only the first call fills the folders, so later choices survive the following commands.
    if (gFolders.set) return;
    gFolders.programs = plug.programFolder();
    gFolders.startupBank = plug.homeFolder();
    gFolders.set = true;
}

const char* titleOf(File::Command command)
{
    switch (command)
    {
    case File::kLoadProgram:
        return "Load Program";
    case File::kSaveProgram:
        return "Save Program";
    case File::kLoadBank:
        return "Load Bank";
    case File::kSaveBank:
        return "Save Bank";
    case File::kSelectStartupBank:
        return "Select Startup Bank";
    // kDefaultProgramPath and any other command get the folder chooser's title.
    default:
        return "Default Path for Program Files";
    }
}

// Load Program, Save Program, Load Bank, Save Bank, once the file is known (and a file that a
// save replaces has been agreed to).
void useProgramFile(Synth& plug, IGraphics& g, File::Command command, const std::string& path)
{
    const bool save = command == File::kSaveProgram || command == File::kSaveBank;
    bool done = false;
    iplug::FileLoadReport report;
    if (save) plug.ModifyCurrentPreset(nullptr); // the file holds the edits made so far
    switch (command)
    {
    case File::kLoadProgram:
        done = plug.LoadPresetFromFXP(path.c_str(), &report);
        break;
    case File::kSaveProgram:
        done = plug.SavePresetAsFXP(path.c_str());
        break;
    case File::kLoadBank:
        done = plug.LoadBankFromFXB(path.c_str(), &report);
        break;
    // Only the four file commands reach here, so this branch is Save Bank.
    default:
        done = plug.SaveBankAsFXB(path.c_str());
        break;
    }
    // The next chooser starts where the user went, whether or not the file could be used.
    gFolders.programs = folderOf(path);
    // A load is handed to informOfLoad for both outcomes; a save reports only a failure.
    if (!save)
        informOfLoad(g, plug, path, command == File::kLoadBank, done, report);
    else if (!done)
        inform(g, kSaveFailed, kErrorTitle);
}

void runProgramFileCommand(Synth& plug, IGraphics& g, File::Command command)
{
    const bool program = command == File::kLoadProgram || command == File::kSaveProgram;
    const bool save = command == File::kSaveProgram || command == File::kSaveBank;
    const char* extension = program ? "fxp" : "fxb";
    std::string suggested;
    // Loads suggest no name; a program save suggests the cleaned program name and a bank save the
    // fixed bank name.
    if (command == File::kSaveProgram) suggested = suggestedProgramFileName(plug);
    if (command == File::kSaveBank) suggested = kSuggestedBankName;

    // Pointers are captured by value so the callback does not hold references to this call's
    // parameters.
    Synth* instance = &plug;
    IGraphics* graphics = &g;
    chooseFile(g, save ? kFileSave : kFileOpen, suggested, gFolders.programs, extension,
               titleOf(command),
               [instance, graphics, command, save, extension](const std::string& chosen)
               {
                   // An empty path means the chooser was cancelled.
                   if (chosen.empty()) return;
                   if (!save)
                   {
                       useProgramFile(*instance, *graphics, command, chosen);
                       return;
                   }
                   // Whatever chooser answered, the name the file gets is the one checked.
                   const std::string path = withFileExtension(chosen, extension);
                   // A new file is written at once; an existing one waits for a Yes. Example:
                   // "bass" becomes "bass.fxp", and "Bass.FXP" is kept as typed, since the
                   // extension test ignores case.
                   if (!fileExists(path))
                   {
                       useProgramFile(*instance, *graphics, command, path);
                       return;
                   }
                   const Question replace = {kReplaceText, titleOf(command), Proceed::OnlyOnYes};
                   ask(*graphics, replace, path,
                       [instance, graphics, command, path]
                       { useProgramFile(*instance, *graphics, command, path); });
               });
}

void selectStartupBank(Synth& plug, IGraphics& g)
{
    Synth* instance = &plug;
    chooseFile(g, kFileOpen, "", gFolders.startupBank, "fxb", titleOf(File::kSelectStartupBank),
               [instance](const std::string& path)
               {
                   // A cancel leaves the startup bank and the remembered folder unchanged.
                   if (path.empty()) return;
                   // Loaded at the next start or by Load Startup Bank.
                   instance->setStartupFxb(path.c_str());
                   gFolders.startupBank = folderOf(path);
               });
}

void loadStartupBank(Synth& plug, IGraphics& g)
{
    // Read now; the question shows this path and the callback loads this same copy.
    const std::string path = plug.startupBank();
    Synth* instance = &plug;
    IGraphics* graphics = &g;
    ask(g, kLoadStartupQuestion, path,
        [instance, graphics, path]
        {
            iplug::FileLoadReport report;
            const bool loaded = instance->LoadBankFromFXB(path.c_str(), &report);
            informOfLoad(*graphics, *instance, path, true, loaded, report);
        });
}

// A folder chooser stands in for a save chooser whose file name is thrown away.
void chooseProgramFolder(Synth& plug, IGraphics& g)
{
    // Opens in the remembered program folder, else in the home folder.
    const WDL_String start(gFolders.programs.empty() ? plug.homeFolder().c_str()
                                                     : gFolders.programs.c_str());
    Synth* instance = &plug;
    g.PromptForDirectory(
        start,
        [instance](const WDL_String& folder, const WDL_String&)
        {
            std::string chosen = folder.Get();
            if (chosen.empty()) return;
            // Trailing separators are dropped: "/x/presets/" is stored as "/x/presets".
            while (!chosen.empty() && (chosen.back() == '/' || chosen.back() == '\\'))
                chosen.pop_back();
            gFolders.programs = chosen;
            const WDL_String stored(chosen.c_str());
            instance->storeProgramPath(&stored);
        },
        titleOf(File::kDefaultProgramPath));
}

void reloadConfiguration(Synth& plug, IGraphics& g)
{
    Synth* instance = &plug;
    IGraphics* graphics = &g;
    ask(g, kReloadConfigQuestion, plug.iniPath(),
        [instance, graphics]
        {
            constexpr int kNoIniFile = 11;
            // Only result 11 from loadConfig gets a message; other results pass silently.
            if (instance->loadConfig() == kNoIniFile)
                inform(*graphics, "The INI file does not exist.", "Problem with INI File");
        });
}

// Says "saved" only when the file holds the size.
void saveWindowSizeAndTell(Synth& plug, IGraphics& g)
{
    std::string failure;
    // The helper returns whether the size was written and fills `failure` otherwise.
    if (saveConfigAtDrawScale(plug, g, File::kSaveWindowSize, &failure))
        inform(g,
               formatted("The current window size was saved to the INI configuration file:\n%s",
                         plug.iniPath())
                   .Get(),
               "Save Window Size");
    else
        inform(g,
               formatted("The window size could not be saved to the INI configuration file:\n%s",
                         plug.iniPath() + "\n(" + failure + ")")
                   .Get(),
               "Save Window Size");
}

} // namespace

void runCommand(IGEditorDelegate* delegate, IControl* control, File::Command command)
{
    Synth* plug = dynamic_cast<Synth*>(delegate);
    IGraphics* g = control ? control->GetUI() : nullptr;
    // Without the instrument or a UI the command does nothing.
    if (!plug || !g) return;
    rememberFoldersOnce(*plug);

    switch (command)
    {
    case File::kCopyProgram:
        plug->copyPreset();
        break;
    case File::kPasteProgram:
        ask(*g, kPasteQuestion, "", [plug] { plug->pastePreset(); });
        break;
    case File::kInitProgram:
        ask(*g, kInitQuestion, "", [plug] { plug->initProgram(); });
        break;
    case File::kLoadProgram:
    case File::kSaveProgram:
    case File::kLoadBank:
    case File::kSaveBank:
        runProgramFileCommand(*plug, *g, command);
        break;
    case File::kSelectStartupBank:
        selectStartupBank(*plug, *g);
        break;
    case File::kLoadStartupBank:
        loadStartupBank(*plug, *g);
        break;
    case File::kUnselectStartupBank:
        ask(*g, kUnselectStartupQuestion, plug->startupBank(), [plug] { plug->unsetStartupFxb(); });
        break;
    case File::kStartInEditMode:
        plug->startInEditMode(!plug->startsInEditMode());
        break;
    case File::kDefaultProgramPath:
        chooseProgramFolder(*plug, *g);
        break;
    case File::kReloadConfiguration:
        reloadConfiguration(*plug, *g);
        break;
    case File::kSaveConfiguration:
        ask(*g, kSaveConfigQuestion, plug->iniPath(),
            [plug, g] { saveConfigAtDrawScale(*plug, *g, File::kSaveAll); });
        break;
    case File::kSaveWindowSize:
        saveWindowSizeAndTell(*plug, *g);
        break;
    case File::kMidiThru:
        // Each toggle is saved at once, and only that one setting.
        plug->setMidiThru(!plug->midiThru());
        plug->saveConfig(File::kMidiThru);
        break;
    case File::kIgnoreProgramChange:
        plug->setIgnoreProgramChange(!plug->ignoreProgramChange());
        plug->saveConfig(File::kIgnoreProgramChange);
        break;
    case File::kCheckForUpdate:
        checkOnlineForUpdate(*plug);
        break;
    default:
        break; // separators, submenus, and the items the menu handles itself
    }
}

void makeNewFilePath(WDL_String& folder, WDL_String& path)
{
    const std::string full = path.Get();
    // Scans from the last character down to index 1, never index 0: "/a/b.fxp" gives "/a", while
    // "/b.fxp" and "b.fxp" give an empty folder; `path` itself is not changed.
    for (size_t n = full.size(); n-- > 1;)
    {
        if (full[n] == '/' || full[n] == '\\')
        {
            folder.Set(full.c_str(), static_cast<int>(n));
            return;
        }
    }
    folder.Clear();
}

std::string withFileExtension(const std::string& path, const char* ext)
{
    const std::string suffix = std::string(".") + (ext ? ext : "");
    // A null or empty extension leaves the path as it is.
    if (suffix.size() == 1) return path;
    // The tail is compared ignoring case: "Bank.FXB" with "fxb" is kept, and "Bank.fxp" becomes
    // "Bank.fxp.fxb".
    if (path.size() >= suffix.size() &&
        strcasecmp(path.c_str() + path.size() - suffix.size(), suffix.c_str()) == 0)
        return path;
    return path + suffix;
}

void replaceIllegalFileChar(char* name)
{
    if (!name) return;
    for (; *name; ++name)
    {
        // *name is never the terminator here, so strchr cannot match the end of its set.
        if (std::strchr("\"*/:<>?\\|", *name)) *name = '_';
    }
}

const FolderMemories& folderMemories()
{
    // The caller sees later changes through this reference.
    return gFolders;
}

void forgetFolderMemories()
{
    // Replaces every remembered folder and the set flag with a default-constructed FolderMemories.
    gFolders = FolderMemories();
}

} // namespace tarn_editor
