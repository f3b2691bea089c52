// The movie resource over the real resource manager and key-frame service: what its loader keeps of a
// movie record, its compile and release of the key frames, frame and time-remap reads, the layer visit
// and validation.

#include "Movie/MovieTestKernel.h"
#include "Resources/ResourceVisitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// Runs in step with LayerStates below: entry k there is the state expected for the type at entry k
// here. A type added to one table needs its state at the same place in the other.
const char* const LayerTypes[] = {"MovieSlot",
                                  "MovieSceneEffect",
                                  "MovieText",
                                  "MovieNullObject",
                                  "Image",
                                  "SolidSprite",
                                  "MovieSocketImage",
                                  "MovieSocketShape",
                                  "Animation",
                                  "Video",
                                  "Sound",
                                  "ParticleEmitter",
                                  "Movie",
                                  "SubMovie",
                                  "MovieInternalObject",
                                  "MovieEvent"};
// The states are bit sets. Sound's 19 is 16 + 2 + 1, Movie's 7 is 4 + 2 + 1, SubMovie's 135 is 128
// + 7, and MovieEvent has 64 without the lowest bit.
const uint32_t LayerStates[] = {1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 19, 3, 7, 135, 1, 64};

// A movie of one second at 40 ms a frame whose key frames are `file`, with the given layers.
std::string movie(const std::string& name, const std::string& file, const std::vector<std::string>& layers,
                  const std::string& more = "")
{
    // `more` is spliced in as further JSON fields. Its comma is added only when there is something
    // to follow, since a trailing comma would not be valid JSON.
    return movieRecord(name, "\"FrameDuration\": 40, \"Duration\": 1000, \"KeyFramesPackPath\": \"" + file +
                                 "\", \"MovieLayer2D\": " + jsonList(layers) +
                                 (more.empty() ? "" : ", " + more));
}

// The tests load records first and compile later, by taking a resource. Key-frame packs are
// counted in the service, so a pack left behind by a compile, a visit or a validation shows up as
// a count above 0.
class ResourceMovieTest : public ::testing::Test
{
protected:
    // Layers 1 and 2 with frames, a time remap for layer 2.
    void keyFrames(const std::string& path = "frames.bin")
    {
        // Layer 1 has one key held for 25 frames, so frames 0 to 24 exist. Layer 2 is immutable:
        // its single key answers for whatever frame is asked. Its time remap has two entries, 5 at
        // index 0 and 6 at index 1. MaxIndex 2 leaves layers from 3 upwards out of the pack.
        kernel.keyFrameFile(path,
                            "\"MaxIndex\": 2, \"TimeRemap\": [{\"LayerIndex\": 2, \"Times\": [5, 6]}],"
                            "\"KeyFrames2D\": [{\"LayerIndex\": 1, \"KeyFrame2D\": [{\"Opacity\": 0.5,"
                            " \"Count\": 25}]}, {\"LayerIndex\": 2, \"Immutable\": true, \"KeyFrame2D\":"
                            " [{\"Position\": [1, 2]}]}]");
    }

    // Compiles the movie if needed and takes a reference, which the test must give back with
    // decrementReference. Answers null when the compile fails, and then nothing is owed. The log
    // is cleared first, so the errors read afterwards belong to this call.
    ResourceReference* take(const char* name)
    {
        kernel.logger().clear();
        return kernel.resources()->getResource(kernel.str(name));
    }
    // Unlike take(), this leaves no reference behind; the log is cleared for the same reason.
    bool valid(const char* name)
    {
        kernel.logger().clear();
        return kernel.resources()->validResource(kernel.str(name));
    }
    uint32_t packs() const { return kernel.keyFrames()->countFramePacks(); }

    MovieTestKernel kernel;
};

