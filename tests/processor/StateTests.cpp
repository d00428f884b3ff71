/*
 * Saves, restores and damages the processor's state block: a magic number and a text length of
 * four bytes each, the XML text, and one closing byte. Valid blocks come from saveState, handmade
 * ones from XML text passed through wrap, and badStates collects those that must be refused. A
 * refusal is shown by saving before and after and comparing whole blocks; an accepted state is
 * checked value by value, because parts of it may be clamped, ignored or missing. Starting values
 * are chosen to differ from those in the state, so that a value kept, loaded or reset can be told
 * apart.
 */
#include "helpers/ProcessorFixture.h"
#include "helpers/SavedStateBytes.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Saving has a side effect on the processor: it clears blockProcessed.
juce::MemoryBlock saveState (PluginAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::MemoryBlock wrap (const juce::String& xmlText) { return wrapStateText (xmlText); }

// A null value gives a PARAM element with no value attribute at all, while an empty string gives
// an empty attribute; the tests treat these as different cases. Text is inserted without escaping.
juce::String stateXml (std::initializer_list<std::pair<const char*, const char*>> params)
{
    juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>");

    for (auto& [id, value] : params)
        xml << "<PARAM id=\"" << id << "\"" << (value != nullptr ? juce::String (" value=\"") + value + "\"" : juce::String()) << "/>";

    return xml + "</PARAMETERS>";
}

// A parameter missing from this list is left out of the round-trip tests that loop over it.
constexpr const char* allIds[] { "topValue", "midValue", "lowValue", "gain", "backColor" };

TEST (State, DefaultStateHoldsTheFiveDefaultValues)
{
    PluginAudioProcessor processor;
    const auto block = saveState (processor);

    // Stops the test here if the block is too short, because the two reads below need its first
    // eight bytes.
    ASSERT_GT (block.getSize(), 8u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (block.getData()), 0x21324356u);
    // The stored length counts the text alone: the block is 9 bytes longer, 8 for the header and 1
    // for the terminator.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4), block.getSize() - 9);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));
    EXPECT_EQ (xml->getNumChildElements(), 5);

    const std::map<juce::String, double> expected {
        { "topValue", 50 }, { "midValue", 50 }, { "lowValue", 50 }, { "gain", 100 }, { "backColor", 0 }
    };

    // The lookup throws for an id outside the map, so an unexpected parameter fails the test as
    // surely as a wrong value does.
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        EXPECT_DOUBLE_EQ (child->getDoubleAttribute ("value"), expected.at (child->getStringAttribute ("id")));
}

TEST (State, SavingClearsTheBlockProcessedFlag)
{
    PluginAudioProcessor processor;
    // Raised by hand, so that the test needs no audio to be processed first.
    processor.blockProcessed = true;
    saveState (processor);
    EXPECT_FALSE (processor.blockProcessed);
}

TEST (State, RestoringIntoAFreshProcessorGivesEveryValueBack)
{
    ProcessorFixture source;
    source.setValue ("topValue", 12.34f);
    source.setValue ("midValue", 77.0f);
    source.setValue ("lowValue", 3.5f);
    source.setValue ("gain", 632.46f);
    source.setValue ("backColor", 5.0f);
    const auto block = saveState (*source.processor);

    ProcessorFixture restored;
    restored.processor->setStateInformation (block.getData(), (int) block.getSize());

    // Each value has passed through decimal text and the parameter's normalised range, so a small
    // tolerance is allowed.
    for (auto* id : allIds)
        EXPECT_NEAR (restored.value (id), source.value (id), 1e-3f) << id;

    // Compared with the number itself as well: the loop above would also pass if the source had
    // never taken the value.
    EXPECT_NEAR (restored.value ("gain"), 632.46f, 0.01f);
    EXPECT_EQ (restored.value ("backColor"), 5.0f);
}

// One block that setStateInformation must refuse as a whole, with the name shown when it does not.
struct BadState
{
    const char* name;
    juce::MemoryBlock bytes;
};

/** The block with another stored text length. */
juce::MemoryBlock withLength (juce::MemoryBlock block, int length)
{
    // The block came in by value, so the caller's copy stays intact. The length goes into bytes 4
    // to 7, lowest byte first: -5 becomes fb ff ff ff. The cast to unsigned keeps the shifts well
    // defined for negative lengths.
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (juce::uint8) (((juce::uint32) length >> (8 * i)) & 0xff);
    return block;
}

/** The block with a run of UTF-8 lead bytes that no continuation bytes follow, inside the
    XML declaration: JUCE's parser would read past the end of such text. */
juce::MemoryBlock withInvalidUtf8 (juce::MemoryBlock block)
{
    // After the eight header bytes, bytes 20 to 39 are characters 12 to 31 of the text. The XML
    // declaration is 38 characters long, so the damage stays inside it and the elements remain
    // intact.
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    std::fill (bytes + 20, bytes + 40, (juce::uint8) 0xe3);
    return block;
}

std::vector<BadState> badStates()
{
    // A block that would load, used as the base for the damaged ones. Its values differ from those
    // RejectedStates sets beforehand, so even a partial load would show.
    const auto good =
        wrap (stateXml ({ { "topValue", "10" }, { "midValue", "10" }, { "lowValue", "10" }, { "gain", "1000" }, { "backColor", "2" } }));
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // Some entries differ from an acceptable state by one step only. EightBytes is a bare header,
    // and LengthPastTheEnd keeps the full stated length over half the bytes. In NestedEntities ten
    // digits grow tenfold twice, to 1000; HarmlessEntity would expand to a plain 10 and is refused
    // all the same. TooDeep puts its PARAM six levels below the root, whereas a PARAM directly
    // inside another is accepted further down. An unknown parameter is refused only when given
    // twice.
    return {
        { "Empty", {} },
        { "EightBytes", juce::MemoryBlock (good.getData(), 8) },
        { "WrongMagic", wrongMagic },
        { "ZeroLength", withLength (good, 0) },
        { "NegativeLength", withLength (good, -5) },
        { "LengthPastTheEnd", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "NotXml", wrap ("this is not xml at all") },
        { "InvalidUtf8", withInvalidUtf8 (good) },
        { "ProcessingInstructionInContent",
          wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><?x?>a<PARAM id=\"topValue\" value=\"10\"/></PARAMETERS>") },
        { "OtherRoot", wrap ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OTHER><PARAM id=\"topValue\" value=\"10\"/></OTHER>") },
        { "RecursiveEntity",
          wrap ("<!DOCTYPE PARAMETERS [<!ENTITY a \"x&a;\">]><PARAMETERS><PARAM id=\"topValue\" value=\"&a;\"/></PARAMETERS>") },
        { "NestedEntities",
          wrap ("<!DOCTYPE PARAMETERS [<!ENTITY a \"1111111111\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><PARAMETERS><PARAM id=\"topValue\" value=\"&c;\"/></PARAMETERS>") },
        { "HarmlessEntity",
          wrap ("<!DOCTYPE PARAMETERS [<!ENTITY ten \"10\">]><PARAMETERS><PARAM id=\"topValue\" value=\"&ten;\"/></PARAMETERS>") },
        { "DeepNesting", wrap ("<PARAMETERS>" + juce::String::repeatedString ("<PARAM>", 200000) + "</PARAMETERS>") },
        { "TooDeep", wrap ("<PARAMETERS><a><b><c><d><e><PARAM id=\"topValue\" value=\"10\"/></e></d></c></b></a></PARAMETERS>") },
        { "Cdata", wrap ("<PARAMETERS><![CDATA[x]]><PARAM id=\"topValue\" value=\"10\"/></PARAMETERS>") },
        { "Comment", wrap ("<PARAMETERS><!-- x --><PARAM id=\"topValue\" value=\"10\"/></PARAMETERS>") },
        { "Text", wrap ("<PARAMETERS>text<PARAM id=\"topValue\" value=\"10\"/></PARAMETERS>") },
        { "Oversized",
          wrap ("<PARAMETERS>" + juce::String::repeatedString ("<PARAM id=\"topValue\" value=\"10\"/>", 4000) + "</PARAMETERS>") },
        // JUCE's ValueTree reads "base64:value" as a binary "value", which the parameter takes as 0.
        { "Base64Value", wrap ("<PARAMETERS><PARAM id=\"midValue\" base64:value=\"1..\"/></PARAMETERS>") },
        { "Base64ValueBesideAPlainOne",
          wrap ("<PARAMETERS><PARAM id=\"midValue\" value=\"90\" base64:value=\"1..\"/></PARAMETERS>") },
        { "Base64ValueBeforeAPlainOne",
          wrap ("<PARAMETERS><PARAM id=\"midValue\" base64:value=\"1..\" value=\"90\"/></PARAMETERS>") },
        // Which of the two would hold? The container applied both and saved the first unchanged.
        { "ParameterGivenTwice", wrap (stateXml ({ { "topValue", "10" }, { "midValue", "90" }, { "midValue", "70" } })) },
        { "ParameterGivenTwiceWithoutAValue", wrap (stateXml ({ { "midValue", nullptr }, { "midValue", "70" } })) },
        { "UnknownParameterGivenTwice", wrap (stateXml ({ { "topValue", "10" }, { "shimmer", "1" }, { "shimmer", "2" } })) },
    };
}

