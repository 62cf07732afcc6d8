/*
 * Builds the program and parameter listings of an instrument bundle. Each function loads the
 * bundle into a Loaded, asks its edit controller through VST 3 interfaces, and assembles the whole
 * listing in text; any failure leaves a reason in error. The Loaded is a local, so the instrument
 * is torn down when the function returns.
 */
#include "host/listing.h"

#include "framework/ProgramStore.h"
#include "framework/vst3/vst3_strings.h"
#include "host/vst3host.h"

#include <cstdio>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tarnhost
{

namespace
{

// An instrument created from the bundle, initialised but not started: enough to ask its
// controller.
struct Loaded
{
    // Members are destroyed in reverse order, so instance goes before host and module.
    Module module;
    HostApplication host{"tarn-render"};
    Instance instance;

    bool load(const std::string& bundle, std::string& error)
    {
        // A bundle that loads but yields no instance, or an instance without a controller, is an
        // error.
        if (!module.load(bundle, error) || !instance.create(module.factory(), host, error))
            return false;
        if (!instance.controller)
        {
            error = "the instrument has no edit controller";
            return false;
        }
        return true;
    }
};

std::string Format(const char* format, double value)
{
    char text[64];
    // snprintf cuts the text at 63 characters; %g keeps six significant digits, so 1234567 gives
    // "1.23457e+06".
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

} // namespace

bool ListPrograms(const std::string& bundle, std::string& text, std::string& error)
{
    Loaded loaded;
    if (!loaded.load(bundle, error)) return false;
    // Null when the controller lacks IUnitInfo, which leaves zero lists; otherwise the reference
    // is released after the loop.
    IUnitInfo* units = QueryInterface<IUnitInfo>(loaded.instance.controller);
    const int32 lists = units ? units->getProgramListCount() : 0;
    text.clear();
    for (int32 list = 0; list < lists; ++list)
    {
        ProgramListInfo info{};
        if (units->getProgramListInfo(list, info) != kResultOk) continue;
        // List names are printed only when there is more than one list.
        if (lists > 1) text += Utf16ToUtf8(info.name, 128) + ":\n";
        std::vector<std::string> names;
        for (int32 program = 0; program < info.programCount; ++program)
        {
            String128 name = {};
            // A name that cannot be read is listed as empty, so the following names keep their
            // positions.
            if (units->getProgramName(info.id, program, name) != kResultOk) name[0] = 0;
            names.push_back(Utf16ToUtf8(name, 128));
        }
        text += iplug::ProgramListText(names);
    }
    if (units) units->release();
    // Covers a missing IUnitInfo, zero lists, and lists whose info could not be read.
    if (text.empty())
    {
        error = "the instrument offers no program list";
        return false;
    }
    return true;
}

bool ListParams(const std::string& bundle, std::string& text, std::string& error)
{
    Loaded loaded;
    if (!loaded.load(bundle, error)) return false;
    IEditController* controller = loaded.instance.controller;
    text = "id\ttitle\trange\tunit\tdefault\n";
    ParameterInfo info{};
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        if (controller->getParameterInfo(i, info) != kResultOk) continue;
        // The range is the plain values at normalized 0 and 1, for example "20 to 20000".
        const double low = controller->normalizedParamToPlain(info.id, 0.0);
        const double high = controller->normalizedParamToPlain(info.id, 1.0);
        String128 shown = {};
        std::string fallback =
            Format("%g", controller->normalizedParamToPlain(info.id, info.defaultNormalizedValue));
        // Uses the controller's own text for the default when it gives one, or the %g plain value
        // otherwise.
        const std::string defaultText =
            controller->getParamStringByValue(info.id, info.defaultNormalizedValue, shown) ==
                    kResultOk
                ? Utf16ToUtf8(shown, 128)
                : fallback;
        text += std::to_string(info.id) + "\t" + Utf16ToUtf8(info.title, 128) + "\t" +
                Format("%g", low) + " to " + Format("%g", high) + "\t" +
                Utf16ToUtf8(info.units, 128) + "\t" + defaultText + "\n";
    }
    return true;
}

} // namespace tarnhost
