/*
 * Checks writing and reading of VST3 preset files at byte level. A valid file is built from a
 * short dummy state, then inspected at fixed offsets, damaged in one place or cut short, and
 * handed back to the reader, which must return the state or nothing. The helpers rely on this
 * little-endian layout: a 4-byte tag, a 4-byte version, 32 characters of class id and the 8-byte
 * list offset at 40, making a 48-byte header.
 */
#include "presets/Vst3PresetFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace
{
// The length of 21 counts the characters without the terminating null.
const juce::MemoryBlock componentState ("component state bytes", 21);

juce::MemoryBlock validFile() { return Vst3PresetFile::write (componentState, "Small Room"); }

char* bytesOf (juce::MemoryBlock& block) { return static_cast<char*> (block.getData()); }

// Searches raw bytes, so null bytes in the binary parts do not end the search early.
bool holds (juce::MemoryBlock& block, const std::string& text)
{
    const auto* begin = bytesOf (block);
    const auto* end = begin + block.getSize();
    return std::search (begin, end, text.begin(), text.end()) != end;
}

// Reads the offset from the file as it stands, so call it before overwriting that field.
juce::int64 listOffset (juce::MemoryBlock& file) { return (juce::int64) juce::ByteOrder::littleEndianInt64 (bytesOf (file) + 40); }

void writeInt64 (char* at, juce::int64 value)
{
    const auto little = juce::ByteOrder::swapIfBigEndian ((juce::uint64) value);
    // Copies bytewise because the target address may not be aligned for a 64-bit write.
    std::memcpy (at, &little, 8);
}

TEST (Vst3PresetFile, HoldsTheStateTheClassAndADescription)
{
    auto file = validFile();

    EXPECT_TRUE (Vst3PresetFile::looksLikePresetFile (file));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytesOf (file) + 4), 1u);
    EXPECT_EQ (juce::String (bytesOf (file) + 8, 32), VENDRILL_VST3_COMPONENT_ID);
    EXPECT_TRUE (holds (file, "<Attr id=\"Name\" value=\"Small Room\" type=\"string\" flags=\"writeProtected\"/>"));
    EXPECT_EQ (juce::String (bytesOf (file) + listOffset (file), 4), "List");

    const auto read = Vst3PresetFile::readComponentState (file);
    ASSERT_TRUE (read.has_value());
    EXPECT_TRUE (*read == componentState);
}

TEST (Vst3PresetFile, RefusesWhatIsNotOneOfItsFiles)
{
    // The list starts with its 4-byte tag and a 4-byte count, so the first entry begins at +8. An
    // entry is a 4-byte id, an 8-byte offset at +4 and an 8-byte size at +12, 20 bytes in all; 100
    // entries would need 2000 bytes. The largest int64 values catch bounds checks that add offset
    // and size and overflow.
    const std::pair<const char*, std::function<void (juce::MemoryBlock&)>> damage[] {
        { "AnotherFormat", [] (auto& f) { bytesOf (f)[0] = 'X'; } },
        { "AnotherPlugIn", [] (auto& f) { bytesOf (f)[8] = bytesOf (f)[8] == '0' ? '1' : '0'; } },
        { "ListBeforeTheChunks", [] (auto& f) { writeInt64 (bytesOf (f) + 40, 8); } },
        { "ListPastTheEnd", [] (auto& f) { writeInt64 (bytesOf (f) + 40, (juce::int64) f.getSize()); } },
        { "ListFarPastTheEnd", [] (auto& f) { writeInt64 (bytesOf (f) + 40, std::numeric_limits<juce::int64>::max()); } },
        { "NegativeListOffset", [] (auto& f) { writeInt64 (bytesOf (f) + 40, -1); } },
        { "NoListTag", [] (auto& f) { bytesOf (f)[listOffset (f)] = 'l'; } },
        { "NoEntries", [] (auto& f) { std::memset (bytesOf (f) + listOffset (f) + 4, 0, 4); } },
        { "MoreEntriesThanTheFileHolds", [] (auto& f) { bytesOf (f)[listOffset (f) + 4] = 100; } },
        { "NoComponentChunk", [] (auto& f) { bytesOf (f)[listOffset (f) + 8] = 'X'; } },
        { "ChunkPastTheEnd", [] (auto& f) { writeInt64 (bytesOf (f) + listOffset (f) + 8 + 12, (juce::int64) f.getSize()); } },
        { "ChunkSizeOverflows", [] (auto& f) { writeInt64 (bytesOf (f) + listOffset (f) + 8 + 12, std::numeric_limits<juce::int64>::max()); } },
        { "ChunkInTheHeader", [] (auto& f) { writeInt64 (bytesOf (f) + listOffset (f) + 8 + 4, 0); } },
        { "EmptyChunk", [] (auto& f) { writeInt64 (bytesOf (f) + listOffset (f) + 8 + 12, 0); } },
    };

    for (const auto& [name, harm] : damage)
    {
        SCOPED_TRACE (name);
        // Starts from a fresh file each time, so each refusal is due to a single kind of damage.
        auto file = validFile();
        harm (file);
        EXPECT_FALSE (Vst3PresetFile::readComponentState (file).has_value());
    }
}

TEST (Vst3PresetFile, EveryTruncationIsRefused)
{
    const auto file = validFile();

    // Stops one byte short of the full size, since the whole file is valid.
    for (size_t length = 0; length < file.getSize(); ++length)
        EXPECT_FALSE (Vst3PresetFile::readComponentState (juce::MemoryBlock (file.getData(), length)).has_value()) << length;
}

TEST (Vst3PresetFile, TellsItsFilesFromOtherBytesByTheirStart)
{
    EXPECT_TRUE (Vst3PresetFile::looksLikePresetFile (validFile()));
    // The four-byte tag is enough here; a match says nothing about whether the rest can be read.
    EXPECT_TRUE (Vst3PresetFile::looksLikePresetFile (juce::MemoryBlock ("VST3", 4)));
    EXPECT_FALSE (Vst3PresetFile::looksLikePresetFile (juce::MemoryBlock ("VST", 3)));
    EXPECT_FALSE (Vst3PresetFile::looksLikePresetFile (componentState));
}
} // namespace
