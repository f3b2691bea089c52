// The node API's module functions on movie resources from real scripts, over movies of a real pack (their
// resource and key-frame files by tools/make_metadata.py) in the real resource manager and key-frame
// service: the duration, the layer searches through sub-movies with their cycles, and the slot layers'
// frames. After every call each movie's reference count and compiled flag are what they were.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Movie/Movie.h"
#include "Movie/MovieTestKernel.h"
#include "Movie/ResourceMovie.h"
#include "ScriptAPI/ResourceScriptKernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// A layer whose source is `source`, living from `in` to `out`.
std::string layer(const std::string& name, uint32_t index, const std::string& type, const std::string& source,
                  float in = 0.f, float out = 1000.f)
{
    return movieLayer(name, index, type,
                      "\"Source\": \"" + source + "\", \"In\": " + std::to_string(in) +
                          ", \"Out\": " + std::to_string(out));
}

// Key frames of one layer: the positions one frame each, or one immutable frame.
std::string frames(uint32_t index, const std::vector<std::string>& positions, bool immutable = false)
{
    std::vector<std::string> keys;
    for (const std::string& position : positions)
    {
        keys.push_back("{\"Position\": " + position + "}");
    }
    return "{\"LayerIndex\": " + std::to_string(index) + (immutable ? ", \"Immutable\": true" : "") +
           ", \"KeyFrame2D\": " + jsonList(keys) + "}";
}

class MovieFunctions : public testing::Test
{
protected:
    void SetUp() override
    {
        // A movie of the layers at 40 ms a frame, with its key frames.
        auto movie = [this](const std::string& name, const std::vector<std::string>& layers,
                            const std::vector<std::string>& keys)
        {
            kernel.metadata(name + ".frames", "{\"record\": \"Meta_KeyFramesPack\", \"MaxIndex\": " +
                                                  std::to_string(layers.size()) +
                                                  ", \"KeyFrames2D\": " + jsonList(keys) + "}");
            return movieRecord(
                name, "\"FrameDuration\": 40, \"Duration\": " + std::to_string(500 + 100 * names.size()) +
                          ", \"KeyFramesPackPath\": \"" + name +
                          ".frames\", \"MovieLayer2D\": " + jsonList(layers));
        };
        const std::string one = "[0, 0]";
        std::vector<std::string> records;
        auto add = [&](const std::string& name, const std::vector<std::string>& layers,
                       const std::vector<std::string>& keys)
        {
            records.push_back(movie(name, layers, keys));
            names.push_back(name);
        };
        // The innermost movie: a socket, a slot of three frames from 100 ms, a null object, an immutable
        // slot of 120 ms and an event.
        add("inner",
            {layer("sock", 1, "MovieSocketShape", "shape"), layer("slotA", 2, "MovieSlot", "", 100.f, 220.f),
             layer("nothing", 3, "MovieNullObject", ""), layer("still", 4, "MovieSlot", "", 0.f, 120.f),
             layer("ev", 5, "MovieEvent", "")},
            {frames(1, {one}), frames(2, {"[1, 2]", "[3, 4]", "[5, 6]"}), frames(3, {one}),
             frames(4, {"[7, 8]"}, true), frames(5, {one})});
        add("middle", {layer("inner", 1, "Movie", "inner")}, {frames(1, {one})});
        add("outer", {layer("middle", 1, "Movie", "middle"), layer("sub", 2, "SubMovie", "inner")},
            {frames(1, {one}), frames(2, {one})});
        add("loop", {layer("self", 1, "Movie", "loop")}, {frames(1, {one})});
        add("loopA", {layer("b", 1, "Movie", "loopB")}, {frames(1, {one})});
        add("loopB", {layer("a", 1, "Movie", "loopA"), layer("late", 2, "MovieSlot", "")},
            {frames(1, {one}), frames(2, {one})});
        // Two slot layers of one name: the later one's frames.
        add("twice", {layer("s", 1, "MovieSlot", ""), layer("s", 2, "MovieSlot", "")},
            {frames(1, {"[1, 1]"}), frames(2, {"[2, 2]", "[3, 3]"})});
        // A chain of movies each naming the next twice, the last naming a movie that does not exist and
        // holding a slot: a search that went down every path would reach the bottom 2^10 times.
        for (int i = 0; withChain() && i != 10; ++i)
        {
            const std::string next = "chain" + std::to_string(i + 1);
            add("chain" + std::to_string(i), {layer("a", 1, "Movie", next), layer("b", 2, "Movie", next)},
                {frames(1, {one}), frames(2, {one})});
        }
        if (withChain())
        {
            add("chain10", {layer("gone", 1, "Movie", "nowhere"), layer("deep", 2, "MovieSlot", "")},
                {frames(1, {one}), frames(2, {one})});
        }
        // A chain of distinct movies each naming the next once, one deeper than the search goes, with a
        // slot at its bottom: from its second movie the chain is exactly as deep as the search goes.
        for (uint32_t i = 0; deepChains() != 0 && i <= deepChains(); ++i)
        {
            const std::string name = "deep" + std::to_string(i);
            if (i == deepChains())
            {
                add(name, {layer("bottom", 1, "MovieSlot", "")}, {frames(1, {one})});
            }
            else
            {
                add(name, {layer("down", 1, "Movie", "deep" + std::to_string(i + 1))}, {frames(1, {one})});
            }
        }
        ASSERT_TRUE(kernel.loadResources(records, "movies.bin", "Movies")) << kernel.errors();
        kernel.logger().clear();
    }