// Covers what is settled at load time, before any compile: the key-frame file frames.bin is named
// here but never written.
TEST_F(ResourceMovieTest, LoaderKeepsTimingLayersAndCamera)
{
    // The two records differ in every field, so each check on the camera tells which record was
    // kept.
    const std::string camera =
        "\"MovieCamera3D\": [{\"CameraPosition\": [1, 2, 3], \"CameraInterest\": [4, 5, 6],"
        " \"CameraFOV\": 45, \"CameraAspect\": 1.5, \"Width\": 640, \"Height\": 480},"
        " {\"CameraPosition\": [7, 8, 9], \"CameraInterest\": [0, 0, 1],"
        " \"CameraFOV\": 30, \"CameraAspect\": 2, \"Width\": 800, \"Height\": 600}]";
    // Layer k gets index k + 1 and they all name parent 3, so a parent changed by the loader
    // stands out.
    std::vector<std::string> typed;
    for (uint32_t k = 0; k != 16; ++k)
    {
        typed.push_back(movieLayer("t" + std::to_string(k), k + 1, LayerTypes[k], "\"Parent\": 3"));
    }
    // Index 40 comes before 17 on purpose: the highest index must be the maximum over all layers,
    // 2D and 3D, and not that of the last one read.
    const std::string threeD =
        "\"MovieLayer3D\": " + jsonList({movieLayer("d1", 40, "Sound"), movieLayer("d2", 17, "SubMovie")});
    ASSERT_TRUE(kernel.loadMovies({
        movieRecord(
            "m1000",
            "\"FrameDuration\": 40, \"Duration\": 1000, \"Width\": 800, \"Height\": 600,"
            " \"KeyFramesPackPath\": \"frames.bin\", \"LoopSegment\": [100, 900], \"MovieLayer2D\": " +
                jsonList({movieLayer("early", 1, "Image", "\"In\": -200, \"StartInterval\": 0"),
                          movieLayer("late", 2, "Image", "\"Out\": 5000"),
                          movieLayer("shaped", 3, "Image",
                                     "\"TimeRemap\": true, \"PlayCount\": 3, \"Stretch\": 0.5,"
                                     " \"Polygon\": [[0, 0], [4, 0], [4, 4]]")}) +
                ", " + camera),
        movieRecord("m1020", "\"FrameDuration\": 40, \"Duration\": 1020"),
        movie("types", "frames.bin", typed, threeD),
    })) << kernel.logger().text();

    const ResourceMovie* m = kernel.movie("m1000");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getFrameDuration(), 40.f);
    EXPECT_EQ(m->getDuration(), 1000.f);
    // 1000 / 40 is exactly 25 and gives 24, while 1020 / 40 is 25.5 and gives 25. The quotient is
    // cut down to a whole number, and an exact multiple counts one less.
    EXPECT_EQ(m->getFrameCount(), 24u);
    EXPECT_EQ(kernel.movie("m1020")->getFrameCount(), 25u);
    EXPECT_EQ(m->getSize(), gx::vec2f(800.f, 600.f));
    EXPECT_EQ(m->getLoopSegment(), gx::vec2f(100.f, 900.f));
    EXPECT_STREQ(m->getKeyFramesPackPath().c_str(), "frames.bin");
    ASSERT_EQ(m->getLayers().size(), 3u);
    const MovieLayer& early = m->getLayers()[0];
    // A layer that starts before the movie is cut at 0, and the lost part moves into its start
    // interval: In -200 with StartInterval 0 becomes in 0 with startInterval 200.
    EXPECT_EQ(early.in, 0.f);
    EXPECT_EQ(early.startInterval, 200.f);
    EXPECT_STREQ(early.source.c_str(), "src_early");
    EXPECT_STREQ(early.blendingMode.c_str(), "BlendingModeNormal");
    // Absent optional attributes keep the defaults.
    EXPECT_FALSE(early.timeRemap);
    EXPECT_EQ(early.playCount, 1u);
    EXPECT_EQ(early.stretch, 1.f);
    EXPECT_TRUE(early.polygon.outer().empty());
    // Out 5000 lies past the end of the movie and is cut to its duration of 1000.
    EXPECT_EQ(m->getLayers()[1].out, 1000.f);
    const MovieLayer& shaped = m->getLayers()[2];
    EXPECT_TRUE(shaped.timeRemap);
    EXPECT_EQ(shaped.playCount, 3u);
    EXPECT_EQ(shaped.stretch, 0.5f);
    // The three points are kept as given; no closing point is added to the ring.
    EXPECT_EQ(shaped.polygon.outer().size(), 3u);
    // The second camera record wins.
    ASSERT_TRUE(m->hasCamera3D());
    EXPECT_EQ(m->getCamera3D().cameraPosition.x, 7.f);
    EXPECT_EQ(m->getCamera3D().cameraInterest.z, 1.f);
    EXPECT_EQ(m->getCamera3D().cameraFOV, 30.f);
    EXPECT_EQ(m->getCamera3D().cameraAspect, 2.f);
    EXPECT_EQ(m->getCamera3D().width, 800.f);
    EXPECT_EQ(m->getCamera3D().height, 600.f);
    EXPECT_FALSE(kernel.movie("m1020")->hasCamera3D());
    EXPECT_EQ(m->getMaxLayerIndex(), 3u);

    // The sixteen types with their state bits, 2D records first; 3D records add 8.
    const ResourceMovie* types = kernel.movie("types");
    ASSERT_NE(types, nullptr);
    // Sixteen 2D layers and two 3D ones, in one list. The first 3D layer is therefore at place 16,
    // whatever its own index is.
    ASSERT_EQ(types->getLayers().size(), 18u);
    for (uint32_t k = 0; k != 16; ++k)
    {
        const MovieLayer& layer = types->getLayers()[k];
        EXPECT_STREQ(layer.type.c_str(), LayerTypes[k]);
        EXPECT_EQ(layer.state, LayerStates[k]) << LayerTypes[k];
        // Only a scene effect's parent is replaced.
        EXPECT_EQ(layer.parent, k == 1 ? 0xFFFFFFFFu : 3u) << LayerTypes[k];
    }
    EXPECT_STREQ(types->getLayers()[16].name.c_str(), "d1");
    // Sound's 19 with the 8 added is 27, and SubMovie's 135 becomes 143; neither state has that
    // bit already.
    EXPECT_EQ(types->getLayers()[16].state, 19u | 8u);
    EXPECT_EQ(types->getLayers()[17].state, 135u | 8u);
    EXPECT_EQ(types->getMaxLayerIndex(), 40u);
}

