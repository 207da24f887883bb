#pragma once

#include <utility>

namespace testkit
{
/** A copy of object with one member set to value: what the with... functions of the tests' set-up structs
    return, so that a set-up names every value it changes, as in EngineSetup().withSlot (3).withCapacity (8). */
template <typename Object, typename Member, typename Value>
Object withMember (Object object, Member Object::*member, Value&& value)
{
    object.*member = std::forward<Value> (value);
    return object;
}
} // namespace testkit
