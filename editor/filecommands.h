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
// Every box and chooser is modal: the command has finished when this returns.
void runCommand(iplug::igraphics::IGEditorDelegate* delegate, iplug::igraphics::IControl* control,
                File::Command command);

// Sets `folder` to the folder part of `path`, without the trailing separator ("/" or "\").
// A path without a separator after its first character, such as a file in the root folder,
// gives an empty folder.
void makeNewFilePath(WDL_String& folder, WDL_String& path);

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
