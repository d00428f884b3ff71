#pragma once

#include <array>
#include <cstddef>
#include <optional>

/** The sizes the user may give the window, and the screen scale the editor takes where the host
    states none. Plain functions of their inputs, so that every rule is testable without a
    display; readToolkitSettings alone looks at the process and the X server.

    Where the host states a scale (VST3 content scale, LV2 ui:scaleFactor, CLAP set_scale) the
    editor takes that. Where it states none, the host's toolkit decides how large the host draws
    its own window, and so how large ours must be to fit it:
    - the window scale: GDK_SCALE read as GTK reads it (its leading whole number, under 1 taken
      as 1; set at all, it fixes GTK's scale and GTK ignores XSETTINGS), else QT_SCALE_FACTOR, else
      the XSETTINGS Gdk/WindowScalingFactor. The host measures windows in these scaled pixels (GTK
      doubles a socket asked for 580 × 520 under GDK_SCALE=2), so the editor speaks to the host
      in them too: it becomes the process's JUCE desktop scale.
    - the text scale: GDK_DPI_SCALE, else the XSETTINGS Xft/DPI, else the Xft.dpi resource, the
      last two over 96 dpi and over the window scale (desktops that double windows double Xft/DPI
      with them). These enlarge text, not the host's window, whose size the host takes in
      device pixels: the editor is enlarged by it and asks the host for the larger window.
    A window scale JUCE already draws at (the Standalone's display scale) comes before all
    these. Any other value (GDK_SCALE aside) that is not a number, or lies outside minimumScale
    to maximumScale, counts as absent. */
namespace WindowScale
{
/** The sizes offered, in percent of the designed 580 × 520 (times the screen scale). */
inline constexpr std::array<int, 5> sizePercents { 100, 125, 150, 175, 200 };

inline constexpr float minimumScale = 0.5f, maximumScale = 4.0f;

/** The largest device scale the editor is drawn at, screen scale times window size (2 × 200 %
    still, a 2320 × 2080 window): past it a larger size asks for no larger window. */
inline constexpr float largestDeviceScale = 4.0f;

bool isSizePercent (int percent) noexcept;

/** The next size up or down from percent, or percent itself at either end (and 100 for a
    percent that is not one of the sizes). */
int largerSize (int percent) noexcept;
int smallerSize (int percent) noexcept;

/** What the toolkit of the process and the X server say; null or 0 where they say nothing. */
struct ToolkitSettings
{
    const char* gdkScale = nullptr;
    const char* gdkDpiScale = nullptr;
    const char* qtScaleFactor = nullptr;
    int xsettingsWindowScale = 0;

    /** XSETTINGS Xft/DPI, in 1024ths of a dot per inch, as the XSETTINGS protocol stores it. */
    int xsettingsDpi = 0;

    /** The Xft.dpi X resource, dots per inch. */
    double xftDpi = 0.0;

    /** A window scale JUCE already draws at (its display scale, in the Standalone): it comes
        before the others, and only the text scale is left to take. */
    float appliedWindowScale = 0.0f;
};

struct ToolkitScale
{
    float window = 1.0f, text = 1.0f;

    bool operator== (const ToolkitScale& other) const noexcept { return window == other.window && text == other.text; }
};

/** A scale written as text, if it is a number in range. */
std::optional<float> parseScale (const char* text);

/** GDK_SCALE as GTK 3 reads it: atol of the text, where 0 or less is 1 (so "", "1.5" and
    "1abc" are 1); above maximumScale, maximumScale. */
float gtkWindowScale (const char* gdkScale);

/** The window and text scales the settings give, by the order above. */
ToolkitScale toolkitScale (const ToolkitSettings& settings);

/** The XSETTINGS Gdk/WindowScalingFactor and Xft/DPI (0 where absent) from the contents of an
    _XSETTINGS_SETTINGS property, as the XSETTINGS protocol lays it out; data the
    protocol does not describe gives what was read before it, never a read past its end. */
struct XSettingsScale
{
    int windowScale = 0, dpi = 0;
};
XSettingsScale parseXSettings (const unsigned char* data, std::size_t size);

/** Xft.dpi from the text of the RESOURCE_MANAGER property ("Xft.dpi:\t144" on a line), or 0. */
double parseXftDpi (const char* resources, std::size_t size);

/** This process's environment and its X server's XSETTINGS and resources (through a short
    connection of its own). Message thread. */
ToolkitSettings readToolkitSettings();

struct PixelSize
{
    int width = 0, height = 0;
};

/** The size of the X window that holds this one, in device pixels, if it has one that is not
    the screen's root. Message thread. */
std::optional<PixelSize> parentWindowSize (unsigned long window);
} // namespace WindowScale
