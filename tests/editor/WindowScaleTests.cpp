/*
 * Checks step sizes, text parsing and scale selection against fixed inputs, with no display or
 * window needed. The simple readers run first, one string at a time; then toolkitScale is given
 * whole settings structs to show which source wins. For the binary XSETTINGS data, a small writer
 * builds the property bytes in memory, and the tests hand them to the parser whole, cut short or
 * with single bytes overwritten. The tests share no state, so they can run in any order.
 */
#include "editor/WindowScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The window's sizes and the toolkit's scales, as plain functions of what the process and the X
// server say: tables of what each setting gives, refusals included.
namespace
{
TEST (WindowScale, SizesStepUpAndDownAndStopAtTheirEnds)
{
    // Columns are the current percent, the next size up and the next size down. A percent that is
    // not one of the five sizes goes to 100 both ways: 110 gives 100 even when stepping up, not
    // 125.
    const std::tuple<int, int, int> steps[] { { 100, 125, 100 }, { 125, 150, 100 }, { 150, 175, 125 }, { 175, 200, 150 },
                                              { 200, 200, 175 }, { 0, 100, 100 },   { 110, 100, 100 }, { -200, 100, 100 } };

    for (const auto& [percent, larger, smaller] : steps)
    {
        EXPECT_EQ (WindowScale::largerSize (percent), larger) << percent;
        EXPECT_EQ (WindowScale::smallerSize (percent), smaller) << percent;
    }
}

TEST (WindowScale, ScaleTextsInRangeAreReadAndOthersAreNot)
{
    // An expected 0 stands for a refusal. The accepted range includes 0.5 and 4, while 0.4 and 5
    // fall outside it. The whole text has to be a number, so a trailing letter, a leading space or
    // a decimal comma refuses it.
    const std::pair<const char*, float> texts[] {
        { "2", 2.0f },   { "1", 1.0f },   { "2.0", 2.0f },   { "2.5", 2.5f }, { "1.5", 1.5f },
        { "0.5", 0.5f }, { "4", 4.0f },   { "0.4", 0.0f },   { "5", 0.0f },   { "0", 0.0f },
        { "-2", 0.0f },  { "", 0.0f },    { "abc", 0.0f },   { "2x", 0.0f },  { " 2", 0.0f },
        { "nan", 0.0f }, { "inf", 0.0f }, { "1e400", 0.0f }, { "1,5", 0.0f }, { "12345678901234567", 0.0f },
    };

    for (const auto& [text, expected] : texts)
        EXPECT_EQ (WindowScale::parseScale (text).value_or (0.0f), expected) << text;

    // Asked through has_value, since the table's value_or would not tell a refusal from a parsed
    // 0.
    EXPECT_FALSE (WindowScale::parseScale (nullptr).has_value());
}

/** GDK_SCALE as GTK 3 reads it: its leading whole number, anything under 1 as 1. */
TEST (WindowScale, GdkScaleIsReadAsGtkReadsIt)
{
    // Looser than parseScale: trailing text is dropped (2.9 gives 2), a leading space or plus sign
    // is accepted, and numbers above 4 are held at 4 instead of refused.
    const std::pair<const char*, float> texts[] {
        { "2", 2.0f },    { "3", 3.0f },
        { "1.5", 1.0f },  { "2.9", 2.0f },
        { "1abc", 1.0f }, { "", 1.0f },
        { "0", 1.0f },    { "abc", 1.0f },
        { "-2", 1.0f },   { " 2", 2.0f },
        { "+2", 2.0f },   { "4", 4.0f },
        { "5", 4.0f },    { "99999999999999999999999", 4.0f },
    };

    for (const auto& [text, expected] : texts)
        EXPECT_EQ (WindowScale::gtkWindowScale (text), expected) << '"' << text << '"';
}

/** The order: GDK_SCALE, QT_SCALE_FACTOR, XSETTINGS for the window; GDK_DPI_SCALE, XSETTINGS
    Xft/DPI, Xft.dpi for text, the dpi figures over 96 and over the window scale. */
TEST (WindowScale, ToolkitSettingsGiveTheWindowAndTextScalesInTheirOrder)
{
    using Settings = WindowScale::ToolkitSettings;
    // Each case starts from default settings and changes only the fields it names, so nothing
    // carries over from one row to the next.
    const auto with = [] (auto change)
    {
        Settings settings;
        change (settings);
        return settings;
    };

    // A GDK_SCALE beside an XSETTINGS scale of 2, which GTK then ignores.
    const auto gdkScaleOverXSettings = [&] (const char* text)
    {
        return with (
            [text] (Settings& s)
            {
                s.gdkScale = text;
                // The competing 2 makes the row tell: if the text were treated as unset, the
                // window scale would come out as 2, not 1.
                s.xsettingsWindowScale = 2;
            });
    };

    // Columns are the case name, the settings, the window scale and the text scale. Out-of-range
    // figures are treated differently by source: a huge GDK_SCALE is held at 4, but an XSETTINGS
    // scale of 9 is dropped and leaves 1.
    const std::tuple<const char*, Settings, float, float> cases[] {
        { "nothing", {}, 1.0f, 1.0f },
        { "GDK_SCALE", with ([] (Settings& s) { s.gdkScale = "2"; }), 2.0f, 1.0f },
        { "GDK_SCALE before the others",
          with (
              [] (Settings& s)
              {
                  s.gdkScale = "3";
                  s.qtScaleFactor = "1.5";
                  s.xsettingsWindowScale = 2;
              }),
          3.0f, 1.0f },
        { "GDK_SCALE 1.5 is 1 to GTK, and fixes it",
          with (
              [] (Settings& s)
              {
                  s.gdkScale = "1.5";
                  s.qtScaleFactor = "1.25";
                  s.xsettingsWindowScale = 2;
              }),
          1.0f, 1.0f },
        { "GDK_SCALE 0 is 1", gdkScaleOverXSettings ("0"), 1.0f, 1.0f },
        { "GDK_SCALE empty is 1", gdkScaleOverXSettings (""), 1.0f, 1.0f },
        { "GDK_SCALE 1abc is 1", gdkScaleOverXSettings ("1abc"), 1.0f, 1.0f },
        { "GDK_SCALE 2abc is 2", with ([] (Settings& s) { s.gdkScale = "2abc"; }), 2.0f, 1.0f },
        { "GDK_SCALE negative is 1", gdkScaleOverXSettings ("-2"), 1.0f, 1.0f },
        { "GDK_SCALE absurd is the largest scale", with ([] (Settings& s) { s.gdkScale = "99999999999999999999"; }), 4.0f, 1.0f },
        { "QT_SCALE_FACTOR", with ([] (Settings& s) { s.qtScaleFactor = "1.5"; }), 1.5f, 1.0f },
        { "XSETTINGS", with ([] (Settings& s) { s.xsettingsWindowScale = 2; }), 2.0f, 1.0f },
        { "XSETTINGS out of range", with ([] (Settings& s) { s.xsettingsWindowScale = 9; }), 1.0f, 1.0f },
        { "GDK_DPI_SCALE",
          with (
              [] (Settings& s)
              {
                  s.gdkDpiScale = "1.25";
                  // Would give a text scale of 192 / 96 = 2 if it were used, so the expected 1.25
                  // shows that GDK_DPI_SCALE wins.
                  s.xftDpi = 192.0;
              }),
          1.0f, 1.25f },
        { "Xft/DPI",
          with (
              [] (Settings& s)
              {
                  // Xft/DPI counts in 1024ths of a dpi: 144 * 1024 is 144 dpi, and 144 / 96 = 1.5.
                  // The Xft.dpi below would give 2.
                  s.xsettingsDpi = 144 * 1024;
                  s.xftDpi = 192.0;
              }),
          1.0f, 1.5f },
        { "Xft/DPI doubled with the windows",
          with (
              [] (Settings& s)
              {
                  s.xsettingsWindowScale = 2;
                  // 192 / 96 = 2, divided by the window scale of 2, leaves 1, so text is not
                  // enlarged twice.
                  s.xsettingsDpi = 192 * 1024;
              }),
          2.0f, 1.0f },
        { "Xft.dpi", with ([] (Settings& s) { s.xftDpi = 120.0; }), 1.0f, 1.25f },
        { "Xft.dpi over GDK_SCALE",
          with (
              [] (Settings& s)
              {
                  s.gdkScale = "2";
                  // 288 / 96 = 3, and the window scale already supplies 2 of it, which leaves 1.5
                  // for text.
                  s.xftDpi = 288.0;
              }),
          2.0f, 1.5f },
        { "Xft.dpi absurd", with ([] (Settings& s) { s.xftDpi = 1e9; }), 1.0f, 1.0f },
        { "a scale JUCE applies comes first",
          with (
              [] (Settings& s)
              {
                  s.appliedWindowScale = 2.0f;
                  s.gdkScale = "3";
                  // Divided by the applied scale of 2, not by GDK_SCALE's 3: 192 / 96 / 2 = 1.
                  s.xftDpi = 192.0;
              }),
          2.0f, 1.0f },
        { "Xft/DPI negative", with ([] (Settings& s) { s.xsettingsDpi = -96 * 1024; }), 1.0f, 1.0f },
    };

    for (const auto& [name, settings, window, text] : cases)
    {
        const auto scale = WindowScale::toolkitScale (settings);
        // Exact comparison works because the expected scales, such as 1.25 and 1.5, have exact
        // binary forms.
        EXPECT_EQ (scale.window, window) << name;
        EXPECT_EQ (scale.text, text) << name;
    }
}

/** An _XSETTINGS_SETTINGS property as the XSETTINGS protocol lays it out, in either byte order. */
struct XSettingsWriter
{
    explicit XSettingsWriter (bool mostSignificantFirst) :
        msb (mostSignificantFirst)
    {
        // The first byte names the byte order, 0 for least significant first and 1 for most; three
        // unused bytes follow. With serial and count the header takes 12 bytes, so the first
        // setting starts at offset 12.
        bytes = { (std::uint8_t) (msb ? 1 : 0), 0, 0, 0 };
        card (4, 7); // serial
        card (4, 0); // the count, filled in by add
    }

