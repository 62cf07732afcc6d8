#pragma once

// Conversions between the UTF-16 text of the VST 3 interface and the framework's UTF-8.

#include "framework/vst3/vst3_base.h"

#include <string>

namespace Steinberg
{

// Writes UTF-8 `text` into a UTF-16 field of `size` code units, always terminated; text that
// does not fit is cut before a whole character. Invalid UTF-8 bytes become U+FFFD.
void Utf8ToUtf16(const char* text, char16* field, int32 size);

// UTF-16 text of at most `maxUnits` code units (stops at the terminator) to UTF-8. Unpaired
// surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16* text, int32 maxUnits);

// Copies ASCII/UTF-8 text into an 8-bit field of `size` bytes, always terminated.
void CopyToField(const char* text, char8* field, int32 size);

} // namespace Steinberg
