#include "StateGrammar.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace StateGrammar
{
namespace
{
/** A recursive-descent reader over the text; every rule either consumes what it matched and
    returns true, or returns false. Elements recurse at most maxDepth levels. */
class Reader
{
public:
    Reader (const char* text, std::size_t length) :
        position (text),
        end (text + length)
    {
    }

    bool document()
    {
        skipSpace();

        if (startsWith ("<?xml"))
        {
            position += 5;

            if (! attributes() || ! consume ("?>"))
                return false;

            skipSpace();
        }

        if (! element ("PARAMETERS", maxDepth))
            return false;

        skipSpace();
        return position == end;
    }

private:
    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static bool isNameCharacter (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool startsWith (const char* literal) const
    {
        const auto length = std::strlen (literal);
        return (std::size_t) (end - position) >= length && std::memcmp (position, literal, length) == 0;
    }

    bool consume (const char* literal)
    {
        if (! startsWith (literal))
            return false;

        position += std::strlen (literal);
        return true;
    }

    bool skipSpace()
    {
        const auto* start = position;

        while (position != end && isSpace (*position))
            ++position;

        return position != start;
    }

    bool name()
    {
        const auto* start = position;

        while (position != end && isNameCharacter (*position))
            ++position;

        return position != start && ! (*start >= '0' && *start <= '9') && *start != '-' && *start != '.';
    }

    /** One reference after its '&': a predefined entity or a character number JUCE can decode. */
    bool reference()
    {
        for (auto* entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (consume (entity))
                return true;

        if (! consume ("#"))
            return false;

        const auto hex = consume ("x");
        long value = 0;
        int digits = 0;

        for (; position != end && *position != ';'; ++position, ++digits)
        {
            const auto c = *position;
            const int digit = (c >= '0' && c <= '9')          ? c - '0'
                              : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (hex && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                              : -1;

            if (digit < 0 || digits >= 8)
                return false;

            value = value * (hex ? 16 : 10) + digit;
        }

        const auto isCharacter = value > 0 && value <= 0x10ffff && ! (value >= 0xd800 && value <= 0xdfff);
        return digits > 0 && isCharacter && consume (";");
    }

    /** JUCE's ValueTree reads an attribute named "base64:x" as a binary property "x" (a
        parameter would read such a value as 0, even beside a plain "x"); the writer never
        produces one. */
    bool isReadAsBinary (const char* nameStart) const
    {
        constexpr std::string_view prefix ("base64:");
        return (std::size_t) (position - nameStart) >= prefix.size() && std::string_view (nameStart, prefix.size()) == prefix;
    }

    bool attributeValue()
    {
        if (position == end || (*position != '"' && *position != '\''))
            return false;

        const auto quote = *position++;

        while (position != end && *position != quote)
        {
            const auto c = *position++;

            if (c == '<' || ((unsigned char) c < 0x20 && ! isSpace (c)))
                return false;

            if (c == '&' && ! reference())
                return false;
        }

        return consume (quote == '"' ? "\"" : "'");
    }

    /** Zero or more attributes, each after white space, then optional white space. */
    bool attributes()
    {
        while (skipSpace())
        {
            if (position == end || ! isNameCharacter (*position))
                return true;

            const auto* nameStart = position;

            if (! name() || isReadAsBinary (nameStart))
                return false;

            skipSpace();

            if (! consume ("="))
                return false;

            skipSpace();

            if (! attributeValue())
                return false;
        }

        return true;
    }

    /** An element; with a tag, only that one. Its content is white space and elements, at most
        maxDepth levels deep counting this one. The closing tag must repeat the opening one. */
    bool element (const char* tag, int depthLeft)
    {
        if (depthLeft <= 0 || ! consume ("<"))
            return false;

        const auto* nameStart = position;

        if (tag != nullptr ? ! consume (tag) || (position != end && isNameCharacter (*position)) : ! name())
            return false;

        const auto nameLength = (std::size_t) (position - nameStart);

        if (! attributes())
            return false;

        if (consume ("/>"))
            return true;

        if (! consume (">"))
            return false;

        for (;;)
        {
            skipSpace();

            if (startsWith ("</"))
                break;

            if (! element (nullptr, depthLeft - 1))
                return false;
        }

        position += 2;

        if ((std::size_t) (end - position) < nameLength || std::memcmp (position, nameStart, nameLength) != 0)
            return false;

        position += nameLength;

        if (position != end && isNameCharacter (*position))
            return false;

        skipSpace();
        return consume (">");
    }

    const char* position;
    const char* const end;
};
} // namespace

bool accepts (const char* text, std::size_t length) noexcept
{
    if (text == nullptr)
        return false;

    const auto* zero = static_cast<const char*> (std::memchr (text, 0, length));
    const auto textLength = zero != nullptr ? (std::size_t) (zero - text) : length;

    if (textLength == 0 || textLength > maxTextLength)
        return false;

    return Reader (text, textLength).document();
}

bool isFiniteNumber (const char* text, std::size_t length) noexcept
{
    // The syntax is checked by hand: from_chars alone would also take "nan", "inf" and "infinity".
    std::size_t i = 0;
    const auto digitsFrom = [&] (std::size_t from)
    {
        while (i < length && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - from;
    };

    if (i < length && (text[i] == '-' || text[i] == '+'))
        ++i;

    auto mantissaDigits = digitsFrom (i);

    if (i < length && text[i] == '.')
    {
        ++i;
        mantissaDigits += digitsFrom (i);
    }

    if (mantissaDigits == 0)
        return false;

    if (i < length && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;

        if (i < length && (text[i] == '-' || text[i] == '+'))
            ++i;

        if (digitsFrom (i) == 0)
            return false;
    }

    if (i != length || length > 64)
        return false;

    // from_chars reads the same syntax whatever the host's locale, and reports overflow.
    // It takes no '+' sign.
    const auto* first = text[0] == '+' ? text + 1 : text;
    double value = 0.0;
    const auto [last, error] = std::from_chars (first, text + length, value);
    return error == std::errc() && last == text + length && std::abs (value) <= std::numeric_limits<float>::max();
}
} // namespace StateGrammar
