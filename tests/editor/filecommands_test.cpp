// The option menu's commands with scripted answers: what they ask, what they change in the
// programs, the parameters and the settings file, and what they leave alone.
#include "tests/editor/menus_fixture.h"

#include "instrument/params.h"

#include <sys/resource.h>

#include <csignal>
#include <cstring>

using namespace menutest;

namespace
{

// Starts the folder as "previous" so that a case expecting "" shows makeNewFilePath replaced the
// folder rather than leaving it alone.
std::string folderOf(const char* path)
{
    // The chosen path is a copy, so the call may change it without touching the case's literal.
    WDL_String chosen(path), folder("previous");
    makeNewFilePath(folder, chosen);
    return folder.Get();
}

// replaceIllegalFileChar works in place on a writable C string. &copy[0] of an empty string points
// at its terminating null, so the empty case still passes a valid buffer.
std::string withoutIllegalChars(const char* name)
{
    std::string copy = name;
    replaceIllegalFileChar(&copy[0]);
    return copy;
}

} // namespace

// The folder ends at the last separator of either kind, '/' or '\\'. A path with no separator, or
// whose only separator is the leading one, gives an empty folder; a trailing separator is dropped,
// not kept.
TEST(FileCommandHelpers, MakeNewFilePathKeepsTheFolderWithoutItsSeparator)
{
    const struct
    {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/home/user/Presets/Lead.fxp", "/home/user/Presets"},
        {"C:\\Banks\\TARN.fxb", "C:\\Banks"},
        {"/home/user/mixed\\sep.fxp", "/home/user/mixed"},
        {"/home/user/", "/home/user"},
        {"/Lead.fxp", ""}, // a file in the root folder
        {"Lead.fxp", ""},
        {"/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
}

TEST(FileCommandHelpers, ReplaceIllegalFileCharTouchesOnlyForbiddenCharacters)
{
    // Each of the nine forbidden characters becomes '_', one for one, so the length is unchanged.
    EXPECT_EQ(withoutIllegalChars("a\"b*c/d:e<f>g?h\\i|j"), "a_b_c_d_e_f_g_h_i_j");
    // Spaces, brackets, dots, hyphens and non-ASCII bytes pass through untouched.
    EXPECT_EQ(withoutIllegalChars("Brass 2 (soft) - äö.v1"), "Brass 2 (soft) - äö.v1");
    EXPECT_EQ(withoutIllegalChars(""), "");
    // A null pointer must be accepted without being dereferenced.
    replaceIllegalFileChar(nullptr); // no crash
}

// An extension is only the requested one, matched without regard to case, at the very end of the
// name. A dot elsewhere, the other file type's extension, or a trailing space still gets the
// extension appended.
TEST(FileCommandHelpers, SavedNamesEndInTheirExtension)
{
    const struct
    {
        const char* chosen;
        const char* ext;
        const char* saved;
    } cases[] = {
        {"/home/u/TARN", "fxb", "/home/u/TARN.fxb"},
        {"/home/u/Pad v1.2", "fxp", "/home/u/Pad v1.2.fxp"}, // a dot is not an extension
        {"/home/u/Lead.fxp", "fxp", "/home/u/Lead.fxp"},
        {"/home/u/LEAD.FXP", "fxp", "/home/u/LEAD.FXP"},
        {"/home/u/Lead.Fxp", "fxp", "/home/u/Lead.Fxp"},
        {"/home/u/bank.fxp", "fxb", "/home/u/bank.fxp.fxb"}, // the other type's extension
        {"/home/u/Lead.fxp ", "fxp", "/home/u/Lead.fxp .fxp"},
        {"/home/u/fxp", "fxp", "/home/u/fxp.fxp"},
        {"/home/u.d/Lead", "fxp", "/home/u.d/Lead.fxp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withFileExtension(c.chosen, c.ext), c.saved) << c.chosen;
}

using FileCommands = MenusFixture;

// A bank saved twice under the suggested name: the chooser answers the name without its
// extension (as a chooser given "TARN" does), and the file that name becomes is asked about.
// Anything but Yes keeps the file byte for byte; Yes replaces it.
TEST_F(FileCommands, SavingOverAnExistingFileAsksFirst)
{
    // The chooser answers without the extension, so the file actually written is chosen + ".fxb".
    const std::string chosen = file("TARN");
    const std::string saved = chosen + ".fxb";
    platform().QueueChooserResult(chosen.c_str());
    run(File::kSaveBank);
    const std::string first = readFile(saved);
    ASSERT_FALSE(first.empty());
    // The first save creates the file, so no overwrite question may appear.
    EXPECT_TRUE(platform().messageBoxesShown.empty()) << "a new file is not asked about";

    // Changing the current program makes a replaced bank differ from the first one, so a kept file
    // is detectable.
    plug().ModifyCurrentPreset("Changed");
    // Both a No and a box closed without an answer (0) must leave the file byte for byte. For 0
    // nothing is queued, so the box ends unanswered.
    for (int answer : {static_cast<int>(kNO), 0 /* the box closed without a choice */})
    {
        platform().QueueChooserResult(chosen.c_str());
        if (answer) platform().QueueMessageBoxResult(answer);
        run(File::kSaveBank);
        EXPECT_TRUE(readFile(saved) == first) << answer;
    }
    // One question per refused save, and none from the first save.
    ASSERT_EQ(platform().messageBoxesShown.size(), 2u);
    const auto& question = platform().messageBoxesShown[0];
    EXPECT_EQ(question.caption, "Save Bank");
    EXPECT_EQ(question.type, kMB_YESNO);
    // The question names the full path with its extension, not the name the chooser returned.
    EXPECT_NE(question.text.find(saved), std::string::npos) << question.text;

    // Typing the extension must resolve to the same file and so raise the same question, this time
    // answered Yes.
    platform().QueueChooserResult(saved.c_str()); // typed with the extension this time
    platform().QueueMessageBoxResult(kYES);
    run(File::kSaveBank);
    EXPECT_FALSE(readFile(saved) == first);
    EXPECT_EQ(platform().messageBoxesShown.size(), 3u);

    // A program is asked about in the same way.
    platform().QueueChooserResult(file("Pad v1.2").c_str());
    // The first program save creates "Pad v1.2.fxp". The dot in "v1.2" is not taken as an
    // extension, so ".fxp" is appended.
    run(File::kSaveProgram);
    // The same name a second time finds the existing file and asks under the program caption.
    platform().QueueChooserResult(file("Pad v1.2").c_str());
    run(File::kSaveProgram);
    EXPECT_EQ(platform().messageBoxesShown.back().caption, "Save Program");
    EXPECT_TRUE(std::filesystem::exists(file("Pad v1.2.fxp")));
    EXPECT_FALSE(std::filesystem::exists(file("Pad v1.2")));
}

// Dialogs do not block: the command waits in a callback. Meanwhile a second command brings the
// open dialog to the front instead of opening another, and an editor closed before the answer
// takes the command with it.
TEST_F(FileCommands, CommandsWaitForTheAnswerWithoutBlocking)
{
    // Held dialogs stay open until the test answers them, as a non-blocking platform's would.
    platform().HoldDialogs(true);
    const std::string bank = bankImage();
    // Initialising asks a question first; it stays open.
    run(File::kInitProgram);
    ASSERT_EQ(platform().messageBoxesShown.size(), 1u);
    // With a dialog still open, a second command only raises it (raises == 1) and opens no chooser
    // of its own.
    run(File::kLoadBank);
    EXPECT_EQ(platform().raises, 1);
    EXPECT_TRUE(platform().fileChoosersShown.empty());

    // No refuses the initialisation. The final bankImage check confirms it changed nothing.
    platform().AnswerMessageBox(kNO);
    run(File::kSaveBank);
    ASSERT_EQ(platform().fileChoosersShown.size(), 1u);
    const std::string path = file("late.fxb");
    // The chooser of the pending save is still open when the editor closes.
    editor->ui().CloseWindow(); // the view goes; the platform object lives on for the test
    // The answer arriving after the close must not run the save: no file appears.
    platform().AnswerChooser(path.c_str());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(bankImage() == bank);
}

// Every chooser, cancelled: no message, no file, and programs, settings and remembered folders
// as they were.
TEST_F(FileCommands, CancelledChooserChangesNothing)
{
    // Copying a program is used here only to set the remembered folders before the snapshot.
    run(File::kCopyProgram); // sets the remembered folders
    const FolderMemories folders = folderMemories();
    const std::string bank = bankImage();
    const std::string ini = iniText();
    for (File::Command command :
         {File::kLoadProgram, File::kSaveProgram, File::kLoadBank, File::kSaveBank,
          File::kSelectStartupBank, File::kDefaultProgramPath})
    {
        // With no queued result the scripted chooser reports a cancel.
        run(command); // nothing queued: the chooser is cancelled
        EXPECT_TRUE(platform().messageBoxesShown.empty()) << command;
        EXPECT_TRUE(bankImage() == bank) << command;
        EXPECT_EQ(iniText(), ini) << command;
        EXPECT_EQ(folderMemories().programs, folders.programs) << command;
        EXPECT_EQ(folderMemories().startupBank, folders.startupBank) << command;
    }
    // Six commands, six choosers. The program-folder command uses a directory chooser; the other
    // five use file choosers.
    EXPECT_EQ(platform().fileChoosersShown.size() + platform().directoryChoosersShown.size(), 6u);
    // No file of any kind was written to the test folder.
    EXPECT_TRUE(std::filesystem::is_empty(files));
}

// Each chooser is cancelled because nothing is queued; only what was shown is checked.
TEST_F(FileCommands, ChoosersStartInTheRememberedFoldersWithTheirSuggestions)
{
    // The name holds ':', '/' and '"', which the save suggestion must replace with '_'.
    plug().ModifyCurrentPreset("Lead: 1/2 \"soft\"");
    const std::string programFolder = plug().programFolder();
    run(File::kSaveProgram);
    run(File::kSaveBank);
    run(File::kLoadProgram);
    run(File::kLoadBank);
    run(File::kSelectStartupBank);
    run(File::kDefaultProgramPath);

    // Save commands suggest a name and load commands none. Every program and bank chooser starts
    // in the program folder, while the startup-bank chooser starts in the home folder.
    const struct
    {
        const char* fileName;
        std::string path;
        EFileAction action;
        const char* ext;
        const char* title;
    } expected[] = {
        {"Lead_ 1_2 _soft_", programFolder, kFileSave, "fxp", "Save Program"},
        {"TARN", programFolder, kFileSave, "fxb", "Save Bank"},
        {"", programFolder, kFileOpen, "fxp", "Load Program"},
        {"", programFolder, kFileOpen, "fxb", "Load Bank"},
        {"", plug().homeFolder(), kFileOpen, "fxb", "Select Startup Bank"},
    };
    const auto& shown = platform().fileChoosersShown;
    ASSERT_EQ(shown.size(), std::size(expected));
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_EQ(shown[i].fileName, expected[i].fileName) << i;
        EXPECT_EQ(shown[i].folder, expected[i].path) << i;
        EXPECT_EQ(shown[i].action, expected[i].action) << i;
        EXPECT_EQ(shown[i].ext, expected[i].ext) << i;
        EXPECT_EQ(shown[i].title, expected[i].title) << i;
    }
    // The program folder chooser starts where the program choosers do.
    ASSERT_EQ(platform().directoryChoosersShown.size(), 1u);
    EXPECT_EQ(platform().directoryChoosersShown[0], programFolder);
}

TEST_F(FileCommands, SuggestedProgramNameIsCutTo63BytesWithoutSplittingACharacter)
{
    // 62 ASCII bytes, then the two UTF-8 bytes of "é" at positions 63 and 64. A 63-byte cut would
    // keep half of it, so the suggestion stops at 62.
    const std::string longName = std::string(62, 'a') + "é" + "tail"; // é: bytes 63 and 64
    plug().ModifyCurrentPreset(longName.c_str());
    run(File::kSaveProgram);
    ASSERT_EQ(platform().fileChoosersShown.size(), 1u);
    EXPECT_EQ(platform().fileChoosersShown[0].fileName, std::string(62, 'a'));
}

TEST_F(FileCommands, SavedProgramLoadsBackWithTheEditsMadeBeforeSaving)
{
    // The edit is only in the parameter, not yet in the program slot.
    setPlain(plug(), kVCFCutoff, 0.25); // an edit not yet stored in the slot
    const std::string path = file("lead.fxp");
    platform().QueueChooserResult(path.c_str());
    run(File::kSaveProgram);
    ASSERT_TRUE(std::filesystem::exists(path));
    // A successful save moves the remembered program folder to where the file went.
    EXPECT_EQ(folderMemories().programs, files);
    // The slot took the edit too: a recall that stores nothing brings it back.
    const int current = plug().GetCurrentPresetIdx();
    // Recalls a different slot, 1 when current is 0 and 0 otherwise, then the current one. The
    // cutoff can only return from the slot.
    plug().RestorePreset(current == 0 ? 1 : 0);
    plug().RestorePreset(current);
    EXPECT_NEAR(plug().GetParam(kVCFCutoff)->Value(), 0.25, 1e-6);

    // Moving the cutoff away makes the load's effect visible: it must bring back 0.25.
    setPlain(plug(), kVCFCutoff, 0.75);
    platform().QueueChooserResult(path.c_str());
    run(File::kLoadProgram);
    EXPECT_NEAR(plug().GetParam(kVCFCutoff)->Value(), 0.25, 1e-6);
    EXPECT_TRUE(platform().messageBoxesShown.empty());
}

// Loading into a second instance and saving again must reproduce every byte, so nothing is lost or
// reordered in a bank round trip.
TEST_F(FileCommands, BankSavedAndLoadedAgainIsByteIdentical)
{
    const std::string first = file("first.fxb"), second = file("second.fxb");
    platform().QueueChooserResult(first.c_str());
    run(File::kSaveBank);

    // Into another instance, and out again.
    auto other = openEditor("b");
    other->platform->QueueChooserResult(first.c_str());
    other->run(File::kLoadBank);
    other->platform->QueueChooserResult(second.c_str());
    other->run(File::kSaveBank);

    const std::string bytes = readFile(first);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(readFile(second) == bytes);
    EXPECT_TRUE(other->platform->messageBoxesShown.empty());
}

// A file that cannot be used: the error box, programs unchanged, and the program folder moved
// to where the user went all the same.
TEST_F(FileCommands, FailedLoadOrSaveShowsTheErrorAndMovesTheFolder)
{
    // The length 20 keeps the embedded zero bytes, which a plain C-string constructor would stop
    // at. The expected message says this file belongs to another instrument.
    writeFile(file("other.fxp"), std::string("CcnK\0\0\0\x30"
                                             "FxCk\0\0\0\x01"
                                             "xxxx",
                                             20));
    // A bank file of only four bytes, expected to be reported as cut short.
    writeFile(file("short.fxb"), "CcnK");
    // This folder is never created, so saves into it fail.
    const std::string missing = files + "/missing/folder";
    const struct
    {
        File::Command command;
        std::string path;
        const char* message;
        std::string folder;
    } cases[] = {
        {File::kLoadProgram, file("other.fxp"),
         "Cannot load file!\nother.fxp is from another instrument.", files},
        {File::kLoadBank, file("short.fxb"), "Cannot load file!\nshort.fxb is cut short.", files},
        {File::kLoadBank, file("none.fxb"), "Cannot load file!\nnone.fxb cannot be read.", files},
        {File::kLoadBank, file("other.fxp"), "Cannot load file!\nother.fxp is not a bank file.",
         files},
        {File::kSaveProgram, missing + "/lead.fxp", "Cannot save file!", missing},
        {File::kSaveBank, missing + "/bank.fxb", "Cannot save file!", missing},
    };
    // Stores the current edits into the slot as a save would, so the snapshot below already equals
    // what a failed save leaves behind.
    plug().ModifyCurrentPreset(nullptr); // what a save stores before it writes
    const std::string bank = bankImage();
    for (const auto& c : cases)
    {
        // Clearing the memory first makes the folder check prove that this case alone set it, even
        // when the load or save failed.
        forgetFolderMemories();
        platform().messageBoxesShown.clear();
        platform().QueueChooserResult(c.path.c_str());
        run(c.command);
        // Exactly one box per failure: the error, with no question before it.
        ASSERT_EQ(platform().messageBoxesShown.size(), 1u) << c.path;
        EXPECT_EQ(platform().messageBoxesShown[0].text, c.message);
        EXPECT_EQ(platform().messageBoxesShown[0].caption, "Error");
        EXPECT_EQ(platform().messageBoxesShown[0].type, kMB_OK);
        EXPECT_TRUE(bankImage() == bank) << c.path;
        EXPECT_EQ(folderMemories().programs, c.folder) << c.path;
    }
    // A failed save does not create the folder it was aimed at.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A bank cut short loads the programs it holds whole and says how many; the full bank says
// nothing.
TEST_F(FileCommands, ABankCutShortSaysHowManyProgramsItGave)
{
    const std::string full = file("full.fxb"), cut = file("cut.fxb");
    platform().QueueChooserResult(full.c_str());
    run(File::kSaveBank);
    platform().QueueChooserResult(full.c_str());
    run(File::kLoadBank);
    // A complete bank loads silently.
    EXPECT_TRUE(platform().messageBoxesShown.empty());

    // The program list starts after the header and "tffp"; cut it inside the third record.
    size_t end = 160 + 8;
    // Adds, for the first two records, 4 bytes, the name and its terminating zero, plus the chunk
    // of an initialised slot. For example, an uninitialised slot named "Init" adds 4 + 4 + 1 = 9
    // bytes.
    for (int i = 0; i < 2; ++i)
    {
        const iplug::IPreset* slot = plug().GetPreset(i);
        end += 4 + std::strlen(slot->mName) + 1;
        if (slot->mInitialized) end += static_cast<size_t>(slot->mChunk.Size());
    }
    // Three bytes past the second record: the third record has started but is incomplete, so
    // exactly two programs load whole.
    writeFile(cut, readFile(full).substr(0, end + 3));
    platform().QueueChooserResult(cut.c_str());
    run(File::kLoadBank);
    ASSERT_EQ(platform().messageBoxesShown.size(), 1u);
    EXPECT_EQ(platform().messageBoxesShown[0].text,
              "Only 2 of the 64 programs could be loaded from cut.fxb; the others are unchanged.");
    EXPECT_EQ(platform().messageBoxesShown[0].caption, "Load Bank");
    EXPECT_EQ(platform().messageBoxesShown[0].type, kMB_OK);
}

TEST_F(FileCommands, FailedSaveKeepsTheFileThatWasThere)
{
    const std::string path = file("keep.fxb");
    platform().QueueChooserResult(path.c_str());
    run(File::kSaveBank);
    const std::string good = readFile(path);
    // The good bank is larger than the 4 KiB limit set below, so rewriting it must fail partway.
    ASSERT_GT(good.size(), 4096u);

    // Files of this process may not grow past 4 KiB now (root too): the new bank cannot be
    // written whole.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    plug().ModifyCurrentPreset("Changed");
    platform().QueueChooserResult(path.c_str());
    platform().QueueMessageBoxResult(kYES); // replace it
    run(File::kSaveBank);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The overwrite question, then the error.
    ASSERT_EQ(platform().messageBoxesShown.size(), 2u);
    EXPECT_EQ(platform().messageBoxesShown[1].text, "Cannot save file!");
    EXPECT_TRUE(readFile(path) == good);
    // Only keep.fxb remains, unchanged, after the failed write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files),
                            std::filesystem::directory_iterator()),
              1); // no temporary file left behind
}

TEST_F(FileCommands, StartupBankIsSelectedAtOnceAndLoadedOnlyWhenAsked)
{
    const std::string path = file("startup.fxb");
    plug().ModifyCurrentPreset("Startup Sound");
    platform().QueueChooserResult(path.c_str());
    run(File::kSaveBank);
    plug().ModifyCurrentPreset("Edited Since");
    const std::string edited = bankImage();

    platform().QueueChooserResult(path.c_str());
    // Selecting stores the path in memory and in the INI file at once, and moves the startup-bank
    // folder memory.
    run(File::kSelectStartupBank);
    EXPECT_EQ(plug().startupBank(), path);
    EXPECT_EQ(iniValue("Startup Bank", "File"), path);
    EXPECT_EQ(folderMemories().startupBank, files);
    EXPECT_TRUE(bankImage() == edited); // not loaded yet

    platform().QueueMessageBoxResult(kYES);
    // A Yes reloads the saved bank, bringing back the program name it was saved with.
    run(File::kLoadStartupBank);
    ASSERT_EQ(platform().messageBoxesShown.size(), 1u);
    EXPECT_EQ(platform().messageBoxesShown[0].text,
              "The Startup Bank is:\n" + path + "\n\nDo you really want to reload all programs?");
    EXPECT_STREQ(plug().GetPresetName(plug().GetCurrentPresetIdx()), "Startup Sound");

    // The bank went missing: the error, and the programs stay.
    std::filesystem::remove(path);
    const std::string loaded = bankImage();
    platform().QueueMessageBoxResult(kYES);
    run(File::kLoadStartupBank);
    // Two questions and the error for the missing file.
    ASSERT_EQ(platform().messageBoxesShown.size(), 3u);
    EXPECT_EQ(platform().messageBoxesShown[2].text, "Cannot load file!\nstartup.fxb cannot be read.");
    EXPECT_TRUE(bankImage() == loaded);
}

// Each question with its exact text and title. No changes nothing; a third answer (Cancel)
// lets the program and startup-bank commands go ahead but not the configuration commands.
TEST_F(FileCommands, QuestionsAndTheAnswersThatLetTheCommandGoAhead)
{
    const std::string bankPath = file("startup.fxb");
    enum class Shows
    {
        Nothing,
        StartupBank,
        IniPath,
    };
    const struct
    {
        File::Command command;
        const char* text; // %s: what it shows
        Shows shows;
        const char* title;
    } questions[] = {
        {File::kPasteProgram, "Do you really want to overwrite the current program?",
         Shows::Nothing, "Paste Program"},
        {File::kInitProgram, "Do you really want to initialize the current program?",
         Shows::Nothing, "Initialize Program"},
        {File::kLoadStartupBank,
         "The Startup Bank is:\n%s\n\nDo you really want to reload all programs?",
         Shows::StartupBank, "Load Startup Bank"},
        {File::kUnselectStartupBank,
         "The Startup Bank is:\n%s\n\nDo you really want to unselect it?", Shows::StartupBank,
         "Unselect Startup Bank"},
        {File::kReloadConfiguration,
         "The INI configuration file is:\n%s\n\nDo you really want to reload it?", Shows::IniPath,
         "Reload Configuration"},
        {File::kSaveConfiguration,
         "The INI configuration file is:\n%s\n\nDo you really want to overwrite it?",
         Shows::IniPath, "Save Configuration"},
    };
    // Cancel counts as going ahead for program and startup-bank commands but not for the two
    // configuration commands; No stops all of them.
    const struct
    {
        int answer;
        bool programCommandsGoAhead, configCommandsGoAhead;
    } answers[] = {{kNO, false, false}, {kCANCEL, true, false}, {kYES, true, true}};

    for (const auto& q : questions)
    {
        for (const auto& a : answers)
        {
            // Program 2 copied, program 5 current and renamed, a startup bank selected, MIDI
            // Thru on in memory only.
            auto e = openEditor(std::to_string(q.command) + "-" + std::to_string(a.answer));
            RecordingTARN& p = *e->plug;
            p.changePreset(2);
            p.ModifyCurrentPreset("Source");
            p.copyPreset();
            p.changePreset(5);
            p.ModifyCurrentPreset("Target");
            e->platform->QueueChooserResult(bankPath.c_str());
            // The bank is saved while program 5 is named "Target", so reloading it is seen as that
            // name coming back.
            e->run(File::kSaveBank);
            p.setStartupFxb(bankPath.c_str());
            p.ModifyCurrentPreset("Renamed After Saving");
            // Writes MIDI Thru as false to the file, then sets it true only in memory, so only a
            // reload turns it off again.
            p.saveConfig(File::kMidiThru); // "false" in the file
            p.setMidiThru(true);
            e->platform->messageBoxesShown.clear();
            const std::string iniBefore = readFile(p.iniPath());

            e->platform->QueueMessageBoxResult(a.answer);
            e->run(q.command);
            ASSERT_EQ(e->platform->messageBoxesShown.size(), 1u) << q.title;
            std::string text = q.text;
            // The position of "%s" is used only when the question shows a path.
            const size_t detail = text.find("%s");
            if (q.shows != Shows::Nothing)
                text.replace(detail, 2, q.shows == Shows::IniPath ? p.iniPath() : bankPath);
            EXPECT_EQ(e->platform->messageBoxesShown[0].text, text);
            EXPECT_EQ(e->platform->messageBoxesShown[0].caption, q.title);
            EXPECT_EQ(e->platform->messageBoxesShown[0].type, kMB_YESNO);

            const std::string name = p.GetPresetName(5);
            bool wentAhead = false;
            // Each command leaves its own mark: program 5's name, an empty startup bank, MIDI Thru
            // back to false, or an INI file whose text changed (the save case).
            switch (q.command)
            {
            case File::kPasteProgram:
                wentAhead = name == "Source";
                break;
            case File::kInitProgram:
                wentAhead = name == "Init";
                break;
            case File::kLoadStartupBank:
                wentAhead = name == "Target";
                break;
            case File::kUnselectStartupBank:
                wentAhead = p.startupBank().empty();
                break;
            case File::kReloadConfiguration:
                wentAhead = !p.midiThru();
                break;
            default:
                wentAhead = readFile(p.iniPath()) != iniBefore;
                break;
            }
            const bool configCommand =
                q.command == File::kReloadConfiguration || q.command == File::kSaveConfiguration;
            EXPECT_EQ(wentAhead, configCommand ? a.configCommandsGoAhead : a.programCommandsGoAhead)
                << q.title << ", answer " << a.answer;
        }
    }
}

TEST_F(FileCommands, ToggledSettingsAreWrittenAtOnce)
{
    const struct
    {
        File::Command command;
        bool (RecordingTARN::*state)() const;
        const char* section;
        const char* key;
    } cases[] = {
        {File::kStartInEditMode, &RecordingTARN::startsInEditMode, "Editor", "Start In Edit Mode"},
        {File::kMidiThru, &RecordingTARN::midiThru, "MIDI Global", "MIDI Thru"},
        {File::kIgnoreProgramChange, &RecordingTARN::ignoreProgramChange, "MIDI Global",
         "Ignore Program Change"},
    };
    for (const auto& c : cases)
    {
        // Each toggle flips the state and writes the new value at once; a second run restores both
        // the state and the file.
        const bool before = (plug().*c.state)();
        run(c.command);
        EXPECT_NE((plug().*c.state)(), before) << c.key;
        EXPECT_EQ(iniValue(c.section, c.key), before ? "false" : "true");
        run(c.command);
        EXPECT_EQ((plug().*c.state)(), before) << c.key;
        EXPECT_EQ(iniValue(c.section, c.key), before ? "true" : "false");
    }
    // Toggles ask nothing.
    EXPECT_TRUE(platform().messageBoxesShown.empty());
}

TEST_F(FileCommands, DefaultProgramPathStoresTheChosenFolderWithoutSeparator)
{
    const std::string folder = files + "/Presets";
    std::filesystem::create_directories(folder);
    // The trailing separator of the chosen folder is dropped in the stored path, the INI key and
    // the folder memory.
    platform().QueueChooserResult((folder + "/").c_str());
    run(File::kDefaultProgramPath);
    EXPECT_EQ(plug().programFolder(), folder);
    EXPECT_EQ(iniValue("Global", "Path to Program Files"), folder);
    EXPECT_EQ(folderMemories().programs, folder);

    // The program choosers start there now.
    run(File::kLoadProgram);
    ASSERT_EQ(platform().fileChoosersShown.size(), 1u);
    EXPECT_EQ(platform().fileChoosersShown[0].folder, folder);
}

TEST_F(FileCommands, RememberedFoldersAreSharedByInstancesAndSurviveAReload)
{
    const std::string path = file("shared.fxb");
    platform().QueueChooserResult(path.c_str());
    run(File::kSaveBank);

    // A second instance's first chooser starts in the folder the first instance used, so the
    // memory is shared.
    auto other = openEditor("b");
    other->run(File::kLoadBank); // cancelled
    ASSERT_EQ(other->platform->fileChoosersShown.size(), 1u);
    EXPECT_EQ(other->platform->fileChoosersShown[0].folder, files);

    // A reloaded configuration with another program folder leaves the memory alone.
    ini::WritePrivateProfileString("Global", "Path to Program Files", "/elsewhere",
                                   plug().iniPath().c_str());
    platform().QueueMessageBoxResult(kYES);
    // Reloading changes the program folder setting only; the remembered folder keeps the one last
    // used.
    run(File::kReloadConfiguration);
    EXPECT_EQ(plug().programFolder(), "/elsewhere");
    EXPECT_EQ(folderMemories().programs, files);
}

TEST_F(FileCommands, ReloadingAMissingConfigurationSaysSoAndForgetsItsSettings)
{
    plug().setStartupFxb(file("startup.fxb").c_str());
    plug().setMappedParam(7, kVCFCutoff);
    std::filesystem::remove(plug().iniPath());

    platform().QueueMessageBoxResult(kYES);
    run(File::kReloadConfiguration);
    // The reload question, then the missing-file box.
    ASSERT_EQ(platform().messageBoxesShown.size(), 2u);
    EXPECT_EQ(platform().messageBoxesShown[1].text, "The INI file does not exist.");
    EXPECT_EQ(platform().messageBoxesShown[1].caption, "Problem with INI File");
    EXPECT_EQ(platform().messageBoxesShown[1].type, kMB_OK);
    // A missing file clears the settings it would have held: no startup bank and no CC mapping.
    EXPECT_TRUE(plug().startupBank().empty());
    EXPECT_EQ(plug().getMappedParam(7), -1);
}

TEST_F(FileCommands, SaveConfigurationWritesEverySetting)
{
    plug().setMidiThru(true);
    plug().setMappedParam(7, kVCFCutoff);
    platform().QueueMessageBoxResult(kYES);
    run(File::kSaveConfiguration);
    EXPECT_EQ(iniValue("MIDI Global", "MIDI Thru"), "true");
    // The CC mapping is written as the parameter's index.
    EXPECT_EQ(iniValue("MIDI Control", "CC7"), std::to_string(kVCFCutoff));
    // The scale is checked only for being present, not for its value.
    EXPECT_NE(iniValue("Editor", "Scale"), "<missing>");
}

TEST_F(FileCommands, SaveWindowSizeWritesTheScaleOnScreenAndSaysWhere)
{
    // A layout of 2200 x 1024 at scale 0.75; the scale is what gets saved, with six decimals.
    editor->ui().Resize(2200, 1024, 0.75f); // as after dragging the corner
    run(File::kSaveWindowSize);
    EXPECT_EQ(iniValue("Editor", "Scale"), "0.750000");
    ASSERT_EQ(platform().messageBoxesShown.size(), 1u);
    EXPECT_EQ(platform().messageBoxesShown[0].text,
              "The current window size was saved to the INI configuration file:\n" +
                  plug().iniPath());
    EXPECT_EQ(platform().messageBoxesShown[0].caption, "Save Window Size");
    EXPECT_EQ(platform().messageBoxesShown[0].type, kMB_OK);

    // A size the file did not take is not reported as saved, and the next try writes it.
    const std::string temporary =
        (std::filesystem::path(plug().iniPath()).parent_path() / ".tarn.ini.new").string();
    // A directory in the temporary file's place makes the save fail before the INI file is
    // touched.
    ASSERT_TRUE(std::filesystem::create_directory(temporary)); // no temporary file can be made
    editor->ui().Resize(2200, 1024, 0.5f);
    run(File::kSaveWindowSize);
    EXPECT_NE(iniText().find("Scale=0.750000"), std::string::npos);
    ASSERT_EQ(platform().messageBoxesShown.size(), 2u);
    // rfind from position 0 is a prefix test: the message begins with the failure text and the
    // path, and may add more after.
    EXPECT_EQ(platform().messageBoxesShown[1].text.rfind(
                  "The window size could not be saved to the INI configuration file:\n" +
                      plug().iniPath() + "\n(the temporary settings file cannot be created",
                  0),
              0u)
        << platform().messageBoxesShown[1].text;
    // With the obstacle gone, the retry writes the new scale and reports success exactly as the
    // first save did.
    std::filesystem::remove(temporary);
    run(File::kSaveWindowSize);
    EXPECT_NE(iniText().find("Scale=0.500000"), std::string::npos);
    ASSERT_EQ(platform().messageBoxesShown.size(), 3u);
    EXPECT_EQ(platform().messageBoxesShown[2].text, platform().messageBoxesShown[0].text);
}

TEST_F(FileCommands, CommandsWithoutAnOpenEditorDoNothing)
{
    const std::string bank = bankImage();
    // No option menu, a menu that belongs to no open editor, and no instrument: each call must
    // leave the programs alone and show nothing.
    runCommand(&plug(), nullptr, File::kInitProgram);
    IKTOptionMenu detached(IRECT(0, 0, 10, 10));
    runCommand(&plug(), &detached, File::kInitProgram);
    runCommand(nullptr, editor->optionMenu, File::kInitProgram);
    EXPECT_TRUE(bankImage() == bank);
    EXPECT_TRUE(platform().messageBoxesShown.empty());
}
