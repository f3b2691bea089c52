// Animations, windows, cut-outs and internal objects: the references they take on the image resources they
// name.

#include "Resources/ImageResourceKernel.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceImageDefault.h"
#include "Resources/ResourceImageSubstract.h"
#include "Resources/ResourceInternalObject.h"
#include "Resources/ResourceWindow.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// The position in this list is the part number less one: part 1 is LeftTop and part 8 is Left.
// Part 0 is the background, which is not listed. The order has to match the numbering of
// ResourceWindow::getResource, which the window test compares part by part.
const char* const Parts[] = {"LeftTop",     "Top",    "RightTop",   "Right",
                             "RightBottom", "Bottom", "LeftBottom", "Left"};

// A window whose border k (1..8) is the image "border<k>" (or `replace` for one of them) at offset (k, -k).
std::string window(const std::string& name, const std::string& background, int replaced = 0,
                   const std::string& replacement = "")
{
    // Without a background the key is left out, not written empty. The comma at its end is always
    // right, because eight borders follow in any case.
    std::string fields = background.empty() ? "" : "\"BackgroundImage\": \"" + background + "\", ";
    for (int k = 1; k <= 8; ++k)
    {
        std::string image = replacement;
        // `replaced` counts from 1 like k, so the default of 0 matches no border and all eight
        // keep their own image.
        if (k != replaced)
        {
            image = "border";
            image += std::to_string(k);
        }
        std::ostringstream field;
        // For k = 2 this writes "TopImage": "border2", "TopOffset": [2, -2] and a comma. Only the
        // eighth part goes without the comma. Giving each part its own offset lets a test notice
        // two parts that were swapped.
        field << '"' << Parts[k - 1] << "Image\": \"" << image << "\", \"" << Parts[k - 1] << "Offset\": ["
              << k << ", " << -k << "]" << (k != 8 ? ", " : "");
        fields += field.str();
    }
    return resourceRecord("Meta_ResourceWindow", name, "ResourceWindow", fields);
}

// Both keys are always written, even with an empty value, so a record can have a name that is
// present but empty.
std::string internal(const std::string& name, const std::string& objectName, const std::string& group)
{
    return resourceRecord("Meta_ResourceInternalObject", name, "ResourceInternalObject",
                          "\"InternalName\": \"" + objectName + "\", \"InternalGroup\": \"" + group + "\"");
}

// The rectangle is the same for all cut-outs; the tests here are about the source and the
// references on it.
std::string cutOut(const std::string& name, const std::string& source)
{
    return resourceRecord("Meta_ResourceImageSubstract", name, "ResourceImageSubstract",
                          "\"ImageResource\": \"" + source + "\", \"UV\": [0, 0, 1, 1]");
}

// A chain of `length` cut-outs "<prefix>0" .. "<prefix><length - 1>", each cut out of the next, the last
// out of `source`.
std::vector<std::string> cutOutChain(const std::string& prefix, int length, const std::string& source)
{
    std::vector<std::string> records;
    for (int index = 0; index != length; ++index)
    {
        // With prefix "over", length 129 and source "f2", over0 names over1, over127 names
        // over128, and over128, the last, names f2.
        records.push_back(cutOut(prefix + std::to_string(index),
                                 index + 1 != length ? prefix + std::to_string(index + 1) : source));
    }
    return records;
}