    // Each movie is uncompiled and unreferenced, as before the call.
    void expectUntouched() const
    {
        for (const std::string& name : names)
        {
            const auto* movie = kernel.resource<ResourceMovie>(name.c_str());
            ASSERT_NE(movie, nullptr) << name;
            EXPECT_EQ(movie->countReference(), 0) << name;
            EXPECT_FALSE(movie->isCompile()) << name;
        }
    }

    std::string eval(const std::string& expression) const { return kernel.eval(expression); }
    virtual bool withChain() const { return false; }
    virtual uint32_t deepChains() const { return 0; }

    std::vector<std::string> names;
    ResourceScriptKernel kernel;
};

class MovieChainFunctions : public MovieFunctions
{
protected:
    bool withChain() const override { return true; }
};

class DeepMovieChainFunctions : public MovieFunctions
{
protected:
    uint32_t deepChains() const override { return Movie::MaxNestedMovies; }
};
} // namespace

TEST_F(MovieFunctions, TheDurationOfAMovieResource)
{
    EXPECT_EQ(eval("getMovieDuration('outer')"), "700.0");
    EXPECT_EQ(eval("getMovieDuration('nobody')"), "0.0");
    EXPECT_NE(kernel.errors().find("Ostrelon.getMovieDuration invalid movie resource 'nobody'"),
              std::string::npos)
        << kernel.errors();
    expectUntouched();
}

