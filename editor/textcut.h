#pragma once

#include <cstddef>
#include <string>

namespace tarn_editor
{

// `text` cut to at most `maxBytes` bytes. A cut never falls inside a UTF-8 sequence: a
// character that does not fit whole is dropped, so names stay valid for hosts and file systems.
inline std::string cutText(const char* text, size_t maxBytes)
{
    std::string cut = text ? text : "";
    if (cut.size() <= maxBytes) return cut;
    size_t length = maxBytes;
    while (length > 0 && (static_cast<unsigned char>(cut[length]) & 0xC0) == 0x80)
        --length;
    cut.resize(length);
    return cut;
}

} // namespace tarn_editor
