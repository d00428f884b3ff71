# Runs after JUCE's LV2 helper has written the bundle's description (cmake -DBUNDLE=... -P).
# JUCE 7.0.5 writes a choice parameter's scale points at normalised values while its range is
# in index units, writes whole-number ranges as integers where LV2 wants floats, leaves out
# the plug-in's class and licence, writes the maker's mailbox as <> (no COMPANY_EMAIL is set),
# which a reader resolves to the description's own file (lv2info showed dsp.ttl as the maker's
# e-mail), and declares a "Default" preset for its one program, which holds no settings and which
# hosts (Ardour) list as a user's preset. This corrects those, in place, and nothing else; saved
# sessions never name that preset, so they load as before. MAKER_EMAIL (-DMAKER_EMAIL=...) is the
# maker's address, the one the Debian package names.
cmake_minimum_required(VERSION 3.22)

if(NOT BUNDLE OR NOT EXISTS "${BUNDLE}/dsp.ttl")
    message(FATAL_ERROR "CorrectLv2Description: no dsp.ttl in '${BUNDLE}'")
endif()
if(NOT MAKER_EMAIL MATCHES "^[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+$")
    message(FATAL_ERROR "CorrectLv2Description: MAKER_EMAIL is not an e-mail address: '${MAKER_EMAIL}'")
endif()

set(license "<http://opensource.org/licenses/GPL-3.0>")

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin , lv2:ReverbPlugin ;" manifest "${manifest}")

# The program preset's statement runs from its subject to the first "] ." after it.
string(REGEX MATCH "<[^<>\n]*:preset1>\n\ta pset:Preset ;" programPreset "${manifest}")
if(programPreset)
    string(FIND "${manifest}" "${programPreset}" start)
    string(SUBSTRING "${manifest}" ${start} -1 fromPreset)
    string(FIND "${fromPreset}" "] .\n" length)
    math(EXPR end "${start} + ${length} + 4")
    string(SUBSTRING "${manifest}" 0 ${start} before)
    string(SUBSTRING "${manifest}" ${end} -1 after)
    string(REGEX REPLACE "^\n+" "" after "${after}")
    set(manifest "${before}${after}")
endif()
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")

file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin , lv2:ReverbPlugin ;\n\tdoap:license ${license} ;" dsp "${dsp}")

# A mailbox is a mailto: address (FOAF); whatever JUCE wrote there, the maker's replaces it.
string(REGEX REPLACE "foaf:mbox <[^<>\n]*> ;" "foaf:mbox <mailto:${MAKER_EMAIL}> ;" dsp "${dsp}")

# "lv2:maximum 5 ;" becomes "lv2:maximum 5.0 ;".
# A statement's closing '.' follows white space, which tells it from a decimal point.
string(REGEX REPLACE "(lv2:(default|minimum|maximum) -?[0-9]+)([ \t]*;|[ \t]+\\.)" "\\1.0\\3" dsp "${dsp}")

# Scale points take the index of their entry, counted afresh for each parameter.
set(corrected "")
set(rest "${dsp}")
set(index 0)
while(TRUE)
    string(FIND "${rest}" "rdf:value " at)
    if(at EQUAL -1)
        break()
    endif()
    string(SUBSTRING "${rest}" 0 ${at} before)
    if(before MATCHES "\nplug:")
        set(index 0)
    endif()
    math(EXPR after "${at} + 10")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(REGEX REPLACE "^[-0-9.eE+]+" "${index}.0" rest "${rest}")
    string(APPEND corrected "${before}rdf:value ")
    math(EXPR index "${index} + 1")
endwhile()
string(APPEND corrected "${rest}")

file(WRITE "${BUNDLE}/dsp.ttl" "${corrected}")
