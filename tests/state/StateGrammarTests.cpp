/*
 * Pins down by example which saved-state texts StateGrammar lets through: a small part of XML with
 * a PARAMETERS root, nested elements and quoted attributes, but no text between tags, comments or
 * document types. Output from JUCE's own writer and hand-written variants must pass, while a table
 * of malformed or unwanted texts must fail. Nesting is tried on both sides of the depth limit, and
 * the last test covers the separate check on number text. The tests share no state, so a new case
 * is usually one more row in a list.
 */
#include "state/StateGrammar.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// The length is in UTF-8 bytes, not characters, and leaves out the terminating zero: a text with
// one two-byte letter is one byte longer than its character count.
bool accepts (const juce::String& text) { return StateGrammar::accepts (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

/** The text JUCE's state writer produces for a tree, as it lands inside a saved state. */
juce::String writtenText (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    // copyXmlToBinary puts a four-byte marker and a four-byte length before the text and one zero
    // byte after it. Skipping 8 bytes and taking 9 off the size leaves the XML alone.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

TEST (StateGrammar, AcceptsWhatTheWriterProducesForAwkwardText)
{
    // Each string has to be escaped by the writer or passed through by it unchanged. The control
    // characters 1 and 0x1f can only pass as number references, since a raw control character in a
    // value is refused further down.
    const juce::String awkward[] { "",
                                   "<>&\"'",
                                   "line\nbreak\rand\ttab",
                                   juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9"),
                                   juce::String::charToString (1) + juce::String::charToString (0x1f),
                                   "&amp; literally",
                                   "]]> <!-- <?x?> <![CDATA[" };

    for (const auto& text : awkward)
    {
        juce::ValueTree tree ("PARAMETERS");
        // The text goes into both the root and a child, so attributes are checked at both levels.
        tree.setProperty ("note", text, nullptr);
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", "topValue", nullptr);
        param.setProperty ("value", 1.0e-7, nullptr);
        param.setProperty ("label", text, nullptr);
        tree.appendChild (param, nullptr);

        const auto written = writtenText (tree);
        EXPECT_TRUE (accepts (written)) << written;
    }
}

TEST (StateGrammar, AcceptsHandWrittenFormsOfTheSameGrammar)
{
    // These differ from the writer's style but mean the same: single quotes, spaces around the
    // equals sign and before the closing bracket, an XML declaration, and references by number,
    // where &#65; is A and &#x42; is B.
    for (auto* text : { "<PARAMETERS/>", "<PARAMETERS></PARAMETERS>", "  <PARAMETERS >\n <PARAM id='a' value = \"1\" />\n</PARAMETERS >\n",
                        "<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"a\"></PARAM></PARAMETERS>",
                        "<PARAMETERS><PARAM id=\"&#65;&#x42;&lt;&gt;&quot;&apos;&amp;\"/></PARAMETERS>" })
        EXPECT_TRUE (accepts (text)) << text;
}

TEST (StateGrammar, RefusesEverythingElse)
{
    // Each row breaks one rule, so a failure points at that rule. Some sit just past a limit:
    // &#x110000; is one above the last Unicode character, and TooDeep nests seven elements, the
    // root included. LongCharacterNumber stands for 65, a valid character, and is refused for its
    // nine digits. The Base64 rows matter because ValueTree decodes an attribute with that prefix
    // into binary data under the name that follows it.
    const std::pair<const char*, juce::String> cases[] {
        { "Empty", "" },
        { "DocumentType", "<!DOCTYPE PARAMETERS><PARAMETERS/>" },
        { "EntityDeclaration", "<!DOCTYPE PARAMETERS [<!ENTITY a \"b\">]><PARAMETERS/>" },
        { "UnknownEntity", "<PARAMETERS><PARAM id=\"&a;\"/></PARAMETERS>" },
        { "BareAmpersand", "<PARAMETERS><PARAM id=\"a & b\"/></PARAMETERS>" },
        { "CharacterZero", "<PARAMETERS><PARAM id=\"&#0;\"/></PARAMETERS>" },
        { "CharacterBeyondUnicode", "<PARAMETERS><PARAM id=\"&#x110000;\"/></PARAMETERS>" },
        { "Surrogate", "<PARAMETERS><PARAM id=\"&#xD800;\"/></PARAMETERS>" },
        { "LongCharacterNumber", "<PARAMETERS><PARAM id=\"&#000000065;\"/></PARAMETERS>" },
        { "Cdata", "<PARAMETERS><![CDATA[x]]></PARAMETERS>" },
        { "Comment", "<PARAMETERS><!-- x --></PARAMETERS>" },
        { "ProcessingInstruction", "<PARAMETERS><?x?></PARAMETERS>" },
        { "DeclarationAfterRoot", "<PARAMETERS/><?xml version=\"1.0\"?>" },
        { "Text", "<PARAMETERS>10</PARAMETERS>" },
        { "TextInParam", "<PARAMETERS><PARAM>10</PARAM></PARAMETERS>" },
        { "OtherRoot", "<OTHER/>" },
        { "LongerRootName", "<PARAMETERSX/>" },
        { "TextInALaterElement", "<PARAMETERS><NOTES>text</NOTES></PARAMETERS>" },
        { "TooDeep", "<PARAMETERS><a><b><c><d><e><f/></e></d></c></b></a></PARAMETERS>" },
        { "MismatchedLaterElement", "<PARAMETERS><a></b></PARAMETERS>" },
        { "LaterElementClosedByALongerName", "<PARAMETERS><a></ab></PARAMETERS>" },
        { "CommentInALaterElement", "<PARAMETERS><a><!-- x --></a></PARAMETERS>" },
        { "ElementNameStartingWithADigit", "<PARAMETERS><1a/></PARAMETERS>" },
        { "TwoRoots", "<PARAMETERS/><PARAMETERS/>" },
        { "Unclosed", "<PARAMETERS><PARAM/>" },
        { "MismatchedEnd", "<PARAMETERS><PARAM></PARAMETERS></PARAM>" },
        { "UnquotedValue", "<PARAMETERS a=1/>" },
        { "MissingSpaceBetweenAttributes", "<PARAMETERS a=\"1\"b=\"2\"/>" },
        { "LessThanInValue", "<PARAMETERS a=\"<\"/>" },
        { "ControlCharacterInValue", juce::String ("<PARAMETERS a=\"") + juce::String::charToString (7) + "\"/>" },
        { "Oversized", "<PARAMETERS a=\"" + juce::String::repeatedString ("x", (int) StateGrammar::maxTextLength) + "\"/>" },
        { "Base64Value", "<PARAMETERS><PARAM id=\"a\" base64:value=\"1..\"/></PARAMETERS>" },
        { "Base64BesideAPlainValue", "<PARAMETERS><PARAM id=\"a\" value=\"90\" base64:value=\"1..\"/></PARAMETERS>" },
        { "Base64Id", "<PARAMETERS><PARAM base64:id=\"YQ==\" value=\"1\"/></PARAMETERS>" },
        { "Base64OnTheRoot", "<PARAMETERS base64:x=\"\"/>" },
        { "Base64InALaterElement", "<PARAMETERS><a><b base64:c=\"AA==\"/></a></PARAMETERS>" },
        { "Base64AfterSpaces", "<PARAMETERS><PARAM id=\"a\"  \n base64:value = \"1..\"/></PARAMETERS>" },
    };

    // The row's name is printed instead of its text, which may be huge or hold a control
    // character.
    for (const auto& [name, text] : cases)
        EXPECT_FALSE (accepts (text)) << name;
}

TEST (StateGrammar, AcceptsWhatALaterVersionMightAdd)
{
    // Unknown attributes, elements and name prefixes pass, so a state with additions still loads.
    // The fourth text nests six elements, root included, one fewer than the refused TooDeep row.
    for (auto* text :
         { "<PARAMETERS version=\"3\"><PARAM id=\"a\" value=\"1\" unit=\"%\"/></PARAMETERS>",
           "<PARAMETERS><MIDI_MAP><ENTRY cc=\"1\" id=\"a\"/></MIDI_MAP><PARAM id=\"a\" value=\"1\"/></PARAMETERS>",
           "<PARAMETERS><PARAM id=\"a\" value=\"1\"><RANGE lo=\"0\"/></PARAM></PARAMETERS>",
           "<PARAMETERS><a><b><c><d><e/></d></c></b></a></PARAMETERS>", "<PARAMETERS><ns:extra xml:lang=\"en\"></ns:extra ></PARAMETERS>" })
        EXPECT_TRUE (accepts (text)) << text;
}

/** Deep nesting is refused at once, however deep: JUCE's reader never sees it. */
TEST (StateGrammar, RefusesNestingAtEveryDepthBeyondTheLimit)
{
    // The root counts as depth 1, so depth 3 gives PARAMETERS holding e1 holding e2. Running to 12
    // shows that refusal does not stop again somewhere past the limit.
    for (int depth = 1; depth <= 12; ++depth)
    {
        juce::String text = "<PARAMETERS>";
        for (int level = 1; level < depth; ++level)
            text << "<e" << level << ">";
        // End tags go in reverse order; otherwise the names would not match and the text would be
        // refused for that instead of its depth.
        for (int level = depth - 1; level >= 1; --level)
            text << "</e" << level << ">";
        text << "</PARAMETERS>";

        EXPECT_EQ (accepts (text), depth <= StateGrammar::maxDepth) << depth;
    }

    // With 20000 levels, a check that recursed without a limit would need a stack frame for each
    // of them.
    const auto deep = juce::String::repeatedString ("<a>", 20000) + juce::String::repeatedString ("</a>", 20000);
    EXPECT_FALSE (accepts ("<PARAMETERS>" + deep + "</PARAMETERS>"));
}

TEST (StateGrammar, StopsAtTheFirstZeroByteAsJuceDoes)
{
    // sizeof counts past the embedded zero: 13 bytes of root element, the zero, 12 bytes of
    // document type and the terminator make 27. The document type would be refused if it were
    // read.
    const char text[] = "<PARAMETERS/>\0<!DOCTYPE x>";
    EXPECT_TRUE (StateGrammar::accepts (text, sizeof (text)));
}

TEST (StateGrammar, FiniteNumbers)
{
    // The range is that of a float: 3.4e38 fits and 3.5e38 does not, though a double holds both.
    // The whole text must be the number, so spaces at either end, a lone exponent and a decimal
    // comma all fail.
    const std::pair<const char*, bool> cases[] {
        { "50", true },   { "50.5", true }, { "-0.25", true },  { "+3", true },     { "1e3", true },     { "2.5E-4", true },
        { ".5", true },   { "5.", true },   { "3.4e38", true }, { "", false },      { " 1", false },     { "1 ", false },
        { "nan", false }, { "inf", false }, { "-inf", false },  { "1e999", false }, { "3.5e38", false }, { "0x10", false },
        { "1,5", false }, { "1e", false },  { "-", false },     { ".", false },     { "1.2.3", false },  { "--1", false },
    };

    for (auto [text, finite] : cases)
        EXPECT_EQ (StateGrammar::isFiniteNumber (text, std::strlen (text)), finite) << '"' << text << '"';
}
} // namespace
