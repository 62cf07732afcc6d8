#pragma once

// The option menu's commands (File::Command): confirmation questions, file and folder
// choosers, error messages and the two remembered folders, around the program store, the
// program and bank files, the INI settings and the global MIDI settings.
//
// Threads: UI thread only. The remembered folders are shared by every instance in the process
// and are not locked: all editors of a host run on its one UI thread.

#include "framework/WDL_String.h"
#include "instrument/filecommand.h"

#include <string>

namespace iplug
{
namespace igraphics
{
class IControl;
class IGEditorDelegate;
} // namespace igraphics
} // namespace iplug

namespace tarn_editor
{

// Runs `command` for the instrument behind `delegate`. The boxes and choosers are shown in the
// graphics context of `control`; without an instrument or an open context nothing happens.
// Boxes and choosers do not block: this returns once the first is shown, and the command goes
// on as the user answers. An editor that closes first takes the rest of the command with it.
// A save adds the file type's extension unless the chosen name ends in it (in any case), and
// asks before it replaces an existing file.
void runCommand(iplug::igraphics::IGEditorDelegate* delegate, iplug::igraphics::IControl* control,
                File::Command command);

// Sets `folder` to the folder part of `path`, without the trailing separator ("/" or "\").
// A path without a separator after its first character, such as a file in the root folder,
// gives an empty folder.
void makeNewFilePath(WDL_String& folder, WDL_String& path);

// `path` with "." and `ext` added, unless it already ends in them, ignoring case
// ("Pad v1.2" -> "Pad v1.2.fxp", "TARN.FXB" stays).
std::string withFileExtension(const std::string& path, const char* ext);

// Replaces, in place, every character a file name may not contain (" * / : < > ? \ |) by '_'.
void replaceIllegalFileChar(char* name);

// The start folders of the choosers. Both are taken from the first instance that runs a
// command (its program folder, and the home folder) and then follow the user's choices.
struct FolderMemories
{
    bool set = false;
    std::string programs;    // program and bank choosers
    std::string startupBank; // startup-bank chooser
};
const FolderMemories& folderMemories();
// Forgets both folders, as in a new process (tests).
void forgetFolderMemories();

} // namespace tarn_editor