// Loads one set of records before each test and compiles none of them, so each test starts with
// all counts at zero. Several of the records are meant to fail, but only once they are compiled.
class FrameResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kernel.setUp(&system);
        kernel.picture("frame.png", 8, 8, "xc:red");
        std::vector<std::string> records;
        // Separate image resources on one picture file, so the references on each can be counted
        // by name.
        for (const char* name : {"f1", "f2", "f3", "held", "back"})
        {
            records.push_back(imageRecord(name, "frame.png"));
        }
        for (int k = 1; k <= 8; ++k)
        {
            records.push_back(imageRecord("border" + std::to_string(k), "frame.png"));
        }
        // The delays add up to 100 + 150 + 50 = 300, the duration the animation test expects.
        records.push_back(animationRecord("walk", {{"f1", 100.f}, {"f2", 150.f}, {"held", 50.f}}));
        // The bad frame stands third of four, so there are frames before it to give back and one
        // after it.
        records.push_back(animationRecord("broken", {{"f1", 10.f}, {"f2", 10.f}, {"nothing", 10.f}, {"f3", 10.f}}));
        // "object" does exist, but is an internal object and not an image, which is a different
        // failure from a name that is not found.
        records.push_back(animationRecord("notimage", {{"f1", 10.f}, {"object", 10.f}}));
        records.push_back(animationRecord("empty", {}));
        records.push_back(window("plain", ""));
        records.push_back(window("full", "back"));
        // Part 5 is RightBottom, in the middle of the border, so a failure there can leave parts
        // on both sides of it.
        records.push_back(window("holed", "back", 5, "nothing"));
        records.push_back(window("objected", "", 3, "object"));
        records.push_back(internal("object", "name", "group"));
        records.push_back(internal("nogroup", "name", ""));
        records.push_back(internal("noname", "", "group"));
        ASSERT_TRUE(kernel.loadRecords(records)) << kernel.logger().text();
    }
    void TearDown() override { kernel.tearDown(); }

    // Compiles the resource if needed and takes a reference that the caller must give back with
    // decrementReference. Null means the compile failed and no reference is held.
    ResourceReference* take(const char* name) { return kernel.m_resources->getResource(kernel.str(name)); }
    // Takes no reference of its own, so asking does not change the answer. The name has to be a
    // loaded one, since the result is used unchecked.
    int count(const char* name) { return kernel.find(name)->countReference(); }
    // The error lines since the last clear, without the manager's closing line of a failed compile.
    std::vector<std::string> errors() { return kernel.errorLines(); }

    ImageResourceKernel kernel;
    RecordingRenderSystem system;
};

TEST_F(FrameResourceTest, AnimationHoldsItsFramesWhileCompiled)
{
    auto* walk = kernel.findAs<ResourceAnimation>("walk");
    ASSERT_NE(walk, nullptr);
    // The count and the names come with the record and can be read at once; the images are null
    // until the animation is compiled.
    EXPECT_EQ(walk->getSequenceCount(), 3u);
    EXPECT_STREQ(walk->getSequenceResourceName(1).c_str(), "f2");
    EXPECT_EQ(walk->getSequenceResource(0), nullptr);
    // "held" has a reference of its own.
    ResourceReference* held = take("held");
    ASSERT_NE(held, nullptr);

    ASSERT_EQ(take("walk"), walk) << kernel.logger().text();
    EXPECT_FLOAT_EQ(walk->getSequenceDuration(), 300.f);
    // The last index is the count less one, here 3 - 1 = 2.
    EXPECT_EQ(walk->getLastFrameIndex(), 2u);
    EXPECT_FLOAT_EQ(walk->getSequenceDelay(1), 150.f);
    const char* frames[] = {"f1", "f2", "held"};
    for (uint32_t index = 0; index != 3; ++index)
    {
        ResourceImage* image = walk->getSequenceResource(index);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image, kernel.find(frames[index]));
        EXPECT_TRUE(image->isCompile());
        EXPECT_NE(image->getTexture(), nullptr);
    }
    EXPECT_EQ(count("f1"), 1);
    // One reference from this test and one from the animation. An animation that released its
    // frames outright, instead of lowering the count, would break the checks on "held" further
    // down.
    EXPECT_EQ(count("held"), 2);

    // The last reference of the animation: f1 and f2 fall to zero and are released with it, while
    // "held" keeps the reference of the test and stays compiled.
    walk->decrementReference();
    EXPECT_FALSE(walk->isCompile());
    // The duration outlives the release, unlike the pointers to the frames.
    EXPECT_FLOAT_EQ(walk->getSequenceDuration(), 300.f);
    EXPECT_EQ(walk->getSequenceResource(0), nullptr);
    EXPECT_EQ(count("f1"), 0);
    EXPECT_FALSE(kernel.find("f1")->isCompile());
    EXPECT_FALSE(kernel.find("f2")->isCompile());
    EXPECT_EQ(count("held"), 1);
    EXPECT_TRUE(held->isCompile());
    held->decrementReference();

    // Compiled again, the duration is summed afresh.
    ASSERT_EQ(take("walk"), walk);
    // Adding to the 300 kept from the first compile would give 600.
    EXPECT_FLOAT_EQ(walk->getSequenceDuration(), 300.f);
    walk->decrementReference();
}

