/*
 * Declares the audio half of the binary interface: the component that reports buses, routing and
 * state, the processor that receives audio blocks, and the records and host-side collections
 * exchanged on each block. setupProcessing receives a ProcessSetup, and each process call receives
 * a ProcessData whose pointers lead to AudioBusBuffers, to IParameterChanges holding one
 * IParamValueQueue per changed parameter, to IEventList entries of the Event union and to an
 * optional ProcessContext. Static_asserts trace the size and key offsets of each record so padding
 * matches what hosts expect, and interface methods stay in vtable slot order.
 */
#pragma once

// The component and audio-processor side of the VST 3 binary interface: IComponent,
// IAudioProcessor, buses, process data, events and parameter changes.

#include "framework/vst3/vst3_base.h"

namespace Steinberg
{
namespace Vst
{

// MediaType, BusDirection and BusType are int32 aliases, so these enumerators convert implicitly
// where IComponent's bus methods take them.
enum MediaTypes : int32
{
    kAudio = 0,
    kEvent = 1,
    kNumMediaTypes = 2,
};

enum BusDirections : int32
{
    kInput = 0,
    kOutput = 1,
};

enum BusTypes : int32
{
    kMain = 0,
    kAux = 1,
};

enum IoModes : int32
{
    kSimple = 0,
    kAdvanced = 1,
    kOfflineProcessing = 2,
};

// Three int32 fields take 12 bytes, the 256-byte name ends at 268, and busType plus flags reach
// 276 with no padding.
struct BusInfo
{
    // Bits OR-ed into flags; both set give 3.
    enum BusFlags : uint32
    {
        kDefaultActive = 1,
        kIsControlVoltage = 2,
    };

    MediaType mediaType;
    BusDirection direction;
    int32 channelCount; // an event bus: the number of MIDI channels
    String128 name;
    BusType busType;
    uint32 flags;
};

// Three int32 fields, 12 bytes; getRoutingInfo takes both records by reference.
struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel; // -1: all channels
};

static_assert(sizeof(BusInfo) == 276, "BusInfo layout");
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo layout");

// After FUnknown in slots 0 to 2 and IPluginBase in 3 and 4, getControllerClassId is slot 5 and
// getState slot 13.
class IComponent : public IPluginBase
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

    // The TUID parameter decays to a char pointer, so the callee writes 16 raw identifier bytes
    // into the caller's array.
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

protected:
    ~IComponent() = default;
};

// Speaker bits and arrangements.
namespace SpeakerArr
{
// SpeakerArrangement is uint64, and these values are exchanged through setBusArrangements and
// getBusArrangement.
constexpr SpeakerArrangement kEmpty = 0;
constexpr SpeakerArrangement kMono = 1ull << 19;
constexpr SpeakerArrangement kStereo = 0x3;
} // namespace SpeakerArr

// Values of the symbolicSampleSize fields and of canProcessSampleSize's argument; they decide
// which AudioBusBuffers union member holds the channel pointers.
enum SymbolicSampleSizes : int32
{
    kSample32 = 0,
    kSample64 = 1,
};

enum ProcessModes : int32
{
    kRealtime = 0,
    kPrefetch = 1,
    kOffline = 2,
};

// getTailSamples returns uint32, so the infinite-tail marker is its largest value, 4294967295,
// while kNoTail is 0.
constexpr uint32 kNoTail = 0;
constexpr uint32 kInfiniteTail = 0xFFFFFFFF;

// Three int32 fields take 12 bytes, so 4 padding bytes align sampleRate at 16 and the record
// totals 24.
struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

