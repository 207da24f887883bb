/*
 * An in-memory IBStream over a JUCE MemoryBlock with one read/write position. Reads and writes
 * advance the position, seek and tell set and report it, and the sizeable-stream calls resize the
 * block. Reference counting does nothing, so the stream lives as long as its owner.
 */
#include "RawMemoryStream.h"

#include <cstring>

namespace rawhost
{
using namespace Steinberg;

MemoryStream::MemoryStream (const juce::MemoryBlock& initialData, int pieceSizeToUse, bool isSized)
    : data (initialData)
    , pieceSize (pieceSizeToUse)
    , sized (isSized)
{
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID queryIid, void** obj)
{
    if (FUnknownPrivate::iidEqual (queryIid, IBStream::iid) || FUnknownPrivate::iidEqual (queryIid, FUnknown::iid))
    {
        *obj = static_cast<IBStream*> (this);
        return kResultOk;
    }

    // An unsized stream falls through here, so a plug-in cannot learn its length this way.
    if (sized && FUnknownPrivate::iidEqual (queryIid, ISizeableStream::iid))
    {
        *obj = static_cast<ISizeableStream*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // This is the number of bytes left after the position, capped by the request; a negative
    // request reads nothing. With 10 bytes at position 7 and a request of 8, n is 3.
    auto n = juce::jlimit ((size_t)0, data.getSize() - position, (size_t)juce::jmax (0, numBytes));

    if (pieceSize > 0)
        n = juce::jmin (n, (size_t)pieceSize);

    std::memcpy (buffer, data.begin() + position, n);
    position += n;

    if (numBytesRead != nullptr)
        *numBytesRead = (int32)n;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    const auto n = (size_t)juce::jmax (0, numBytes);

    // Writing past the end grows the block, while writing inside it overwrites in place.
    if (position + n > data.getSize())
        data.setSize (position + n);

    std::memcpy (data.begin() + position, buffer, n);
    position += n;

    if (numBytesWritten != nullptr)
        *numBytesWritten = (int32)n;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    const auto base = mode == kIBSeekCur ? (int64)position : mode == kIBSeekEnd ? (int64)data.getSize() : 0;
    const auto target = base + pos;

    // Seeking exactly to the end is allowed. Seeking before the start or past the end fails and
    // leaves the position unchanged.
    if (target < 0 || target > (int64)data.getSize())
        return kInvalidArgument;

    position = (size_t)target;

    if (result != nullptr)
        *result = target;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = (int64)position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::getStreamSize (int64& size)
{
    size = (int64)data.getSize();
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::setStreamSize (int64 size)
{
    data.setSize ((size_t)juce::jmax ((int64)0, size));
    // Shrinking pulls the position back to the new end, so later reads stay inside the block.
    position = juce::jmin (position, data.getSize());
    return kResultOk;
}
} // namespace rawhost
