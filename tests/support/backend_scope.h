#pragma once
// Puts a fake backend in place for the life of a scope (a test) and the previous one back
// afterwards, for the facilities that swap backends through set<Facility>Backend.

#include <memory>
#include <utility>

namespace testsupport {

template <class Fake, class Backend, std::unique_ptr<Backend> (*Install)(std::unique_ptr<Backend>)>
class BackendScope {
public:
    template <class... Args>
    explicit BackendScope(Args&&... args)
    {
        auto fake = std::make_unique<Fake>(std::forward<Args>(args)...);
        m_fake = fake.get();
        m_previous = Install(std::move(fake));
    }
    ~BackendScope() { Install(std::move(m_previous)); }
    BackendScope(const BackendScope&) = delete;
    BackendScope& operator=(const BackendScope&) = delete;

    Fake& operator*() const { return *m_fake; }
    Fake* operator->() const { return m_fake; }

private:
    Fake* m_fake = nullptr;
    std::unique_ptr<Backend> m_previous;
};

}  // namespace testsupport
