#pragma once

#include <cstdio>
#include <cstdlib>

/** A property every input must keep; a broken one ends the run as a crash, which the fuzzer saves. */
#define VH_FUZZ_CHECK(condition, message)                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! (condition))                                                                                             \
        {                                                                                                              \
            std::fprintf (stderr, "property broken: %s (%s)\n", message, #condition);                                  \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
