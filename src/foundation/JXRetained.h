// Setting a retained field: the new value is retained before the old one is released, so
// setting a field to its own value keeps it alive.
#pragma once

template <class T> struct JXRetainedValueType { using type = T; };

// The field's type alone decides T, so a null or a subclass pointer may be passed.
template <class T> void JXReplaceRetained(T*& field, typename JXRetainedValueType<T>::type* value) {
    if (value)
        value->retain();
    if (field)
        field->release();
    field = value;
}
