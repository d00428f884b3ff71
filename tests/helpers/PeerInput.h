#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Key presses and mouse events handed to a window's peer, the way the windowing system hands
    them over: keys go to whatever has keyboard focus (or the window), clicks to what lies under
    the pointer. Each event is a second after the last, so two clicks never make a double click. */
class PeerInput
{
public:
    explicit PeerInput (juce::Component& window) :
        peer (*window.getPeer())
    {
    }

    bool press (int keyCode, juce::ModifierKeys modifiers = {})
    {
        juce::ModifierKeys::currentModifiers = buttons.withFlags (modifiers.getRawFlags());
        const auto used = peer.handleKeyPress (juce::KeyPress (keyCode, modifiers, 0));
        juce::ModifierKeys::currentModifiers = buttons;
        return used;
    }

    /** Positions are in the window's coordinates. */
    void buttonDown (juce::Point<float> position) { send (position, buttons = juce::ModifierKeys::leftButtonModifier); }
    void moveTo (juce::Point<float> position) { send (position, buttons); }
    void buttonUp (juce::Point<float> position) { send (position, buttons = {}); }

    void click (juce::Point<float> position)
    {
        moveTo (position);
        buttonDown (position);
        buttonUp (position);
    }

    void rightClick (juce::Point<float> position)
    {
        moveTo (position);
        send (position, buttons = juce::ModifierKeys::rightButtonModifier);
        buttonUp (position);
    }

private:
    void send (juce::Point<float> position, juce::ModifierKeys held)
    {
        juce::ModifierKeys::currentModifiers = held;
        time += 1000;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, held, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, time);
    }

    juce::ComponentPeer& peer;
    juce::ModifierKeys buttons;
    juce::int64 time = juce::Time::currentTimeMillis();
};
