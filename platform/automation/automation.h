#pragma once
// Objects created by programmatic name (CreateObject) and the references that hold them. A class
// is creatable once something registers a factory under its name; nothing outside the process is
// ever consulted, so a name nobody registered fails as an unregistered server does.

#include "platform/runtime/err.h"
#include "platform/runtime/variant.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace vb {

// Base of every object handed out by CreateObject.
class AutomationObject {
public:
    explicit AutomationObject(std::string name) : m_name(std::move(name)) {}
    virtual ~AutomationObject() = default;
    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;

    // The programmatic name the object was created under.
    const std::string& name() const noexcept { return m_name; }

    // Calls a method without arguments, looked up by its name at the time of the call (late
    // binding). An object that has no such method raises 438; a class with methods overrides it.
    virtual Variant callMethod(const std::string& method);

private:
    std::string m_name;
};

// An object variable: empty (Nothing) or sharing one object. Any use of the object through an
// empty reference raises 91, as a member call on Nothing does.
template <class T>
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::shared_ptr<T> object) : m_object(std::move(object)) {}  // NOLINT: implicit by design

    // Whether the variable is Nothing ("Is Nothing").
    bool isNothing() const noexcept { return !m_object; }
    // The object; raises 91 when the variable is Nothing.
    T& get() const
    {
        if (!m_object) {
            raiseError(91);
        }
        return *m_object;
    }
    T* operator->() const { return &get(); }
    // The shared object itself, empty for Nothing; never raises.
    const std::shared_ptr<T>& shared() const noexcept { return m_object; }
    // Set ... = Nothing.
    void reset() noexcept { m_object.reset(); }

private:
    std::shared_ptr<T> m_object;
};

// object.method, bound late: the method is looked up by name when the call is made. Raises 91 when
// the variable is Nothing, 438 when the object has no such method.
inline Variant CallByName(const ObjectRef<AutomationObject>& object, const std::string& method)
{
    return object->callMethod(method);
}

// Makes one new object of a registered class; the argument is the name it is created under.
using ObjectFactory = std::function<std::shared_ptr<AutomationObject>(const std::string& progId)>;

// Makes progId creatable (names compare without regard to case); replaces an earlier factory.
void registerClass(const std::string& progId, ObjectFactory factory);

// Makes progId no longer creatable; whether it was registered.
bool unregisterClass(const std::string& progId);

// A new object of the class registered as progId; raises 429 when no such class is registered
// or its factory gives nothing.
ObjectRef<AutomationObject> CreateObject(const std::string& progId);

}  // namespace vb
