#pragma once

#include <cstddef>

/** The only XML that a saved state may hold: what getStateInformation writes, and what a later
    version might add to it (attributes, and elements inside PARAMETERS), and nothing more.

    JUCE 7.0.5's XML reader expands document-type entities recursively and recurses once per
    nesting level, so a crafted state can overflow the host's stack or exhaust its memory. A
    state's text is therefore checked against this grammar before JUCE parses it:

        document  := S? ('<?xml' (S attribute)* S? '?>')? S? PARAMETERS S?
        PARAMETERS:= '<PARAMETERS' (S attribute)* S? ('/>' | '>' (S | element)* '</PARAMETERS' S? '>')
        element   := '<' name (S attribute)* S? ('/>' | '>' (S | element)* '</' name S? '>')
        attribute := name S? '=' S? ('"' value '"' | "'" value "'"), its name not starting with 'base64:'
        value     := (any character but '<', '&', the quote and control characters | reference)*
        reference := '&amp;' | '&lt;' | '&gt;' | '&quot;' | '&apos;' | '&#' digits ';' | '&#x' hex digits ';'

    An element's closing name repeats its opening one, and elements nest at most maxDepth
    levels, PARAMETERS included. Document types, entity declarations, CDATA, comments,
    processing instructions, text and deeper nesting are all refused, as is a text longer than
    maxTextLength, and so are attribute names that JUCE's ValueTree reads specially (a
    "base64:" prefix turns the value into binary data). Any thread. */
namespace StateGrammar
{
/** Far above any state the plug-in writes (about 300 bytes), far below what could hurt. */
inline constexpr std::size_t maxTextLength = 64 * 1024;

/** Levels of elements a state may nest, its PARAMETERS root included: the plug-in writes two;
    a few more leave later versions room, and JUCE's reader recursion stays shallow. */
inline constexpr int maxDepth = 6;

/** True when the text (length bytes, ending early at a zero byte as JUCE reads it) is in the grammar. */
bool accepts (const char* text, std::size_t length) noexcept;

/** True when a stored parameter value is a plain decimal number whose value fits a float:
    no "nan", "inf", hexadecimal, empty text or out-of-range exponent. */
bool isFiniteNumber (const char* text, std::size_t length) noexcept;
} // namespace StateGrammar