TEST_F(FrameResourceTest, FailingAnimationGivesBackWhatItTook)
{
    kernel.logger().clear();
    EXPECT_EQ(take("broken"), nullptr);
    // Lines of the services below may come first, so only the last line is fixed here.
    EXPECT_EQ(errors().back(),
              "ResourceAnimation::_compile: 'broken' Image resource not found resource 'nothing'");
    for (const char* name : {"f1", "f2", "f3"})
    {
        // f1 and f2 stand before the missing frame and f3 after it. None of them may keep a
        // reference or stay compiled.
        EXPECT_EQ(count(name), 0) << name;
        EXPECT_FALSE(kernel.find(name)->isCompile()) << name;
    }
    // The frame pointers are cleared along with the references, so the refused animation does not
    // point at images it no longer holds.
    EXPECT_EQ(kernel.findAs<ResourceAnimation>("broken")->getSequenceResource(0), nullptr);

    kernel.logger().clear();
    EXPECT_EQ(take("notimage"), nullptr);
    EXPECT_EQ(errors(),
              std::vector<std::string>{
                  "ResourceAnimation::_compile: 'notimage' Image resource not found resource 'object'"});
    // "object" can be compiled by itself, as its own test shows, so being refused as a frame must
    // not leave a reference on it.
    EXPECT_EQ(count("object"), 0);
    EXPECT_EQ(count("f1"), 0);

    kernel.logger().clear();
    EXPECT_EQ(take("empty"), nullptr);
    EXPECT_EQ(errors(),
              std::vector<std::string>{"ResourceAnimation::_compile: 'empty' sequence count is empty"});
    // An animation without frames answers 0; count less one would wrap around in unsigned
    // arithmetic.
    EXPECT_EQ(kernel.findAs<ResourceAnimation>("empty")->getLastFrameIndex(), 0u);
}

TEST_F(FrameResourceTest, IndexAccessorsCheckTheIndex)
{
    auto* walk = kernel.findAs<ResourceAnimation>("walk");
    auto* plain = kernel.findAs<ResourceWindow>("plain");
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(plain, nullptr);
    kernel.logger().clear();
    // Each accessor answers an index past the end with a neutral value (0, null or an empty name)
    // and one error line. Index 3 is the first one outside a count of 3, as 9 is for the nine
    // parts of a window. Neither resource is compiled here.
    EXPECT_FLOAT_EQ(walk->getSequenceDelay(3), 0.f);
    EXPECT_EQ(walk->getSequenceResource(7), nullptr);
    EXPECT_STREQ(walk->getSequenceResourceName(3).c_str(), "");
    EXPECT_EQ(plain->getResource(9), nullptr);
    EXPECT_FLOAT_EQ(plain->getOffset(12).x, 0.f);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  "ResourceAnimation::getSequenceDelay: 'walk' index 3 out of range (count 3)",
                  "ResourceAnimation::getSequenceResource: 'walk' index 7 out of range (count 3)",
                  "ResourceAnimation::getSequenceResourceName: 'walk' index 3 out of range (count 3)",
                  "ResourceWindow::getResource: 'plain' index 9 out of range (count 9)",
                  "ResourceWindow::getOffset: 'plain' index 12 out of range (count 9)",
              }));
}

