#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keyboard focus in the editor's window.

    Tab and Shift+Tab walk the editor's controls in their focus order, wrapping at the ends,
    from wherever focus is: on a control, on the editor, on the window around it, or nowhere,
    as in a window just opened (JUCE moves focus on Tab only from a focused component inside
    the editor, which a fresh window does not have). Keys reach the window around the editor
    through a key listener on it. Tab with Ctrl or Alt moves nothing: it belongs to the host.

    The focus outline shows only while focus moved by keyboard: a click focuses the control it
    hits (or the editor, on its background) without an outline, so a mouse user sees the
    window as drawn, and the keys then go on from there.

    A window that gets the keyboard with a click or a Tab hears so from the windowing system
    only afterwards, and JUCE then gives focus to the window itself (or the editor); focus that
    lands there goes back to where the click or the key put it.

    Message thread. */
class KeyboardFocus :
    private juce::KeyListener,
    private juce::MouseListener,
    private juce::ComponentListener,
    private juce::FocusChangeListener
{
public:
    /** The editor's children that want keyboard focus are its controls. */
    explicit KeyboardFocus (juce::Component& editor);
    ~KeyboardFocus() override;

    /** Keys other than Tab that reach the editor or the window around it and that no control
        used; true if it used the key. */
    std::function<bool (const juce::KeyPress&)> onOtherKey;

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void globalFocusChanged (juce::Component* focused) override;

    void listenToTheWindow();
    void stopListeningToTheWindow();

    void moveFocus (bool forwards);
    void focus (juce::Component& target);
    juce::Component* controlAt (juce::Component* hit) const;
    void showOutlines (bool shown);

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> window;

    /** Where the last click or Tab put focus: the editor or one of its controls. */
    juce::Component::SafePointer<juce::Component> chosen;
};
