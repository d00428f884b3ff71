#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>

namespace
{
/** In a build with JUCE's assertions logged (JUCE_LOG_ASSERTIONS), a failed assertion fails the
    running test, or, once the tests are over (JUCE's leak detector at shutdown), the program. */
class AssertionsFailTests : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        if (! message.startsWith ("JUCE Assertion failure"))
            return;

        if (testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        {
            ADD_FAILURE() << message;
            return;
        }

        failedOutsideTests = true;
        std::cerr << message << std::endl;
    }

    std::atomic<bool> failedOutsideTests { false };
};
} // namespace

// JUCE's message manager and its GUI facilities (fonts, images) need an initialised JUCE;
// this works with no display.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    AssertionsFailTests assertions;
    juce::Logger::setCurrentLogger (&assertions);

#if VENDRILL_TESTS_OPEN_WINDOWS
    // Windows on a (virtual) display need JUCE's X error handlers, which it installs only when
    // it believes an application is starting.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::Logger::setCurrentLogger (nullptr);
    return result != 0 || assertions.failedOutsideTests ? 1 : 0;
}
