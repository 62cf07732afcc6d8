#pragma once

// An instrument with an open editor on the scripted platform, holding the option menu and the
// program selector where the panel places them, and a scratch folder for program and bank
// files. Each test has its own settings folder, and the process-wide chooser folders start
// unset as in a new process.

#include "editor/filecommands.h"
#include "editor/optionmenu.h"
#include "editor/presetmenu.h"
#include "framework/IPlugStructs.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/ScriptedPlatform.h"
#include "framework/swell_ini.h"
#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace menutest
{

using namespace iplug;
using namespace iplug::igraphics;
using namespace tarn_editor;

// The instrument, recording the window sizes it is asked for.
class RecordingTARN : public TARN
{
public:
    using TARN::TARN;
    void resizeUI(float scale) override { scales.push_back(scale); }
    std::vector<float> scales;
};

// One instance with its editor open.
struct OpenEditor
{
    std::unique_ptr<RecordingTARN> plug;
    ScriptedPlatform* platform = nullptr;
    IKTOptionMenu* optionMenu = nullptr;
    IKTPresetMenu* presetMenu = nullptr;

    IGraphics& ui() { return *plug->GetUI(); }
    void run(File::Command command) { runCommand(plug.get(), optionMenu, command); }

    explicit OpenEditor(const std::string& settingsFolder)
    {
        InstanceInfo info = testInstanceInfo();
        info.settingsFolder = settingsFolder;
        plug = std::make_unique<RecordingTARN>(info);
        plug->mMakeGraphicsFunc = [this]
        {
            auto owned = std::make_unique<ScriptedPlatform>();
            platform = owned.get();
            return new IGraphics(*plug, 2200, 1024, 60, 0.5f, std::move(owned));
        };
        plug->mLayoutFunc = [this](IGraphics* g)
        {
            presetMenu = static_cast<IKTPresetMenu*>(g->AttachControl(
                new IKTPresetMenu(IRECT(1140, 60, 1188, 100), IRECT(1240, 60, 1632, 100))));
            optionMenu = static_cast<IKTOptionMenu*>(
                g->AttachControl(new IKTOptionMenu(IRECT(1640, 60, 1736, 100))));
        };
        EXPECT_NE(plug->OpenWindow(nullptr), nullptr);
    }
    ~OpenEditor() { plug->CloseWindow(); }
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class MenusFixture : public ::testing::Test
{
protected:
    MenusFixture()
    {
        forgetFolderMemories();
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        mRoot = testSettingsFolder() + "/" + test->test_suite_name() + "." + test->name();
        std::filesystem::remove_all(mRoot);
        files = mRoot + "/files";
        std::filesystem::create_directories(files);
        editor = openEditor("a");
    }
    ~MenusFixture() override
    {
        editor.reset();
        std::filesystem::remove_all(mRoot);
    }

    // Another instance in the same process, with its own settings folder `name`.
    std::unique_ptr<OpenEditor> openEditor(const std::string& name)
    {
        return std::make_unique<OpenEditor>(mRoot + "/settings-" + name);
    }

    RecordingTARN& plug() { return *editor->plug; }
    ScriptedPlatform& platform() { return *editor->platform; }
    void run(File::Command command) { editor->run(command); }

    // Every program with its name, as a bank file holds them.
    std::string bankImage()
    {
        IByteChunk image;
        EXPECT_TRUE(plug().MakeBankFXB(image));
        return std::string(reinterpret_cast<const char*>(image.GetData()),
                           static_cast<size_t>(image.Size()));
    }

    std::string iniValue(const char* section, const char* key)
    {
        char value[2048];
        ini::GetPrivateProfileString(section, key, "<missing>", value, sizeof(value),
                                     plug().iniPath().c_str());
        return value;
    }

    std::string iniText() { return readFile(plug().iniPath()); }

    std::string file(const std::string& name) const { return files + "/" + name; }

    std::string files; // scratch folder for program and bank files
    std::unique_ptr<OpenEditor> editor;

private:
    std::string mRoot;
};

} // namespace menutest
