/*
 * Converts text between UTF-8 and fixed-size UTF-16 fields, and copies 8-bit text into fixed
 * fields. Utf8ToUtf16 pulls one code point at a time through DecodeUtf8 and splits those above
 * U+FFFF into surrogate pairs. Utf16ToUtf8 joins pairs back and encodes each code point through
 * AppendUtf8. Malformed input becomes U+FFFD instead of failing.
 */
#include "framework/vst3/vst3_strings.h"

namespace Steinberg
{

namespace
{

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at `p`; advances `p` past it (at least one byte).
char32_t DecodeUtf8(const unsigned char*& p)
{
    const unsigned char lead = *p++;
    if (lead < 0x80) return lead;
    int extra;
    char32_t code;
    // The lead byte's top bits give the count of continuation bytes, and its low bits start the
    // code point. For example, C3 A9 gives extra 1 and code 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    // A lone continuation byte, or a lead from 0xF8 up, is one replacement for one byte.
    if ((lead & 0xE0) == 0xC0)
        extra = 1, code = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        extra = 2, code = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        extra = 3, code = lead & 0x07;
    else
        return kReplacement;
    for (int i = 0; i < extra; ++i)
    {
        // The offending byte is not consumed, so a terminator still ends the caller's loop and a
        // new lead byte is decoded next.
        if ((*p & 0xC0) != 0x80)
            return kReplacement; // the terminator or a stray byte ends the sequence early
        code = (code << 6) | (*p++ & 0x3F);
    }
    // Overlong forms are rejected by the smallest value each length may carry: C0 80 decodes to 0,
    // which is below 0x80, so it becomes U+FFFD.
    static const char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return kReplacement;
    return code;
}

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

void Utf8ToUtf16(const char* text, char16* field, int32 size)
{
    if (!field || size < 1) return;
    int32 n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p)
    {
        const char32_t code = DecodeUtf8(p);
        const int32 units = code >= 0x10000 ? 2 : 1;
        // One unit is kept for the terminator, and a pair that would not fit stops the copy whole.
        // With size 3 and two code points from U+10000 up, only the first pair is written.
        if (n + units > size - 1) break;
        if (units == 2)
        {
            const char32_t v = code - 0x10000;
            // For U+1F600, v is 0xF600, which gives 0xD83D then 0xDE00.
            field[n++] = static_cast<char16>(0xD800 + (v >> 10));
            field[n++] = static_cast<char16>(0xDC00 + (v & 0x3FF));
        }
        else
            field[n++] = static_cast<char16>(code);
    }
    field[n] = 0;
}

std::string Utf16ToUtf8(const char16* text, int32 maxUnits)
{
    std::string out;
    if (!text) return out;
    for (int32 i = 0; i < maxUnits && text[i]; ++i)
    {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF)
        {
            // A high surrogate at the last allowed unit, or one not followed by a low surrogate,
            // has no partner and becomes U+FFFD.
            if (i + 1 < maxUnits && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            {
                code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            }
            else
                code = kReplacement;
        }
        else if (code >= 0xDC00 && code <= 0xDFFF)
            code = kReplacement;
        AppendUtf8(out, code);
    }
    return out;
}

void CopyToField(const char* text, char8* field, int32 size)
{
    if (!field || size < 1) return;
    int32 n = 0;
    // Copies byte by byte, up to size − 1 bytes. Size 4 and "abcdef" give "abc"; null text gives
    // an empty field.
    for (; text && text[n] && n < size - 1; ++n)
        field[n] = text[n];
    field[n] = '\0';
}

} // namespace Steinberg
