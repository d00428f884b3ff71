/*
 * Works out a window scale and a text scale from the process's environment and the X server, and
 * steps through the offered window sizes. On Linux, readToolkitSettings collects the environment
 * text and, over a short X connection, two raw properties that parseXSettings and parseXftDpi turn
 * into numbers. toolkitScale then chooses from those settings, window scale first, because a text
 * scale derived from dpi is divided by it. Settings that could not be read stay null or 0, which
 * the choice passes over.
 */
#include "WindowScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace WindowScale
{
bool isSizePercent (int percent) noexcept { return std::find (sizePercents.begin(), sizePercents.end(), percent) != sizePercents.end(); }

int largerSize (int percent) noexcept
{
    if (! isSizePercent (percent))
        return sizePercents.front();

    // Relies on sizePercents being in ascending order: the first entry above 125 is 150, and above
    // 200 there is none, so 200 stays.
    const auto next = std::upper_bound (sizePercents.begin(), sizePercents.end(), percent);
    return next != sizePercents.end() ? *next : percent;
}

int smallerSize (int percent) noexcept
{
    if (! isSizePercent (percent))
        return sizePercents.front();

    // The check above guarantees that lower_bound lands on percent itself, so the entry before it
    // is the next size down: 150 gives 125, and 100 has none before it.
    const auto at = std::lower_bound (sizePercents.begin(), sizePercents.end(), percent);
    return at != sizePercents.begin() ? *(at - 1) : percent;
}

namespace
{
bool inRange (double scale) { return std::isfinite (scale) && scale >= minimumScale && scale <= maximumScale; }

/** A dots-per-inch figure over 96 and over the window scale, if in range. */
std::optional<float> textScaleFromDpi (double dpi, float windowScale)
{
    // 144 dpi at window scale 1 gives 1.5, while 192 dpi at window scale 2 gives 1. An absent
    // figure of 0 gives 0, which is out of range, so the caller moves on to its next source.
    // windowScale must not be 0; toolkitScale passes one that is at least minimumScale.
    const auto scale = dpi / 96.0 / windowScale;
    return inRange (scale) ? std::optional<float> ((float) scale) : std::nullopt;
}
} // namespace

std::optional<float> parseScale (const char* text)
{
    // Null is an ordinary input here: getenv returns it for an unset variable, and toolkitScale
    // passes it on unchecked.
    if (text == nullptr || *text == '\0' || std::strlen (text) > 16)
        return std::nullopt;

    // from_chars reads '.' whatever locale the host has set, and takes no sign, space or "inf".
    const auto* end = text + std::strlen (text);
    double value = 0.0;
    const auto [last, error] = std::from_chars (text, end, value, std::chars_format::general);

    // The whole text must be consumed: from_chars reads 1.5 from "1.5x" and stops at the x, so
    // that text is refused. "5" parses but lies above maximumScale.
    if (error != std::errc() || last != end || ! inRange (value))
        return std::nullopt;

    return (float) value;
}

float gtkWindowScale (const char* gdkScale)
{
    // GTK takes atol's reading (leading digits, "1.5" is 1, "" and "abc" are 0) and 0 as 1.
    const auto whole = std::strtol (gdkScale, nullptr, 10);
    // "3" gives 3, "-2" gives 1 and "9" gives 4. The pointer must not be null, which toolkitScale
    // checks before calling.
    return (float) std::clamp (whole, 1L, (long) maximumScale);
}

ToolkitScale toolkitScale (const ToolkitSettings& settings)
{
    ToolkitScale scale;

    // The first usable source wins. An unset appliedWindowScale is 0 and so out of range, and a
    // QT_SCALE_FACTOR that does not parse falls through to XSETTINGS. With no source at all the
    // scale stays 1.
    if (inRange (settings.appliedWindowScale))
        scale.window = settings.appliedWindowScale;
    else if (settings.gdkScale != nullptr)
        scale.window = gtkWindowScale (settings.gdkScale);
    else if (const auto qt = parseScale (settings.qtScaleFactor))
        scale.window = *qt;
    else if (inRange (settings.xsettingsWindowScale) && settings.xsettingsWindowScale == (int) settings.xsettingsWindowScale)
        scale.window = (float) settings.xsettingsWindowScale;

    // Must follow the choice of window scale, which the two dpi sources are divided by. An
    // XSETTINGS value of 196608 is 192 dpi, so with a window scale of 2 the text scale is 1.
    // GDK_DPI_SCALE is already a factor and is taken undivided.
    if (const auto gdkText = parseScale (settings.gdkDpiScale))
        scale.text = *gdkText;
    else if (const auto xsettingsText = textScaleFromDpi (settings.xsettingsDpi / 1024.0, scale.window))
        scale.text = *xsettingsText;
    else if (const auto resourceText = textScaleFromDpi (settings.xftDpi, scale.window))
        scale.text = *resourceText;

    return scale;
}
} // namespace WindowScale

