// The class checks of the paragraph code, made per run: glyph runs are nearly all a page holds
// and no class derives from them, so their exact class answers most checks without a search
// of the class tree. Null for null and for objects not of the class.
#pragma once

#include "word/JXDocxRunText.h"

#include <type_traits>
#include <typeinfo>

// The rarer answers, out of line: names compared, then the class tree searched.
template <class T>
[[gnu::noinline]] T* JXDocxCastSlow(JXObject* object, const std::type_info& type) {
    if (type == typeid(T))
        return static_cast<T*>(object);
    if (type == typeid(JXDocxRunText)) {
        if constexpr (std::is_base_of<T, JXDocxRunText>::value)
            return static_cast<JXDocxRunText*>(object);
        else
            return nullptr;
    }
    return dynamic_cast<T*>(object);
}

// The common answers are settled in the caller: a glyph run, or an object of exactly the class
// asked (a paragraph in the merge loops, asked for a few hundred thousand times a document).
template <class T> inline T* JXDocxCast(JXObject* object) {
    if (object == nullptr)
        return nullptr;
    const std::type_info& type = typeid(*object);
    // The same class has the same record in this program: comparing addresses first spares
    // the name comparison that a failed equality test makes, once per run and class asked.
    if (&type == &typeid(JXDocxRunText)) {
        if constexpr (std::is_base_of<T, JXDocxRunText>::value)
            return static_cast<JXDocxRunText*>(object);
        else
            return nullptr;
    }
    if (&type == &typeid(T))
        return static_cast<T*>(object);
    return JXDocxCastSlow<T>(object, type);
}
