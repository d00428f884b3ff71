#include "WindowScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace WindowScale
{
bool isSizePercent (int percent) noexcept { return std::find (sizePercents.begin(), sizePercents.end(), percent) != sizePercents.end(); }

int largerSize (int percent) noexcept
{
    if (! isSizePercent (percent))
        return sizePercents.front();

    const auto next = std::upper_bound (sizePercents.begin(), sizePercents.end(), percent);
    return next != sizePercents.end() ? *next : percent;
}

int smallerSize (int percent) noexcept
{
    if (! isSizePercent (percent))
        return sizePercents.front();

    const auto at = std::lower_bound (sizePercents.begin(), sizePercents.end(), percent);
    return at != sizePercents.begin() ? *(at - 1) : percent;
}

namespace
{
bool inRange (double scale) { return std::isfinite (scale) && scale >= minimumScale && scale <= maximumScale; }

/** A dots-per-inch figure over 96 and over the window scale, if in range. */
std::optional<float> textScaleFromDpi (double dpi, float windowScale)
{
    const auto scale = dpi / 96.0 / windowScale;
    return inRange (scale) ? std::optional<float> ((float) scale) : std::nullopt;
}
} // namespace

std::optional<float> parseScale (const char* text, bool wholeNumber)
{
    if (text == nullptr || *text == '\0' || std::strlen (text) > 16)
        return std::nullopt;

    // from_chars reads '.' whatever locale the host has set, and takes no sign, space or "inf".
    const auto* end = text + std::strlen (text);
    double value = 0.0;
    const auto [last, error] = wholeNumber ? std::from_chars (text, end, value, std::chars_format::fixed)
                                           : std::from_chars (text, end, value, std::chars_format::general);

    if (error != std::errc() || last != end || (wholeNumber && value != std::floor (value)) || ! inRange (value))
        return std::nullopt;

    return (float) value;
}

ToolkitScale toolkitScale (const ToolkitSettings& settings)
{
    ToolkitScale scale;

    if (const auto gdk = parseScale (settings.gdkScale, true))
        scale.window = *gdk;
    else if (const auto qt = parseScale (settings.qtScaleFactor, false))
        scale.window = *qt;
    else if (inRange (settings.xsettingsWindowScale) && settings.xsettingsWindowScale == (int) settings.xsettingsWindowScale)
        scale.window = (float) settings.xsettingsWindowScale;

    if (const auto gdkText = parseScale (settings.gdkDpiScale, false))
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
ToolkitSettings readToolkitSettings()
{
    ToolkitSettings settings;
    settings.gdkScale = std::getenv ("GDK_SCALE");
    settings.gdkDpiScale = std::getenv ("GDK_DPI_SCALE");
    settings.qtScaleFactor = std::getenv ("QT_SCALE_FACTOR");
    return settings;
}
} // namespace WindowScale
