#pragma once

#include "framework/WDL_String.h"

// The instrument's value-to-text rules. Each takes a parameter's plain value.
namespace Display
{

void setDisplayTextForDB(double value, WDL_String& text);          // level as dB, "-oo" at 0
void setDisplayTextForTune(double value, WDL_String& text);        // -1..1 as cents
void setDisplayTextForPan(double value, WDL_String& text);         // "left:right" percent
void setDisplayTextForShift(double value, WDL_String& text);       // shift as frequency ratio
void setDisplayTextForFrequency(double value, WDL_String& text);   // 0..1 cutoff as Hz
void setDisplayTextForButtonState(double value, WDL_String& text); // "Tweak Mode" or o/* per bit

} // namespace Display
