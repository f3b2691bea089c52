/*
 * Checks that Consts gives its string members their expected texts, in a fixed memory layout, and
 * keeps the same string holders when it is initialised again. One table pairs each member with its
 * text, and the tests walk it through pointers to members. The order of the table is part of the
 * check, since neighbouring entries must also be neighbours in the object. The fixture creates and
 * registers the object but leaves initialize to the tests, because the members must be seen empty
 * first.
 */
#include "Services/Consts.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Ostrel;

namespace
{
// One row of the table. The pointer to member names a field without an object, so the same row can
// be read from whichever Consts instance a test holds.
struct ConstEntry
{
    const_string Consts::*member;
    // The expected text, also streamed into failure messages to tell which row failed.
    const char* text;
};

// Every member in member order with its text.
const ConstEntry kConsts[] = {
    {&Consts::c_dir, "dir"},
    {&Consts::c_pak, "pak"},
    {&Consts::c_zip, "zip"},
    {&Consts::c_memory, "memory"},
    {&Consts::c_eng, "eng"},
    {&Consts::c_Main, "Main"},
    {&Consts::c_Homeless, "Homeless"},
    {&Consts::c_Node, "Node"},
    {&Consts::c_Game, "Game"},
    {&Consts::c_Default, "Default"},
    {&Consts::c_Entity, "Entity"},
    {&Consts::c_Arrow, "Arrow"},
    {&Consts::c_Scene, "Scene"},
    {&Consts::c_Layer2D, "Layer2D"},
    {&Consts::c_HotSpot, "HotSpot"},
    {&Consts::c_HotSpotImage, "HotSpotImage"},
    {&Consts::c_HotSpotShape, "HotSpotShape"},
    {&Consts::c_Point, "Point"},
    {&Consts::c_Window, "Window"},
    {&Consts::c_Image, "Image"},
    {&Consts::c_Video, "Video"},
    {&Consts::c_MovieInternalObject, "MovieInternalObject"},
    {&Consts::c_Sound, "Sound"},
    {&Consts::c_Movie, "Movie"},
    {&Consts::c_SubMovie, "SubMovie"},
    {&Consts::c_user, "user"},
    {&Consts::c_WhitePixel, "WhitePixel"},
    {&Consts::c_Resource, "Resource"},
    {&Consts::c_ResourceSound, "ResourceSound"},
    {&Consts::c_ResourceImageInAtlasDefault, "ResourceImageInAtlasDefault"},
    {&Consts::c_ResourceImageInAtlasCombineRGBAndAlpha, "ResourceImageInAtlasCombineRGBAndAlpha"},
    {&Consts::c_ResourceImageSolid, "ResourceImageSolid"},
    {&Consts::c_ResourceImageDefault, "ResourceImageDefault"},
    {&Consts::c_ResourceImageCombineRGBAndAlpha, "ResourceImageCombineRGBAndAlpha"},
    {&Consts::c_ResourceImageDynamic, "ResourceImageDynamic"},
    {&Consts::c_ResourceHotspotImage, "ResourceHotspotImage"},
    {&Consts::c_ResourceImage, "ResourceImage"},
    {&Consts::c_ResourceAnimation, "ResourceAnimation"},
    {&Consts::c_ResourceInternalObject, "ResourceInternalObject"},
    {&Consts::c_ResourceMovie, "ResourceMovie"},
    {&Consts::c_ResourceHIT, "ResourceHIT"},
    {&Consts::c_ResourceVideo, "ResourceVideo"},
    {&Consts::c_ResourceEmitterContainer, "ResourceEmitterContainer"},
    {&Consts::c_CreateImage, "CreateImage"},
    {&Consts::c_CreateTarget, "CreateTarget"},
    {&Consts::c_CreateTexture, "CreateTexture"},
    {&Consts::c_Sprite, "Sprite"},
    {&Consts::c_Animation, "Animation"},
    {&Consts::c_Camera2D, "Camera2D"},
    {&Consts::c_Camera3D, "Camera3D"},
    {&Consts::c_TextField, "TextField"},
    {&Consts::c_ConsoleFont, "ConsoleFont"},
    {&Consts::c_SoundEmitter, "SoundEmitter"},
    {&Consts::c_RigidBody2D, "RigidBody2D"},
    {&Consts::c_WorldPhysObject, "WorldPhysObject"},
    {&Consts::c_NullTexture, "NullTexture"},
    {&Consts::c_BlendSprite, "BlendSprite"},
    {&Consts::c_SolidSprite, "SolidSprite"},
    {&Consts::c_OnlyColor, "OnlyColor"},
    {&Consts::c_ExternalAlpha, "ExternalAlpha"},
    {&Consts::c_ExternalAlpha_OnlyColor, "ExternalAlpha_OnlyColor"},
    {&Consts::c_Debug, "Debug"},
    {&Consts::c_ParticleIntensive, "ParticleIntensive"},
    {&Consts::c_ParticleBlend, "ParticleBlend"},
    {&Consts::c_Accumulator, "Accumulator"},
    {&Consts::c_ParticleEmitter, "ParticleEmitter"},
    {&Consts::c_LayerCamera2D, "LayerCamera2D"},
    {&Consts::c_MovieSlot, "MovieSlot"},
    {&Consts::c_MovieSocketImage, "MovieSocketImage"},
    {&Consts::c_MovieSocketShape, "MovieSocketShape"},
    {&Consts::c_MovieSceneEffect, "MovieSceneEffect"},
    {&Consts::c_MovieText, "MovieText"},
    {&Consts::c_MovieNullObject, "MovieNullObject"},
    {&Consts::c_MovieEvent, "MovieEvent"},
    {&Consts::c_BlendingModeAdd, "BlendingModeAdd"},
    {&Consts::c_BlendingModeNormal, "BlendingModeNormal"},
    {&Consts::c_AccountEnumerator, "AccountEnumerator"},
    {&Consts::c_DefaultAccountID, "DefaultAccountID"},
    {&Consts::c_SelectAccountID, "SelectAccountID"},
    {&Consts::c_Account, "Account"},
};

// Owns a Consts object registered with a test kernel, not yet initialised, so that a test can look
// at the state before and after initialize.
struct ConstsFixture : ::testing::Test
{
    ConstsFixture()
    {
        EXPECT_TRUE(createConsts(&consts));
        kernel.provider()->registerService("Consts", consts);
    }
    ~ConstsFixture() override
    {
        // Unregistered before it is destroyed, so the provider does not keep a pointer to a dead
        // object. The kernel is a member and outlives this destructor body.
        kernel.provider()->unregisterService("Consts");
        destroyConsts(consts);
    }
    Tests::TestKernel kernel;
    Consts* consts = nullptr;
};

// Answers where a member lies inside the object. As a char pointer, the difference of two such
// addresses is a count of bytes that can be compared with sizeof.
const char* addressOf(const Consts& consts, const_string Consts::*member)
{
    return reinterpret_cast<const char*>(&(consts.*member));
}
} // namespace