TEST_F(FrameResourceTest, WindowTakesItsNineParts)
{
    auto* plain = kernel.findAs<ResourceWindow>("plain");
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(take("plain"), plain) << kernel.logger().text();
    // The background is optional: the window compiles without it and part 0 stays null.
    EXPECT_EQ(plain->getResource(0), nullptr);
    for (uint32_t k = 1; k <= 8; ++k)
    {
        EXPECT_EQ(plain->getResource(k), kernel.find(("border" + std::to_string(k)).c_str())) << k;
        // Reads back the (k, -k) written by `window`. Part 3, for instance, must be border3 at (3,
        // -3).
        EXPECT_FLOAT_EQ(plain->getOffset(k).x, static_cast<float>(k));
        EXPECT_FLOAT_EQ(plain->getOffset(k).y, -static_cast<float>(k));
        EXPECT_EQ(count(("border" + std::to_string(k)).c_str()), 1);
    }
    auto* full = kernel.findAs<ResourceWindow>("full");
    ASSERT_EQ(take("full"), full);
    EXPECT_EQ(full->getResource(0), kernel.find("back"));
    EXPECT_FLOAT_EQ(full->getOffset(0).x, 0.f);
    // Both windows are compiled and share the borders, so each border holds one reference per
    // window.
    EXPECT_EQ(count("border1"), 2);
    full->decrementReference();
    plain->decrementReference();
    EXPECT_EQ(plain->getResource(1), nullptr);
    for (uint32_t k = 1; k <= 8; ++k)
    {
        EXPECT_EQ(count(("border" + std::to_string(k)).c_str()), 0) << k;
    }
    EXPECT_EQ(count("back"), 0);
}

TEST_F(FrameResourceTest, FailingWindowGivesBackWhatItTook)
{
    kernel.logger().clear();
    EXPECT_EQ(take("holed"), nullptr);
    EXPECT_EQ(errors().back(), "ResourceWindow: 'holed' Image resource not found resource 'nothing'");
    kernel.logger().clear();
    EXPECT_EQ(take("objected"), nullptr);
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "ResourceWindow: 'objected' Image resource not found resource 'object'"});
    // "back" and border4 belong to the window that fails at part 5, and "object" is part 3 of the
    // other one. A single count above zero would mean that a refused window kept something.
    for (const char* name : {"back", "border1", "border2", "border4", "object"})
    {
        EXPECT_EQ(count(name), 0) << name;
    }
    EXPECT_FALSE(kernel.find("holed")->isCompile());
}

TEST_F(FrameResourceTest, InternalObjectNeedsBothNames)
{
    auto* object = kernel.findAs<ResourceInternalObject>("object");
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->getInternalName().c_str(), "name");
    EXPECT_STREQ(object->getInternalGroup().c_str(), "group");
    EXPECT_EQ(take("object"), object);
    object->decrementReference();
    // Unlike the animation and the window, an internal object with an empty name or group is
    // refused without an error line of its own. Null is the only sign.
    kernel.logger().clear();
    EXPECT_EQ(take("nogroup"), nullptr);
    EXPECT_EQ(take("noname"), nullptr);
    EXPECT_TRUE(errors().empty()) << kernel.logger().text();
}

