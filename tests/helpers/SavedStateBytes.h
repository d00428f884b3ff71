#pragma once

#include <juce_core/juce_core.h>

/** A saved state's bytes around any XML text, wrapped as JUCE's copyXmlToBinary wraps the
    plug-in's own (magic number, little-endian length, the text, a zero byte), so that a test
    can hand the plug-in text its writer would never produce. */
inline juce::MemoryBlock wrapStateText (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out << xmlText;
    out.writeByte (0);
    return out.getMemoryBlock();
}
