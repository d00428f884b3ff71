/*
 * Writes and reads VST3 preset files: a fixed header, the data chunks, then a list saying where
 * each chunk lies. write records the chunks' positions as it goes and fills in the header's list
 * offset last. readComponentState follows the same path backwards, from header to list to
 * component chunk, and checks each offset against the file size before reading there.
 */
#include "Vst3PresetFile.h"

namespace
{
constexpr char fileId[] = "VST3", listId[] = "List", componentId[] = "Comp", descriptionId[] = "Info";
constexpr int classIdSize = 32;
// 48 bytes: the file ID at 0, the version at 4, the class ID at 8 and the list offset at 40.
constexpr int64_t headerSize = 4 + 4 + classIdSize + 8;
constexpr int64_t listEntrySize = 4 + 8 + 8;
constexpr int maximumListEntries = 128; // as the format's reference reader allows

constexpr char componentClassId[] = VENDRILL_VST3_COMPONENT_ID;
// The extra byte is the terminating null, which isn't written to the file.
static_assert (sizeof (componentClassId) == classIdSize + 1);

/** What preset browsers show about the file. */
juce::String describe (const juce::String& presetName)
{
    juce::XmlElement info ("MetaInfo");
    const std::pair<const char*, juce::String> attributes[] { { "MediaType", "VstPreset" },
                                                              { "PlugInName", JucePlugin_Name },
                                                              { "PlugInCategory", "Fx|Reverb|Filter" },
                                                              { "Name", presetName } };

    for (const auto& [id, value] : attributes)
    {
        auto* attribute = info.createNewChildElement ("Attr");
        attribute->setAttribute ("id", id);
        attribute->setAttribute ("value", value);
        attribute->setAttribute ("type", "string");
        attribute->setAttribute ("flags", "writeProtected");
    }

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = std::numeric_limits<int>::max(); // one attribute list a line
    return info.toString (format);
}

// Reads the low byte first whatever the processor's own byte order.
int64_t readInt64 (const char* bytes) { return (int64_t) juce::ByteOrder::littleEndianInt64 (bytes); }
} // namespace

namespace Vst3PresetFile
{
juce::MemoryBlock write (const juce::MemoryBlock& componentState, const juce::String& presetName)
{
    const auto description = describe (presetName);
    const std::pair<const char*, juce::MemoryBlock> chunks[] {
        { componentId, componentState },
        { descriptionId, juce::MemoryBlock (description.toRawUTF8(), description.getNumBytesAsUTF8()) }
    };

    juce::MemoryOutputStream out;
    out.write (fileId, 4);
    out.writeInt (1);
    out.write (componentClassId, classIdSize);
    const auto listOffsetPosition = out.getPosition();
    // A placeholder, since the list's position is known only once the chunks are written.
    out.writeInt64 (0);

    // Offset and length of each chunk, in the order of chunks, so that one index serves both
    // below.
    std::vector<std::pair<int64_t, int64_t>> placed;
    for (const auto& [id, data] : chunks)
    {
        placed.emplace_back (out.getPosition(), (int64_t) data.getSize());
        out << data;
    }

    // With a state of 100 bytes and a description of 300, the chunks start at 48 and 148 and the
    // list at 448.
    const auto listOffset = out.getPosition();
    out.write (listId, 4);
    out.writeInt ((int) placed.size());

    for (size_t i = 0; i < placed.size(); ++i)
    {
        out.write (chunks[i].first, 4);
        out.writeInt64 (placed[i].first);
        out.writeInt64 (placed[i].second);
    }

    // Overwriting the placeholder doesn't shorten the stream, so the block returned still holds
    // the whole file.
    out.setPosition (listOffsetPosition);
    out.writeInt64 (listOffset);
    return out.getMemoryBlock();
}

bool looksLikePresetFile (const juce::MemoryBlock& bytes)
{
    return bytes.getSize() >= 4 && std::memcmp (bytes.getData(), fileId, 4) == 0;
}

std::optional<juce::MemoryBlock> readComponentState (const juce::MemoryBlock& file)
{
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto size = (int64_t) file.getSize();

    // The size test comes first because the comparisons read inside the header. The version number
    // isn't checked.
    if (size < headerSize || ! looksLikePresetFile (file) || std::memcmp (bytes + 8, componentClassId, classIdSize) != 0)
        return std::nullopt;

    const auto listOffset = readInt64 (bytes + headerSize - 8);

    // The last 8 bytes are kept free for the list's ID and its entry count, both read next.
    if (listOffset < headerSize || listOffset > size - 8 || std::memcmp (bytes + listOffset, listId, 4) != 0)
        return std::nullopt;

    const auto entries = (int) juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);

    // Limiting the count first keeps the product small, at most 128 × 20 bytes.
    if (entries < 1 || entries > maximumListEntries || listOffset + 8 + entries * listEntrySize > size)
        return std::nullopt;

    for (int i = 0; i < entries; ++i)
    {
        const auto* entry = bytes + listOffset + 8 + i * listEntrySize;
        const auto offset = readInt64 (entry + 4), length = readInt64 (entry + 12);

        if (std::memcmp (entry, componentId, 4) != 0)
            continue;

        // Subtracting avoids the overflow that offset + length could cause with huge values. In a
        // file of 496 bytes, a chunk at 48 may be at most 448 long.
        if (offset < headerSize || length <= 0 || offset > size || length > size - offset)
            return std::nullopt;

        // The first component entry decides the result; later ones aren't looked at.
        return juce::MemoryBlock (bytes + offset, (size_t) length);
    }

    return std::nullopt;
}
} // namespace Vst3PresetFile
