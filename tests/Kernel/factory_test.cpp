/*
 * Exercises the life of factory-made objects, from creation through reference counting to their
 * return, for pooled and plain factories and for the manager that finds a factory by type name. An
 * object remembers the factory that made it, so destroy() or the last intrusive pointer is enough
 * to send it back. The factory keeps a count of objects still out, which must be zero when the
 * factory goes, or the process-wide leak handler is called. The pool tests also pin down slot
 * order, alignment and address-checker poisoning.
 */
#include "Kernel/Core/FactoryManager.h"
#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Core/IntrusivePtr.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

using namespace Ostrel;

namespace
{
// Shared by every Counted in the process, so a test that reads it must set it to zero first.
int s_destructed = 0;

class Counted final : public FactorablePtr
{
public:
    ~Counted() { ++s_destructed; }

    // A double and a pointer: the slot must be aligned for both on 64-bit.
    double value = 1.5;
    void* pointer = nullptr;
    bool keepAlive = false;

protected:
    // Returning false vetoes destroy(): the object keeps its slot and still counts as out.
    bool _destroy() override { return !keepAlive; }
};

// Asks for more alignment than a plain allocation has to give. Its size is rounded up to a
// multiple of 32, so neighbouring slots can all stay aligned.
struct alignas(32) OverAligned final : public Factorable
{
    char data[40];
};

uint32_t s_leakCount = 0;
// The handler is a plain function pointer and can capture nothing, so the count travels through a
// global.
void recordLeak(const char*, uint32_t count)
{
    s_leakCount = count;
}
} // namespace

TEST(FactoryPool, FreshBlockHandsOutSlotsFromTheLast)
{
    FactoryPool<Counted, 4> pool;
    std::vector<Factorable*> objects;
    for (int index = 0; index != 4; ++index)
    {
        objects.push_back(pool.createObject());
    }
    EXPECT_EQ(pool.getPool().countBlocks(), 1u);
    // Fourth slot first, then the third, second and first: addresses fall by one slot each time.
    auto stride = reinterpret_cast<uintptr_t>(objects[0]) - reinterpret_cast<uintptr_t>(objects[1]);
    // A slot may be larger than the object, so the test takes the distance between two slots as
    // its measure and only requires that an object fits.
    EXPECT_GE(stride, sizeof(Counted));
    for (int index = 1; index != 4; ++index)
    {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(objects[index - 1]) -
                      reinterpret_cast<uintptr_t>(objects[index]),
                  stride);
    }
    // Four slots make a block, so the fifth object forces a second one. The object count covers
    // both blocks: 4 + 1 = 5.
    Factorable* fifth = pool.createObject();
    EXPECT_EQ(pool.getPool().countBlocks(), 2u);
    EXPECT_EQ(pool.getCountObject(), 5u);
    objects.push_back(fifth);
    // Every object has to go back before the pool leaves scope, or its destructor reports a leak.
    for (Factorable* object : objects)
    {
        object->destroy();
    }
    EXPECT_EQ(pool.getCountObject(), 0u);
}

TEST(FactoryPool, GivenBackSlotsComeBackLastInFirstOut)
{
    FactoryPool<Counted, 8> pool;
    Factorable* a = pool.createObject();
    Factorable* b = pool.createObject();
    // Returned slots stack up: a goes back first and b lands on top, so the next create gives b
    // and the one after gives a. Both come before the six slots of the block that were never used.
    a->destroy();
    b->destroy();
    Factorable* first = pool.createObject();
    Factorable* second = pool.createObject();
    EXPECT_EQ(first, b);
    EXPECT_EQ(second, a);
    first->destroy();
    second->destroy();
}

TEST(FactoryPool, SlotsAreAlignedForTheirType)
{
    FactoryPool<Counted, 16> pool;
    FactoryPool<OverAligned, 4> overAligned;
    std::vector<Factorable*> objects;
    std::vector<Factorable*> wide;
    // Forty objects fill three blocks of 16 slots and ten blocks of 4, so alignment is checked at
    // every slot position and across several blocks.
    for (int index = 0; index != 40; ++index)
    {
        auto* object = static_cast<Counted*>(pool.createObject());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&object->value) % alignof(double), 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&object->pointer) % alignof(void*), 0u);
        // Each object carries its own index until the loop below reads it back; overlapping slots
        // would have overwritten a neighbour's value.
        object->value = index;
        objects.push_back(object);

        auto* big = static_cast<OverAligned*>(overAligned.createObject());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 32, 0u);
        wide.push_back(big);
    }
    for (size_t index = 0; index != objects.size(); ++index)
    {
        EXPECT_EQ(static_cast<Counted*>(objects[index])->value, static_cast<double>(index));
        objects[index]->destroy();
        wide[index]->destroy();
    }
}

