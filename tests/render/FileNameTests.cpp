#include "FileNames.h"

#include <gtest/gtest.h>

namespace
{
struct NameCase
{
    std::string bytes;
    bool isUtf8;
    std::string shown;
};

/** Names at the edges of UTF-8: each lead byte's first and last allowed second byte, the forms
    one step outside (overlong, surrogate, past U+10FFFF), cut-off and stray bytes, controls. */
TEST (FileNames, TakesWellFormedUtf8AndShowsEveryOtherByteEscaped)
{
    const NameCase cases[] {
        { "take 1.wav", true, "take 1.wav" },
        { "", true, "" },
        { "caf\xc3\xa9.wav", true, "caf\xc3\xa9.wav" },
        { "\xc2\x80", true, "\\xc2\\x80" },
        { "csi\xc2\x9b"
          "2J",
          true, "csi\\xc2\\x9b2J" },
        { "\xc2\xa0nbsp", true, "\xc2\xa0nbsp" },
        { "a\xe2\x80\xae"
          "evil",
          true, "a\\xe2\\x80\\xaeevil" },
        { "\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9", true, "\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9" },
        { "\xe2\x80\xb0\xe2\x81\x85", true, "\xe2\x80\xb0\xe2\x81\x85" },
        { "\xe0\xa0\x80", true, "\xe0\xa0\x80" },
        { "\xed\x9f\xbf", true, "\xed\x9f\xbf" },
        { "\xf0\x90\x80\x80", true, "\xf0\x90\x80\x80" },
        { "\xf4\x8f\xbf\xbf", true, "\xf4\x8f\xbf\xbf" },
        { "a\xc0\x80.wav", false, "a\\xc0\\x80.wav" },
        { "\xc1\xbf", false, "\\xc1\\xbf" },
        { "\xe0\x9f\xbf", false, "\\xe0\\x9f\\xbf" },
        { "\xed\xa0\x80", false, "\\xed\\xa0\\x80" },
        { "\xf0\x8f\xbf\xbf", false, "\\xf0\\x8f\\xbf\\xbf" },
        { "\xf4\x90\x80\x80", false, "\\xf4\\x90\\x80\\x80" },
        { "\xf5\x80\x80\x80", false, "\\xf5\\x80\\x80\\x80" },
        { "cut\xe2\x82", false, "cut\\xe2\\x82" },
        { "\x80stray", false, "\\x80stray" },
        { "\xff\xfe", false, "\\xff\\xfe" },
        { std::string ("nul\0.wav", 8), false, "nul\\x00.wav" },
        { "tab\there\n.wav", true, "tab\\x09here\\x0a.wav" },
        { "back\\slash\x7f", true, "back\\\\slash\\x7f" },
    };

    for (const auto& c : cases)
    {
        const auto text = FileNames::fromBytes (c.bytes);
        EXPECT_EQ (text.has_value(), c.isUtf8) << FileNames::escaped (c.bytes);
        if (text.has_value())
        {
            EXPECT_EQ (text->toStdString(), c.bytes);
        }
        EXPECT_EQ (FileNames::escaped (c.bytes), c.shown);
    }
}

/** Every one- and two-byte name, and three- and four-byte names around each lead byte: what is
    taken converts back to the same bytes, and nothing reads past the name (the sanitizers
    watch the conversion). */
TEST (FileNames, EveryShortNameConvertsBackOrIsRefused)
{
    std::vector<std::string> names;
    for (int a = 0; a < 256; ++a)
    {
        names.push_back (std::string (1, (char) a));
        for (int b = 0; b < 256; ++b)
        {
            names.push_back ({ (char) a, (char) b });
            if (a >= 0xc0)
                for (int c : { 0x00, 0x41, 0x7f, 0x80, 0xbf, 0xc0, 0xff })
                {
                    names.push_back ({ (char) a, (char) b, (char) c });
                    names.push_back ({ (char) a, (char) b, (char) c, (char) 0x80 });
                }
        }
    }

    size_t taken = 0;
    for (const auto& name : names)
    {
        if (const auto text = FileNames::fromBytes (name))
        {
            ++taken;
            ASSERT_EQ (text->toStdString(), name) << FileNames::escaped (name);
        }
        ASSERT_FALSE (FileNames::escaped (name).empty());
    }

    EXPECT_GT (taken, 1000u);
    EXPECT_LT (taken, names.size() / 2);
}
} // namespace
