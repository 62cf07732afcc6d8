#include "framework/graphics/IGraphics.h"

namespace iplug
{
namespace igraphics
{

void IGraphics::SetControlValuesFromDelegate(int /*paramIdx*/, double /*normalized*/) {}

} // namespace igraphics
} // namespace iplug
