#pragma once

// The VST 3 adapter: one object that is at the same time the host's component, audio processor
// and edit controller (with units, program list and MIDI mapping). The instrument derives
// from it.
//
// Threads. process runs on the host's audio thread inside an AudioThreadScope; setupProcessing,
// setActive and setProcessing come from the host's processing context while no process call
// runs; everything else (controller calls, getState/setState, createView) comes from the
// host's main thread, also while processing runs. Parameter changes made there reach the
// engine through the framework's hand-over (IPlugAPIBase).

#include "framework/IPlugAPIBase.h"
#include "framework/IPlugDriver.h"
#include "framework/vst3/IPlugVST3_ControllerBase.h"
#include "framework/vst3/IPlugVST3_ProcessorBase.h"
#include "framework/vst3/vst3_controller.h"
#include "framework/vst3/vst3_processor.h"
#include "framework/vst3/vst3_view.h"

#include <atomic>

namespace iplug
{

class IPlugVST3;
class IPlugVST3View;

namespace vst3_detail
{

// IComponent and IEditController both declare setState and getState with the same signature;
// these two bridges give each interface its own code (the component carries the plug-in's
// state, the controller's own state is empty).
template <typename Plug> class ComponentStateBridge : public Steinberg::Vst::IComponent
{
public:
    Steinberg::tresult setState(Steinberg::IBStream* state) final
    {
        return static_cast<Plug*>(this)->SetComponentStateFromHost(state);
    }
    Steinberg::tresult getState(Steinberg::IBStream* state) final
    {
        return static_cast<Plug*>(this)->GetComponentStateForHost(state);
    }
};

template <typename Plug> class ControllerStateBridge : public Steinberg::Vst::IEditController
{
public:
    Steinberg::tresult setState(Steinberg::IBStream* state) final
    {
        return static_cast<Plug*>(this)->SetEditorState(state);
    }
    Steinberg::tresult getState(Steinberg::IBStream* state) final
    {
        return static_cast<Plug*>(this)->GetEditorState(state);
    }
};

} // namespace vst3_detail

class IPlugVST3 : public IPlugAPIBase,
                  public IPlugVST3ProcessorBase,
                  public IPlugVST3ControllerBase,
                  public vst3_detail::ComponentStateBridge<IPlugVST3>,
                  public Steinberg::Vst::IAudioProcessor,
                  public Steinberg::Vst::IProcessContextRequirements,
                  public vst3_detail::ControllerStateBridge<IPlugVST3>,
                  public Steinberg::Vst::IEditController2,
                  public Steinberg::Vst::IMidiMapping,
                  public Steinberg::Vst::IUnitInfo,
                  public Steinberg::Vst::ChannelContext::IInfoListener
{
public:
    // The framework's base class (the VST 3 interface of the same name is reached as
    // Steinberg::IPluginBase).
    using IPluginBase = iplug::IPluginBase;

    explicit IPlugVST3(const Config& config);
    ~IPlugVST3() override;

    // The object as the host holds it (its IComponent).
    Steinberg::FUnknown* AsUnknown() { return static_cast<Steinberg::Vst::IComponent*>(this); }

    // FUnknown
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override;
    Steinberg::uint32 release() override;

    // IPluginBase (both the component's and the controller's; the second call of either does
    // nothing and succeeds)
    Steinberg::tresult initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult terminate() override;

    // IComponent
    Steinberg::tresult getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 getBusCount(Steinberg::Vst::MediaType type,
                                 Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                  Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                      Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                   Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult setActive(Steinberg::TBool state) override;

    // IAudioProcessor
    Steinberg::tresult setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                          Steinberg::int32 numIns,
                                          Steinberg::Vst::SpeakerArrangement* outputs,
                                          Steinberg::int32 numOuts) override;
    Steinberg::tresult getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                         Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 getLatencySamples() override;
    Steinberg::tresult setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult setProcessing(Steinberg::TBool state) override;
    // Audio thread. Allocates nothing and takes no lock.
    Steinberg::tresult process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 getTailSamples() override;

    // IProcessContextRequirements
    Steinberg::uint32 getProcessContextRequirements() override;

    // IEditController
    Steinberg::tresult setComponentState(Steinberg::IBStream* state) override;
    Steinberg::int32 getParameterCount() override;
    Steinberg::tresult getParameterInfo(Steinberg::int32 paramIndex,
                                        Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult getParamStringByValue(Steinberg::Vst::ParamID id,
                                             Steinberg::Vst::ParamValue valueNormalized,
                                             Steinberg::Vst::String128 string) override;
    Steinberg::tresult getParamValueByString(Steinberg::Vst::ParamID id,
                                             Steinberg::Vst::TChar* string,
                                             Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue
    normalizedParamToPlain(Steinberg::Vst::ParamID id,
                           Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue
    plainParamToNormalized(Steinberg::Vst::ParamID id,
                           Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue getParamNormalized(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult setParamNormalized(Steinberg::Vst::ParamID id,
                                          Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* createView(Steinberg::FIDString name) override;

    // IEditController2
    Steinberg::tresult setKnobMode(Steinberg::Vst::KnobMode mode) override;
    Steinberg::tresult openHelp(Steinberg::TBool onlyCheck) override;
    Steinberg::tresult openAboutBox(Steinberg::TBool onlyCheck) override;

    // IMidiMapping
    Steinberg::tresult getMidiControllerAssignment(Steinberg::int32 busIndex,
                                                   Steinberg::int16 channel,
                                                   Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                   Steinberg::Vst::ParamID& id) override;

    // IUnitInfo
    Steinberg::int32 getUnitCount() override;
    Steinberg::tresult getUnitInfo(Steinberg::int32 unitIndex,
                                   Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 getProgramListCount() override;
    Steinberg::tresult getProgramListInfo(Steinberg::int32 listIndex,
                                          Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult getProgramName(Steinberg::Vst::ProgramListID listId,
                                      Steinberg::int32 programIndex,
                                      Steinberg::Vst::String128 name) override;
    Steinberg::tresult getProgramInfo(Steinberg::Vst::ProgramListID listId,
                                      Steinberg::int32 programIndex,
                                      Steinberg::Vst::CString attributeId,
                                      Steinberg::Vst::String128 attributeValue) override;
    Steinberg::tresult hasProgramPitchNames(Steinberg::Vst::ProgramListID listId,
                                            Steinberg::int32 programIndex) override;
    Steinberg::tresult getProgramPitchName(Steinberg::Vst::ProgramListID listId,
                                           Steinberg::int32 programIndex,
                                           Steinberg::int16 midiPitch,
                                           Steinberg::Vst::String128 name) override;
    Steinberg::Vst::UnitID getSelectedUnit() override;
    Steinberg::tresult selectUnit(Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult getUnitByBus(Steinberg::Vst::MediaType type,
                                    Steinberg::Vst::BusDirection dir, Steinberg::int32 busIndex,
                                    Steinberg::int32 channel,
                                    Steinberg::Vst::UnitID& unitId) override;
    Steinberg::tresult setUnitProgramData(Steinberg::int32 listOrUnitId,
                                          Steinberg::int32 programIndex,
                                          Steinberg::IBStream* data) override;

    // ChannelContext::IInfoListener
    Steinberg::tresult setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

    // State: the component's state is the instrument's state chunk followed by the bypass flag
    // as a 4-byte integer; the controller keeps no state of its own.
    Steinberg::tresult SetComponentStateFromHost(Steinberg::IBStream* state);
    Steinberg::tresult GetComponentStateForHost(Steinberg::IBStream* state);
    Steinberg::tresult SetEditorState(Steinberg::IBStream* state);
    Steinberg::tresult GetEditorState(Steinberg::IBStream* state);

    // Framework to host (main thread; from the audio thread, value changes go to the block's
    // output parameter changes and edit gestures are not reported).
    void BeginInformHostOfParamChange(int paramIdx) override;
    void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
    void EndInformHostOfParamChange(int paramIdx) override;
    void InformHostOfParameterDetailsChange() override;
    void DirtyParametersFromUI() override;
    void SetLatency(int samples) override;

    Steinberg::Vst::IComponentHandler* GetComponentHandler() const { return mComponentHandler; }

    // Whether the host's program parameter recalls programs (host's main thread). A host turns
    // a keyboard's program change into that parameter, so an instrument that ignores program
    // changes answers false; the editor's own program selector does not come this way.
    virtual bool TakesHostProgramChanges() const { return true; }

    // The editor (UI thread). A new size from the editor goes to the host's plug frame of the
    // view the editor is open in.
    bool EditorResize(int viewWidth, int viewHeight) override;
    bool EditorResizeFromUI(int viewWidth, int viewHeight, bool needsPlatformResize) override;
    // The host's context menu for the parameter, when the host offers one.
    bool PopupHostContextMenuForParam(igraphics::IControl* pControl, int paramIdx, float x,
                                      float y) override;
    bool HostResizeEnabled() const { return mHostResize; }
    // The view tells the instance when it attaches and when it goes.
    void ViewAttached(IPlugVST3View* view) { mView = view; }
    void ViewDestroyed(IPlugVST3View* view);

private:
    void ReleaseHostObjects();
    void RestartComponent(Steinberg::int32 flags);
    // After a state restore: the program parameter takes the restored program, and the host,
    // which cannot see inside the state, is asked to read the values again.
    void PublishRestoredProgram();

    // The instance's calls in the order every adapter makes them.
    IPlugDriver mDriver{static_cast<IPlugAPIBase&>(*this), static_cast<IPlugProcessor&>(*this)};
    std::atomic<Steinberg::uint32> mRefCount{1};
    bool mVST3Initialized = false;
    bool mActive = false;
    Steinberg::FUnknown* mHostContext = nullptr;
    Steinberg::Vst::IComponentHandler* mComponentHandler = nullptr;
    Steinberg::Vst::IComponentHandler2* mComponentHandler2 = nullptr;
    Steinberg::Vst::UnitID mSelectedUnit = Steinberg::Vst::kRootUnitId;
    Steinberg::Vst::KnobMode mKnobMode = Steinberg::Vst::kCircularMode;
    const bool mHostResize;
    IPlugVST3View* mView = nullptr; // the last view created or attached; not counted
};

} // namespace iplug