TEST_F(ConstsFixture, MembersInOrderGetTheirTexts)
{
    // Fixes the size of the table, because the loops below check just the members listed in it. A
    // new constant needs a new row at its place in the order and a new count here and in the size
    // check at the end.
    ASSERT_EQ(std::size(kConsts), 80u);
    // Registration handed over the provider; every member is empty until initialize.
    EXPECT_EQ(consts->getServiceProvider(), kernel.provider());
    // The typed lookup must find the very object that the fixture registered.
    EXPECT_EQ(getService<Consts>(kernel.provider()), consts);
    for (const ConstEntry& entry : kConsts)
    {
        // An empty member here proves that the texts found later come from initialize and not from
        // the constructor.
        EXPECT_TRUE((consts->*entry.member).empty()) << entry.text;
    }
    EXPECT_TRUE(consts->initialize());
    // The first row has no predecessor, so the distance is checked from the second row on.
    const char* previous = nullptr;
    for (const ConstEntry& entry : kConsts)
    {
        const const_string& value = consts->*entry.member;
        EXPECT_STREQ(value.c_str(), entry.text);
        // The size is stored apart from the characters, so it is compared on its own; for "Main"
        // it must be 4.
        EXPECT_EQ(value.size(), std::strlen(entry.text));
        // Member order: each member lies after the one before it, one string apart.
        const char* address = addressOf(*consts, entry.member);
        if (previous != nullptr)
        {
            // A distance of exactly one const_string means that no other field lies between the
            // two and that they are not swapped. Two swapped rows would give a wrong or negative
            // distance.
            EXPECT_EQ(address - previous, static_cast<std::ptrdiff_t>(sizeof(const_string))) << entry.text;
        }
        previous = address;
    }
    // The provider comes after the 80 strings.
    EXPECT_GE(sizeof(Consts), sizeof(void*) + 80 * sizeof(const_string) + sizeof(void*));
}

// Comparing holders is stricter than comparing texts: a second initialize that made new holders
// with equal text would pass a text check but fail this one.
TEST_F(ConstsFixture, InitializeTwiceKeepsEveryHolder)
{
    consts->initialize();
    // A string the kernel makes from the same text compares equal to the member.
    EXPECT_TRUE(consts->c_ResourceImageDefault == kernel.str("ResourceImageDefault"));
    std::vector<const Tolvex::const_string_holder*> holders;
    for (const ConstEntry& entry : kConsts)
    {
        // The holders are noted by position in the table, so the loop after the second call can
        // compare row i with entry i.
        holders.push_back((consts->*entry.member).holder());
    }
    consts->initialize();
    for (size_t i = 0; i < std::size(kConsts); ++i)
    {
        EXPECT_EQ((consts->*kConsts[i].member).holder(), holders[i]) << kConsts[i].text;
    }
}

TEST(Consts, CreateAndDestroyFollowTheConvention)
{
    // Without a place to store the object, creation answers false.
    EXPECT_FALSE(createConsts(nullptr));
    // Destroying null has to return quietly; the test has no check for it beyond reaching the next
    // line.
    destroyConsts(nullptr);
    // Looked up before it exists, the key answers nothing.
    Tests::TestKernel kernel;
    // This kernel is new and nothing was registered in it, so the lookup gives null.
    EXPECT_EQ(kernel.provider()->getService("Consts"), nullptr);
}
