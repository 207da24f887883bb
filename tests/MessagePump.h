#pragma once

#include <functional>

/** The one way tests keep the message thread dispatching while they wait: the main thread is the
    message thread of every test program, as a host's is. */
namespace messagepump
{
/** Dispatches messages until done() holds or timeoutMs have passed; returns done(). The default
    leaves room for sanitizer builds on slow machines: it is spent only when a test fails. */
bool runUntil (const std::function<bool()>& done, int timeoutMs = 120000);

/** Dispatches messages for ms milliseconds. */
void runFor (int ms);

/** Dispatches until the messages posted so far, and those they post in turn for a few generations,
    have run: a restore's posted load, the creation it posts and its completion; an attachment's
    update posted from another thread. */
bool drain();
} // namespace messagepump