TEST(FactoryPool, LastReferenceReturnsTheObjectToItsFactory)
{
    s_destructed = 0;
    FactoryPool<Counted, 4> pool;
    {
        Tolvex::intrusive_ptr<Counted> first(static_cast<Counted*>(pool.createObject()));
        EXPECT_EQ(first->getReference(), 1);
        Tolvex::intrusive_ptr<Counted> copy = first;
        EXPECT_EQ(first->getReference(), 2);
        // Drops the count from 2 to 1, so the object must survive. The end of the scope releases
        // copy, the last reference, and only then does the destructor run and the slot return.
        first.reset();
        EXPECT_EQ(pool.getCountObject(), 1u);
        EXPECT_EQ(s_destructed, 0);
    }
    EXPECT_EQ(pool.getCountObject(), 0u);
    EXPECT_EQ(s_destructed, 1);
}

TEST(FactoryPool, ObjectThatRefusesDestroyStaysOut)
{
    FactoryPool<Counted, 4> pool;
    auto* object = static_cast<Counted*>(pool.createObject());
    object->keepAlive = true;
    object->destroy();
    EXPECT_EQ(pool.getCountObject(), 1u);
    // The refused destroy left the object intact, so the same pointer can be used and destroyed
    // again once it agrees.
    object->keepAlive = false;
    object->destroy();
    EXPECT_EQ(pool.getCountObject(), 0u);
}

TEST(FactoryPool, DestroyingAFactoryWithObjectsOutIsReported)
{
    // The handler is a process-wide setting: the old one is saved here and put back after the pool
    // is gone, so later tests keep the default behaviour.
    FactoryLeakHandler previous = setFactoryLeakHandler(&recordLeak);
    s_leakCount = 0;
    Counted* leaked = nullptr;
    {
        FactoryPool<Counted, 4> pool;
        // The fourth object of a fresh block takes its first slot, which is where the block starts.
        Factorable* others[3] = {pool.createObject(), pool.createObject(), pool.createObject()};
        leaked = static_cast<Counted*>(pool.createObject());
        // Three of the four objects go back, so the pool's destructor at the end of this scope
        // must report exactly one.
        for (Factorable* other : others)
        {
            other->destroy();
        }
    }
    setFactoryLeakHandler(previous);
    EXPECT_EQ(s_leakCount, 1u);
    // The block of the object still out is kept, so its memory is still valid.
    EXPECT_EQ(leaked->value, 1.5);
    // Free the deliberately abandoned block so that the test itself leaks nothing.
    ::operator delete(static_cast<void*>(leaked), std::align_val_t(Tolvex::pool<Counted, 4>::slot_align));
}

#ifndef NDEBUG
TEST(FactoryPoolDeathTest, TheDefaultHandlerEndsTheProcessAtALeak)
{
    // A test that forgets to give an object back fails at the factory's own check, in its own test.
    using SmallPool = FactoryPool<Counted, 4>;
    // The statement runs in a child process, so the leak and the abort never touch this one. The
    // alias is needed because the preprocessor would take the comma in FactoryPool<Counted, 4> as
    // the end of a macro argument.
    EXPECT_DEATH(
        {
            SmallPool pool;
            pool.createObject();
        },
        "Factory: destroyed with 1 objects of '.*Counted.*' still out");
}
#endif

// Under the address checker itself, not under the pool's own switch, so that a pool that stops poisoning
// fails these tests instead of leaving them out.
#if defined(__SANITIZE_ADDRESS__)
TEST(FactoryPool, ASlotNotHandedOutIsPoisonedForTheAddressChecker)
{
    // Uses the pool itself, without a factory around it, so objects go back through pool.destroy
    // and not through their own destroy().
    Tolvex::pool<Counted, 4> pool;
    Counted* first = pool.create();
    Counted* second = pool.create();
    // The region check returns null when no byte is poisoned, otherwise the address of the first
    // poisoned byte; the single-address check below returns non-zero for poisoned.
    EXPECT_EQ(__asan_region_is_poisoned(first, sizeof(Counted)), nullptr);
    // The two slots of the block that were never handed out are poisoned from the start.
    pool.destroy(first);
    EXPECT_NE(__asan_address_is_poisoned(&first->value), 0);
    EXPECT_NE(__asan_address_is_poisoned(&first->keepAlive), 0);
    // Poisoning must stop at the slot's edge: the neighbour in the same block is still in use.
    EXPECT_EQ(__asan_region_is_poisoned(second, sizeof(Counted)), nullptr);
    // Handed out again (last in, first out), the slot is whole again.
    Counted* again = pool.create();
    EXPECT_EQ(again, first);
    EXPECT_EQ(__asan_region_is_poisoned(again, sizeof(Counted)), nullptr);
    pool.destroy(again);
    pool.destroy(second);
}

