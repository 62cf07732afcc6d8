#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

// A growable, heap-backed, zero-terminated byte string used for display texts, paths and
// menu texts. Not for the audio thread: setting it may allocate.
class WDL_String
{
public:
    WDL_String() = default;
    explicit WDL_String(const char* text) { Set(text); }

    void Set(const char* text, int maxLength = -1)
    {
        if (!text) text = "";
        mText.assign(text);
        if (maxLength >= 0 && static_cast<int>(mText.size()) > maxLength)
            mText.resize(static_cast<size_t>(maxLength));
    }

    void Append(const char* text) { mText.append(text ? text : ""); }

    // printf-style formatting; the result is cut to maxLength bytes.
    void SetFormatted(int maxLength, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
    {
        va_list args;
        va_start(args, format);
        SetFormattedV(maxLength, format, args);
        va_end(args);
    }

    void SetFormattedV(int maxLength, const char* format, va_list args)
    {
        if (maxLength < 0) maxLength = 0;
        std::string buffer(static_cast<size_t>(maxLength) + 1, '\0');
        const int written = std::vsnprintf(&buffer[0], buffer.size(), format, args);
        buffer.resize(written < 0 ? 0 : (written < maxLength ? written : maxLength));
        mText.swap(buffer);
    }

    const char* Get() const
    {
        return mText.c_str();
    }
    int GetLength() const
    {
        return static_cast<int>(mText.size());
    }
    void Clear()
    {
        mText.clear();
    }

private:
    std::string mText;
};