TEST (State, RejectedStatesChangeNothing)
{
    for (const auto& bad : badStates())
    {
        SCOPED_TRACE (bad.name);
        // A new fixture for each case, so that a state wrongly accepted cannot disturb the cases
        // after it.
        ProcessorFixture fixture;
        // 42 and 3 are neither the defaults nor values found in the bad states, so a reset to
        // defaults would be noticed as well as a load.
        fixture.setValue ("topValue", 42.0f);
        fixture.setValue ("backColor", 3.0f);
        const auto before = saveState (*fixture.processor);

        fixture.processor->setStateInformation (bad.bytes.getData(), (int) bad.bytes.getSize());

        // Comparing the saved bytes covers every parameter at once, including those not set above.
        EXPECT_EQ (saveState (*fixture.processor), before);
    }
}

TEST (State, ValuesThatAreNotFiniteNumbersRefuseTheStateAndAudioStaysFinite)
{
    // The list goes beyond the words for NaN and infinity. 1e999 overflows a double, while -1e39
    // fits a double but not a float, so a check made before narrowing would miss it. 12abc and 1e
    // begin with a valid number, and 0x10 is one that C's own parser would take; the text has to
    // be a complete decimal number.
    for (auto* value : { "nan", "NaN", "inf", "-inf", "infinity", "1e999", "-1e39", "", " ", "abc", "0x10", "12abc", "1e", "." })
    {
        SCOPED_TRACE (testing::Message() << '"' << value << '"');
        ProcessorFixture fixture;
        fixture.setValue ("gain", 1000.0f);
        const auto before = saveState (*fixture.processor);

        // topValue is valid here, yet it must not be loaded either: one bad value refuses the
        // whole state.
        const auto block = wrap (stateXml ({ { "topValue", "10" }, { "gain", value } }));
        fixture.processor->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (saveState (*fixture.processor), before);

        auto audio = signals::noise (2, 4096);
        fixture.process (audio);
        EXPECT_TRUE (signals::allFinite (audio));
    }
}