namespace WindowScale
{
namespace
{
/** Reads the XSETTINGS layout in the byte order its first byte names, never past the end. */
class SettingsReader
{
public:
    SettingsReader (const unsigned char* dataToRead, std::size_t sizeToRead) :
        data (dataToRead),
        size (sizeToRead),
        mostSignificantFirst (size > 0 && data[0] == 1)
    {
    }

    bool skip (std::size_t bytes)
    {
        // position never passes size, so this subtraction cannot wrap, whereas position + bytes
        // could. A refused skip leaves the position where it was.
        if (bytes > size - position)
            return false;

        position += bytes;
        return true;
    }

    // Reads an unsigned number of up to 4 bytes, feeding in the most significant byte first
    // whichever order the data uses. With the least significant byte first, the bytes 02 01 are
    // taken from the back and give 258. On failure neither value nor the position changes.
    bool card (int bytes, std::uint32_t& value)
    {
        if ((std::size_t) bytes > size - position)
            return false;

        value = 0;
        for (int i = 0; i < bytes; ++i)
        {
            const auto byte = (std::uint32_t) data[position + (std::size_t) (mostSignificantFirst ? i : bytes - 1 - i)];
            value = (value << 8) | byte;
        }

        position += (std::size_t) bytes;
        return true;
    }

    // May point just past the end, so read from it only after a skip has confirmed that the bytes
    // are there.
    const char* at() const { return reinterpret_cast<const char*> (data + position); }

private:
    // data and size must stay declared before mostSignificantFirst, whose initialiser reads both.
    const unsigned char* data;
    std::size_t size, position = 0;
    bool mostSignificantFirst;
};

// Rounds up to a multiple of 4, as names and strings are stored: 5 becomes 8, and 8 stays 8.
std::size_t padded (std::size_t length) { return (length + 3) & ~(std::size_t) 3; }
} // namespace

XSettingsScale parseXSettings (const unsigned char* data, std::size_t size)
{
    XSettingsScale scale;

    if (data == nullptr)
        return scale;

    SettingsReader reader (data, size);
    std::uint32_t count = 0, ignored = 0;

    // The header is 12 bytes: the byte order with three unused bytes, a serial number, then the
    // count of settings.
    if (! reader.skip (4) || ! reader.card (4, ignored) || ! reader.card (4, count))
        return scale;

    // count comes from the data and may be far too large, but each setting takes at least 8 bytes,
    // so the loop ends at the first read that no longer fits.
    for (std::uint32_t setting = 0; setting < count; ++setting)
    {
        std::uint32_t type = 0, nameLength = 0;

        if (! reader.card (1, type) || ! reader.skip (1) || ! reader.card (2, nameLength))
            return scale;

        const auto* nameStart = reader.at();

        if (! reader.skip (padded (nameLength)) || ! reader.card (4, ignored))
            return scale;

        // Built after the skip has shown that the name lies within the data, and with the unpadded
        // length, so that the filler bytes do not spoil the comparison.
        const std::string_view name (nameStart, nameLength);

        if (type == 0)
        {
            std::uint32_t value = 0;

            if (! reader.card (4, value))
                return scale;

            // The protocol's integers are signed: four FF bytes become -1, which toolkitScale
            // rejects as out of range, not a huge number.
            const auto signedValue = (std::int32_t) value;

            if (name == "Gdk/WindowScalingFactor")
                scale.windowScale = signedValue;
            else if (name == "Xft/DPI")
                scale.dpi = signedValue;
        }
        else if (type == 1)
        {
            std::uint32_t length = 0;

            if (! reader.card (4, length) || ! reader.skip (padded (length)))
                return scale;
        }
        else if (type != 2 || ! reader.skip (8))
        {
            return scale;
        }
    }

    return scale;
}

double parseXftDpi (const char* resources, std::size_t size)
{
    if (resources == nullptr)
        return 0.0;

    const std::string_view text (resources, size);
    constexpr std::string_view key ("Xft.dpi:");

    for (std::size_t line = 0; line < text.size();)
    {
        // A last line without a newline ends at the end of the text.
        const auto end = std::min (text.find ('\n', line), text.size());

        if (text.substr (line, key.size()) == key)
        {
            // The length cannot wrap: the key holds no newline, so a match always ends at or
            // before end.
            auto value = text.substr (line + key.size(), end - line - key.size());
            while (! value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix (1);

            double dpi = 0.0;
            const auto [last, error] = std::from_chars (value.data(), value.data() + value.size(), dpi);
            // The first line with the key decides, even if its value is unusable. The number must
            // fill the rest of the line, so "144" gives 144 but "144x" gives 0.
            return error == std::errc() && last == value.data() + value.size() && std::isfinite (dpi) && dpi > 0.0 ? dpi : 0.0;
        }

        line = end + 1;
    }

    return 0.0;
}
} // namespace WindowScale

#ifdef __linux__
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace WindowScale
{
namespace
{
/** A connection of its own to the X server for a few queries, its errors (a window gone in the
    meantime) ignored rather than ending the host. */
class XConnection
{
public:
    XConnection() :
        display (XOpenDisplay (nullptr))
    {
        // Xlib's error handler is global to the process, so the previous one is kept for the
        // destructor to put back.
        if (display != nullptr)
            previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }

    ~XConnection()
    {
        if (display == nullptr)
            return;

        // Waits for the server to answer all requests, so that late errors still meet the ignoring
        // handler and not the one restored next.
        XSync (display, False);
        XSetErrorHandler (previousHandler);
        XCloseDisplay (display);
    }

    /** The whole of a window's property, or an empty string. */
    std::string property (Window window, const char* name) const
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string contents;
        // Xlib counts this length in units of 4 bytes, so up to 262144 bytes are fetched.
        constexpr long maximumLongs = 1 << 16;

        if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, maximumLongs, False, AnyPropertyType, &type,
                                &format, &items, &after, &data) == Success &&
            data != nullptr)
        {
            // items counts bytes only when the format is 8; other formats leave the result empty.
            // The data is Xlib's allocation and is freed either way.
            if (format == 8)
                contents.assign (reinterpret_cast<const char*> (data), items);

            XFree (data);
        }

        return contents;
    }

