#include "PluginEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The keypad's − as JUCE's X11 peer delivers it: translated to XK_hyphen (the soft hyphen,
    0xad), not '-'. */
constexpr int keypadMinusOnX11 = 0xad;

/** The size that Ctrl with + (or =, on the same key on most layouts), - or 0 asks for, on the
    main keys or the keypad; 0 for any other key. */
int windowSizeForKey (const juce::KeyPress& key, int percent)
{
    const auto modifiers = key.getModifiers();

    if (! modifiers.isCtrlDown() || modifiers.isAltDown())
        return 0;

    const auto code = key.getKeyCode();

    if (code == '+' || code == '=' || code == juce::KeyPress::numberPadAdd)
        return WindowScale::largerSize (percent);
    if (code == '-' || code == juce::KeyPress::numberPadSubtract || code == keypadMinusOnX11)
        return WindowScale::smallerSize (percent);
    if (code == '0' || code == juce::KeyPress::numberPad0)
        return 100;

    return 0;
}
} // namespace

void PluginAudioProcessorEditor::setScaleFactor (float newScale)
{
    const auto stated = std::isfinite (newScale) && newScale >= WindowScale::minimumScale && newScale <= WindowScale::maximumScale;
    hostScale = stated ? newScale : 1.0f;
    applyScale();
    // Later, once the host has embedded the window at its first size: hosts measure that size
    // as they take the window (suil, jalv's, in device pixels, which it then scales again).
    callLater (&PluginAudioProcessorEditor::applyDesktopScale);
}

void PluginAudioProcessorEditor::setWindowSizePercent (int percent)
{
    if (! WindowScale::isSizePercent (percent))
        return;

    windowSizePercent = percent;
    audioProcessor.windowSizePercent = percent;
    applyScale();
}

bool PluginAudioProcessorEditor::isInAPluginHost() const
{
    const auto type = audioProcessor.wrapperType;
    return type != juce::AudioProcessor::wrapperType_Standalone && type != juce::AudioProcessor::wrapperType_Undefined;
}

PluginAudioProcessorEditor::ScreenScale PluginAudioProcessorEditor::screenScale() const
{
    const auto type = audioProcessor.wrapperType;

    if (hostScale != 1.0f || type == juce::AudioProcessor::wrapperType_Undefined)
        return { hostScale, 1.0f };

    auto settings = WindowScale::readToolkitSettings();

    if (type != juce::AudioProcessor::wrapperType_Standalone)
    {
        const auto toolkit = WindowScale::toolkitScale (settings);
        return { toolkit.text, toolkit.window };
    }

    // JUCE's Standalone draws at the display's scale where JUCE reads one (XSETTINGS, on a
    // display with RandR outputs, or GNOME's settings); where it reads none, the window scale
    // is the editor's.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto displayScale = display != nullptr ? (float) display->scale : 1.0f;
    settings.appliedWindowScale = displayScale != 1.0f ? displayScale : 0.0f;
    const auto toolkit = WindowScale::toolkitScale (settings);
    return { (displayScale == 1.0f ? toolkit.window : 1.0f) * toolkit.text, displayScale };
}

void PluginAudioProcessorEditor::applyDesktopScale()
{
    if (! isInAPluginHost())
        return;

    const auto scale = hostScale != 1.0f ? 1.0f : WindowScale::toolkitScale (WindowScale::readToolkitSettings()).window;
    auto& desktop = juce::Desktop::getInstance();

    if (desktop.getGlobalScaleFactor() == scale)
        return;

    // The desktop scale is the process's, and every instance in a host reaches the same one.
    // The window keeps its size in points, so the host's window is asked for that size in its
    // own scaled pixels, and the editor fills what the host made.
    auto* window = getTopLevelComponent();
    const auto bounds = window->getBounds();
    desktop.setGlobalScaleFactor (scale);
    window->setBounds (bounds);
}

void PluginAudioProcessorEditor::callLater (void (PluginAudioProcessorEditor::*step)())
{
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<PluginAudioProcessorEditor> (this), step]
        {
            if (safeThis != nullptr)
                (safeThis.getComponent()->*step)();
        });
}

