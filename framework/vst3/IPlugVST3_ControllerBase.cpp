/*
 * Builds and serves the lists a VST 3 host reads from the controller. PublishParameters rebuilds
 * the published parameter and unit vectors from the plug, and the Fill methods copy one entry at a
 * time into SDK structs. Parameters are pushed as the instrument's own, then the preset parameter,
 * then the MIDI controller parameters channel by channel, and FindParam's binary search needs that
 * order to be ascending by id. Units are created per parameter group under the root, plus a MIDI
 * CCs unit with one child per channel. The host's channel context attributes are read into
 * ChannelContextInfo key by key.
 */
#include "framework/vst3/IPlugVST3_ControllerBase.h"

#include "framework/vst3/vst3_strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{

std::string MidiControllerName(int number)
{
    static const char* const kNames[130] = {"BankSel.MSB", "Modulation",   "BreathCtrl",
                                            nullptr,       "Foot Ctrl",    "Porta.Time",
                                            "DataEntMSB",  "MainVolume",   "Balance",
                                            nullptr,       "Pan",          "Expression",
                                            "FXControl1",  "FXControl2",   nullptr,
                                            nullptr,       "Gen.Purp.1",   "Gen.Purp.2",
                                            "Gen.Purp.3",  "Gen.Purp.4",   nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       nullptr,        "BankSel.LSB",
                                            "Modul. LSB",  "BrthCt LSB",   nullptr,
                                            "FootCt LSB",  "Port.T LSB",   "DataEntLSB",
                                            "MainVolLSB",  "BalanceLSB",   nullptr,
                                            "Pan LSB",     "Expr. LSB",    nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            "Gen.P.1LSB",  "Gen.P.2LSB",   "Gen.P.3LSB",
                                            "Gen.P.4LSB",  nullptr,        nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       "Damper Ped",   "Porta. Ped",
                                            "Sostenuto ",  "Soft Pedal",   "Legato Sw",
                                            "Hold 2",      "SoundCont 1",  "SoundCont 2",
                                            "SoundCont 3", "SoundCont 4",  "SoundCont 5",
                                            "SoundCont 6", "SoundCont 7",  "SoundCont 8",
                                            "SoundCont 9", "SoundCont 10", "Gen.Purp.5",
                                            "Gen.Purp.6",  "Gen.Purp.7",   "Gen.Purp.8",
                                            "Portamento",  nullptr,        nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       "FX 1 Depth",   "FX 2 Depth",
                                            "FX 3 Depth",  "FX 4 Depth",   "FX 5 Depth",
                                            "Data Incr",   "Data Decr",    "Non-RegLSB",
                                            "Non-RegMSB",  "Reg LSB",      "Reg MSB",
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       nullptr,        nullptr,
                                            nullptr,       "Reset Ctrl",   "Local Ctrl",
                                            "AllNoteOff",  "OmniModOff",   "OmniModeOn",
                                            "MonoModeOn",  "PolyModeOn",   "Channel Aftertouch",
                                            "Pitch Bend"};
    // A name is returned only where the table has one; a gap or an out-of-range number falls back
    // to a generic label, e.g. 3 gives "Contr. 3".
    if (number >= 0 && number < 130 && kNames[number]) return kNames[number];
    char text[32];
    std::snprintf(text, sizeof(text), "Contr. %d", number);
    return text;
}

UnitID IPlugVST3ControllerBase::UnitForGroup(const char* group)
{
    // A missing or empty group puts the parameter in the root unit.
    if (!group || !group[0]) return kRootUnitId;
    // Groups are matched by name among the root's children, so parameters sharing a group share
    // one unit.
    for (const Unit& unit : mPublishedUnits)
        if (unit.parentId == kRootUnitId && unit.name == group) return unit.id;
    Unit unit;
    // A new id is the unit count plus one, e.g. with only the root published the first group gets
    // 2.
    unit.id = static_cast<UnitID>(mPublishedUnits.size()) + 1;
    unit.parentId = kRootUnitId;
    unit.name = group;
    mPublishedUnits.push_back(unit);
    return unit.id;
}

