#include "FileNames.h"

#include <climits>
#include <unistd.h>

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

/** Whether a well-formed sequence of two or more bytes encodes a character a terminal acts on
    instead of showing: a C1 control (U+0080 to U+009F) or a mark that reorders text
    (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069). */
bool isInvisibleControl (std::string_view sequence)
{
    char32_t code = (unsigned char) sequence[0] & (0x7f >> sequence.size());
    for (size_t i = 1; i < sequence.size(); ++i)
        code = (code << 6) | ((unsigned char) sequence[i] & 0x3f);

    return (code >= 0x80 && code <= 0x9f) || code == 0x61c || code == 0x200e || code == 0x200f || (code >= 0x202a && code <= 0x202e) ||
           (code >= 0x2066 && code <= 0x2069);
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
        else if ((length > 1 && ! isInvisibleControl (bytes.substr (i, length))) || (length == 1 && byte >= 0x20 && byte != 0x7f))
            shownText.append (bytes.substr (i, length));
        else
        {
            for (const auto escapedByte : bytes.substr (i, juce::jmax ((size_t) 1, length)))
                shownText += { '\\', 'x', hex[(unsigned char) escapedByte >> 4], hex[(unsigned char) escapedByte & 15] };

            i += juce::jmax ((size_t) 1, length);
            continue;
        }

        i += length;
    }

    return shownText;
}

std::optional<juce::String> nameTooLong (const juce::File& file)
{
    const auto folder = file.getParentDirectory().getFullPathName();
    const auto limit = pathconf (folder.toRawUTF8(), _PC_NAME_MAX);
    const auto longest = (size_t) (limit > 0 ? limit : NAME_MAX);
    const auto length = file.getFileName().getNumBytesAsUTF8();

    if (length <= longest)
        return std::nullopt;

    return "the name " + file.getFileName() + " is " + juce::String (length) + " bytes long; a name in " + folder + " holds at most " +
           juce::String (longest);
}

juce::File childOf (const juce::File& folder, const juce::String& relativeName)
{
    // "./" is removed again by getChildFile(), which then joins the rest as it is.
    return folder.getChildFile (relativeName.startsWithChar ('~') ? "./" + relativeName : relativeName);
}

std::string shown (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    const std::string throughDescriptor = "/proc/self/fd/";

    if (path.rfind (throughDescriptor, 0) == 0)
    {
        const auto end = path.find ('/', throughDescriptor.size());
        std::string target (PATH_MAX, '\0');
        const auto length = readlink (path.substr (0, end).c_str(), target.data(), target.size());

        if (length > 0 && end != std::string::npos)
            return escaped (target.substr (0, (size_t) length) + path.substr (end));
    }

    return escaped (path);
}
} // namespace FileNames
