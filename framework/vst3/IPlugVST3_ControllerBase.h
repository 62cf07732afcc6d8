#pragma once

// The controller half of the VST 3 adapter: the parameters, units and program list published
// to the host, MIDI controller parameters and their mapping, and the host's channel context.
//
// Threads: everything here runs on the host's main (UI) thread.

#include "framework/IPlugAPIBase.h"
#include "framework/vst3/IPlugVST3_ProcessorBase.h"
#include "framework/vst3/vst3_controller.h"
#include "framework/vst3/vst3_processor.h"

#include <string>
#include <vector>

namespace iplug
{

// The name of MIDI controller parameter `number` (0..127, 128 channel pressure, 129 pitch
// bend), as hosts show it.
std::string MidiControllerName(int number);

class IPlugVST3ControllerBase
{
public:
    // One parameter as the host sees it.
    struct PublishedParam
    {
        Steinberg::Vst::ParamID id = 0;
        std::string title;
        std::string units;
        Steinberg::int32 stepCount = 0;
        double defaultNormalized = 0.0;
        Steinberg::Vst::UnitID unitId = Steinberg::Vst::kRootUnitId;
        Steinberg::int32 flags = 0;
        double value = 0.0; // normalised; for the instrument's own ids the IParam is the truth
    };

    struct Unit
    {
        Steinberg::Vst::UnitID id = 0;
        Steinberg::Vst::UnitID parentId = Steinberg::Vst::kNoParentUnitId;
        std::string name;
        Steinberg::Vst::ProgramListID programListId = Steinberg::Vst::kNoProgramListId;
    };

    // The host's description of the channel the plug-in sits in (not used by the instrument).
    struct ChannelContextInfo
    {
        std::string name;
        std::string uid;
        std::string indexNamespace;
        std::string location = "unknown!";
        Steinberg::int64 index = 0;
        Steinberg::int64 indexNamespaceOrder = 0;
        Steinberg::uint32 colour = 0;
    };

    // Publishes the instrument's parameters, the program parameter and list (when there are
    // programs) and the MIDI controller parameters (when the plug-in takes MIDI).
    void PublishParameters(IPlugAPIBase& plug, bool midiControllers);

    Steinberg::int32 ParameterCount() const
    {
        return static_cast<Steinberg::int32>(mPublishedParams.size());
    }
    Steinberg::tresult FillParameterInfo(Steinberg::int32 index,
                                         Steinberg::Vst::ParameterInfo& info) const;
    PublishedParam* FindParam(Steinberg::Vst::ParamID id);
    const PublishedParam* FindParam(Steinberg::Vst::ParamID id) const;

    Steinberg::int32 UnitCount() const
    {
        return static_cast<Steinberg::int32>(mPublishedUnits.size());
    }
    Steinberg::tresult FillUnitInfo(Steinberg::int32 index, Steinberg::Vst::UnitInfo& info) const;
    bool HasProgramList() const { return mNumPrograms > 0; }
    Steinberg::tresult FillProgramListInfo(Steinberg::int32 index,
                                           Steinberg::Vst::ProgramListInfo& info) const;
    int NumPrograms() const { return mNumPrograms; }

    // Controller id of a MIDI controller, pressure (128) or pitch bend (129) on any of the 16
    // MIDI channels (0..15), all answered with the first channel's parameters; false for
    // another bus, channel or number.
    static bool MidiControllerParamId(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                      Steinberg::Vst::CtrlNumber number,
                                      Steinberg::Vst::ParamID& id);

    Steinberg::tresult SetChannelContextInfos(Steinberg::Vst::IAttributeList* list);
    const ChannelContextInfo& GetChannelContext() const { return mChannelContext; }

private:
    Steinberg::Vst::UnitID UnitForGroup(const char* group);

    std::vector<PublishedParam> mPublishedParams;
    std::vector<Unit> mPublishedUnits;
    int mNumPrograms = 0;
    ChannelContextInfo mChannelContext;
};

} // namespace iplug