void IPlugVST3ControllerBase::PublishParameters(IPlugAPIBase& plug, bool midiControllers)
{
    // Both lists are rebuilt from scratch on each call, so nothing from an earlier call survives.
    mPublishedParams.clear();
    mPublishedUnits.clear();
    mNumPrograms = plug.NPresets();

    Unit root;
    root.id = kRootUnitId;
    root.name = "Root";
    // The root points to the program list only when the plug has presets; the list uses the preset
    // parameter's id as its own.
    root.programListId =
        mNumPrograms > 0 ? static_cast<ProgramListID>(kPresetParam) : kNoProgramListId;
    mPublishedUnits.push_back(root);

    for (int i = 0; i < plug.NParams(); ++i)
    {
        const IParam* param = plug.GetParam(i);
        PublishedParam published;
        published.id = static_cast<ParamID>(i);
        published.title = param->GetName();
        published.units = param->GetLabel();
        const bool discrete =
            param->Type() != IParam::kTypeDouble && param->Type() != IParam::kTypeNone;
        // Discrete parameters report their range rounded to the nearest integer, e.g. a range of
        // 3.9999 gives 4 steps; double and untyped ones report 0, which marks them continuous.
        published.stepCount = discrete ? static_cast<int32>(param->GetRange() + 0.5) : 0;
        // Clamped into 0..1, the normalised range ParameterInfo carries.
        published.defaultNormalized = std::min(std::max(param->GetDefault(true), 0.0), 1.0);
        published.flags = param->GetCanAutomate() ? ParameterInfo::kCanAutomate : 0;
        if (param->Type() == IParam::kTypeEnum) published.flags |= ParameterInfo::kIsList;
        // Units are created as groups are first seen, so unit order follows parameter order.
        published.unitId = UnitForGroup(param->GetGroup());
        published.value = param->GetNormalized();
        mPublishedParams.push_back(published);
    }

    if (mNumPrograms > 0)
    {
        PublishedParam preset;
        preset.id = kPresetParam;
        preset.title = "Preset";
        // The preset parameter steps through programs 0 to n-1, e.g. 8 presets give 7 steps.
        preset.stepCount = mNumPrograms - 1;
        preset.flags = ParameterInfo::kIsProgramChange;
        mPublishedParams.push_back(preset);
    }

    if (midiControllers)
    {
        Unit controllers;
        // The MIDI CCs unit and its per-channel children come after the group units, with the same
        // count-plus-one ids.
        controllers.id = static_cast<UnitID>(mPublishedUnits.size()) + 1;
        controllers.parentId = kRootUnitId;
        controllers.name = "MIDI CCs";
        mPublishedUnits.push_back(controllers);
        for (int channel = 0; channel < kVST3NumCCChannels; ++channel)
        {
            Unit channelUnit;
            channelUnit.id = static_cast<UnitID>(mPublishedUnits.size()) + 1;
            channelUnit.parentId = controllers.id;
            channelUnit.name = "CH" + std::to_string(channel + 1);
            mPublishedUnits.push_back(channelUnit);
            for (int number = 0; number < kCountCtrlNumber; ++number)
            {
                PublishedParam cc;
                // Ids run channel by channel, e.g. channel 1, number 7 is kMIDICCParamStartIdx +
                // kCountCtrlNumber + 7.
                cc.id = kMIDICCParamStartIdx +
                        static_cast<ParamID>(channel * kCountCtrlNumber + number);
                cc.title = MidiControllerName(number);
                // Pitch bend rests at its centre, 0.5; every other controller starts at 0.
                cc.defaultNormalized = number == kPitchBend ? 0.5 : 0.0;
                cc.value = cc.defaultNormalized;
                cc.unitId = channelUnit.id;
                mPublishedParams.push_back(cc);
            }
        }
    }
}

tresult IPlugVST3ControllerBase::FillParameterInfo(int32 index, ParameterInfo& info) const
{
    if (index < 0 || index >= ParameterCount()) return kInvalidArgument;
    const PublishedParam& param = mPublishedParams[static_cast<size_t>(index)];
    // Zeroing first leaves every field not set below, and the unused tails of the strings, at 0.
    std::memset(&info, 0, sizeof(info));
    info.id = param.id;
    Utf8ToUtf16(param.title.c_str(), info.title, 128);
    Utf8ToUtf16("", info.shortTitle, 128);
    Utf8ToUtf16(param.units.c_str(), info.units, 128);
    info.stepCount = param.stepCount;
    info.defaultNormalizedValue = param.defaultNormalized;
    info.unitId = param.unitId;
    info.flags = param.flags;
    return kResultTrue;
}

