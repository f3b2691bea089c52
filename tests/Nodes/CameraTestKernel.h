#pragma once

// The kernel of the camera and 2D layer tests: the entity tests' kernel (the node, prototype and script
// services with the application's node prototypes and script classes) with the notification service, an
// application answering the viewports the test sets ("ApplicationService") and the render service, whose
// matrices come from the recording render system (its calls read back as lines) or from the Direct3D 9
// one without a window. A test that opens a real window brings its own render service.

#include "Kernel/Core/Notification.h"
#include "Nodes/Camera2D.h"
#include "Nodes/Camera3D.h"
#include "Nodes/EntityTestKernel.h"
#include "Nodes/Layer2D.h"
#include "Nodes/Point.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Support/RecordingRenderSystem.h"
#include "Support/ViewportApplication.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
class CameraTestKernel : public EntityTestKernel
{
public:
    enum class Makers
    {
        Recording,
        Direct3D,
        None
    };

    explicit CameraTestKernel(Makers makers = Makers::Recording)
    {
        ServiceProviderInterface* services = provider();
        createNotificationService(&m_notifications);
        services->registerService("NotificationService", m_notifications);
        services->registerService("ApplicationService", &application);
        if (makers == Makers::None)
        {
            return;
        }
        RenderSystemInterface* system = &recording;
        if (makers == Makers::Direct3D)
        {
            // Its matrix makers need no device.
            createDX9RenderSystem(&m_direct3D);
            system = m_direct3D;
        }
        system->setServiceProvider(services);
        services->registerService("RenderSystem", system);
        createRenderEngine(&m_render);
        m_render->setServiceProvider(services);
        services->registerService("RenderService", m_render);
        EXPECT_TRUE(m_render->initialize(32000, 48000));
        // The render window's white pixel comes from the texture service.
        createRenderTextureManager(&m_textures);
        services->registerService("RenderTextureManager", m_textures);
        m_textures->setServiceProvider(services);
        EXPECT_TRUE(m_textures->initialize());
    }

    ~CameraTestKernel()
    {
        // The nodes go with the entity kernel, after these services: an active camera then takes its
        // observer back itself.
        ServiceProviderInterface* services = provider();
        if (m_render != nullptr)
        {
            m_render->finalize();
            m_textures->finalize();
            services->unregisterService("RenderTextureManager");
            destroyRenderTextureManager(m_textures);
            services->unregisterService("RenderService");
            destroyRenderEngine(m_render);
            services->unregisterService("RenderSystem");
        }
        if (m_direct3D != nullptr)
        {
            destroyDX9RenderSystem(m_direct3D);
        }
        services->unregisterService("ApplicationService");
        services->unregisterService("NotificationService");
        destroyNotificationService(m_notifications);
    }

    Camera2D* camera2D(const char* name) { return make<Camera2D>("Camera2D", name); }
    Camera3D* camera3D(const char* name) { return make<Camera3D>("Camera3D", name); }
    Layer2D* layer2D(const char* name) { return make<Layer2D>("Layer2D", name); }
    Point* point(const char* name) { return make<Point>("Point", name); }

    // The live nodes the node prototype made.
    uint32_t madeBy(const char* prototype) const
    {
        PrototypeGeneratorInterface* generator = nullptr;
        EXPECT_TRUE(prototypes()->hasPrototype(str("Node"), str(prototype), &generator));
        return generator != nullptr ? generator->count() : 0;
    }

    // The window takes a new size, and the application tells the observers of window changes.
    void changeWindow(const Resolution& window)
    {
        application.currentResolution = window;
        VisitorObserverCall2<bool, Resolution> call(false, window);
        m_notifications->notify(NOTIFY_CHANGE_WINDOW_RESOLUTION, call);
    }

    // The recorded calls that start with the prefix, from the last clear on.
    std::vector<std::string> recorded(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& call : recording.calls())
        {
            if (call.compare(0, prefix.size(), prefix) == 0)
            {
                found.push_back(call);
            }
        }
        return found;
    }

    // One frame of the tree through the render service on the recording system; answers what the frame
    // drew, as the system's lines.
    std::vector<std::string> frame(Node* root, const RenderCameraInterface* camera, unsigned int debugMask)
    {
        if (!m_window)
        {
            const Resolution& window = application.currentResolution;
            m_window = m_render->createRenderWindow(window, application.contentResolution,
                                                    application.renderViewport, 32, false, nullptr, 0, 0);
            EXPECT_TRUE(m_window);
        }
        recording.clearCalls();
        EXPECT_TRUE(m_render->beginScene());
        root->render(camera, debugMask);
        m_render->endScene();
        return recording.calls();
    }

    NotificationServiceInterface* notifications() const { return m_notifications; }
    RenderServiceInterface* render() const { return m_render; }

    ViewportApplication application;
    RecordingRenderSystem recording;

private:
    NotificationServiceInterface* m_notifications = nullptr;
    RenderSystemInterface* m_direct3D = nullptr;
    RenderServiceInterface* m_render = nullptr;
    RenderTextureServiceInterface* m_textures = nullptr;
    bool m_window = false;
};
} // namespace Ostrel::Tests