// These timings are accepted by the loader and yield a count that callers can use without checking
// the timing themselves. Refusing a movie that can't play is left to the compile.
TEST_F(ResourceMovieTest, FrameCountNeedsAPlayableFrameDurationAndAPositiveDuration)
{
    struct Case
    {
        const char* name;
        const char* timing;
        uint32_t frameCount;
    };
    // A frame of 0.0001 is still playable, 0.00005 is not. 'short' holds less than one frame: 10 /
    // 40 is cut to 0. 'huge' would be about 1e34 frames and stops at the largest uint32_t, because
    // converting such a float directly is undefined in C++. 'exact' is 10000 frames less one, as
    // for any exact multiple.
    const Case cases[] = {
        {"nothing", "", 0},
        {"zeroframe", "\"FrameDuration\": 0, \"Duration\": 1000", 0},
        {"tinyframe", "\"FrameDuration\": 0.00005, \"Duration\": 1000", 0},
        {"backwards", "\"FrameDuration\": -40, \"Duration\": 1000", 0},
        {"noduration", "\"FrameDuration\": 40, \"Duration\": 0", 0},
        {"negative", "\"FrameDuration\": 40, \"Duration\": -1000", 0},
        {"short", "\"FrameDuration\": 40, \"Duration\": 10", 0},
        {"huge", "\"FrameDuration\": 0.0001, \"Duration\": 1e30", 0xFFFFFFFFu},
        {"exact", "\"FrameDuration\": 0.0001, \"Duration\": 1", 9999},
    };
    std::vector<std::string> records;
    for (const Case& c : cases)
    {
        records.push_back(movieRecord(c.name, c.timing));
    }
    ASSERT_TRUE(kernel.loadMovies(records)) << kernel.logger().text();
    for (const Case& c : cases)
    {
        ASSERT_NE(kernel.movie(c.name), nullptr) << c.name;
        EXPECT_EQ(kernel.movie(c.name)->getFrameCount(), c.frameCount) << c.name;
    }
}

