#include "KeyboardFocus.h"

#include <algorithm>

KeyboardFocus::KeyboardFocus (juce::Component& editorToServe) :
    editor (editorToServe)
{
    // With focus on the editor itself, keys reach it and Tab has a place to start from.
    editor.setWantsKeyboardFocus (true);
    editor.addKeyListener (this);
    editor.addMouseListener (this, true);
    editor.addComponentListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    listenToTheWindow();
}

KeyboardFocus::~KeyboardFocus()
{
    stopListeningToTheWindow();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    editor.removeComponentListener (this);
    editor.removeMouseListener (this);
    editor.removeKeyListener (this);
}

void KeyboardFocus::componentParentHierarchyChanged (juce::Component&)
{
    stopListeningToTheWindow();
    listenToTheWindow();
}

void KeyboardFocus::listenToTheWindow()
{
    if (auto* topLevel = editor.getTopLevelComponent(); topLevel != &editor)
    {
        window = topLevel;
        topLevel->addKeyListener (this);
    }
}

void KeyboardFocus::stopListeningToTheWindow()
{
    if (window != nullptr)
        window->removeKeyListener (this);

    window = nullptr;
}

bool KeyboardFocus::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Focus on another part of the window around the editor follows that window's own order,
    // and its keys are that part's.
    if (focused != nullptr && focused != &editor && ! editor.isParentOf (focused) && ! focused->isParentOf (&editor))
        return false;

    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return onOtherKey != nullptr && onOtherKey (key);

    const auto modifiers = key.getModifiers();

    // Tab with Ctrl or Alt is the host's or the desktop's (switching windows or documents), not
    // a move between controls. JUCE moves focus for any Tab nobody used while something has
    // focus, without the outline, and tells the windowing system it was used: taken here, focus
    // stays where the user sees it. With nothing focused the key is left to the host.
    if (modifiers.isCommandDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return focused != nullptr;

    moveFocus (! modifiers.isShiftDown());
    return true;
}

void KeyboardFocus::moveFocus (bool forwards)
{
    const auto controls = editor.createKeyboardFocusTraverser()->getAllComponents (&editor);

    if (controls.empty())
        return;

    const auto current = std::find (controls.begin(), controls.end(), juce::Component::getCurrentlyFocusedComponent());
    const auto count = (int) controls.size();
    const auto index = [&]
    {
        if (current == controls.end())
            return forwards ? 0 : count - 1;

        const auto position = (int) std::distance (controls.begin(), current);
        return (position + (forwards ? 1 : count - 1)) % count;
    }();

    showOutlines (true);
    focus (*controls[(size_t) index]);
}

void KeyboardFocus::focus (juce::Component& target)
{
    chosen = &target;
    target.grabKeyboardFocus();
}

void KeyboardFocus::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr)
        return;

    if (editor.isParentOf (focused))
        chosen = focused;
    else if (chosen != nullptr && focused != chosen && (focused == &editor || focused->isParentOf (&editor)))
        chosen->grabKeyboardFocus();
}

void KeyboardFocus::mouseDown (const juce::MouseEvent& event)
{
    auto* control = controlAt (event.eventComponent);
    auto& target = control != nullptr ? *control : editor;
    const auto outlined = target.hasKeyboardFocus (false) && target.hasFocusOutline();
    showOutlines (false);

    // JUCE draws or removes the outline when focus changes: a control that keeps focus through
    // the click loses it for a moment so that its outline goes.
    if (outlined)
        target.giveAwayKeyboardFocus();

    focus (target);
}

juce::Component* KeyboardFocus::controlAt (juce::Component* hit) const
{
    for (auto* component = hit; component != nullptr && component != &editor; component = component->getParentComponent())
        if (component->getParentComponent() == &editor)
            return component->getWantsKeyboardFocus() ? component : nullptr;

    return nullptr;
}

void KeyboardFocus::showOutlines (bool shown)
{
    for (auto* child : editor.getChildren())
        if (child->getWantsKeyboardFocus())
            child->setHasFocusOutline (shown);
}
