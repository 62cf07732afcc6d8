#pragma once

#include "framework/IPlugConstants.h"
#include "framework/IPlugMidi.h"
#include "framework/IPlugParameter.h"
#include "framework/IPlugStructs.h"

#include <memory>
#include <vector>

namespace iplug
{

// A key press passed from the editor's window to the instrument.
struct IKeyPress
{
    int VK = 0;        // virtual key code
    char utf8[5] = {}; // the character typed, if any
    bool S = false;    // shift
    bool C = false;    // control
    bool A = false;    // alt
};

// The root of the plug-in's class chain: owns the parameter list and defines every way values
// and messages travel between the editor and the rest of the plug-in.
//
// Threads: the "FromUI" and "UI" operations run on the user-interface thread; OnParamChange
// runs on whatever thread changed the parameter (see IPlugAPIBase for the hand-over).
class IEditorDelegate
{
public:
    explicit IEditorDelegate(int nParams);
    virtual ~IEditorDelegate();
    IEditorDelegate(const IEditorDelegate&) = delete;
    IEditorDelegate& operator=(const IEditorDelegate&) = delete;

    // Parameter list: nothing for an index outside it.
    IParam* GetParam(int paramIdx)
    {
        return paramIdx >= 0 && paramIdx < NParams() ? mParams[static_cast<size_t>(paramIdx)].get()
                                                     : nullptr;
    }
    const IParam* GetParam(int paramIdx) const
    {
        return const_cast<IEditorDelegate*>(this)->GetParam(paramIdx);
    }
    int NParams() const { return static_cast<int>(mParams.size()); }

    virtual void* OpenWindow(void* pParent);
    virtual void CloseWindow();
    virtual bool OnParentWindowResize(int width, int height);
    virtual void OnUIOpen();
    virtual void OnUIClose() {}
    virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1);
    virtual void OnParamChange(int /*paramIdx*/) {}
    virtual void OnParamChangeUI(int /*paramIdx*/, EParamSource /*source*/) {}
    virtual void OnParamReset(EParamSource source);
    virtual bool OnMidiMsgUI(const IMidiMsg& /*msg*/) { return false; }
    virtual bool OnSysexMsgUI(const SysExData& /*msg*/) { return false; }
    virtual bool OnMessage(int /*msgTag*/, int /*ctrlTag*/, int /*dataSize*/, const void* /*data*/)
    {
        return false;
    }
    virtual void OnRestoreState();
    virtual bool OnKeyDown(const IKeyPress& /*key*/) { return false; }
    virtual bool OnKeyUp(const IKeyPress& /*key*/) { return false; }
    virtual void SendControlValueFromDelegate(int /*ctrlTag*/, double /*normalizedValue*/) {}
    virtual void SendControlMsgFromDelegate(int /*ctrlTag*/, int /*msgTag*/, int /*dataSize*/ = 0,
                                            const void* /*data*/ = nullptr)
    {
    }
    virtual void SendArbitraryMsgFromDelegate(int /*msgTag*/, int /*dataSize*/ = 0,
                                              const void* /*data*/ = nullptr)
    {
    }
    virtual void SendMidiMsgFromDelegate(const IMidiMsg& msg) { OnMidiMsgUI(msg); }
    virtual void SendSysexMsgFromDelegate(const SysExData& msg) { OnSysexMsgUI(msg); }
    // Shows a value in the editor's controls; the editor side overrides it.
    virtual void SendParameterValueFromDelegate(int paramIdx, double /*value*/, bool /*normalized*/)
    {
        OnParamChangeUI(paramIdx, kDelegate);
    }
    virtual void DirtyParametersFromUI();
    virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) = 0;
    virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);
    virtual void EndInformHostOfParamChangeFromUI(int paramIdx) = 0;
    virtual bool EditorResizeFromUI(int /*viewWidth*/, int /*viewHeight*/, bool /*needsResize*/)
    {
        return false;
    }
    virtual void SendMidiMsgFromUI(const IMidiMsg& /*msg*/) {}
    virtual void SendSysexMsgFromUI(const SysExData& /*msg*/) {}
    virtual void SendArbitraryMsgFromUI(int /*msgTag*/, int /*ctrlTag*/ = -1, int /*dataSize*/ = 0,
                                        const void* /*data*/ = nullptr)
    {
    }
    virtual void DeferMidiMsg(const IMidiMsg& /*msg*/) {}
    virtual void DeferSysexMsg(const SysExData& /*msg*/) {}
    virtual bool SerializeEditorState(IByteChunk& /*chunk*/) const { return true; }
    virtual int UnserializeEditorState(const IByteChunk& /*chunk*/, int startPos)
    {
        return startPos;
    }
    virtual void SetScreenScale(float /*scale*/) {}

protected:
    std::vector<std::unique_ptr<IParam>> mParams;
};

} // namespace iplug
