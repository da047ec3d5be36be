// The value tree of a property list: one type-erased value of one of eight types.
//
// Copies are deep. Typed access: get<T>() gives the held value when its type is exactly T,
// otherwise null; as<T>() throws Plist::bad_obj_cast instead. A built tree may be read from
// several threads.
#pragma once

#include "plist/PlistDate.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace Plist {

// The reader's exception; what() returns the message.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A typed access of the wrong type.
class bad_obj_cast : public std::bad_cast {
public:
    const char* what() const noexcept override { return "Plist::bad_obj_cast"; }
};

// Declared early because the container typedefs name Object before the class is complete.
class Object;

typedef std::string string_type;
typedef int64_t integer_type;
typedef double real_type;
typedef bool boolean_type;
typedef Date date_type;
typedef std::vector<char> data_type;
typedef std::vector<Object> array_type;
// Keys in ascending byte order, unique.
typedef std::map<std::string, Object> dictionary_type;

// Owns one heap-allocated holder, or none when empty. The static type of the value is known in the
// constructors and in get(); everything else works through the placeholder interface.
class Object {
public:
    // What Object needs in order to destroy, identify and copy a value without knowing its type.
    class placeholder {
    public:
        virtual ~placeholder() = default;
        virtual const std::type_info& getType() const = 0;
        virtual placeholder* clone() const = 0;
    };

    template <typename T> class holder : public placeholder {
    public:
        explicit holder(const T& value) : held(value) {}
        explicit holder(T&& value) : held(std::move(value)) {}
        const std::type_info& getType() const override { return typeid(T); }
        placeholder* clone() const override { return new holder(held); }
        T held;
    };

    Object() = default;
    Object(const string_type& v) : content_(new holder<string_type>(v)) {}
    // Without this overload a string literal would convert to bool rather than to std::string. A
    // null pointer becomes an empty string, not an empty object.
    Object(const char* v) : content_(new holder<string_type>(string_type(v ? v : ""))) {}
    Object(integer_type v) : content_(new holder<integer_type>(v)) {}
    // Without this overload a plain int such as Object(5) would be ambiguous between the 64-bit,
    // real and boolean constructors. The value is held as integer_type.
    Object(int v) : content_(new holder<integer_type>(v)) {}
    Object(real_type v) : content_(new holder<real_type>(v)) {}
    Object(boolean_type v) : content_(new holder<boolean_type>(v)) {}
    Object(const Date& v) : content_(new holder<date_type>(v)) {}
    Object(const data_type& v) : content_(new holder<data_type>(v)) {}
    // The container constructors are defined below the class, where Object is complete and the
    // holders can copy or destroy their elements.
    Object(const array_type& v);
    Object(array_type&& v);
    Object(const dictionary_type& v);
    Object(dictionary_type&& v);

    Object(const Object& other) : content_(other.content_ ? other.content_->clone() : nullptr) {}
    // Takes over the holder and leaves the source empty, so the value is not deleted twice.
    Object(Object&& other) noexcept : content_(other.content_) { other.content_ = nullptr; }
    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;
    virtual ~Object() { delete content_; }

    bool empty() const { return content_ == nullptr; }
    // typeid(void) for an empty object.
    const std::type_info& type() const { return content_ ? content_->getType() : typeid(void); }

    // The typeid test is what makes the static_cast valid. No conversion takes place: an object
    // holding integer 5 gives null for get<real_type>(). The pointer refers into the holder and
    // dies with it.
    template <typename T> T* get() {
        if (content_ == nullptr || content_->getType() != typeid(T)) {
            return nullptr;
        }
        return &static_cast<holder<T>*>(content_)->held;
    }
    template <typename T> const T* get() const { return const_cast<Object*>(this)->get<T>(); }
    template <typename T> T& as() {
        T* p = get<T>();
        if (p == nullptr) {
            throw bad_obj_cast();
        }
        return *p;
    }
    template <typename T> const T& as() const { return const_cast<Object*>(this)->as<T>(); }

    void swap(Object& other) noexcept { std::swap(content_, other.content_); }

private:
    placeholder* content_ = nullptr;
};

inline Object::Object(const array_type& v) : content_(new holder<array_type>(v)) {}
inline Object::Object(array_type&& v) : content_(new holder<array_type>(std::move(v))) {}
inline Object::Object(const dictionary_type& v) : content_(new holder<dictionary_type>(v)) {}
inline Object::Object(dictionary_type&& v) : content_(new holder<dictionary_type>(std::move(v))) {}

inline Object& Object::operator=(const Object& other) {
    if (this != &other) {
        // The copy is made before anything changes, so a failed allocation leaves this object as
        // it was. It also allows assigning an element of this object's own tree; tmp then deletes
        // the old value.
        Object tmp(other);
        swap(tmp);
    }
    return *this;
}

inline Object& Object::operator=(Object&& other) noexcept {
    // The old value passes to the source object and lives until that is destroyed or reassigned.
    swap(other);
    return *this;
}

} // namespace Plist
