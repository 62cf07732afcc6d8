/*
 * Declares the edit-controller half of the plug-in binary interface as pure abstract classes plus
 * fixed-layout records that host and plug-in exchange by pointer or reference. A caller reaches
 * each interface through queryInterface with that class's iid and then calls its virtual methods,
 * whose declaration order fixes the vtable slots, so adding, removing or reordering a method
 * breaks every host. Records such as ParameterInfo, UnitInfo and ProgramListInfo are filled
 * through reference parameters of the getters, and static_asserts pin their sizes and key offsets.
 * The plug-in calls back into the host through IComponentHandler, IComponentHandler2, IUnitHandler
 * and IHostApplication.
 */
#pragma once

// The edit-controller side of the VST 3 binary interface: IEditController, parameters, units
// and program lists, MIDI mapping, channel context, the host's component handler and host
// application.

#include "framework/vst3/vst3_base.h"

namespace Steinberg
{

// createView only returns a pointer to IPlugView, so an incomplete forward declaration is enough
// here.
class IPlugView;

namespace Vst
{

struct ParameterInfo
{
    // Bit values OR-ed into the flags field; for example an automatable bypass switch is
    // kCanAutomate | kIsBypass = 1 + 65536 = 65537.
    enum ParameterFlags : int32
    {
        kNoFlags = 0,
        kCanAutomate = 1,
        kIsReadOnly = 2,
        kIsWrapAround = 4,
        kIsList = 8,
        kIsHidden = 16,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };

    ParamID id;
    // Each String128 is 128 char16 units, which is 256 bytes, so the three strings after the
    // 4-byte id put stepCount at 4 + 3 * 256 = 772.
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount; // 0 continuous, 1 toggle, n: n + 1 discrete values
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// The asserted size traces as: stepCount fills 772..776, the double is 8-aligned and lands exactly
// at 776, and unitId plus flags take 784..792, leaving no tail padding.
static_assert(sizeof(ParameterInfo) == 792, "ParameterInfo layout");
static_assert(offsetof(ParameterInfo, stepCount) == 772, "ParameterInfo layout");
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776, "ParameterInfo layout");

// Bits OR-ed into the argument of IComponentHandler::restartComponent; announcing both changed I/O
// and changed latency passes kIoChanged | kLatencyChanged = 2 + 8 = 10.
enum RestartFlags : int32
{
    kReloadComponent = 1,
    kIoChanged = 2,
    kParamValuesChanged = 4,
    kLatencyChanged = 8,
    kParamTitlesChanged = 16,
    kMidiCCAssignmentChanged = 32,
    kNoteExpressionChanged = 64,
    kIoTitlesChanged = 128,
    kPrefetchableSupportChanged = 256,
    kRoutingInfoChanged = 512,
    kKeyswitchChanged = 1024,
};

// The host's side of parameter edits. UI thread only.
class IComponentHandler : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

    // After the three FUnknown slots, beginEdit is slot 3 and restartComponent slot 6.
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;

protected:
    ~IComponentHandler() = default;
};

// Derives from FUnknown rather than IComponentHandler, so it is reached from the handler the
// plug-in was given, for example QueryInterface<IComponentHandler2>(handler), which yields nullptr
// when the host does not offer it and otherwise a counted reference that must be released.
class IComponentHandler2 : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);

    virtual tresult setDirty(TBool state) = 0;
    virtual tresult requestOpenEditor(FIDString name) = 0;
    virtual tresult startGroupEdit() = 0;
    virtual tresult finishGroupEdit() = 0;

protected:
    ~IComponentHandler2() = default;
};

// IPluginBase puts initialize and terminate in slots 3 and 4, so setComponentState sits in slot 5
// and createView in slot 17.
class IEditController : public IPluginBase
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    // paramIndex is an int32 position while the neighbouring methods take a ParamID, so an index
    // and an id must not be passed in place of each other.
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // The String128 parameter decays to a TChar pointer, so the callee writes into the caller's
    // 128-unit, 256-byte buffer.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                          String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string,
                                          ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* createView(FIDString name) = 0;

protected:
    ~IEditController() = default;
};

// Passed to IEditController2::setKnobMode through the KnobMode alias, a plain int32, so these
// enumerators convert implicitly.
enum KnobModes : int32
{
    kCircularMode = 0,
    kRelativCircularMode = 1,
    kLinearMode = 2,
};

// Sits beside IEditController rather than below it, so it is found by queryInterface on the same
// object and has its own slots 3 to 5.
class IEditController2 : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);

    virtual tresult setKnobMode(KnobMode mode) = 0;
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;

protected:
    ~IEditController2() = default;
};

class IMidiMapping : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

    // CtrlNumber is int16, wide enough for the ControllerNumbers values above 127 such as
    // kPitchBend = 129; the mapped parameter comes back through id.
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                CtrlNumber midiControllerNumber, ParamID& id) = 0;

protected:
    ~IMidiMapping() = default;
};

// Unit ids and program-list ids are int32 aliases, so the -1 sentinels below stay distinct from
// the root unit id 0.
constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;
constexpr int32 kAllProgramInvalid = -1;

struct UnitInfo
{
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo
{
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// Every member is 4-aligned, so neither record pads: UnitInfo is 4 + 4 + 256 + 4 = 268 and
// ProgramListInfo is 4 + 256 + 4 = 264 bytes.
static_assert(sizeof(UnitInfo) == 268, "UnitInfo layout");
static_assert(sizeof(ProgramListInfo) == 264, "ProgramListInfo layout");

class IUnitInfo : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;

protected:
    ~IUnitInfo() = default;
};

class IUnitHandler : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);

    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;

protected:
    ~IUnitHandler() = default;
};

// Forward-declared inside Steinberg::Vst to match its definition in vst3_processor.h;
// setChannelContextInfos needs only a pointer, so this header does not include that one.
class IAttributeList;

namespace ChannelContext
{

// The host's description of the channel (track) the plug-in sits in.
class IInfoListener : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);

    virtual tresult setChannelContextInfos(IAttributeList* list) = 0;

protected:
    ~IInfoListener() = default;
};

// These keys are const char* and so pass directly as IAttributeList::AttrID to the getters of the
// list handed to setChannelContextInfos.
constexpr const char* kChannelUIDKey = "channel uid";
constexpr const char* kChannelUIDLengthKey = "channel uid length";
constexpr const char* kChannelNameKey = "channel name";
constexpr const char* kChannelNameLengthKey = "channel name length";
constexpr const char* kChannelColorKey = "channel color";
constexpr const char* kChannelIndexKey = "channel index";
constexpr const char* kChannelIndexNamespaceOrderKey = "channel index namespace order";
constexpr const char* kChannelIndexNamespaceKey = "channel index namespace";
constexpr const char* kChannelIndexNamespaceLengthKey = "channel index namespace length";
constexpr const char* kChannelPluginLocationKey = "channel plugin location";

enum ChannelPluginLocation : int32
{
    kPreVolumeFader = 0,
    kPostVolumeFader = 1,
    kUsedAsPanner = 2,
};

} // namespace ChannelContext

// The host context handed to initialize.
class IHostApplication : public FUnknown
{
public:
    // IPluginBase::initialize receives only an FUnknown context, so this interface is reached with
    // QueryInterface<IHostApplication>(context), which returns nullptr when the context does not
    // offer it.
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

    virtual tresult getName(String128 name) = 0;
    // Both TUID parameters decay to char pointers to 16 raw identifier bytes in the byte order
    // MakeInterfaceId produces, not to text.
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;

protected:
    ~IHostApplication() = default;
};

} // namespace Vst
} // namespace Steinberg