IPlugVST3ControllerBase::PublishedParam* IPlugVST3ControllerBase::FindParam(ParamID id)
{
    // The list is in ascending id order.
    auto it = std::lower_bound(mPublishedParams.begin(), mPublishedParams.end(), id,
                               [](const PublishedParam& p, ParamID value) { return p.id < value; });
    // lower_bound finds the first id not below the one asked for; if that entry's id differs, the
    // id was never published and nullptr is returned.
    return it != mPublishedParams.end() && it->id == id ? &*it : nullptr;
}

const IPlugVST3ControllerBase::PublishedParam* IPlugVST3ControllerBase::FindParam(ParamID id) const
{
    // Shares the search with the non-const overload; the cast only lets this call it, and the
    // result goes back out as const.
    return const_cast<IPlugVST3ControllerBase*>(this)->FindParam(id);
}

tresult IPlugVST3ControllerBase::FillUnitInfo(int32 index, UnitInfo& info) const
{
    if (index < 0 || index >= UnitCount()) return kInvalidArgument;
    const Unit& unit = mPublishedUnits[static_cast<size_t>(index)];
    info.id = unit.id;
    info.parentUnitId = unit.parentId;
    Utf8ToUtf16(unit.name.c_str(), info.name, 128);
    info.programListId = unit.programListId;
    return kResultTrue;
}

tresult IPlugVST3ControllerBase::FillProgramListInfo(int32 index, ProgramListInfo& info) const
{
    // There is at most one program list, so only index 0 is valid, and only when presets exist.
    if (index != 0 || !HasProgramList()) return kInvalidArgument;
    info.id = static_cast<ProgramListID>(kPresetParam);
    Utf8ToUtf16("Factory Presets", info.name, 128);
    info.programCount = mNumPrograms;
    return kResultTrue;
}

bool IPlugVST3ControllerBase::MidiControllerParamId(int32 busIndex, int16 channel,
                                                    CtrlNumber number, ParamID& id)
{
    // Only bus 0, channels below kMidiChannels and numbers below kCountCtrlNumber map; anything
    // else returns false with id untouched. E.g. channel 5, number 7 gives kMIDICCParamStartIdx +
    // 7, the same id as channel 0.
    if (busIndex != 0 || channel < 0 || channel >= kMidiChannels || number < 0 ||
        number >= kCountCtrlNumber)
        return false;
    // The instrument treats every channel alike: a keyboard on any channel reaches the
    // parameters published for the first.
    id = kMIDICCParamStartIdx + static_cast<ParamID>(number);
    return true;
}

tresult IPlugVST3ControllerBase::SetChannelContextInfos(IAttributeList* list)
{
    if (!list) return kResultFalse;

    auto readString = [list](const char* key, std::string& target)
    {
        String128 text{};
        // A string is copied only when the host has that key; a key it lacks leaves the previous
        // value in place.
        if (list->getString(key, text, sizeof(text)) == kResultTrue)
        {
            text[127] = 0; // a host that fills the whole field leaves no terminator
            target = Utf16ToUtf8(text, 128);
        }
    };
    readString(ChannelContext::kChannelNameKey, mChannelContext.name);
    readString(ChannelContext::kChannelUIDKey, mChannelContext.uid);
    readString(ChannelContext::kChannelIndexNamespaceKey, mChannelContext.indexNamespace);

    int64 value = 0;
    // The integer keys follow the same rule: a missing key keeps the earlier value. The colour is
    // narrowed to 32 bits.
    if (list->getInt(ChannelContext::kChannelIndexKey, value) == kResultTrue)
        mChannelContext.index = value;
    if (list->getInt(ChannelContext::kChannelColorKey, value) == kResultTrue)
        mChannelContext.colour = static_cast<uint32>(value);
    if (list->getInt(ChannelContext::kChannelIndexNamespaceOrderKey, value) == kResultTrue)
        mChannelContext.indexNamespaceOrder = value;
    if (list->getInt(ChannelContext::kChannelPluginLocationKey, value) == kResultTrue)
    {
        // Known locations map to short names; any other value becomes "unknown!", the same as the
        // field's initial value.
        switch (value)
        {
        case ChannelContext::kPreVolumeFader:
            mChannelContext.location = "PreVolFader";
            break;
        case ChannelContext::kPostVolumeFader:
            mChannelContext.location = "PostVolFader";
            break;
        case ChannelContext::kUsedAsPanner:
            mChannelContext.location = "UsedAsPanner";
            break;
        default:
            mChannelContext.location = "unknown!";
            break;
        }
    }
    return kResultTrue;
}

} // namespace iplug
