#pragma once

namespace iplug
{
namespace igraphics
{

// The graphics context: owns the editor's controls while the editor is open.
class IGraphics
{
public:
    virtual ~IGraphics() = default;

    // Every control linked to the parameter, in any of its parameter slots, takes the value
    // (UI thread).
    void SetControlValuesFromDelegate(int paramIdx, double normalized);
};

} // namespace igraphics
} // namespace iplug
