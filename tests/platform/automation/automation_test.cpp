/*
 * Tests the late-bound object layer. CreateObject looks a name up in a registry that registerClass
 * fills and unregisterClass empties. It raises 429 when a name has no factory or its factory
 * returns null. ObjectRef raises 91 when it is used while holding Nothing. CallByName dispatches
 * through the virtual callMethod, whose base version raises 438. Each raise also sets the global
 * Err() state, which later checks read.
 */
#include "platform/automation/automation.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A minimal subclass whose test() returns a fixed value, so a successful dereference through
// ObjectRef can be told apart from a raised error.
class Server : public vb::AutomationObject {
public:
    using AutomationObject::AutomationObject;
    int test() const { return 7; }
};

// Registers a factory for the object's lifetime and unregisters it in the destructor, even when a
// failed EXPECT ends the test early, so later tests in the process do not see the name.
struct Registration {
    explicit Registration(const std::string& progId) : m_progId(progId)
    {
        // The factory receives the name passed to CreateObject, not progId; the check of
        // first->name() depends on that.
        vb::registerClass(progId, [](const std::string& name) { return std::make_shared<Server>(name); });
    }
    ~Registration() { vb::unregisterClass(m_progId); }
    std::string m_progId;
};

// Returns the number of the vb::RuntimeError the statement throws, or 0 when it throws nothing;
// any other exception type escapes and fails the test.
int numberRaisedBy(const std::function<void()>& statement)
{
    try {
        statement();
    } catch (const vb::RuntimeError& error) {
        return error.number();
    }
    return 0;
}

TEST(CreateObject, UnknownNameRaises429)
{
    EXPECT_EQ(numberRaisedBy([] { vb::CreateObject("BizSrvr.clsServer"); }), 429);
    // Raising also records the error in Err(), so the number and description can be read after the
    // exception is caught.
    EXPECT_EQ(vb::Err().Number, 429);
    EXPECT_EQ(vb::Err().Description, "ActiveX component can't create object");
}

TEST(CreateObject, RegisteredNameGivesANewObjectEachTimeWhateverTheCase)
{
    const Registration reg("DLGHOST32.ClassCodeDialog");
    // Lookup ignores case: the all-lowercase name finds the mixed-case registration.
    const vb::ObjectRef<vb::AutomationObject> first = vb::CreateObject("dlghost32.classcodedialog");
    const vb::ObjectRef<vb::AutomationObject> second = vb::CreateObject("DLGHOST32.ClassCodeDialog");
    ASSERT_FALSE(first.isNothing());
    EXPECT_EQ(first->name(), "dlghost32.classcodedialog");
    // Different shared pointers show that the factory runs again on each CreateObject call, rather
    // than a cached object being returned.
    EXPECT_NE(first.shared(), second.shared());
    ASSERT_NE(dynamic_cast<Server*>(&first.get()), nullptr);
}

TEST(CreateObject, UnregisteredNameFailsAgain)
{
    {
        // The inner scope ends before the final check, so the destructor has unregistered the name
        // by then.
        const Registration reg("BizSrvr.clsServer");
        EXPECT_NO_THROW(vb::CreateObject("BizSrvr.clsServer"));
    }
    EXPECT_EQ(numberRaisedBy([] { vb::CreateObject("BizSrvr.clsServer"); }), 429);
}

TEST(CreateObject, FactoryGivingNothingRaises429)
{
    // A factory that returns nullptr is treated the same as no registration at all.
    vb::registerClass("Empty.Factory", [](const std::string&) { return nullptr; });
    EXPECT_EQ(numberRaisedBy([] { vb::CreateObject("Empty.Factory"); }), 429);
    vb::unregisterClass("Empty.Factory");
}

TEST(ObjectRef, CallOnNothingRaises91)
{
    vb::ObjectRef<Server> server;
    EXPECT_TRUE(server.isNothing());
    EXPECT_EQ(numberRaisedBy([&] { server->test(); }), 91);
    EXPECT_EQ(vb::Err().Description, "Object variable or With block variable not set");

    // Assigning a filled ObjectRef replaces Nothing; reset() then returns it to Nothing, and get()
    // raises again.
    server = vb::ObjectRef<Server>(std::make_shared<Server>("x"));
    EXPECT_EQ(server->test(), 7);
    server.reset();
    EXPECT_EQ(numberRaisedBy([&] { server.get(); }), 91);
}

}  // namespace

// A class whose one method the late-bound call finds by name.
class Counter : public vb::AutomationObject {
public:
    using AutomationObject::AutomationObject;
    // Only "test" is handled here; every other name falls through to the base callMethod, which
    // raises 438.
    vb::Variant callMethod(const std::string& method) override
    {
        if (method == "test") return vb::Variant(++calls);
        return AutomationObject::callMethod(method);
    }
    // Being int16_t, ++calls makes a Variant that compares equal to Variant(int16_t{1}).
    int16_t calls = 0;
};

TEST(CallByName, FindsTheMethodWhenCalledAndRaises438ForAnyOther)
{
    const vb::ObjectRef<vb::AutomationObject> object{std::make_shared<Counter>("Counter.clsCounter")};
    EXPECT_EQ(vb::CallByName(object, "test"), vb::Variant(int16_t{1}));
    EXPECT_EQ(numberRaisedBy([&] { vb::CallByName(object, "nothere"); }), 438);
    // The object was built as a Counter, so the cast is exact; a count of 1 shows that the failed
    // "nothere" call never reached the counting branch.
    EXPECT_EQ(static_cast<Counter&>(object.get()).calls, 1);
}

TEST(CallByName, OnNothingRaises91)
{
    // A default-constructed ObjectRef holds Nothing.
    const vb::ObjectRef<vb::AutomationObject> never;
    EXPECT_EQ(numberRaisedBy([&] { vb::CallByName(never, "test"); }), 91);
}
