/*
 * Keeps the process-wide factory registry behind CreateObject: a map from lower-cased programmatic
 * name to factory, guarded by one mutex. registerClass and unregisterClass change the map under
 * the lock. CreateObject copies the factory out under the lock, calls it after releasing it, and
 * raises 429 when no factory is found or it returns nothing.
 */
#include "platform/automation/automation.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace vb {

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, ObjectFactory> factories;  // keyed by the name in lower case
};

Registry& registry()
{
    // Built on first use, so registering during static initialisation elsewhere still finds it.
    static Registry instance;
    return instance;
}

// Lower-cases each byte through unsigned char, so "My.Class" and "MY.CLASS" share the key
// "my.class".
std::string keyOf(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

}  // namespace

Variant AutomationObject::callMethod(const std::string& /*method*/)
{
    raiseError(438);
}

void registerClass(const std::string& progId, ObjectFactory factory)
{
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    r.factories[keyOf(progId)] = std::move(factory);
}

bool unregisterClass(const std::string& progId)
{
    Registry& r = registry();
    const std::lock_guard guard(r.lock);
    return r.factories.erase(keyOf(progId)) > 0;
}

ObjectRef<AutomationObject> CreateObject(const std::string& progId)
{
    // A copy, so the factory can still run after the lock is released and another thread
    // unregisters the name.
    ObjectFactory factory;
    {
        Registry& r = registry();
        const std::lock_guard guard(r.lock);
        const auto it = r.factories.find(keyOf(progId));
        if (it != r.factories.end()) {
            factory = it->second;
        }
    }
    // The factory runs unlocked: it may itself create objects.
    std::shared_ptr<AutomationObject> object = factory ? factory(progId) : nullptr;
    if (!object) {
        raiseError(429);
    }
    return object;
}

}  // namespace vb
