/*
 * Default behaviour for the parameter list and the editor hooks. The constructor creates one
 * parameter per index. Opening the window, restoring state, resetting and dirtying each walk every
 * index through virtual hooks, which derived classes override to route the values.
 */
#include "framework/IPlugEditorDelegate.h"

namespace iplug
{

IEditorDelegate::IEditorDelegate(int nParams)
{
    // A negative count reserves nothing and creates no parameters.
    mParams.reserve(static_cast<size_t>(nParams > 0 ? nParams : 0));
    for (int i = 0; i < nParams; ++i)
        mParams.emplace_back(new IParam);
}

IEditorDelegate::~IEditorDelegate() = default;

void* IEditorDelegate::OpenWindow(void* /*pParent*/)
{
    OnUIOpen();
    return nullptr;
}

void IEditorDelegate::CloseWindow()
{
    OnUIClose();
}

bool IEditorDelegate::OnParentWindowResize(int /*width*/, int /*height*/)
{
    return false;
}

void IEditorDelegate::OnUIOpen()
{
    for (int i = 0; i < NParams(); ++i)
        SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IEditorDelegate::OnRestoreState()
{
    for (int i = 0; i < NParams(); ++i)
        SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void IEditorDelegate::OnParamChange(int paramIdx, EParamSource /*source*/, int /*sampleOffset*/)
{
    // Forwards to the one-argument hook, dropping source and offset.
    OnParamChange(paramIdx);
}

void IEditorDelegate::OnParamReset(EParamSource source)
{
    for (int i = 0; i < NParams(); ++i)
    {
        // For each parameter, the engine-side change comes before the editor-side notice.
        OnParamChange(i, source, -1);
        OnParamChangeUI(i, source);
    }
}

void IEditorDelegate::DirtyParametersFromUI()
{
    for (int i = 0; i < NParams(); ++i)
        SendParameterValueFromUI(i, GetParam(i)->GetNormalized());
}

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double /*normalizedValue*/)
{
    OnParamChangeUI(paramIdx, kUI);
}

} // namespace iplug