// numChannels is followed by 4 padding bytes that align the 64-bit silenceFlags at 8, and the
// pointer union sits at 16 for 24 bytes in all.
struct AudioBusBuffers
{
    int32 numChannels;
    // For example channels 0 and 2 silent give binary 101 = 5; a uint64 covers channels 0 to 63.
    uint64 silenceFlags; // bit n: channel n is silent
    // Both members share the same 8 bytes, so only the one matching symbolicSampleSize may be
    // read.
    union
    {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct FrameRate
{
    enum FrameRateFlags : uint32
    {
        kPullDownRate = 1,
        kDropRate = 2,
    };
    uint32 framesPerSecond;
    uint32 flags;
};

// Four bytes: two uint8 and one int16, so it needs no padding inside ProcessContext.
struct Chord
{
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

// state takes 4 bytes and 4 padding bytes align sampleRate at 8; seven 8-byte fields fill 16..72,
// tempo sits at 72, the time signature at 80..88, chord at 88, smpteOffsetSubframes at 92,
// frameRate at 96 and samplesToNextClock at 104, padded from 108 to 112.
struct ProcessContext
{
    // Bits OR-ed into state; playing with a valid tempo is 2 | 1024 = 1026, and bit 0 is not used
    // by these values.
    enum StatesAndFlags : uint32
    {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18,
    };

    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

// Only pointers to these appear in ProcessData, so forward declarations suffice; both are defined
// further down this file.
class IParameterChanges;
class IEventList;

// Five int32 fields take 20 bytes, 4 padding bytes align inputs at 24, and the seven pointers fill
// 24..80.
struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    // numInputs and numOutputs give how many AudioBusBuffers records the inputs and outputs
    // pointers lead to.
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges; // may be null
    IEventList* inputEvents;                   // may be null
    IEventList* outputEvents;                  // may be null
    ProcessContext* processContext;            // may be null
};

static_assert(sizeof(ProcessSetup) == 24, "ProcessSetup layout");
static_assert(offsetof(ProcessSetup, sampleRate) == 16, "ProcessSetup layout");
static_assert(sizeof(AudioBusBuffers) == 24, "AudioBusBuffers layout");
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16, "AudioBusBuffers layout");
static_assert(sizeof(ProcessContext) == 112, "ProcessContext layout");
static_assert(offsetof(ProcessContext, tempo) == 72, "ProcessContext layout");
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104, "ProcessContext layout");
static_assert(sizeof(ProcessData) == 80, "ProcessData layout");
static_assert(offsetof(ProcessData, inputs) == 24, "ProcessData layout");

// Slots 3 to 10 follow FUnknown, from setBusArrangements to getTailSamples.
class IAudioProcessor : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

    // Each arrangement array is paired with its count, so numIns entries are read from inputs and
    // numOuts from outputs.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                       SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;

protected:
    ~IAudioProcessor() = default;
};

// What the processor reads from the process context (asked once before activation).
class IProcessContextRequirements : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

    // Bits combined into the uint32 returned by getProcessContextRequirements; needing tempo and
    // transport state gives 64 | 1024 = 1088.
    enum Flags : uint32
    {
        kNeedSystemTime = 1 << 0,
        kNeedContinousTimeSamples = 1 << 1,
        kNeedProjectTimeMusic = 1 << 2,
        kNeedBarPositionMusic = 1 << 3,
        kNeedCycleMusic = 1 << 4,
        kNeedSamplesToNextClock = 1 << 5,
        kNeedTempo = 1 << 6,
        kNeedTimeSignature = 1 << 7,
        kNeedChord = 1 << 8,
        kNeedFrameRate = 1 << 9,
        kNeedTransportState = 1 << 10,
    };

    virtual uint32 getProcessContextRequirements() = 0;

protected:
    ~IProcessContextRequirements() = default;
};

// Automation points of one parameter inside one block (host side).
class IParamValueQueue : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    // getPoint takes a position from 0 to getPointCount() - 1 and returns the offset and value
    // through references; addPoint reports through index the position it used.
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;

protected:
    ~IParamValueQueue() = default;
};

// The queues of every parameter that changed in one block (host side).
class IParameterChanges : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

    virtual int32 getParameterCount() = 0;
    // Indexed by position, not ParamID; each queue's getParameterId tells which parameter it
    // holds, and addParameterData reports its position through index.
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;

protected:
    ~IParameterChanges() = default;
};

// Two int16 and four 4-byte fields make 20 bytes with no padding.
struct NoteOnEvent
{
    int16 channel;
    int16 pitch;    // 0..127
    float tuning;   // cents
    float velocity; // 0..1
    int32 length;
    int32 noteId; // -1: none
};

