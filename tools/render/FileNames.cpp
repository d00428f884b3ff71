#include "FileNames.h"

namespace
{
/** The length of the well-formed UTF-8 sequence at the start of bytes (RFC 3629), or 0. */
size_t sequenceLength (std::string_view bytes)
{
    const auto byte = [&] (size_t i) { return (unsigned char) bytes[i]; };
    const auto first = byte (0);

    if (first < 0x80)
        return 1;

    // Lead byte: sequence length and the range of the second byte that keeps it well formed.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;

    if (first >= 0xc2 && first <= 0xdf)
        length = 2;
    else if (first >= 0xe0 && first <= 0xef)
    {
        length = 3;
        low = first == 0xe0 ? 0xa0 : 0x80;  // no overlong forms
        high = first == 0xed ? 0x9f : 0xbf; // no surrogates
    }
    else if (first >= 0xf0 && first <= 0xf4)
    {
        length = 4;
        low = first == 0xf0 ? 0x90 : 0x80;  // no overlong forms
        high = first == 0xf4 ? 0x8f : 0xbf; // nothing past U+10FFFF
    }
    else
        return 0;

    if (bytes.size() < length || byte (1) < low || byte (1) > high)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if (byte (i) < 0x80 || byte (i) > 0xbf)
            return 0;

    return length;
}
} // namespace

namespace FileNames
{
std::optional<juce::String> fromBytes (std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        const auto length = sequenceLength (bytes.substr (i));

        if (length == 0 || bytes[i] == '\0')
            return std::nullopt;

        i += length;
    }

    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

std::string escaped (std::string_view bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string shownText;

    for (size_t i = 0; i < bytes.size();)
    {
        const auto byte = (unsigned char) bytes[i];
        const auto length = sequenceLength (bytes.substr (i));

        if (byte == '\\')
            shownText += "\\\\";
        else if (length > 1 || (length == 1 && byte >= 0x20 && byte != 0x7f))
            shownText.append (bytes.substr (i, length));
        else
        {
            shownText += { '\\', 'x', hex[byte >> 4], hex[byte & 15] };
            i += 1;
            continue;
        }

        i += length;
    }

    return shownText;
}

std::string shown (const juce::File& file) { return escaped (file.getFullPathName().toStdString()); }
} // namespace FileNames