TEST_F(MovieFunctions, LayerSearchesGoThroughTheSubMovies)
{
    const struct
    {
        const char* call;
        const char* answer;
    } cases[] = {
        {"hasMovieSocket('outer', 'sock')", "True"},   {"hasMovieSocket('inner', 'sock')", "True"},
        {"hasMovieSocket('outer', 'slotA')", "False"}, {"hasMovieSlot('outer', 'slotA')", "True"},
        {"hasMovieSlot('middle', 'still')", "True"},   {"hasMovieSlot('inner', 'ev')", "False"},
        {"hasMovieEvent('outer', 'ev')", "True"},      {"hasMovieEvent('middle', 'sock')", "False"},
        {"hasMovieSubMovie('outer', 'sub')", "True"},  {"hasMovieSubMovie('inner', 'sub')", "False"},
        {"hasMovieSlot('outer', 'middle')", "False"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(eval(c.call), c.answer) << kernel.errors();
        expectUntouched();
    }
    EXPECT_EQ(kernel.errors(), "");
    // A missing movie: the resource service's line.
    EXPECT_EQ(eval("hasMovieSlot('nobody', 'slotA')"), "False");
    EXPECT_NE(kernel.errors().find("resource 'nobody' does not exist"), std::string::npos) << kernel.errors();
}

TEST_F(MovieChainFunctions, AMovieNamedOnManyPathsIsSearchedOnce)
{
    EXPECT_EQ(eval("hasMovieSlot('chain0', 'deep')"), "True") << kernel.errors();
    kernel.logger().clear();
    EXPECT_EQ(eval("(hasMovieSlot('chain0', 'none'), hasMovieEvent('chain3', 'deep'))"), "(False, False)");
    const std::vector<std::string> lines = kernel.linesAt(LM_ERROR);
    ASSERT_EQ(lines.size(), 2u) << kernel.errors();
    for (const std::string& line : lines)
    {
        EXPECT_NE(line.find("resource 'nowhere' does not exist"), std::string::npos) << line;
    }
    expectUntouched();
}

// Content decides how deep movies nest: a search goes as deep as a movie node builds, and a chain deeper
// than that ends the search with one line instead of running the stack out.
TEST_F(DeepMovieChainFunctions, ASearchGoesAsDeepAsAMovieBuildsAndNoDeeper)
{
    EXPECT_EQ(eval("hasMovieSlot('deep1', 'bottom')"), "True") << kernel.errors();
    EXPECT_EQ(kernel.errors(), "");
    EXPECT_EQ(eval("hasMovieSlot('deep0', 'bottom')"), "False");
    const std::vector<std::string> lines = kernel.linesAt(LM_ERROR);
    ASSERT_EQ(lines.size(), 1u) << kernel.errors();
    EXPECT_NE(lines[0].find("nests movies deeper than " + std::to_string(Movie::MaxNestedMovies)),
              std::string::npos)
        << lines[0];
    expectUntouched();
}

TEST_F(MovieFunctions, AMovieCycleEndsTheSearchWithOneLine)
{
    for (const char* call :
         {"hasMovieSlot('loop', 'x')", "hasMovieSlot('loopA', 'late')", "hasMovieSocket('loopB', 'x')"})
    {
        SCOPED_TRACE(call);
        kernel.logger().clear();
        EXPECT_EQ(eval(call), "False");
        const std::vector<std::string> lines = kernel.linesAt(LM_ERROR);
        // The socket search ends at the cycle too: the second socket type is not searched.
        ASSERT_EQ(lines.size(), 1u) << kernel.errors();
        EXPECT_NE(lines[0].find("names the movie 'loop"), std::string::npos) << lines[0];
        expectUntouched();
    }
}

TEST_F(MovieFunctions, SlotLayersGiveTheirPositionsFrameByFrame)
{
    ASSERT_TRUE(kernel.run("nulls = getNullObjectsFromResourceVideo('inner')")) << kernel.errors();
    EXPECT_EQ(eval("sorted(nulls)"), "['slotA', 'still']");
    EXPECT_EQ(eval("[(tuple(d['position']), d['time']) for d in nulls['slotA']]"),
              "[((1.0, 2.0, 0.0), 100.0), ((3.0, 4.0, 0.0), 140.0), ((5.0, 6.0, 0.0), 180.0)]");
    // The immutable layer's one frame for each frame of its 120 ms.
    EXPECT_EQ(eval("[(tuple(d['position']), d['time']) for d in nulls['still']]"),
              "[((7.0, 8.0, 0.0), 0.0), ((7.0, 8.0, 0.0), 40.0), ((7.0, 8.0, 0.0), 80.0)]");
    EXPECT_EQ(
        eval("[(tuple(d['position']), d['time']) for d in getNullObjectsFromResourceVideo('twice')['s']]"),
        "[((2.0, 2.0, 0.0), 0.0), ((3.0, 3.0, 0.0), 40.0)]");
    // New objects at every call.
    EXPECT_EQ(eval("getNullObjectsFromResourceVideo('inner') is not nulls"), "True");
    EXPECT_EQ(eval("getNullObjectsFromResourceVideo('outer')"), "{}");
    EXPECT_EQ(eval("getNullObjectsFromResourceVideo('nobody')"), "None");
    expectUntouched();
}
} // namespace Ostrel::Tests