TEST (State, ChainIgnoresNonFiniteValuesThatBypassTheState)
{
    // Written straight into the parameters' storage, as no host or state can.
    for (auto* id : { "topValue", "lowValue", "gain" })
    {
        SCOPED_TRACE (id);
        ProcessorFixture fixture;
        // Storing into the atomic skips the range and its clamping; updateParameters then has the
        // chain read the NaN.
        fixture.processor->parameters.getRawParameterValue (id)->store (std::numeric_limits<float>::quiet_NaN());
        fixture.processor->updateParameters();

        auto audio = signals::noise (2, 4096);
        fixture.process (audio);
        EXPECT_TRUE (signals::allFinite (audio));
        // Finite output alone would also be satisfied by silence, so the sound must still come
        // through at an audible level.
        EXPECT_GT (audio.getRMSLevel (0, 0, 4096), 0.01f);
    }
}

TEST (State, EveryValueTheWriterProducesLoadsBack)
{
    // Each parameter at its ends and at awkward fractions; JUCE writes them as shortest decimals.
    for (auto* id : allIds)
    {
        ProcessorFixture source;
        auto& parameter = source.parameter (id);

        // Both ends, the middle, and fractions whose decimal text is long or very small, where a
        // writer or reader that rounds would lose bits.
        for (auto normalised : { 0.0f, 1.0f, 1.0e-7f, 0.1f, 1.0f / 3.0f, 0.999999f, 0.5f })
        {
            SCOPED_TRACE (testing::Message() << id << " at " << normalised);
            parameter.setValueNotifyingHost (normalised);
            const auto block = saveState (*source.processor);

            ProcessorFixture restored;
            // A fresh processor already holds the default, so a saved default would pass without
            // any loading. The parameter is therefore first moved to the end away from its
            // default: a normalised default above 0.5 goes to 0, any other to 1.
            restored.setValue (id, parameter.convertFrom0to1 (parameter.convertTo0to1 (restored.value (id)) > 0.5f ? 0.0f : 1.0f));
            restored.processor->setStateInformation (block.getData(), (int) block.getSize());
            // Equal bytes, not merely close values: writing, reading and writing again must lose
            // nothing.
            EXPECT_EQ (saveState (*restored.processor), block);
        }
    }
}

