/*
 * Checks the service provider's table of named services, the create and destroy functions of the
 * core services, and the typed getService lookup with its cached cell. The table has 64 entries.
 * Registering a name that is already there re-points its entries and, while one is free, takes
 * another, so a name can need several unregister calls. Stub services count how often they are
 * handed a provider, which tells a full registration from a mere re-pointing. The cell belongs to
 * the interface type, not to one provider, so the cell tests depend on registration and provider
 * destruction emptying it.
 */
#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "Kernel/Text/UnicodeService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel;

namespace
{
class DummyService final : public ServiceInterface
{
public:
    void setServiceProvider(ServiceProviderInterface* provider) override
    {
        m_provider = provider;
        ++m_setCalls;
    }
    ServiceProviderInterface* getServiceProvider() const override { return m_provider; }

    ServiceProviderInterface* m_provider = nullptr;
    int m_setCalls = 0;
};

struct ProviderFixture : ::testing::Test
{
    ProviderFixture() { createServiceProvider(&provider); }
    // Some tests leave local services registered, and those are gone by the time this runs, so the
    // tests rely on the provider not calling into them here.
    ~ProviderFixture() override { destroyServiceProvider(provider); }
    ServiceProviderInterface* provider = nullptr;
};
} // namespace

TEST(ServiceProviderCreate, NullOutIsRefusedAndNullDestroyIsHarmless)
{
    EXPECT_FALSE(createServiceProvider(nullptr));
    destroyServiceProvider(nullptr);
}

namespace
{
// create<Class> refuses a null out pointer and otherwise makes a service without a provider;
// destroy<Class> frees it and does nothing for null.
template <class Interface>
void expectCreationConvention(bool (*create)(Interface**), void (*destroy)(Interface*))
{
    EXPECT_FALSE(create(nullptr));
    Interface* service = nullptr;
    // On failure ASSERT leaves this helper at once, so a null service is not used below; the
    // caller still goes on to its next service.
    ASSERT_TRUE(create(&service));
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->getServiceProvider(), nullptr);
    destroy(service);
    destroy(nullptr);
}
} // namespace

TEST(ServiceProviderCreate, EveryCoreServiceFollowsTheCreationConvention)
{
    expectCreationConvention(&createStringizeService, &destroyStringizeService);
    expectCreationConvention(&createLogEngine, &destroyLogEngine);
    expectCreationConvention(&createArchiveService, &destroyArchiveService);
    expectCreationConvention(&createNotificationService, &destroyNotificationService);
    expectCreationConvention(&createUnicodeService, &destroyUnicodeService);
    expectCreationConvention(&createThreadEngine, &destroyThreadEngine);
}

TEST_F(ProviderFixture, SixtyFourNamesFitTheSixtyFifthIsRefused)
{
    std::vector<DummyService> services(65);
    for (int index = 0; index != 64; ++index)
    {
        std::string name = "Service" + std::to_string(index);
        ASSERT_TRUE(provider->registerService(name.c_str(), &services[index]));
        EXPECT_EQ(services[index].m_provider, provider);
    }
    // With 64 entries taken, a new name is refused without handing the provider to the service, so
    // its count stays 0.
    EXPECT_FALSE(provider->registerService("Service64", &services[64]));
    EXPECT_EQ(services[64].m_setCalls, 0);
    EXPECT_EQ(provider->getService("Service64"), nullptr);
    for (int index = 0; index != 64; ++index)
    {
        std::string name = "Service" + std::to_string(index);
        EXPECT_EQ(provider->getService(name.c_str()), &services[index]);
    }
}

TEST_F(ProviderFixture, NullServiceIsRefused)
{
    EXPECT_FALSE(provider->registerService("LogService", nullptr));
    EXPECT_EQ(provider->getService("LogService"), nullptr);
}

TEST_F(ProviderFixture, SecondRegistrationRepointsTheEarlierEntry)
{
    DummyService a, b;
    ASSERT_TRUE(provider->registerService("SoundSystem", &a));
    ASSERT_TRUE(provider->registerService("SoundSystem", &b));
    EXPECT_EQ(provider->getService("SoundSystem"), &b);
    // The table now holds B twice. A is not told that it was replaced, and B is handed the
    // provider once, though two entries point to it.
    EXPECT_EQ(a.m_setCalls, 1);
    EXPECT_EQ(b.m_setCalls, 1);

    // Clearing the first entry leaves the second, which holds B as well.
    EXPECT_TRUE(provider->unregisterService("SoundSystem"));
    EXPECT_EQ(provider->getService("SoundSystem"), &b);
    // The next one clears the second entry, past the one just freed.
    EXPECT_TRUE(provider->unregisterService("SoundSystem"));
    EXPECT_EQ(provider->getService("SoundSystem"), nullptr);
    EXPECT_FALSE(provider->unregisterService("SoundSystem"));
}

