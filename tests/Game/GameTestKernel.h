#pragma once

// The kernel of the game service tests: the scene player tests' kernel (real nodes, prototypes, script
// classes, the real script service, input and render services) with the file group "user" for the real
// account service, an arrow prototype "Default" and a game registered as "GameService". Personality
// modules are Python sources compiled by the project's compile tool into a pack of their own; their
// handlers append what they receive to `heard` of `__main__`.

#include "Game/Game.h"
#include "Game/PlayerTestKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
// Makes the arrows of the prototype from the node service, as the arrow prototype of a game does.
class ArrowPrototypeGenerator final : public PrototypeGeneratorInterface
{
public:
    explicit ArrowPrototypeGenerator(EntityTestKernel& kernel) : m_kernel(kernel) {}

    Factorable* generate(const const_string&, const const_string&) override
    {
        return m_kernel.nodes()->createNode(m_kernel.str("Arrow"));
    }
    uint32_t count() const override { return 0; }
    void destroy() override { delete this; }

private:
    EntityTestKernel& m_kernel;
};

class GameKernel
{
public:
    GameKernel()
    {
        EXPECT_TRUE(kernel.mountDir("user", "user"));
        // As in the application, the game's player is the only one registered; the kernel's goes back in
        // when the kernel ends.
        kernel.provider()->unregisterService("PlayerService");
        GameServiceInterface* service = nullptr;
        EXPECT_TRUE(createGame(&service));
        game = static_cast<Game*>(service);
        game->setServiceProvider(kernel.provider());
        kernel.provider()->registerService("GameService", game);
    }

    ~GameKernel()
    {
        if (!finalized)
        {
            game->finalize();
        }
        kernel.provider()->unregisterService("GameService");
        destroyGame(game);
    }

    void addDefaultArrow()
    {
        EXPECT_TRUE(kernel.prototypes()->addPrototype(kernel.str("Arrow"), kernel.str("Default"),
                                                      new ArrowPrototypeGenerator(kernel)));
    }

    // Compiles the source as a module of a pack of its own and imports it as the personality.
    bool load(const std::string& source)
    {
        const std::string name = "personality" + std::to_string(++s_modules);
        kernel.write("src" + name + "/" + name + ".py", "import __main__\nheard = __main__.heard\n" + source);
        EXPECT_TRUE(kernel.compile("src" + name, name + "/Scripts"));
        EXPECT_TRUE(kernel.mountDir(name, name));
        kernel.addModulePath(name, {"Scripts"});
        return game->loadPersonality(kernel.str(name.c_str()));
    }

    // The arrow prototype, the personality and `initialize`.
    void start(const std::string& source)
    {
        addDefaultArrow();
        ASSERT_TRUE(load(source)) << kernel.errors();
        ASSERT_TRUE(game->initialize({})) << kernel.errors();
    }

    std::string heard() const { return kernel.eval("heard"); }
    void forget() const { kernel.run("del heard[:]\n"); }

    void finalize()
    {
        game->finalize();
        finalized = true;
    }

    PlayerTestKernel kernel;
    Game* game = nullptr;
    bool finalized = false;

private:
    static inline int s_modules = 0;
};

class GameTest : public ::testing::Test, public GameKernel
{
};
} // namespace Ostrel::Tests
