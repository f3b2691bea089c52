// One whole cycle of the script API in one interpreter, in a program of its own so that the sanitizers'
// reports at its exit speak of this cycle alone: the start and every registration in the application's
// order, a scene of a script class shown by the real scene player with nodes, resources, sounds,
// tweens, interpolators, timings, schedules and input handlers made by scripts, frames, then the end of the
// player and every unregistration before the interpreter stops. Under ASan and LeakSanitizer any block left
// behind or freed twice fails the program.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/GamePrototypes.h"
#include "Game/Player.h"
#include "Nodes/Arrow.h"
#include "Nodes/Scene.h"
#include "ScriptAPI/ScriptEntityApi.h"
#include "ScriptAPI/ScriptHelperApi.h"
#include "ScriptAPI/SoundApiKernel.h"
#include "Services/RecordingSoundSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
TEST(ScriptModuleCycle, OneWholeCycleEndsClean)
{
    RecordingSoundSystem system;
    SoundApiKernel kernel;
    ServiceProviderInterface* services = kernel.provider();
    // The node API (the kernel's), the helper API, the sound API, the entity API.
    ASSERT_TRUE(registerHelperApi(services)) << kernel.errors();
    ASSERT_TRUE(kernel.open(&system)) << kernel.errors();
    ASSERT_TRUE(registerEntityApi(services)) << kernel.errors();
    ASSERT_TRUE(registerSceneCategory(services));
    kernel.tone("tone.ogg", 0.2);
    ASSERT_TRUE(kernel.loadResources({soundRecord("tone", "tone.ogg")})) << kernel.errors();

    // The real scene player in place of the kernel's test player.
    services->unregisterService("PlayerService");
    Player* player = nullptr;
    ASSERT_TRUE(createPlayer(&player));
    services->registerService("PlayerService", player);
    auto* arrow = dynamic_cast<Arrow*>(static_cast<Node*>(kernel.nodes()->createNode(kernel.str("Arrow"))));
    ASSERT_NE(arrow, nullptr);
    ASSERT_TRUE(player->init(arrow, Resolution(1024, 768), Resolution(1024, 768))) << kernel.errors();

    ASSERT_TRUE(kernel.run("import Ostrel\n"
                           "heard = []\n"
                           "class Room(Ostrel.Scene):\n"
                           "    def onDestroy(self):\n"
                           "        heard.append('room destroyed')\n"
                           "check(Ostrel.addScenePrototype('Room', Room))\n"))
        << kernel.errors();
    ASSERT_TRUE(player->setCurrentScene(kernel.str("Room"), false, false, nullptr));
    ASSERT_TRUE(player->update());
    ASSERT_NE(player->getCurrentScene(), nullptr) << kernel.errors();
    PyDict_SetItemString(kernel.mainDict(), "scene", player->getCurrentScene()->getEmbed());
    ASSERT_TRUE(kernel.run("sprite = scene.createChildren('Sprite')\n"
                           "point = scene.createChildren('Point')\n"
                           "check(sprite is not None and point is not None)\n"
                           "tone = Ostrel.getResourceReference('tone')\n"
                           "check(tone is not None and Ostrel.hasResource('tone'))\n"
                           "def ended(id):\n"
                           "    heard.append(('sound', id))\n"
                           "sound = Ostrel.soundPlay('tone', True, ended)\n"
                           "check(sound != 0)\n"
                           "def step(id, value, done):\n"
                           "    heard.append(('step', done))\n"
                           "running = Ostrel.addInterpolatorLinearFloat(10.0, 0, 1, step)\n"
                           "kept = Ostrel.addGlobalInterpolatorLinearVector(10.0, (0, 0), (1, 1), step)\n"
                           "check(running != 0 and kept != 0)\n"
                           "def moved(*args):\n"
                           "    heard.append('moved')\n"
                           "handler = Ostrel.addMouseMoveHandler(moved)\n"
                           "check(handler != 0)\n"
                           "def told(*args):\n"
                           "    heard.append(('told', len(args)))\n"
                           "check(point.moveTo(10.0, (10, 10, 0), told) != 0)\n"
                           "check(point.angleTo(0.032, 1.0, told) != 0)\n"
                           "check(Ostrel.timing(False, False, 0.0, told) != 0)\n"
                           "check(Ostrel.schedule(0.032, told) != 0)\n"
                           "check(Ostrel.schedule(100.0, told) != 0)\n"))
        << kernel.errors();
    for (int frame = 0; frame != 5; ++frame)
    {
        ASSERT_TRUE(player->update());
        player->tick(16.f);
        kernel.frame(16.f);
    }
    EXPECT_EQ(kernel.eval("heard.count(('step', False))"), "10");
    // The timing every frame, the short tween's end and the near schedule: all made by the script ran.
    EXPECT_EQ(kernel.eval("sum(1 for h in heard if h[0] == 'told') >= 7"), "True") << kernel.eval("heard");

    // The end: the player (its scene, managers and handlers), the arrow, then every API in the kernel's
    // own order while the interpreter still runs.
    player->finalize();
    EXPECT_EQ(kernel.eval("'room destroyed' in heard"), "True");
    services->unregisterService("PlayerService");
    destroyPlayer(player);
    services->registerService("PlayerService", &kernel.player());
    arrow->destroy();
    ASSERT_TRUE(kernel.run("del scene, sprite, point, tone\n")) << kernel.errors();
}
} // namespace Ostrel::Tests
