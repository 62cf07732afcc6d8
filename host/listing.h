#pragma once

// What an instrument bundle offers, as tarn-render lists it: its programs and its parameters,
// asked through the bundle's own VST 3 interfaces.

#include <string>

namespace tarnhost
{

// One line per program of the instrument's program lists: index and name.
bool ListPrograms(const std::string& bundle, std::string& text, std::string& error);
// A header, then one line per parameter: id, title, range, unit and default, tab-separated.
bool ListParams(const std::string& bundle, std::string& text, std::string& error);

} // namespace tarnhost
