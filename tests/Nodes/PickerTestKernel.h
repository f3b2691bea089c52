#pragma once

// The kernel of the mouse picker and arrow tests: the entity tests' kernel (real nodes, prototypes and
// script classes over the real script service) with the real input service over an application of
// 1024 x 768 content pixels, and the picker and the global handle system held by the test player.

#include "Kernel/Core/Notification.h"
#include "Nodes/Arrow.h"
#include "Nodes/EntityTestKernel.h"
#include "Nodes/GlobalHandleSystem.h"
#include "Nodes/MousePickerSystem.h"
#include "Services/InputServiceInterface.h"
#include "Services/InputTestApplication.h"

#include <gtest/gtest.h>

namespace Ostrel::Tests
{
class PickerTestKernel : public EntityTestKernel
{
public:
    PickerTestKernel()
    {
        ServiceProviderInterface* services = provider();
        EXPECT_TRUE(createNotificationService(&m_notifications));
        services->registerService("NotificationService", m_notifications);
        services->registerService("ApplicationService", &m_application);
        EXPECT_TRUE(createInputEngine(&m_input));
        services->registerService("InputService", m_input);
        EXPECT_TRUE(m_input->initialize());
        // The window takes its size: window points are content points.
        VisitorObserverCall2<bool, Resolution> visitor(false, Resolution(1024, 768));
        m_notifications->notify(NOTIFY_CHANGE_WINDOW_RESOLUTION, visitor);
        player().setMousePickerSystem(&m_picker);
        player().setGlobalHandleSystem(&m_globals);
    }

    ~PickerTestKernel()
    {
        player().setMousePickerSystem(nullptr);
        player().setGlobalHandleSystem(nullptr);
        ServiceProviderInterface* services = provider();
        m_input->finalize();
        services->unregisterService("InputService");
        destroyInputEngine(m_input);
        services->unregisterService("ApplicationService");
        services->unregisterService("NotificationService");
        destroyNotificationService(m_notifications);
    }

    InputServiceInterface* input() const { return m_input; }
    MousePickerSystem& picker() { return m_picker; }
    GlobalHandleSystem& globals() { return m_globals; }

    // An arrow from the application's node prototype.
    Arrow* arrow(const char* name) { return make<Arrow>("Arrow", name); }

    // Moves the cursor as a position event of the window would, at once.
    void moveCursor(float x, float y) { m_input->setCursorPosition(gx::vec2f(x, y)); }

private:
    NotificationServiceInterface* m_notifications = nullptr;
    InputTestApplication m_application;
    InputServiceInterface* m_input = nullptr;
    MousePickerSystem m_picker{provider()};
    GlobalHandleSystem m_globals{provider()};
};
} // namespace Ostrel::Tests
