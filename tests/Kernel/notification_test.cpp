/*
 * Checks which observers the notification service calls, in what order, and what happens when one
 * is removed or does not fit the arguments. A test registers observers under an id and sends a
 * visitor to that id; the visitor carries the arguments to the observers' methods. Recorders
 * append to a string vector owned by the test, which is then compared. The fixture lists the
 * observers it has to remove, so a test that removes one of these itself must also take it off
 * that list.
 */
#include "Kernel/Core/Notification.h"
#include "Kernel/Values/Resolution.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Ostrel;

namespace
{
struct ResourceReference;

struct Recorder
{
    void onResolution(bool fullscreen, Resolution resolution)
    {
        calls.push_back(name + (fullscreen ? " full " : " window ") + std::to_string(resolution.getWidth()));
    }
    std::string name;
    // Several recorders share one vector through this reference, so it shows the order across
    // observers.
    std::vector<std::string>& calls;
};

// An observer that removes another one (or itself) while the notification runs.
struct Remover
{
    void onResolution(bool, Resolution)
    {
        ++calls;
        if (target != nullptr)
        {
            service->removeObserver(NOTIFY_CHANGE_WINDOW_RESOLUTION, target);
            // Without this reset the next notification would pass on a pointer to an observer
            // already destroyed. Only the Remover is written here, so the line also works when
            // target was the observer being called.
            target = nullptr;
        }
    }
    NotificationServiceInterface* service;
    Observer* target;
    int calls = 0;
};

struct NotificationFixture : ::testing::Test
{
    NotificationFixture()
    {
        createNotificationService(&service);
        kernel.provider()->registerService("NotificationService", service);
    }
    ~NotificationFixture() override
    {
        // The service does not destroy observers still registered: their owners remove them.
        for (Observer* observer : owned)
        {
            service->removeObserver(NOTIFY_CHANGE_WINDOW_RESOLUTION, observer);
        }
        // The service leaves the provider before it is destroyed, or the provider would keep a
        // dangling pointer.
        kernel.provider()->unregisterService("NotificationService");
        destroyNotificationService(service);
    }
    Observer* observe(Recorder& recorder)
    {
        Observer* observer = new GeneratorObserverMethod<void (Recorder::*)(bool, Resolution)>(
            &recorder, &Recorder::onResolution);
        service->addObserver(NOTIFY_CHANGE_WINDOW_RESOLUTION, observer);
        owned.push_back(observer);
        return observer;
    }
    // Needed whenever a test removes an observer made by observe(), or the fixture's destructor
    // would remove it again through a dead pointer. The observer must still be in the list, since
    // erasing end() is undefined.
    void forget(Observer* observer) { owned.erase(std::find(owned.begin(), owned.end(), observer)); }
    void notifyResolution(bool fullscreen, unsigned width)
    {
        VisitorObserverCall2<bool, Resolution> visitor(fullscreen, Resolution(width, 600));
        service->notify(NOTIFY_CHANGE_WINDOW_RESOLUTION, visitor);
    }
    Tests::TestKernel kernel;
    NotificationServiceInterface* service = nullptr;
    std::vector<Observer*> owned;
};
} // namespace

TEST_F(NotificationFixture, ObserversAreCalledInOrderOfAddition)
{
    std::vector<std::string> calls;
    Recorder a{"A", calls}, b{"B", calls}, c{"C", calls};
    observe(a);
    Observer* observerB = observe(b);
    observe(c);
    notifyResolution(true, 800);
    EXPECT_EQ(calls, (std::vector<std::string>{"A full 800", "B full 800", "C full 800"}));

    calls.clear();
    service->removeObserver(NOTIFY_CHANGE_WINDOW_RESOLUTION, observerB);
    forget(observerB);
    notifyResolution(false, 1024);
    EXPECT_EQ(calls, (std::vector<std::string>{"A window 1024", "C window 1024"}));
    // Removing what is not registered changes nothing.
    service->removeObserver(NOTIFY_CHANGE_WINDOW_RESOLUTION, reinterpret_cast<Observer*>(&calls));
    service->removeObserver(99, reinterpret_cast<Observer*>(&calls));
}

TEST_F(NotificationFixture, WrongKindIsSkippedWithItsLine)
{
    std::vector<std::string> calls;
    Recorder a{"A", calls}, b{"B", calls};
    observe(a);
    observe(b);
    // One pointer argument does not fit observers that take a bool and a Resolution. Both are
    // passed over, each with its own log line, hence the count of 2.
    VisitorObserverCall1<ResourceReference*> visitor(nullptr);
    service->notify(NOTIFY_CHANGE_WINDOW_RESOLUTION, visitor);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(kernel.logger().countContaining("NotificationService: invalid observer 1"), 2u);

    kernel.logger().clear();
    // No observer is registered under this id, so there is no mismatch to log.
    service->notify(NOTIFY_RESOURCE_RELEASE, visitor);
    EXPECT_TRUE(kernel.logger().lines().empty());
}

TEST_F(NotificationFixture, ObserverRemovedDuringDeliveryIsRemovedAfterTheWalk)
{
    std::vector<std::string> calls;
    Recorder a{"A", calls}, c{"C", calls};
    Remover remover{service, nullptr};
    Observer* removerObserver =
        new GeneratorObserverMethod<void (Remover::*)(bool, Resolution)>(&remover, &Remover::onResolution);
    // Added first, so it runs before A and C. It is not put in owned, because it removes itself
    // later in this test.
    service->addObserver(NOTIFY_CHANGE_WINDOW_RESOLUTION, removerObserver);
    observe(a);
    Observer* observerC = observe(c);

    // The remover takes C out in the middle of the walk: C is not called any more, and nothing is read
    // from the destroyed observer.
    remover.target = observerC;
    forget(observerC);
    notifyResolution(true, 640);
    EXPECT_EQ(calls, (std::vector<std::string>{"A full 640"}));

    // An observer that removes itself.
    calls.clear();
    remover.target = removerObserver;
    // The walk goes on to A after its first observer has gone. The count rises from 1 to 2 here
    // and stays at 2 in the next notification, as the remover is no longer registered.
    notifyResolution(true, 320);
    EXPECT_EQ(remover.calls, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"A full 320"}));
    notifyResolution(true, 160);
    EXPECT_EQ(remover.calls, 2);
}

namespace
{
struct ReleaseRecorder final : Observer1<ResourceReference*>
{
    void notify(ResourceReference* resource) override { received.push_back(resource); }
    std::vector<ResourceReference*> received;
};
} // namespace

TEST_F(NotificationFixture, IdsOfTheSystemAndTheResourceRelease)
{
    static_assert(NOTIFY_CHANGE_WINDOW_RESOLUTION == 1);
    static_assert(NOTIFY_RESOURCE_RELEASE == 3);

    // Id 3 carries the resource to observers of its kind; the observers of id 1 are not asked.
    std::vector<std::string> calls;
    Recorder window{"A", calls};
    observe(window);
    auto* release = new ReleaseRecorder();
    service->addObserver(NOTIFY_RESOURCE_RELEASE, release);
    ResourceReference* resource = reinterpret_cast<ResourceReference*>(&calls);
    VisitorObserverCall1<ResourceReference*> visitor(resource);
    service->notify(NOTIFY_RESOURCE_RELEASE, visitor);
    EXPECT_EQ(release->received, std::vector<ResourceReference*>{resource});
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(kernel.logger().lines().empty());
    // The fixture's destructor removes only observers of the resolution id, so this one is removed
    // here, after its received list was read.
    service->removeObserver(NOTIFY_RESOURCE_RELEASE, release);
}
