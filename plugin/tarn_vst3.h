#pragma once

// The instrument's VST 3 registration: its class id and the factory the module exports.

#include "framework/vst3/vst3_factory.h"

namespace tarn
{

// The class id hosts store in their projects. Chosen once; never change it.
constexpr Steinberg::InterfaceId kClassId =
    Steinberg::MakeInterfaceId(0xDD162BB7, 0x6FB74D51, 0xBF7C30EA, 0x9B8167D6);

// The module's factory (a counted reference); what the exported GetPluginFactory returns.
Steinberg::IPluginFactory* GetPluginFactory();

} // namespace tarn