void PluginAudioProcessorEditor::applyScale()
{
    // JUCE's wrappers size the host's window to the editor's bounds through this transform.
    // Under the device scale's ceiling (GDK_SCALE=4 with GDK_DPI_SCALE=4 would ask for a
    // window of 9280 pixels by 8320, and a larger size for double that).
    const auto screen = screenScale();
    const auto asked = screen.inTransform * (float) windowSizePercent / 100.0f;
    windowScale = std::min (asked, WindowScale::largestDeviceScale / std::max (screen.outside, 1.0f));
    AudioProcessorEditor::setScaleFactor (windowScale);
    callLater (&PluginAudioProcessorEditor::fitTheParent);
}

void PluginAudioProcessorEditor::fitTheParent()
{
    // A host that kept its window smaller than the size asked for (one that refuses VST3's
    // resizeView, or offers LV2 no ui:resize) leaves the window around the editor as it was.
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    const auto shown = getBoundsInParent();

    if (shown.getRight() <= parent->getWidth() + 2 && shown.getBottom() <= parent->getHeight() + 2)
        return;

    setBounds (getLocalArea (parent, parent->getLocalBounds()).withPosition (0, 0));
}

void PluginAudioProcessorEditor::resized()
{
    // The editor's own size is always the designed one; another is the host's (a window it
    // resized, or one smaller than asked for), which the same layout, scaled, fits whole. A
    // point or two off is rounding in the wrappers' conversions through the scale, and a
    // window too small to show anything is left to cut the editor.
    const auto width = audioProcessor.editorWidth, height = audioProcessor.editorHeight;

    const auto isRounding = std::abs (getWidth() - width) <= 2 && std::abs (getHeight() - height) <= 2;
    const auto isTooSmallToShow = getWidth() < width / 8 || getHeight() < height / 8;

    if (isRounding || isTooSmallToShow)
    {
        setSize (width, height);
        return;
    }

    const auto fit = std::min ((float) getWidth() / (float) width, (float) getHeight() / (float) height);
    windowScale = juce::jlimit (WindowScale::minimumScale / 4.0f, WindowScale::maximumScale * 2.0f, windowScale * fit);
    AudioProcessorEditor::setScaleFactor (windowScale);
    setSize (width, height);
    callLater (&PluginAudioProcessorEditor::fitTheHostWindow);
}

void PluginAudioProcessorEditor::fitTheHostWindow()
{
    // Only a host that scales its windows by the toolkit's window scale but measures ours in
    // device pixels (suil's GTK 3 wrapper, as jalv uses it: it sets our window to its own
    // allocation, taken as device pixels) leaves its window that scale larger than ours.
    const auto desktopScale = juce::Desktop::getInstance().getGlobalScaleFactor();
    auto* window = getTopLevelComponent();
    auto* peer = window->getPeer();

    if (! isInAPluginHost() || desktopScale == 1.0f || peer == nullptr)
        return;

    const auto parent = WindowScale::parentWindowSize ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());

    if (! parent.has_value())
        return;

    const auto physicalWidth = (float) window->getWidth() * desktopScale, physicalHeight = (float) window->getHeight() * desktopScale;
    const auto isScaleLarger = std::abs ((float) parent->width - physicalWidth * desktopScale) <= 2.0f * desktopScale &&
                               std::abs ((float) parent->height - physicalHeight * desktopScale) <= 2.0f * desktopScale;

    if (isScaleLarger)
        window->setBounds (0, 0, juce::roundToInt ((float) parent->width / desktopScale),
                           juce::roundToInt ((float) parent->height / desktopScale));
}

bool PluginAudioProcessorEditor::takeWindowSizeKey (const juce::KeyPress& key)
{
    const auto size = windowSizeForKey (key, windowSizePercent);

    if (size == 0)
        return false;

    setWindowSizePercent (size);
    return true;
}

void PluginAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        showWindowSizeMenu();
}

void PluginAudioProcessorEditor::showWindowSizeMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Window size");
    const juce::Component::SafePointer<PluginAudioProcessorEditor> safeThis (this);

    for (const auto percent : WindowScale::sizePercents)
        menu.addItem (juce::String (percent) + " %", true, percent == windowSizePercent,
                      [safeThis, percent]
                      {
                          if (safeThis != nullptr)
                              safeThis->setWindowSizePercent (percent);
                      });

    // Inside the editor, the menu is drawn at the window's scale and closes with it.
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (this).withMousePosition());
}
