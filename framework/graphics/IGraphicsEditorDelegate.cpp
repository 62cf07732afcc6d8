#include "framework/graphics/IGraphicsEditorDelegate.h"

#include "framework/graphics/IGraphics.h"

namespace iplug
{
namespace igraphics
{

IGEditorDelegate::IGEditorDelegate(int nParams) : IEditorDelegate(nParams) {}

IGEditorDelegate::~IGEditorDelegate() = default;

IGraphics* IGEditorDelegate::CreateGraphics()
{
    return mMakeGraphicsFunc ? mMakeGraphicsFunc() : nullptr;
}

void IGEditorDelegate::LayoutUI(IGraphics* pGraphics)
{
    if (mLayoutFunc)
        mLayoutFunc(pGraphics);
}

void* IGEditorDelegate::OpenWindow(void* /*pParent*/)
{
    if (!mGraphics)
        mGraphics.reset(CreateGraphics());
    if (!mGraphics)
        return nullptr;
    LayoutUI(mGraphics.get());
    OnUIOpen();
    return mGraphics.get();
}

void IGEditorDelegate::CloseWindow()
{
    if (mGraphics)
    {
        OnUIClose();
        mGraphics.reset();
    }
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
    if (mGraphics)
    {
        if (const IParam* param = GetParam(paramIdx))
        {
            if (!normalized)
                value = param->ToNormalized(value);
            mGraphics->SetControlValuesFromDelegate(paramIdx, value);
        }
    }
    OnParamChangeUI(paramIdx, kDelegate);
}

} // namespace igraphics
} // namespace iplug
