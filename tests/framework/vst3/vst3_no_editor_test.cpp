// The instrument as most hosts run it most of the time: processing with the editor closed.
// Work left for the user-interface thread must not wait for an editor that never opens.
#include "tests/framework/vst3/vst3_test_support.h"
#include "tests/support/instrument.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

constexpr int kEmptySlot = 5;

std::vector<uint8_t> hostState(Vst::IComponent& component)
{
    tarnhost::MemoryStream stream;
    EXPECT_EQ(component.getState(&stream), kResultOk);
    return stream.bytes();
}

} // namespace

// A MIDI program change on the audio thread to a slot never visited: the host's next
// getState and program list show the slot as a recall on the main thread makes it.
TEST(VST3NoEditor, AProgramChangeToAnEmptySlotIsSavedAsARecallMakesIt)
{
    auto played = startedInstrument();
    TARN& plug = played->plug();
    plug.GetPreset(kEmptySlot)->mInitialized = false;
    played->addMidi(iplug::IMidiMsg(0, 0xC0, kEmptySlot, 0));
    std::vector<double> left, right;
    played->render(4800, 480, {}, left, right);

    auto reference = startedInstrument();
    reference->stop();
    reference->plug().GetPreset(kEmptySlot)->mInitialized = false;
    ASSERT_TRUE(reference->plug().RestorePreset(kEmptySlot));
    const std::vector<uint8_t> expected = hostState(reference->plug());
    ASSERT_STREQ(reference->plug().GetPresetName(kEmptySlot), "user preset 1");

    EXPECT_EQ(hostState(plug), expected);
    EXPECT_STREQ(plug.GetPresetName(kEmptySlot), "user preset 1");
    EXPECT_TRUE(plug.GetPreset(kEmptySlot)->mInitialized);
}

// Controllers and program changes block after block with no editor, many times what the
// processor-to-editor queue holds: nothing piles up for an editor that is not open.
TEST(VST3NoEditor, LongAutomationLeavesNothingQueuedForTheEditor)
{
    auto r = startedInstrument(48000.0, 48);
    TARN& plug = r->plug();
    plug.setMappedParam(7, 1); // controller 7 drives "Master Volume"
    std::vector<double> left(48), right(48);
    double* out[2] = {left.data(), right.data()};
    for (int b = 0; b < 40 * iplug::IPlugAPIBase::kParamQueueSize; ++b)
    {
        r->addMidi(iplug::IMidiMsg(0, 0xB0, 7, static_cast<uint8_t>(b % 128)));
        if (b % 500 == 0) r->addMidi(iplug::IMidiMsg(10, 0xC0, static_cast<uint8_t>(b % 8), 0));
        r->renderBlock(out, 48);
    }
    EXPECT_EQ(plug.EditorQueueSize(), 0u);
}
