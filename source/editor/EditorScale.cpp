#include "PluginEditor.h"

#include <cmath>

namespace
{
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
    if (code == '-' || code == juce::KeyPress::numberPadSubtract)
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
}

void PluginAudioProcessorEditor::setWindowSizePercent (int percent)
{
    if (! WindowScale::isSizePercent (percent))
        return;

    windowSizePercent = percent;
    audioProcessor.windowSizePercent = percent;
    applyScale();
}

float PluginAudioProcessorEditor::screenScale() const { return hostScale; }

void PluginAudioProcessorEditor::applyScale()
{
    // JUCE's wrappers size the host's window to the editor's bounds through this transform.
    windowScale = screenScale() * (float) windowSizePercent / 100.0f;
    AudioProcessorEditor::setScaleFactor (windowScale);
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
