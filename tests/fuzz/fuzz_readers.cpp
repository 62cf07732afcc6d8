// One libFuzzer target per reader, chosen at build time: TARN_FUZZ_PROGRAM (program files),
// TARN_FUZZ_BANK (bank files) or TARN_FUZZ_STATE (state chunks, in both reading modes).
//
// Beyond "no crash, no sanitizer report" every input is checked for the readers' promises:
// a refused file or state chunk leaves the program list, the current program, every parameter
// and the tweak snapshot unchanged, parameters stay in their ranges and tweak snapshot entries
// in 0..1.
#include "framework/IPlugFXP.h"
#include "instrument/tarn.h"
#include "tests/support/store_state.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace iplug;

namespace
{

void fail(const char* what)
{
    std::fprintf(stderr, "reader promise broken: %s\n", what);
    std::abort();
}

void checkRanges(const TARN& plug)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const IParam* p = plug.GetParam(i);
        const double v = p->Value();
        if (!(v >= p->GetMin() && v <= p->GetMax())) fail("a parameter left its range");
    }
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
    {
        const double t = plug.tweakSnapshot(i);
        if (!(t >= 0.0 && t <= 1.0)) fail("a tweak snapshot entry left 0..1");
    }
    if (plug.GetCurrentPresetIdx() < 0 || plug.GetCurrentPresetIdx() >= plug.NPresets())
        fail("the current program left the list");
}

TARN& instrument()
{
    static TARN* plug = []
    {
        InstanceInfo info;
        info.pluginFolder = "/nonexistent-tarn-fuzz-folder/";
        TARN* p = new TARN(info);
        // A few programs of its own, so that loads have something to overwrite.
        for (int i = 0; i < 4; ++i)
        {
            p->RestorePreset(i);
            p->GetParam(kVCFCutoff)->SetNormalized(0.2 * i);
            p->ModifyCurrentPreset("Fuzz");
        }
        p->RestorePreset(0);
        return p;
    }();
    return *plug;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TARN& plug = instrument();
    IByteChunk image;
    image.PutBytes(data, static_cast<int>(size));
    const StoreState before = captureStore(plug);

#if defined(TARN_FUZZ_PROGRAM)
    if (!plug.LoadPresetFromFXPImage(image) && !(captureStore(plug) == before))
        fail("a refused program file changed the instrument");
#elif defined(TARN_FUZZ_BANK)
    if (!plug.LoadBankFromFXBImage(image) && !(captureStore(plug) == before))
        fail("a refused bank file changed the instrument");
#else
    const int start = size > 0 ? data[0] % 4 : 0;
    const int end = plug.UnserializeState(image, start);
    if (end > image.Size() || (end >= 0 && end <= start))
        fail("a state read ended outside the chunk");
    if (end < 0 && !(captureStore(plug) == before)) fail("a refused state changed the instrument");
    checkRanges(plug);
    const StoreState beforeHost = captureStore(plug);
    const int hostEnd = plug.unserializeKettleToneState(image, start);
    if (hostEnd != end) fail("the host-state read ended elsewhere");
    if (hostEnd < 0 && !(captureStore(plug) == beforeHost))
        fail("a refused host state changed the instrument");
    if (plug.IsRestoringHostState()) fail("the host-state flag stayed set");
    // The slot list itself must still serialise and read back.
    IByteChunk block;
    plug.SerializePresets(block);
    if (plug.UnserializePresets(block, 0) != block.Size())
        fail("the program list no longer round-trips");
#endif
    checkRanges(plug);
    return 0;
}
