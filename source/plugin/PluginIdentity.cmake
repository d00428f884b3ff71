# Everything Vendrill declares to a host, in one place. juce_add_plugin reads these, and the
# maker's web-site domain reaches the C++ code as VENDRILL_MAKER_DOMAIN.

set(VENDRILL_MAKER_DOMAIN "ostrelle.com")
set(VENDRILL_NAME "Vendrill")
set(VENDRILL_COMPANY "Ostrelle Audio")
# The maker's address: the Debian package's maintainer and the LV2 description's mailbox.
set(VENDRILL_MAKER_EMAIL "support@${VENDRILL_MAKER_DOMAIN}")
set(VENDRILL_VERSION "2.5.0")
set(VENDRILL_MANUFACTURER_CODE OSTR)
set(VENDRILL_PLUGIN_CODE VNDR)
# The bundle ID of the other formats, in the maker's reverse-domain form; CLAP hosts know the
# plug-in by it.
set(VENDRILL_BUNDLE_ID com.ostrelle.vendrill)

# JUCE's VST3 wrapper names its component class ABCDEF01-9182FAEB-<maker code>-<plug-in code>;
# preset files carry that ID as 32 hexadecimal digits, and hosts load only a matching file.
string(HEX "${VENDRILL_MANUFACTURER_CODE}${VENDRILL_PLUGIN_CODE}" codesInHex)
string(TOUPPER "ABCDEF019182FAEB${codesInHex}" VENDRILL_VST3_COMPONENT_ID)

set(VENDRILL_IDENTITY
    PRODUCT_NAME "${VENDRILL_NAME}"
    DESCRIPTION "${VENDRILL_NAME}"
    COMPANY_NAME "${VENDRILL_COMPANY}"
    COMPANY_COPYRIGHT "Copyright (C) 2026 Ostrelle Audio. Licensed under the GNU GPL version 3."
    COMPANY_WEBSITE "https://${VENDRILL_MAKER_DOMAIN}"
    PLUGIN_MANUFACTURER_CODE ${VENDRILL_MANUFACTURER_CODE}
    PLUGIN_CODE ${VENDRILL_PLUGIN_CODE}
    VERSION ${VENDRILL_VERSION}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    DISABLE_AAX_BYPASS FALSE
    DISABLE_AAX_MULTI_MONO FALSE
    AAX_IDENTIFIER com.ostrelle.vendrillAAX
    AAX_CATEGORY ePlugInCategory_None
    VST3_CATEGORIES Fx Reverb Filter
    LV2URI "https://${VENDRILL_MAKER_DOMAIN}/plugins/vendrill"
    BUNDLE_ID ${VENDRILL_BUNDLE_ID}
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE)

# Compile definitions that complete the identity for every format.
set(VENDRILL_IDENTITY_DEFINITIONS
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_FORCE_USE_LEGACY_PARAM_IDS=0
    JucePlugin_LV2URI="https://${VENDRILL_MAKER_DOMAIN}/plugins/vendrill"
    VENDRILL_MAKER_DOMAIN="${VENDRILL_MAKER_DOMAIN}"
    VENDRILL_CLAP_ID="${VENDRILL_BUNDLE_ID}"
    VENDRILL_VST3_COMPONENT_ID="${VENDRILL_VST3_COMPONENT_ID}")
