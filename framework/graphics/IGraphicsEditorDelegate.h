#pragma once

#include "framework/IPlugEditorDelegate.h"

#include <functional>
#include <memory>

namespace iplug
{
namespace igraphics
{

class IGraphics;

// The editor delegate of the graphics toolkit: creates the graphics context when the editor
// opens, lays it out and passes values between the delegate and the controls.
//
// Threads: user-interface thread only.
class IGEditorDelegate : public IEditorDelegate
{
public:
    using MakeGraphicsFunc = std::function<IGraphics*()>;
    using LayoutFunc = std::function<void(IGraphics*)>;

    explicit IGEditorDelegate(int nParams);
    ~IGEditorDelegate() override;

    void* OpenWindow(void* pParent) override;
    void CloseWindow() override;
    void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;

    virtual IGraphics* CreateGraphics();
    virtual void LayoutUI(IGraphics* pGraphics);

    IGraphics* GetUI() { return mGraphics.get(); }
    bool IsEditorOpen() const { return mGraphics != nullptr; }

    MakeGraphicsFunc mMakeGraphicsFunc;
    LayoutFunc mLayoutFunc;

protected:
    std::unique_ptr<IGraphics> mGraphics;
};

} // namespace igraphics
} // namespace iplug