TEST (State, ContainerRulesForMissingAndOutOfRangeValues)
{
    // 20 and 30 differ from the default of 50, so keeping a value can be told from resetting it.
    ProcessorFixture fixture;
    fixture.setValue ("lowValue", 20.0f);
    fixture.setValue ("midValue", 30.0f);

    // Four different cases in one state: lowValue is absent, midValue has no value, topValue is
    // finite but too large, and the rest are ordinary. None of them refuses the state, unlike text
    // that is not a finite number.
    const auto block = wrap (stateXml ({ { "topValue", "150" }, { "midValue", nullptr }, { "gain", "1000" }, { "backColor", "1" } }));
    fixture.processor->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (fixture.value ("lowValue"), 20.0f) << "a missing child keeps the value";
    EXPECT_FLOAT_EQ (fixture.value ("midValue"), 30.0f) << "a child without a value keeps the value too";
    EXPECT_FLOAT_EQ (fixture.value ("topValue"), 100.0f) << "out of range is clamped";
    EXPECT_FLOAT_EQ (fixture.value ("gain"), 1000.0f);
    EXPECT_FLOAT_EQ (fixture.value ("backColor"), 1.0f);
}
/** States a later version might write: more attributes, elements beside the parameters or
    inside them. The known parameters load; nothing else is taken, not even an element that
    carries a parameter's id, and the parameters saved afterwards are this version's own. */
TEST (State, StatesFromALaterVersionLoadTheParametersThisVersionKnows)
{
    // Each state gives topValue 10 and gain 1000 in their own elements, so one set of checks
    // serves all. The others are decoys: midValue 90 appears in an ENTRY and in a nested PARAM,
    // and lowValue is nan in a SNAPSHOT. In a parameter's own element that nan would refuse the
    // state; here it must not even be looked at.
    const std::pair<const char*, const char*> futures[] {
        { "MoreAttributes", "<PARAMETERS version=\"3.0\" created=\"2031\"><PARAM id=\"topValue\" value=\"10\" unit=\"%\"/>"
                            "<PARAM id=\"gain\" value=\"1000\" curve=\"log\"/></PARAMETERS>" },
        { "ElementsBeside", "<PARAMETERS><PARAM id=\"topValue\" value=\"10\"/><MIDI_MAP><ENTRY id=\"midValue\" value=\"90\"/>"
                            "</MIDI_MAP><PARAM id=\"gain\" value=\"1000\"/><SNAPSHOT id=\"lowValue\" value=\"nan\"/></PARAMETERS>" },
        { "ElementsInside", "<PARAMETERS><PARAM id=\"topValue\" value=\"10\"><PARAM id=\"midValue\" value=\"90\"/></PARAM>"
                            "<PARAM id=\"gain\" value=\"1000\"><RANGE low=\"20\"/></PARAM></PARAMETERS>" },
        { "UnknownParameter", "<PARAMETERS><PARAM id=\"topValue\" value=\"10\"/><PARAM id=\"gain\" value=\"1000\"/>"
                              "<PARAM id=\"shimmer\" value=\"0.5\"/></PARAMETERS>" },
    };

    for (const auto& [name, xml] : futures)
    {
        SCOPED_TRACE (name);
        ProcessorFixture fixture;
        // Neither the defaults nor the decoys' values, so that a decoy taken by mistake would
        // show.
        fixture.setValue ("midValue", 30.0f);
        fixture.setValue ("lowValue", 20.0f);

        const auto block = wrap (xml);
        fixture.processor->setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_FLOAT_EQ (fixture.value ("topValue"), 10.0f);
        EXPECT_FLOAT_EQ (fixture.value ("gain"), 1000.0f);
        EXPECT_FLOAT_EQ (fixture.value ("midValue"), 30.0f) << "only a parameter's own element sets it";
        EXPECT_FLOAT_EQ (fixture.value ("lowValue"), 20.0f);

        const auto savedBlock = saveState (*fixture.processor);
        // Reads the new save through the processor's own acceptance check, which also shows that
        // loading a later state does not lead to a save this version would refuse.
        const auto saved = PluginAudioProcessor::readAcceptedState (savedBlock.getData(), (int) savedBlock.getSize());
        ASSERT_NE (saved, nullptr);
        for (auto* child : saved->getChildIterator())
        {
            // Elements such as MIDI_MAP, and the RANGE inside a PARAM, must not be carried over
            // into the new save.
            EXPECT_TRUE (child->hasTagName ("PARAM")) << child->getTagName();
            EXPECT_EQ (child->getNumChildElements(), 0);
        }
    }
}
/** The window size the user chose is saved as an attribute of the root, which every version's
    reader accepts; the parameter tree itself holds no such property. */
