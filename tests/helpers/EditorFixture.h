#pragma once

#include "LocalHttpServer.h"
#include "editor/PluginEditor.h"

#include <memory>

/** A processor with its editor open, the update check pointed at a local server. */
struct EditorFixture
{
    explicit EditorFixture (const juce::String& versionReply = LocalHttpServer::withBody ("2.5.0"),
                            LocalHttpServer::Mode mode = LocalHttpServer::Mode::answer) :
        server (versionReply, mode)
    {
    }

    PluginAudioProcessorEditor& open()
    {
        editor = makeEditor();
        return *editor;
    }

    /** The editor in a window of its own on the (virtual) display, as hosts show it. */
    PluginAudioProcessorEditor& openInWindow()
    {
        open();
        editor->setVisible (true);
        editor->addToDesktop (0);
        return *editor;
    }

    std::unique_ptr<PluginAudioProcessorEditor> makeEditor()
    {
        return std::make_unique<PluginAudioProcessorEditor> (processor, processor.parameters, server.address());
    }

    /** One timer frame while audio runs: the analyser's waiting block, if any, becomes a frame,
        and the curve moves once. */
    void frame()
    {
        processor.blockProcessed = true;
        editor->timerCallback();
    }

    /** Paints the whole window (children included) into an image, as a repaint would. */
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    template <typename ComponentType>
    ComponentType& child (int index)
    {
        return dynamic_cast<ComponentType&> (*editor->getChildComponent (index));
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    juce::Slider& roomSizeKnob() { return child<juce::Slider> (0); }
    juce::Slider& dryWetKnob() { return child<juce::Slider> (1); }
    juce::Slider& dampingKnob() { return child<juce::Slider> (2); }
    juce::Slider& frequencyKnob() { return child<juce::Slider> (3); }
    juce::ComboBox& themeBox() { return child<juce::ComboBox> (4); }
    juce::TextButton& webSiteButton() { return child<juce::TextButton> (5); }

    LocalHttpServer server;
    PluginAudioProcessor processor;
    std::unique_ptr<PluginAudioProcessorEditor> editor;
};