// Layer indices run from 1 to 65535, so 0 and 65536 are the nearest values outside and 65535 the
// last one inside.
TEST_F(ResourceMovieTest, LayerOfUnknownTypeOrIndexFailsTheLoad)
{
    // Loading the set still answers true although three of its movies fail. The failures show in
    // the log alone, and the failed movies can still be looked up by name.
    ASSERT_TRUE(kernel.loadMovies({
        movie("badtype", "frames.bin",
              {movieLayer("a", 4, "Image"), movieLayer("b", 9, "Blob"), movieLayer("c", 12, "Sound")}),
        movie("zeroindex", "frames.bin", {movieLayer("a", 1, "Image"), movieLayer("z", 0, "Image")}),
        movie("bigindex", "frames.bin", {movieLayer("a", 65536, "Image")}),
        movie("largest", "frames.bin", {movieLayer("a", 65535, "Image")}),
    }));
    // Lines are searched in the whole text, so their order and any other lines between them don't
    // matter.
    const std::string text = kernel.logger().text();
    for (const char* line : {"ResourceMovie: 'badtype' can't setup layer2d 'src_b' type 'Blob'",
                             "ResourceManager::loadResource badtype type [ResourceMovie] invalid load",
                             "ResourceMovie: 'zeroindex' layer 'z' invalid index 0 (1 to 65535)",
                             "ResourceManager::loadResource zeroindex type [ResourceMovie] invalid load",
                             "ResourceMovie: 'bigindex' layer 'a' invalid index 65536 (1 to 65535)",
                             "ResourceManager::loadResource bigindex type [ResourceMovie] invalid load"})
    {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // The movie's own error lines put its name in quotes, so this finds any complaint about
    // 'largest' from ResourceMovie.
    EXPECT_EQ(text.find("'largest'"), std::string::npos) << text;
    const ResourceMovie* bad = kernel.movie("badtype");
    ASSERT_NE(bad, nullptr);
    // Classified up to the failing layer, not after it.
    EXPECT_EQ(bad->getLayers()[0].state, 1u);
    // 0 is the state of a layer not yet classified; each known type in LayerStates has at least
    // one bit set.
    EXPECT_EQ(bad->getLayers()[1].state, 0u);
    EXPECT_EQ(bad->getLayers()[2].state, 0u);
    // Layer b raises the maximum from 4 to 9 before its type is refused. Layer c, with index 12,
    // is never reached.
    EXPECT_EQ(bad->getMaxLayerIndex(), 9u);
    EXPECT_EQ(kernel.movie("largest")->getMaxLayerIndex(), 65535u);
}

// Follows one movie through a whole life: loaded without frames, compiled with one pack, released,
// then compiled once more.
TEST_F(ResourceMovieTest, CompiledMovieHoldsItsKeyFramesUntilReleased)
{
    keyFrames();
    ASSERT_TRUE(kernel.loadMovies(
        {movie("film", "frames.bin", {movieLayer("a", 1, "Image"), movieLayer("b", 2, "Sound")})}));
    ResourceMovie* film = kernel.movie("film");
    ASSERT_NE(film, nullptr);
    EXPECT_EQ(film->getFramePack(), nullptr);
    // The compile happens here. The answer is the same object that the lookup gave, now holding a
    // pack and one reference.
    ASSERT_EQ(take("film"), film) << kernel.logger().text();
    EXPECT_NE(film->getFramePack(), nullptr);
    EXPECT_EQ(packs(), 1u);

    const MovieLayer& a = film->getLayers()[0];
    const MovieLayer& b = film->getLayers()[1];
    MovieKeyFrame frame;
    // Frame 24 is the last of the 25 that layer 1 has.
    ASSERT_TRUE(film->getFrame(a, 24, frame));
    EXPECT_EQ(frame.opacity, 0.5f);
    // Layer 2 is immutable, so even frame 1000 answers its single key. The key's position has two
    // numbers, and z stays 0.
    ASSERT_TRUE(film->getFrame(b, 1000, frame));
    EXPECT_EQ(frame.position, gx::vec3f(1.f, 2.f, 0.f));
    float time = 0.f;
    ASSERT_TRUE(film->getTimeRemap(b, 1, time));
    EXPECT_EQ(time, 6.f);
    EXPECT_TRUE(kernel.errors().empty()) << kernel.logger().text();

    // Reads past the frames, of a layer without a table and of a layer the pack lacks fail with the
    // resource's line.
    MovieLayer ghost = a;
    // The pack finds frames by layer index; the name serves the error line. Index 5 is above the
    // pack's MaxIndex of 2, so this copy of layer a has no frames.
    ghost.name = kernel.str("ghost");
    ghost.index = 5;
    // One past the end: a count of 25 ends at frame 24.
    EXPECT_FALSE(film->getFrame(a, 25, frame));
    EXPECT_FALSE(film->getFrame(ghost, 0, frame));
    // Layer 1 has frames but no time remap, so even entry 0 fails. Layer 2's table has entries 0
    // and 1, so 2 is the first index outside it.
    EXPECT_FALSE(film->getTimeRemap(a, 0, time));
    EXPECT_FALSE(film->getTimeRemap(b, 2, time));
    // Each line ends with the layer's name, its index and the frame asked for: 'a' 1:25 is frame
    // 25 of layer 1. Comparing the full list also proves that each failed read logs exactly once.
    EXPECT_EQ(kernel.errors(),
              (std::vector<std::string>{"ResourceMovie::getFrame film invalid frame 'a' 1:25",
                                        "ResourceMovie::getFrame film invalid frame 'ghost' 5:0",
                                        "ResourceMovie::getFrame film invalid frame 'a' 1:0",
                                        "ResourceMovie::getFrame film invalid frame 'b' 2:2"}));

    // Gives back the reference from take(). It was the only one, so the movie lets go of its pack
    // and the service holds none.
    film->decrementReference();
    EXPECT_FALSE(film->isCompile());
    EXPECT_EQ(film->getFramePack(), nullptr);
    EXPECT_EQ(packs(), 0u);
    // Released, the frames are gone and reads fail, without touching a pack.
    kernel.logger().clear();
    // Frame 0 of layer 1 exists in the file, so this failure comes from the release and not from
    // the frame number.
    EXPECT_FALSE(film->getFrame(a, 0, frame));
    EXPECT_EQ(kernel.errors(),
              (std::vector<std::string>{"ResourceMovie::getFrame film invalid frame 'a' 1:0"}));
    // Every compile reads the file again.
    ASSERT_EQ(take("film"), film);
    EXPECT_EQ(packs(), 1u);
    film->decrementReference();
    EXPECT_EQ(packs(), 0u);
}

// The compile checks the frame duration, the duration, the path and the pack, and stops at the
// first fault with a line of its own.
TEST_F(ResourceMovieTest, CompileFailuresSayWhy)
{
    // The file exists, so 'corrupt' gets past the opening and fails in the parse, while 'missing'
    // fails on nofile.bin before that.
    kernel.dir().write("corrupt.bin", "garbage, not a key-frame file");
    // The faults are no obstacle to loading. f.bin is never written: the four timing cases must
    // fail before the file is looked for, or lines about it would join the expected ones.
    ASSERT_TRUE(kernel.loadMovies({
        movieRecord("tiny",
                    "\"FrameDuration\": 0.00005, \"Duration\": 1000, \"KeyFramesPackPath\": \"f.bin\""),
        movieRecord("backwards",
                    "\"FrameDuration\": -40, \"Duration\": 1000, \"KeyFramesPackPath\": \"f.bin\""),
        movieRecord("nonumber", "\"FrameDuration\": 40, \"Duration\": NaN, \"KeyFramesPackPath\": \"f.bin\""),
        movieRecord("endless",
                    "\"FrameDuration\": 40, \"Duration\": Infinity, \"KeyFramesPackPath\": \"f.bin\""),
        movieRecord("nopath", "\"FrameDuration\": 40, \"Duration\": 1000"),
        movieRecord("missing",
                    "\"FrameDuration\": 40, \"Duration\": 1000, \"KeyFramesPackPath\": \"nofile.bin\""),
        movieRecord("corrupt",
                    "\"FrameDuration\": 40, \"Duration\": 1000, \"KeyFramesPackPath\": \"corrupt.bin\""),
    }));
    struct Case
    {
        const char* name;
        std::vector<std::string> lines;
    };
    // The texts are compared whole, so spacing and punctuation have to match the logged messages
    // exactly. For 'missing' each level adds its line on the way up, from the file loader to the
    // movie.
    const Case cases[] = {
        {"tiny", {"ResourceMovie::_compile: 'tiny'm_frameDuration == 0.f"}},
        {"backwards", {"ResourceMovie::_compile: 'backwards'm_frameDuration == 0.f"}},
        // A duration without a number or an end: a seek landed on frame 4294967295.
        {"nonumber", {"ResourceMovie::_compile: 'nonumber' invalid duration nan"}},
        {"endless", {"ResourceMovie::_compile: 'endless' invalid duration inf"}},
        {"nopath", {"ResourceMovie::_compile: 'nopath' don`t have Key Frames Pack Path"}},
        {"missing",
         {"LoaderEngine::import invalid open bin 'pack':'nofile.bin'",
          "MovieKeyFrameManager: KeyFramesFile 'nofile.bin' not found",
          "MovieKeyFrameManager: can`t load file category 'pack' path 'nofile.bin'",
          "ResourceMovie::_compile: 'missing' can` t get frame pack 'nofile.bin'"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(take(c.name), nullptr) << c.name;
        EXPECT_EQ(kernel.errorLines(), c.lines) << c.name;
        EXPECT_FALSE(kernel.movie(c.name)->isCompile()) << c.name;
        // A failed compile leaves the count at 0, so the caller has no reference to give back.
        EXPECT_EQ(kernel.movie(c.name)->countReference(), 0) << c.name;
    }
    // A file that is no key-frame file: the parse line (with its trailing blank), then the rest.
    EXPECT_EQ(take("corrupt"), nullptr);
    EXPECT_EQ(
        kernel.errorLines(),
        (std::vector<std::string>{"MovieKeyFrameManager: KeyFramesFile invalid parse 'corrupt.bin' ",
                                  "MovieKeyFrameManager: can`t load file category 'pack' path 'corrupt.bin'",
                                  "ResourceMovie::_compile: 'corrupt' can` t get frame pack 'corrupt.bin'"}));
    EXPECT_EQ(packs(), 0u);
}

// Records every layer it is given with the frames it came with.
struct LayerRecorder final : VisitorResourceMovie
{
    // Keeps the address of the frames and not a copy, so a test can compare it with the pack's own
    // layer. The addresses are good only while the movie stays compiled.
    void visit(const MovieLayer& layer, const MovieFramePackLayer& frames) override
    {
        names.push_back(layer.name.c_str());
        seen.push_back(&frames);
    }
    std::vector<std::string> names;
    std::vector<const MovieFramePackLayer*> seen;
};

TEST_F(ResourceMovieTest, VisitGivesEveryLayerItsFramesOnlyWhileCompiled)
{
    keyFrames();
    // List order and index order differ, a with 2 before b with 1, so the visit can be seen to
    // follow the list. Layer c uses index 2 again, and d asks for an index the pack doesn't have.
    ASSERT_TRUE(kernel.loadMovies(
        {movie("film", "frames.bin", {movieLayer("a", 2, "Image"), movieLayer("b", 1, "Image")},
               "\"MovieLayer3D\": " + jsonList({movieLayer("c", 2, "Image"), movieLayer("d", 3, "Image")}))}));
    ResourceMovie* film = kernel.movie("film");
    LayerRecorder uncompiled;
    kernel.logger().clear();
    // Without a pack there are no frames to hand over, so the visitor is not called at all and one
    // line is logged.
    film->visitResourceMovie(&uncompiled);
    EXPECT_TRUE(uncompiled.names.empty());
    EXPECT_EQ(kernel.errors(), (std::vector<std::string>{"ResourceMovie::visitResourceMovie not compile"}));

    ASSERT_EQ(take("film"), film);
    LayerRecorder compiled;
    kernel.logger().clear();
    film->visitResourceMovie(&compiled);
    // Layer 3 is not in the key-frame file (only validation refuses that): it is passed over with a line.
    EXPECT_EQ(compiled.names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(kernel.errors(),
              (std::vector<std::string>{"ResourceMovie::visitResourceMovie film layer 'd' 3 has no frames"}));
    const MovieFramePackInterface* pack = film->getFramePack();
    ASSERT_EQ(compiled.seen.size(), 3u);
    // Compares addresses: the visitor must get the pack's own layer, not a copy. Layers a and c
    // share index 2 and therefore the same frames.
    EXPECT_EQ(compiled.seen[0], &pack->getLayer(2));
    EXPECT_EQ(compiled.seen[1], &pack->getLayer(1));
    EXPECT_EQ(compiled.seen[2], &pack->getLayer(2));
    // The single key with Count 25 has been unrolled into 25 frames.
    EXPECT_EQ(compiled.seen[1]->frames.size(), 25u);
    film->decrementReference();
}

// A visitor may drop the last reference from inside its callback. The visit must notice this
// before it reads the next layer's frames, since the pack is gone by then.
TEST_F(ResourceMovieTest, VisitStopsWhenTheVisitorReleasesTheMovie)
{
    keyFrames();
    ASSERT_TRUE(kernel.loadMovies(
        {movie("film", "frames.bin", {movieLayer("a", 1, "Image"), movieLayer("b", 2, "Image")})}));
    ResourceMovie* film = kernel.movie("film");
    ASSERT_EQ(take("film"), film);
    // The visitor gives back the only reference at the first layer: the movie is released under the visit.
    struct Releasing final : VisitorResourceMovie
    {
        void visit(const MovieLayer& layer, const MovieFramePackLayer&) override
        {
            names.push_back(layer.name.c_str());
            // After this call the frames passed to this visit are dead. The movie itself and its
            // layers live on, as they do for a movie that was never compiled.
            movie->decrementReference();
        }
        ResourceMovie* movie = nullptr;
        std::vector<std::string> names;
    } visitor;
    // The visitor needs the movie in order to release it; until this line its pointer is null.
    visitor.movie = film;
    kernel.logger().clear();
    film->visitResourceMovie(&visitor);
    // Layer b has frames in the file, so its absence here shows that the visit stopped because of
    // the release.
    EXPECT_EQ(visitor.names, (std::vector<std::string>{"a"}));
    EXPECT_FALSE(film->isCompile());
    EXPECT_EQ(packs(), 0u);
    EXPECT_EQ(kernel.errors(),
              (std::vector<std::string>{"ResourceMovie::visitResourceMovie film released while visited"}));
}

// Validation checks the parents first, then the path, the file and the layers in it, and reports
// the first fault it meets.
TEST_F(ResourceMovieTest, ValidationChecksParentsPathFileAndLayers)
{
    keyFrames();
    // The parent is written out each time, 0 included. Both 0 and 0xFFFFFFFF count as having no
    // parent.
    const auto parented = [](const char* name, uint32_t index, uint32_t parent)
    { return movieLayer(name, index, "Image", "\"Parent\": " + std::to_string(parent)); };
    // In 'good' the scene effect names parent 7, which no layer has; it passes because the loader
    // replaces a scene effect's parent. 'chain' puts a child before its parent, which is allowed.
    // 'ring' has b under 3 and c under 2, a loop that never reaches a root.
    ASSERT_TRUE(kernel.loadMovies({
        movie("good", "frames.bin",
              {parented("a", 1, 0), parented("b", 2, 1),
               movieLayer("fx", 1, "MovieSceneEffect", "\"Parent\": 7")}),
        movie("chain", "frames.bin", {parented("a", 1, 2), parented("b", 2, 0)}),
        movie("orphan", "frames.bin", {parented("a", 1, 0), parented("b", 2, 7)}),
        movie("self", "frames.bin", {parented("a", 1, 1)}),
        movie("ring", "frames.bin", {parented("a", 1, 0), parented("b", 2, 3), parented("c", 3, 2)}),
        movie("none", "frames.bin", {parented("a", 1, 0xFFFFFFFFu)}),
        movieRecord("nopath", "\"FrameDuration\": 40, \"Duration\": 1000"),
        movie("missing", "nofile.bin", {parented("a", 1, 0)}),
        movie("short", "frames.bin", {parented("a", 1, 0), parented("ghost", 5, 0), parented("late", 9, 0)}),
    })) << kernel.logger().text();
    struct Case
    {
        const char* name;
        bool valid;
        std::vector<std::string> lines;
    };
    // One line at most per movie: 'ring' is reported at b, the first layer of the loop, and
    // 'short' names ghost but not late, though the pack lacks both.
    const Case cases[] = {
        {"good", true, {}},
        {"chain", true, {}},
        {"none", true, {}},
        {"orphan", false, {"ResourceMovie::isValid orphan layer b:2 invalid parent 7"}},
        {"self", false, {"ResourceMovie::isValid self layer a:1 invalid parent 1"}},
        {"ring", false, {"ResourceMovie::isValid ring layer b:2 invalid parent 3"}},
        {"nopath", false, {"ResourceMovie::isValid: 'nopath' don`t have Key Frames Pack Path"}},
        {"missing",
         false,
         {"LoaderEngine::import invalid open bin 'pack':'nofile.bin'",
          "MovieKeyFrameManager: KeyFramesFile 'nofile.bin' not found",
          "MovieKeyFrameManager: can`t load file category 'pack' path 'nofile.bin'",
          "ResourceMovie::isValid: 'missing' invalid get Key Frames Pack 'nofile.bin'"}},
        {"short", false, {"ResourceMovie::isValid: 'short' invalid layer 5 'ghost'"}},
    };
    for (const Case& c : cases)
    {
        // The call must come before errors() is read, because valid() clears the log.
        EXPECT_EQ(valid(c.name), c.valid) << c.name;
        EXPECT_EQ(kernel.errors(), c.lines) << c.name;
        // Validation compiles nothing and gives back the pack it read.
        EXPECT_EQ(packs(), 0u) << c.name;
        EXPECT_FALSE(kernel.movie(c.name)->isCompile()) << c.name;
    }
    // A compiled movie's validation takes a pack of its own and leaves the compiled one.
    ASSERT_NE(take("good"), nullptr);
    // The pack count must be 1 afterwards: the pack read for validation is given back, and the one
    // held by the compiled movie stays.
    EXPECT_TRUE(valid("good"));
    EXPECT_EQ(packs(), 1u);
    // Pairs with the take() inside the assertion above, whose returned pointer was not kept.
    kernel.movie("good")->decrementReference();
    EXPECT_EQ(packs(), 0u);
}

// Checks both ways through accept: a visitor with a movie overload gets the typed call, and one
// without it still gets the movie as a plain resource.
TEST_F(ResourceMovieTest, ResourceVisitorSeesAMovie)
{
    // A record with no fields is enough, as the visit needs neither timing nor a compile.
    ASSERT_TRUE(kernel.loadMovies({movieRecord("film", "")}));
    struct Visitor final : ResourceVisitor
    {
        void visit(ResourceReference*) override { ++generic; }
        void visit(ResourceMovie* movie) override { typed = movie; }
        int generic = 0;
        ResourceMovie* typed = nullptr;
    } visitor;
    kernel.movie("film")->accept(&visitor);
    EXPECT_EQ(visitor.typed, kernel.movie("film"));
    EXPECT_EQ(visitor.generic, 0);
    // The typed visit's default is the generic one.
    struct Generic final : ResourceVisitor
    {
        // Overriding this overload hides the typed ones by name within the struct, but the virtual
        // call goes through the base class and still finds the typed default there.
        void visit(ResourceReference* resource) override { seen = resource; }
        ResourceReference* seen = nullptr;
    } generic;
    kernel.movie("film")->accept(&generic);
    // The cast converts to the base pointer, so both sides have the same type and point to the
    // same base object.
    EXPECT_EQ(generic.seen, static_cast<ResourceReference*>(kernel.movie("film")));
}
} // namespace