TEST (State, WindowSizeIsSavedBesideTheParametersAndRestored)
{
    ProcessorFixture source;
    source.setValue ("topValue", 10.0f);
    source.processor->windowSizePercent = 175;
    const auto block = saveState (*source.processor);

    const auto xml = PluginAudioProcessor::readAcceptedState (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr) << "this version's own reader takes it";
    EXPECT_EQ (xml->getStringAttribute ("windowSize"), "175");
    // Still only the five parameters: the size adds an attribute, not a sixth child.
    EXPECT_EQ (xml->getNumChildElements(), 5);

    ProcessorFixture restored;
    restored.processor->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.processor->windowSizePercent, 175);
    EXPECT_FLOAT_EQ (restored.value ("topValue"), 10.0f);
    // The size lives in windowSizePercent alone; a copy left in the tree would be a second source
    // for the same attribute at the next save.
    EXPECT_FALSE (restored.processor->parameters.state.hasProperty ("windowSize"));
    EXPECT_EQ (saveState (*restored.processor), block);
}

/** Only a size the window offers is taken; anything else, or none (every older state), leaves
    the size as it was and loads the parameters as before; no windowSize is left in the tree
    (of two, the first is taken and neither left). */
TEST (State, AWindowSizeThatIsNotOfferedLeavesTheSizeAndLoadsTheParameters)
{
    // Every case starts from 125, so an expected 125 means the attribute was ignored. 150.0, 1.5e2
    // and a padded 150 all equal 150 as numbers but are refused: only plain digits count. The
    // twenty nines exceed a 64-bit integer. The last two texts contain quotes that close the
    // attribute and open another, giving the root two or three windowSize attributes; the first
    // decides even when it is unusable and a later one would be fine.
    const std::pair<const char*, int> cases[] {
        { nullptr, 125 },
        { "100", 100 },
        { "200", 200 },
        { "150", 150 },
        { "0", 125 },
        { "99", 125 },
        { "201", 125 },
        { "-150", 125 },
        { "150.0", 125 },
        { " 150", 125 },
        { "1.5e2", 125 },
        { "abc", 125 },
        { "", 125 },
        { "99999999999999999999", 125 },
        { "150\" windowSize=\"175", 150 },
        { "abc\" windowSize=\"175\" windowSize=\"200", 125 },
    };

    for (const auto& [attribute, expected] : cases)
    {
        // The null pointer stands for no attribute at all and cannot be printed as text.
        SCOPED_TRACE (attribute != nullptr ? attribute : "(none)");
        ProcessorFixture fixture;
        fixture.processor->windowSizePercent = 125;

        auto xml = stateXml ({ { "topValue", "10" } });
        // Inserted as raw text, without escaping, which is what lets a case's quotes form further
        // attributes.
        if (attribute != nullptr)
            xml = xml.replace ("<PARAMETERS>", juce::String ("<PARAMETERS windowSize=\"") + attribute + "\">");

        const auto block = wrap (xml);
        fixture.processor->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (fixture.processor->windowSizePercent, expected);
        // An unusable window size never refuses the state, whereas an unusable parameter value
        // does.
        EXPECT_FLOAT_EQ (fixture.value ("topValue"), 10.0f);
        EXPECT_FALSE (fixture.processor->parameters.state.hasProperty ("windowSize"));
    }
}
} // namespace