    void card (int size, std::uint32_t value)
    {
        // Emits one byte per turn in the chosen order: card (2, 23) appends 23, 0 with the least
        // significant byte first and 0, 23 otherwise.
        for (int i = 0; i < size; ++i)
            bytes.push_back ((std::uint8_t) (value >> (8 * (msb ? size - 1 - i : i))));
    }

    void text (const std::string& s)
    {
        bytes.insert (bytes.end(), s.begin(), s.end());
        // Padding goes by the total size, which equals padding the string itself only because
        // every text starts on a multiple of 4.
        while (bytes.size() % 4 != 0)
            bytes.push_back (0);
    }

    void header (int type, const std::string& name)
    {
        bytes.push_back ((std::uint8_t) type);
        bytes.push_back (0);
        // The length is that of the name without its padding, so a reader has to round it up to
        // find the next field.
        card (2, (std::uint32_t) name.size());
        text (name);
        card (4, 1); // last change
        ++count;
        // Overwrites the count at bytes 8 to 11 in place, as card can only append. The property is
        // therefore complete after each setting is added.
        for (int i = 0; i < 4; ++i)
            bytes[8 + (size_t) i] = (std::uint8_t) (count >> (8 * (msb ? 3 - i : i)));
    }

    void integer (const std::string& name, std::int32_t value)
    {
        header (0, name);
        card (4, (std::uint32_t) value);
    }