// Runs `work` on a thread of `stackBytes` of stack and waits for it.
template <class Work> void onSmallStack(size_t stackBytes, Work work)
{
    // `work` is this function's own copy, and the thread gets its address. That holds because the
    // join below keeps the function from returning before the thread is done.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    const auto run = [](void* argument) -> void*
    {
        (*static_cast<Work*>(argument))();
        return nullptr;
    };
    // ASSERT_EQ may be used here since the function returns void. A failure leaves only this
    // function, not the test that called it.
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// A cut-out compiles its source first, so a chain of cut-outs compiles by recursion: a chain deeper than
// 128 cut-outs (a cycle is one without end) is refused at its first image before any reference is taken,
// so a hostile chain cannot exhaust the stack. The refused compiles run on a stack of 512 KiB, which a
// recursion through the 10 000 cut-outs of the hostile chain would overflow.
TEST_F(FrameResourceTest, CutOutChainsDeeperThanTheLimitAreRefused)
{
    // Three chains around the limit: 128 cut-outs just fit, 129 are one too many, and 10000 are
    // far beyond it. Each ends in an image of its own, so their counts do not mix.
    std::vector<std::string> records = cutOutChain("fit", 128, "f1");
    const std::vector<std::string> over = cutOutChain("over", 129, "f2");
    const std::vector<std::string> hostile = cutOutChain("deep", 10000, "f3");
    records.insert(records.end(), over.begin(), over.end());
    records.insert(records.end(), hostile.begin(), hostile.end());
    // Two cut-outs that name each other. Loading accepts them, because a source is followed only
    // when a cut-out compiles.
    records.push_back(cutOut("ring0", "ring1"));
    records.push_back(cutOut("ring1", "ring0"));
    ASSERT_TRUE(kernel.loadRecords(records, "chains.bin")) << kernel.logger().text();

    // 128 cut-outs deep compiles; every image of the chain holds one reference, and all go back.
    ResourceReference* fit = take("fit0");
    ASSERT_NE(fit, nullptr) << kernel.logger().text();
    // fit127 is the 128th and last cut-out, so its source is the plain image and no further
    // cut-out.
    EXPECT_EQ(kernel.findAs<ResourceImageSubstract>("fit127")->getResourceImage(), kernel.find("f1"));
    EXPECT_EQ(count("fit127"), 1);
    EXPECT_EQ(count("f1"), 1);
    fit->decrementReference();
    // Giving back the head alone releases the whole chain, each cut-out letting go of its source
    // in turn; fit64 stands for the middle.
    EXPECT_EQ(count("fit64"), 0);
    EXPECT_EQ(count("f1"), 0);
    EXPECT_FALSE(kernel.find("f1")->isCompile());

    // `head` is the image compiled, and `chain` a sample of what lies under it on both sides of
    // the limit, down to the source image.
    struct Case
    {
        const char* head;
        std::vector<const char*> chain;
    };
    const std::vector<Case> refused = {
        {"over0", {"over0", "over1", "over128", "f2"}},
        {"deep0", {"deep0", "deep1", "deep127", "deep128", "deep9999", "f3"}},
        {"ring0", {"ring0", "ring1"}},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.head);
        kernel.logger().clear();
        ResourceReference* taken = nullptr;
        // Capturing by reference is fine, since onSmallStack returns only after the thread has
        // ended, and `taken` is read after that.
        onSmallStack(512 * 1024, [&] { taken = take(c.head); });
        EXPECT_EQ(taken, nullptr);
        // Exactly one line, and it names the head. A compile that went down the chain and failed
        // at the bottom would name a deeper image instead.
        EXPECT_EQ(errors(),
                  std::vector<std::string>{"ResourceImageSubstract::_compile '" + std::string(c.head) +
                                           "' source chain deeper than 128 cut-outs"});
        for (const char* name : c.chain)
        {
            EXPECT_EQ(count(name), 0) << name;
            EXPECT_FALSE(kernel.find(name)->isCompile()) << name;
        }
    }
    // The depth counts from the image compiled: one step down the refused chain, 128 are left.
    ResourceReference* rest = take("over1");
    // over1 to over128 are 128 cut-outs, just within the limit. It also shows that the refused
    // compile of over0 left the rest of its chain usable.
    ASSERT_NE(rest, nullptr) << kernel.logger().text();
    EXPECT_EQ(count("f2"), 1);
    rest->decrementReference();
    EXPECT_EQ(count("f2"), 0);
}

// The manager ends with compiled animations, windows and images still referenced: every reference goes
// back before any resource is destroyed (the address sanitizer watches), and every texture with them.
TEST_F(FrameResourceTest, EndingTheManagerWithCompiledResources)
{
    // These references are deliberately not given back. The image f1 is held twice, once by the
    // animation and once directly, so the shutdown meets both nested and plain references.
    ASSERT_NE(take("walk"), nullptr);
    ASSERT_NE(take("full"), nullptr);
    ASSERT_NE(take("f1"), nullptr);
    EXPECT_GT(kernel.textureCount(), 0u);
    // Ends the resources ahead of TearDown, so that the counts can still be checked in the test.
    kernel.endResources();
    EXPECT_EQ(kernel.textureCount(), 0u);
    EXPECT_EQ(system.liveImages(), 0u);
}
} // namespace