TEST_F(ProviderFixture, EntriesPastAFreedOneCanBeUnregisteredAndRepointed)
{
    DummyService a, b, c, d, e;
    provider->registerService("A", &a);
    provider->registerService("B", &b);
    provider->registerService("C", &c);
    // Unregistered out of order, as the shutdown does: C lies past B's freed entry.
    EXPECT_TRUE(provider->unregisterService("B"));
    EXPECT_EQ(provider->getService("B"), nullptr);
    EXPECT_EQ(provider->getService("C"), &c);

    // A registration past the hole re-points C's entry too and fills B's old entry.
    provider->registerService("C", &e);
    // The entries are now A, C, C, with e in both C entries. The first unregister call leaves A,
    // free, C and the second A, free, free.
    EXPECT_EQ(provider->getService("C"), &e);
    EXPECT_TRUE(provider->unregisterService("C"));
    EXPECT_EQ(provider->getService("C"), &e) << "the second entry of C holds the new service as well";
    EXPECT_TRUE(provider->unregisterService("C"));
    EXPECT_EQ(provider->getService("C"), nullptr);

    provider->registerService("D", &d);
    EXPECT_EQ(provider->getService("D"), &d);
    EXPECT_TRUE(provider->unregisterService("A"));
    EXPECT_TRUE(provider->unregisterService("D"));
    EXPECT_EQ(provider->getService("A"), nullptr);
    EXPECT_EQ(provider->getService("D"), nullptr);
}

TEST_F(ProviderFixture, FullTableRegistrationStillRepointsItsName)
{
    std::vector<DummyService> services(64);
    DummyService replacement;
    for (int index = 0; index != 64; ++index)
    {
        // Even indexes register Service0 and odd ones Service1, 32 entries each. Each registration
        // re-points the earlier entries of its name, so in the end Service0 answers with index 62
        // and Service1 with 63.
        std::string name = "Service" + std::to_string(index % 2);
        provider->registerService(name.c_str(), &services[index]);
    }
    // False does not mean unchanged here: no entry is free for a new one, but the 32 existing ones
    // are re-pointed. The replacement is not handed the provider, as its count of 0 shows.
    EXPECT_FALSE(provider->registerService("Service1", &replacement));
    EXPECT_EQ(provider->getService("Service1"), &replacement);
    EXPECT_EQ(replacement.m_setCalls, 0);
    EXPECT_EQ(provider->getService("Service0"), &services[62]);
    // Every entry of the name was re-pointed, not only the first: with the first cleared, the next one
    // answers the replacement too.
    EXPECT_TRUE(provider->unregisterService("Service1"));
    EXPECT_EQ(provider->getService("Service1"), &replacement);
}

TEST_F(ProviderFixture, OverlongKeyIsRefused)
{
    DummyService a;
    std::string name(64, 'k');
    EXPECT_FALSE(provider->registerService(name.c_str(), &a));
    EXPECT_EQ(provider->getService(name.c_str()), nullptr);
}

namespace
{
class CellProbeInterface : public ServiceInterface
{
};
} // namespace

namespace Ostrel
{
// Ties the interface to its name, which is how getService<CellProbeInterface> finds "CellProbe"
// without being given a key.
OSTREL_SERVICE_KEY(CellProbeInterface, "CellProbe");
}

namespace
{
class CellProbe final : public ServiceBase<CellProbeInterface>
{
};
} // namespace

TEST_F(ProviderFixture, CellIsFilledOnceAndEmptiedWhenTheKeyChanges)
{
    // A lookup that finds nothing is not remembered: the same call succeeds once first is
    // registered.
    EXPECT_EQ(getService<CellProbeInterface>(provider), nullptr);

    CellProbe first, second;
    provider->registerService("CellProbe", &first);
    EXPECT_EQ(getService<CellProbeInterface>(provider), &first);
    // Later uses take the cell, whatever provider they name.
    EXPECT_EQ(getService<CellProbeInterface>(nullptr), &first);

    // A replacement under the same key empties the cell, so nobody keeps the old pointer.
    provider->registerService("CellProbe", &second);
    EXPECT_EQ(getService<CellProbeInterface>(provider), &second);

    provider->unregisterService("CellProbe");
    EXPECT_EQ(getService<CellProbeInterface>(provider), &second); // the second entry holds it as well

    ServiceProviderInterface* other = nullptr;
    createServiceProvider(&other);
    CellProbe third;
    other->registerService("CellProbe", &third);
    // Registering in other has emptied the cell too, though it last held a service of provider.
    // Otherwise this would still answer second.
    EXPECT_EQ(getService<CellProbeInterface>(other), &third);
    destroyServiceProvider(other);
    // Destroying other emptied the cell, so provider is asked again. That fills the cell with the
    // address of a local; the fixture's destructor empties it by destroying provider, before
    // another test can read it.
    EXPECT_EQ(getService<CellProbeInterface>(provider), &second);
}

TEST(ServiceCellLifetime, DestroyingTheProviderEmptiesEveryCell)
{
    ServiceProviderInterface* provider = nullptr;
    createServiceProvider(&provider);
    CellProbe probe;
    provider->registerService("CellProbe", &probe);
    EXPECT_EQ(getService<CellProbeInterface>(provider), &probe);
    destroyServiceProvider(provider);
    // With no provider to ask, only a filled cell could answer, so null shows that it was emptied.
    EXPECT_EQ(getService<CellProbeInterface>(nullptr), nullptr);
}