    void string (const std::string& name, const std::string& value)
    {
        header (1, name);
        card (4, (std::uint32_t) value.size());
        text (value);
    }

    void colour (const std::string& name)
    {
        header (2, name);
        // Together with the card before it this makes the 8 bytes of a colour value, which a
        // reader must step over to reach the next setting.
        card (4, 0xffff0000u);
        card (4, 0x0000ffffu);
    }

    bool msb;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> bytes;
};

TEST (WindowScale, XSettingsAreReadInEitherByteOrderPastOtherSettings)
{
    for (const auto msb : { false, true })
    {
        XSettingsWriter writer (msb);
        writer.string ("Net/ThemeName", "Adwaita");
        writer.colour ("Gtk/Colour");
        writer.integer ("Gdk/WindowScalingFactor", 2);
        // 96 * 1024, a second dpi figure under another name; the result must be the 192 * 1024 of
        // Xft/DPI.
        writer.integer ("Gdk/UnscaledDPI", 98304);
        writer.integer ("Xft/DPI", 196608);

        const auto scale = WindowScale::parseXSettings (writer.bytes.data(), writer.bytes.size());
        EXPECT_EQ (scale.windowScale, 2) << msb;
        EXPECT_EQ (scale.dpi, 196608) << msb;
    }
}

/** Every truncation, and settings that claim more than the data holds, read what lies before
    the fault and nothing past the end (the sanitizer builds check the reads). */
TEST (WindowScale, DamagedXSettingsGiveWhatCameBeforeTheDamage)
{
    XSettingsWriter writer (false);
    writer.integer ("Gdk/WindowScalingFactor", 2);
    writer.string ("Net/ThemeName", "Adwaita");
    writer.integer ("Xft/DPI", 196608);
    const auto& whole = writer.bytes;

    for (size_t length = 0; length < whole.size(); ++length)
    {
        // Copied into a buffer of its own, so that a read past the cut leaves the allocation and a
        // sanitizer can see it; a shorter length over the whole data would hide it.
        const std::vector<std::uint8_t> cut (whole.begin(), whole.begin() + (long) length);
        const auto scale = WindowScale::parseXSettings (cut.data(), cut.size());
        // Xft/DPI comes last and its value fills the final four bytes, so even the longest cut
        // loses part of it.
        EXPECT_EQ (scale.dpi, 0) << length;
        // The first setting ends at 48: 12 of header, 4 of type and name length, 23 name bytes
        // padded to 24, 4 of last change and 4 of value.
        EXPECT_EQ (scale.windowScale, length >= 48 ? 2 : 0) << length;
    }

    auto lying = whole;
    lying[8] = 0xff; // a count far beyond the settings there are
    EXPECT_EQ (WindowScale::parseXSettings (lying.data(), lying.size()).dpi, 196608);

    auto longName = whole;
    // Turns the length 23 into 255, more than the whole property holds.
    longName[14] = 0xff; // the first name's length, past the end
    EXPECT_EQ (WindowScale::parseXSettings (longName.data(), longName.size()).windowScale, 0);

    auto unknownType = whole;
    // Byte 12 is the first setting's type. The size of an unknown type's value cannot be known, so
    // reading stops there.
    unknownType[12] = 7;
    EXPECT_EQ (WindowScale::parseXSettings (unknownType.data(), unknownType.size()).windowScale, 0);
    EXPECT_EQ (WindowScale::parseXSettings (nullptr, 100).windowScale, 0);
}

TEST (WindowScale, XftDpiIsReadFromItsOwnLineOfTheResources)
{
    // The name must start its line, so MyXft.dpi does not match. A space or a tab may precede the
    // number, and the last line needs no newline. Missing, negative or non-numeric values give 0.
    const std::pair<const char*, double> resources[] {
        { "Xft.dpi:\t144\n", 144.0 }, { "Xcursor.size:\t24\nXft.dpi:\t192\nXft.antialias:\t1\n", 192.0 },
        { "Xft.dpi: 120", 120.0 },    { "Xft.dpi:\tabc\n", 0.0 },
        { "Xft.dpi:\t-96\n", 0.0 },   { "Xft.dpi:\t\n", 0.0 },
        { "MyXft.dpi:\t144\n", 0.0 }, { "", 0.0 },
    };

    for (const auto& [text, dpi] : resources)
        EXPECT_EQ (WindowScale::parseXftDpi (text, std::strlen (text)), dpi) << text;

    EXPECT_EQ (WindowScale::parseXftDpi (nullptr, 10), 0.0);
}
} // namespace