    // Null when no server could be reached; check it before calling property.
    Display* const display;

private:
    XErrorHandler previousHandler = nullptr;
};
} // namespace

ToolkitSettings readToolkitSettings()
{
    ToolkitSettings settings;
    // These pointers refer to the environment itself, not to copies, so use the settings before
    // anything changes those variables.
    settings.gdkScale = std::getenv ("GDK_SCALE");
    settings.gdkDpiScale = std::getenv ("GDK_DPI_SCALE");
    settings.qtScaleFactor = std::getenv ("QT_SCALE_FACTOR");

    const XConnection x;

    if (x.display == nullptr)
        return settings;

    // The settings manager of each screen owns a selection named after it, "_XSETTINGS_S0" for
    // screen 0. Without an owner the XSETTINGS fields stay 0.
    const auto selection = "_XSETTINGS_S" + std::to_string (DefaultScreen (x.display));

    if (const auto owner = XGetSelectionOwner (x.display, XInternAtom (x.display, selection.c_str(), False)); owner != None)
    {
        const auto contents = x.property (owner, "_XSETTINGS_SETTINGS");
        const auto xsettings = parseXSettings (reinterpret_cast<const unsigned char*> (contents.data()), contents.size());
        settings.xsettingsWindowScale = xsettings.windowScale;
        settings.xsettingsDpi = xsettings.dpi;
    }

    const auto resources = x.property (DefaultRootWindow (x.display), "RESOURCE_MANAGER");
    settings.xftDpi = parseXftDpi (resources.data(), resources.size());
    return settings;
}

std::optional<PixelSize> parentWindowSize (unsigned long window)
{
    const XConnection x;
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;

    if (x.display == nullptr || window == 0 || XQueryTree (x.display, window, &root, &parent, &children, &count) == 0)
        return std::nullopt;

    // XQueryTree allocates the list of children even though just the parent is wanted.
    if (children != nullptr)
        XFree (children);

    XWindowAttributes attributes {};

    if (parent == None || parent == root || XGetWindowAttributes (x.display, parent, &attributes) == 0)
        return std::nullopt;

    return PixelSize { attributes.width, attributes.height };
}
} // namespace WindowScale
#else
namespace WindowScale
{
// Without X, toolkitScale gets empty settings and yields 1 for both scales.
ToolkitSettings readToolkitSettings() { return {}; }
std::optional<PixelSize> parentWindowSize (unsigned long) { return std::nullopt; }
} // namespace WindowScale
#endif
