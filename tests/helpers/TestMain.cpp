#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// JUCE's message manager and its GUI facilities (fonts, images) need an initialised JUCE;
// this works with no display.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
