#pragma once

// The numbered commands of the editor's option menu. The numbers are fixed: the menu passes
// them, and saveConfig takes 20, 23, 24 and 28 to 30 as its selectors.
namespace File
{

enum Command
{
    kCopyProgram = 0,
    kPasteProgram = 1,
    kInitProgram = 2,
    kSeparator1 = 3,
    kLoadProgram = 4,
    kSaveProgram = 5,
    kLoadBank = 6,
    kSaveBank = 7,
    kSeparator2 = 8,
    kSelectStartupBank = 9,
    kLoadStartupBank = 10,
    kUnselectStartupBank = 11,
    kSeparator3 = 12,
    kStartInEditMode = 13,
    kDefaultProgramPath = 14,
    kGlobalMidiSettings = 15,
    kReloadConfiguration = 16,
    kSaveConfiguration = 17,
    kSeparator4 = 18,
    kWindowSize = 19,
    kSaveWindowSize = 20,
    kSeparator5 = 21,
    kGoOnline = 22,
    kMidiThru = 23,
    kIgnoreProgramChange = 24,
    kUnused = 25,
    kCheckForUpdate = 26,
    kVisitWebSite = 27,
    // The expression settings of "Global MIDI Settings...", chosen in their own submenus.
    kPitchBendRange = 28,
    kPressureToBrightness = 29,
    kPressureToLevel = 30,
    kSaveAll = -1, // saveConfig: every key
};

} // namespace File
