#pragma once

/** A name lookup that answers late, for the update tests: Linux's getaddrinfo of `host` takes
    `seconds` and ends in "no such name"; every other name is looked up as usual. Each slow
    lookup, as it starts, appends a line to the file named by the environment variable
    `logVariable`, when it is set. The name in the environment variable `hostVariable`, when
    it is set, is looked up as slowly: the plug-in's own update check asks for the maker's.

    On Linux the update tests' program builds in SlowNameLookup.cpp and exports its
    getaddrinfo, so libcurl's resolver threads call it. Under wine the same file, built as a
    Linux library, is preloaded into wine, whose WinINet looks names up through Linux's
    getaddrinfo. */
namespace SlowNameLookup
{
constexpr const char* host = "slow-lookup.vendrill.invalid";
constexpr const char* logVariable = "VENDRILL_SLOW_LOOKUP_LOG";
constexpr const char* hostVariable = "VENDRILL_SLOW_LOOKUP_HOST";
constexpr int seconds = 8;
} // namespace SlowNameLookup