struct NoteOffEvent
{
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

// size counts the bytes behind the bytes pointer; two uint32 fields put that pointer at 8, for 16
// bytes.
struct DataEvent
{
    enum DataTypes : uint32
    {
        kMidiSysEx = 0,
    };
    uint32 size;
    uint32 type;
    const uint8* bytes;
};

struct PolyPressureEvent
{
    int16 channel;
    int16 pitch;
    float pressure; // 0..1
    int32 noteId;
};

struct NoteExpressionValueEvent
{
    uint32 typeId;
    int32 noteId;
    double value;
};

// Three 4-byte fields end at 12, so 4 padding bytes align text at 16 and the record is 24 bytes,
// the largest Event union member.
struct NoteExpressionTextEvent
{
    uint32 typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};

struct ChordEvent
{
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

// Three 16-bit fields take 6 bytes and 2 padding bytes align text at 8, giving the asserted 16.
struct ScaleEvent
{
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct LegacyMIDICCOutEvent
{
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

// The header holds busIndex at 0, sampleOffset at 4, ppqPosition at 8, flags at 16 and type at 18;
// 4 padding bytes align the union at 24, and its largest member, 24 bytes, ends the record at 48.
struct Event
{
    // Bits OR-ed into flags; the two reserved bits are 16384 and 32768.
    enum EventFlags : uint16
    {
        kIsLive = 1,
        kUserReserved1 = 1 << 14,
        kUserReserved2 = 1 << 15,
    };

    // type selects which union member holds data; kLegacyMIDICCOutEvent is the largest uint16,
    // 65535, so it still fits the type field.
    enum EventTypes : uint16
    {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        kLegacyMIDICCOutEvent = 65535,
    };

    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    union
    {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

static_assert(sizeof(NoteOnEvent) == 20, "NoteOnEvent layout");
static_assert(sizeof(NoteOffEvent) == 16, "NoteOffEvent layout");
static_assert(sizeof(DataEvent) == 16, "DataEvent layout");
static_assert(sizeof(PolyPressureEvent) == 12, "PolyPressureEvent layout");
static_assert(sizeof(NoteExpressionTextEvent) == 24, "NoteExpressionTextEvent layout");
static_assert(sizeof(ScaleEvent) == 16, "ScaleEvent layout");
static_assert(sizeof(LegacyMIDICCOutEvent) == 4, "LegacyMIDICCOutEvent layout");
static_assert(sizeof(Event) == 48, "Event layout");
static_assert(offsetof(Event, type) == 18, "Event layout");
static_assert(offsetof(Event, noteOn) == 24, "Event layout");

class IEventList : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

    virtual int32 getEventCount() = 0;
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;

protected:
    ~IEventList() = default;
};

// MIDI controller numbers of IMidiMapping and of legacy controller output events.
enum ControllerNumbers : int32
{
    kCtrlModWheel = 1,
    kCtrlSustainOnOff = 64,
    kCtrlAllSoundsOff = 120,
    kCtrlAllNotesOff = 123,
    // kAfterTouch and kPitchBend lie above 127, beyond the range of 7-bit controller numbers.
    kAfterTouch = 128,
    kPitchBend = 129,
    // kCountCtrlNumber and kCtrlProgramChange both equal 130, so a switch over this enum cannot
    // list both as cases and the value alone cannot tell them apart.
    kCountCtrlNumber = 130,
    kCtrlProgramChange = 130,
    kCtrlPolyPressure = 131,
    kCtrlQuarterFrame = 132,
};

// Messages between two separate halves of a plug-in (not used by a one-object plug-in).
class IAttributeList : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);

    using AttrID = const char*;

    // Integer attributes travel as int64 and float attributes as double, whatever narrower type
    // the caller keeps.
    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    // Text is char16, so a String128 buffer is passed to getString with sizeInBytes 256, not 128.
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // sizeInBytes counts bytes, not characters.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // getBinary hands back a pointer and a byte count through references rather than filling a
    // caller buffer.
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;

protected:
    ~IAttributeList() = default;
};

class IMessage : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);

    // A message carries an FIDString id plus the IAttributeList returned by getAttributes.
    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;

protected:
    ~IMessage() = default;
};

class IConnectionPoint : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

    // connect receives the other side's IConnectionPoint, and notify delivers an IMessage across
    // that link.
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;

protected:
    ~IConnectionPoint() = default;
};

} // namespace Vst
} // namespace Steinberg