TEST(FactoryPoolDeathTest, AnObjectReadAfterItWentBackToItsPoolIsReported)
{
    using SmallPool = FactoryPool<Counted, 4>;
    // The pool still owns the block after the object is returned, so the checker reports poisoned
    // memory and not freed heap memory. The volatile target keeps the otherwise unused read from
    // being optimised away.
    EXPECT_DEATH(
        {
            SmallPool pool;
            auto* object = static_cast<Counted*>(pool.createObject());
            object->destroy();
            volatile double read = object->value;
            (void)read;
        },
        "use-after-poison");
}
#endif

TEST(FactoryDefault, MakesAndFreesEachObject)
{
    s_destructed = 0;
    FactoryDefault<Counted> factory;
    Factorable* a = factory.createObject();
    Factorable* b = factory.createObject();
    EXPECT_EQ(factory.getCountObject(), 2u);
    a->destroy();
    b->destroy();
    EXPECT_EQ(factory.getCountObject(), 0u);
    EXPECT_EQ(s_destructed, 2);
}

TEST(IntrusivePtrBase, DestroyHookRunsAtZero)
{
    // The object lives on the stack, so its hook only counts the call; deleting here would free
    // memory that never came from the heap.
    struct Self final : Tolvex::intrusive_ptr_base
    {
        explicit Self(int* hits) : m_hits(hits) {}
        void destroy() override { ++*m_hits; }
        int* m_hits;
    };
    int hits = 0;
    Self self(&hits);
    {
        Tolvex::intrusive_ptr<Self> a(&self);
        Tolvex::intrusive_ptr<Self> b(a);
        EXPECT_EQ(self.getReferenceCount(), 2u);
    }
    EXPECT_EQ(hits, 1);
}

TEST(FactoryManager, KeepsTheFirstFactoryCreatesByNameAndVisitsInHashOrder)
{
    Tests::TestKernel kernel;
    FactoryManager manager;
    // The manager reaches the logger through this provider, and the messages checked below depend
    // on it.
    manager.setServiceProvider(kernel.provider());

    // An accepted factory passes to the manager, which is why zip and dir are never deleted here.
    auto* zip = new FactoryDefault<Counted>();
    auto* dir = new FactoryDefault<Counted>();
    auto* second = new FactoryDefault<Counted>();
    manager.registerFactory(kernel.str("zip"), zip);
    manager.registerFactory(kernel.str("dir"), dir);
    manager.registerFactory(kernel.str("zip"), second);
    delete second; // refused: the caller keeps it

    EXPECT_TRUE(manager.hasFactory(kernel.str("zip")));
    EXPECT_TRUE(manager.hasFactory(kernel.str("dir")));
    EXPECT_FALSE(manager.hasFactory(kernel.str("pak")));

    std::vector<std::string> order;
    std::vector<uint32_t> hashes;
    // The order follows the hash of the name, neither registration nor the alphabet.
    manager.visitFactories(
        [&](const Tolvex::const_string& type, Factory*)
        {
            order.push_back(type.c_str());
            hashes.push_back(type.hash());
        });
    ASSERT_EQ(order.size(), 2u);
    EXPECT_LT(hashes[0], hashes[1]);

    Factorable* object = manager.createObject(kernel.str("dir"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getFactory(), dir);
    // The object must go back while its factory is still registered and alive.
    object->destroy();

    EXPECT_EQ(manager.createObject(kernel.str("pak")), nullptr);
    EXPECT_TRUE(kernel.logger().contains("FactoryManager::createObject: not registry factory 'pak'"));

    manager.unregisterFactory(kernel.str("zip"));
    EXPECT_FALSE(manager.hasFactory(kernel.str("zip")));
    // Removing a name that is no longer registered must be harmless.
    manager.unregisterFactory(kernel.str("zip"));
}

namespace
{
// Stands for a factory whose creation fails, so that the manager's null path can be reached.
class NullFactory final : public Factory
{
protected:
    Factorable* _createObject() override { return nullptr; }
    void _destroyObject(Factorable*) override {}
};
} // namespace

TEST(FactoryManager, FactoryThatMakesNothingIsLogged)
{
    Tests::TestKernel kernel;
    FactoryManager manager;
    manager.setServiceProvider(kernel.provider());
    auto* factory = new NullFactory();
    manager.registerFactory(kernel.str("broken"), factory);
    EXPECT_EQ(manager.createObject(kernel.str("broken")), nullptr);
    // A failed creation must not count as an object out, or the factory would report a leak when
    // it goes.
    EXPECT_EQ(factory->getCountObject(), 0u);
    EXPECT_TRUE(
        kernel.logger().contains("FactoryManager::createObject: invalid create object factory 'broken'"));
}
