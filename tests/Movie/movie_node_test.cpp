// The movie node over the real resource manager, key-frame service, node prototypes and interpreter:
// its layer table and children, the nodes each layer type makes, the look-ups by layer name, compile with
// its parent links, the 3D camera, the scene effects, the slots, internal objects and events, and what a
// movie gives back when its layers go.

#include "Movie/MovieNodeKernel.h"
#include "Movie/ResourceEmitterContainer.h"
#include "Movie/ResourceSound.h"
#include "Movie/SoundEmitter.h"
#include "Movie/ResourceVideo.h"
#include "Movie/Video.h"
#include "Nodes/Animation.h"
#include "Nodes/Camera3D.h"
#include "Nodes/HotSpotImage.h"
#include "Nodes/HotSpotShape.h"
#include "Nodes/Layer2D.h"
#include "Nodes/NodeWeak.h"
#include "Nodes/Scene.h"
#include "Nodes/Sprite.h"
#include "Nodes/TextField.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceImageSolid.h"
#include "Resources/ResourceInternalObject.h"
#include "Services/PrototypeServiceInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// One immutable key frame at the origin, fully opaque.
const char* const StillFrame = "[{\"Position\": [0, 0], \"Scale\": [1, 1], \"Opacity\": 1}]";

// The names of the sockets a visit hands over, in order.
struct SocketNames final : VisitorMovieSocket
{
    // The hot spot pointer is ignored, and the name is copied into a std::string, so the list
    // stays usable whatever later happens to the engine's own string.
    void visit(const const_string& name, HotSpot*) override { names.emplace_back(name.c_str()); }
    // Nothing clears this list between visits, so a collector used for a second successful visit
    // would hold both results one after the other.
    std::vector<std::string> names;
};

// A fresh kernel is set up for each test and torn down after it, so node names, loaded resources
// and logged lines don't carry over from one test to the next. Most tests follow one path: load()
// the records, make a movie with kernel.movie(), then compare its nodes and the exact error lines.
class MovieNodeTest : public ::testing::Test
{
protected:
    // A fatal assertion inside kernel.setUp() returns only from that function. The wrapper turns
    // it into a return from SetUp as well, so googletest skips the test body instead of running it
    // on a half-built kernel. No window is passed, because these tests inspect nodes and never
    // draw.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(kernel.setUp()); }
    void TearDown() override { kernel.tearDown(); }

    // Loads the records, the key-frame file "frames.bin" having a still frame for layers 1 to `layers`.
    void load(const std::vector<std::string>& records, uint32_t layers = 9)
    {
        // Layer indexes start at 1, so the loop runs from 1 up to and including the count. The
        // default of 9 covers the small movies here; a test with a higher layer index has to pass
        // its own count, as the one with 17 layers does.
        std::vector<LayerFrames> frames;
        for (uint32_t index = 1; index <= layers; ++index)
        {
            frames.push_back({index, StillFrame});
        }
        kernel.frames("frames.bin", keyFrames(layers, frames));
        ASSERT_TRUE(kernel.loadRecords(records, "movies.bin")) << kernel.logger().text();
        // Many tests compare kernel.errors() with a complete list. Clearing here keeps lines
        // logged while loading out of that list, so what remains was caused by the test's own
        // calls.
        kernel.logger().clear();
    }

    // The names of the movie's children in list order.
    static std::vector<std::string> children(const Node* node)
    {
        std::vector<std::string> names;
        node->getChildren().foreach ([&names](Node* child) { names.emplace_back(child->getName().c_str()); });
        return names;
    }

    // Answers how many nodes the named prototype's generator counts at this moment. The number
    // covers the whole kernel, not one movie, so callers take a baseline first and compare
    // differences.
    uint32_t live(const char* prototype) const
    {
        auto* prototypes = getService<PrototypeServiceInterface>(kernel.provider());
        // Starts as null so that a failed look-up is still well defined: EXPECT_TRUE records the
        // failure without leaving the function, and the null check then answers 0.
        PrototypeGeneratorInterface* generator = nullptr;
        EXPECT_TRUE(prototypes->hasPrototype(kernel.str("Node"), kernel.str(prototype), &generator));
        return generator != nullptr ? generator->count() : 0;
    }

    // The error lines of the movie and its layer nodes.
    std::vector<std::string> movieLines()
    {
        std::vector<std::string> lines;
        for (std::string& line : kernel.errors())
        {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test. A line such as "ResourceManager::getResource: ..." is dropped even if
            // it mentions a movie further on.
            if (line.rfind("Movie", 0) == 0)
            {
                lines.push_back(std::move(line));
            }
        }
        return lines;
    }

    void setGlobal(const char* name, PyObject* object) const
    {
        // PyImport_AddModule and PyModule_GetDict return borrowed references, so nothing is
        // released here. The dictionary takes its own reference to the object, which therefore
        // stays alive under that global name until the name is rebound or removed.
        PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name, object);
    }

    MovieNodeKernel kernel;
};

TEST_F(MovieNodeTest, LayerTableHoldsEachIndexAndChildrenRunFromTheHighest)
{
    // The indexes 1, 2 and 5 leave gaps on purpose, to show that the table is addressed by layer
    // index and not by the position of a layer in the record.
    ASSERT_NO_FATAL_FAILURE(load({
        movieOf("m", "frames.bin",
                {movieLayer("low", 1, "MovieNullObject"), movieLayer("mid", 2, "MovieSlot"),
                 movieLayer("high", 5, "MovieNullObject")}),
        movieOf("fx", "frames.bin",
                {movieLayer("plain", 1, "MovieNullObject"), movieLayer("effect", 2, "MovieSceneEffect")}),
    }));
    Movie* movie = kernel.movie("movie", "m");
    ASSERT_NE(movie, nullptr);
    const std::vector<Movie::LayerNode>& table = movie->getLayerNodes();
    // The size is the highest layer index plus one: 5 + 1 = 6. Entry 0 exists but belongs to no
    // layer, and the number of layers in the key-frame file, 9 here, has no influence.
    ASSERT_EQ(table.size(), 6u);
    for (uint32_t empty : {0u, 3u, 4u})
    {
        // An index without a layer keeps an entry with an empty node, so code that walks the table
        // has to test the node before using it.
        EXPECT_FALSE(table[empty].node) << empty;
    }
    for (uint32_t index : {1u, 2u, 5u})
    {
        ASSERT_TRUE(table[index].node) << index;
        EXPECT_TRUE(table[index].attached);
        // Named after its layer and hidden until its time comes.
        EXPECT_TRUE(table[index].node->isLocalHide());
        // The attached flag and the parent go together: an attached layer is a real child of the
        // movie, while the scene effect further down has neither.
        EXPECT_EQ(table[index].node->getParent(), movie);
    }
    EXPECT_EQ(movie->getLayerNode(2)->getName(), "mid");
    // The child list runs against the index order: layers 1, 2 and 5 come out as 5, 2, 1.
    EXPECT_EQ(children(movie), (std::vector<std::string>{"high", "mid", "low"}));
    // The record describes no camera, so the movie makes none and callers have to expect null.
    EXPECT_EQ(movie->getMovieCamera(), nullptr);

    // A scene effect is in the table and its map, not among the children.
    Movie* effects = kernel.movie("effects", "fx");
    ASSERT_NE(effects, nullptr);
    Node* effect = effects->getLayerNode(2);
    ASSERT_NE(dynamic_cast<MovieSceneEffect*>(effect), nullptr);
    EXPECT_FALSE(effects->getLayerNodes()[2].attached);
    // With no parent, the effect is out of reach of anything that walks the child list. The movie
    // has to find it through its own table, both to pose it and to destroy it.
    EXPECT_EQ(effect->getParent(), nullptr);
    EXPECT_EQ(children(effects), (std::vector<std::string>{"plain"}));
    // It goes with its movie although it is no child.
    NodeWeak effectHandle(effect);
    // The weak handle was taken beforehand because the raw pointer must not be touched after this
    // call. The handle turns false once its node is gone, which makes the destruction testable.
    effects->destroy();
    EXPECT_FALSE(effectHandle);
    EXPECT_TRUE(kernel.errors().empty()) << kernel.logger().text();
}

TEST_F(MovieNodeTest, LookUpsByNameSearchNestedMoviesButNotSubMovies)
{
    // A layer without a "Source" refers to a resource named "src_" plus the layer's name, which is
    // why "innerShape" comes with "src_innerShape". The layer "socket" has no such resource in the
    // list, yet its node is made and can be looked up.
    ASSERT_NO_FATAL_FAILURE(load({
        movieOf("inner", "frames.bin",
                {movieLayer("innerSlot", 1, "MovieSlot"), movieLayer("innerEvent", 2, "MovieEvent"),
                 movieLayer("innerShape", 3, "MovieSocketShape")}),
        movieOf("hidden", "frames.bin", {movieLayer("deepSlot", 1, "MovieSlot")}),
        movieOf("outer", "frames.bin",
                {movieLayer("twin", 1, "MovieSlot"), movieLayer("twin", 2, "MovieSlot"),
                 movieLayer("nested", 3, "Movie", "\"Source\": \"inner\""),
                 movieLayer("sub", 4, "SubMovie", "\"Source\": \"hidden\""),
                 movieLayer("socket", 5, "MovieSocketImage")}),
        resourceRecord("Meta_ResourceShape", "src_innerShape", "ResourceShape",
                       "\"Polygon\": [[0, 0], [4, 0], [4, 4]]"),
    }));
    Movie* movie = kernel.movie("movie", "outer");
    ASSERT_NE(movie, nullptr);
    auto* nested = dynamic_cast<Movie*>(movie->getLayerNode(3));
    auto* sub = dynamic_cast<Movie*>(movie->getLayerNode(4));
    ASSERT_NE(nested, nullptr);
    ASSERT_NE(sub, nullptr);
    // Building the movie may already have logged lines of its own, so the log is emptied before
    // the look-ups whose silence or exact messages are compared below.
    kernel.logger().clear();

    // Of two slots of one name the first made is found.
    EXPECT_EQ(movie->getMovieSlot(kernel.str("twin")), movie->getLayerNode(1));
    // The name is not in the outer movie's own layers, so the search goes on into the node of the
    // "Movie" layer and answers the inner movie's node itself. Callers get a node whose parent is
    // not the movie they asked.
    EXPECT_EQ(movie->getMovieSlot(kernel.str("innerSlot")), nested->getLayerNode(1));
    EXPECT_TRUE(movie->hasMovieEvent(kernel.str("innerEvent")));
    EXPECT_EQ(movie->getSocket(kernel.str("innerShape")), nested->getLayerNode(3));
    EXPECT_EQ(movie->getSocket(kernel.str("socket")), movie->getLayerNode(5));
    EXPECT_TRUE(movie->hasSocket(kernel.str("innerShape")));
    // A sub-movie can be found by its own layer name, though the names inside it stay closed to
    // the outer movie's search.
    EXPECT_EQ(movie->getSubMovie(kernel.str("sub")), sub);
    EXPECT_TRUE(movie->hasSubMovie(kernel.str("sub")));
    EXPECT_TRUE(kernel.errors().empty()) << kernel.logger().text();

    // The has operations answer a missing name without a line; the others log it. A slot only inside a
    // sub-movie is not searched.
    EXPECT_FALSE(movie->hasMovieSlot(kernel.str("deepSlot")));
    EXPECT_FALSE(movie->hasMovieSlot(kernel.str("missing")));
    EXPECT_FALSE(movie->hasSocket(kernel.str("missing")));
    EXPECT_FALSE(movie->hasSubMovie(kernel.str("missing")));
    EXPECT_FALSE(movie->hasMovieEvent(kernel.str("missing")));
    EXPECT_TRUE(kernel.errors().empty()) << kernel.logger().text();
    EXPECT_EQ(movie->getMovieSlot(kernel.str("deepSlot")), nullptr);
    EXPECT_EQ(movie->getSocket(kernel.str("missing")), nullptr);
    EXPECT_EQ(movie->getSubMovie(kernel.str("missing")), nullptr);
    // The name is looked up before the callable matters, so passing None is enough to reach the
    // "not found" line.
    EXPECT_FALSE(movie->setMovieEvent(kernel.str("missing"), Py_None));
    // Four failed look-ups give exactly four lines, all from the outer movie. The nested movie is
    // searched for these names too, but its misses must stay silent, or extra lines would appear
    // here.
    EXPECT_EQ(kernel.errors(),
              (std::vector<std::string>{"Movie::getMovieSlot: movie not found slot deepSlot",
                                        "Movie::getSocket: movie not found slot missing",
                                        "Movie::getSubMovie: movie not found submovie missing",
                                        "Movie::setMovieEvent: movie not found event missing"}));

    // The sockets in name order, then the nested movie's; not the sub-movie's.
    SocketNames collect;
    EXPECT_TRUE(movie->visitSockets(&collect));
    // The outer movie's own socket comes first although its layer index is 5 and the nested movie
    // sits at index 3. Nested sockets follow after all of the movie's own, whatever the layer
    // indexes are.
    EXPECT_EQ(collect.names, (std::vector<std::string>{"socket", "innerShape"}));

    // Without a resource every look-up logs and answers nothing.
    Movie* empty = kernel.movie("empty", nullptr);
    kernel.logger().clear();
    const const_string name = kernel.str("x");
    EXPECT_EQ(empty->getMovieSlot(name), nullptr);
    EXPECT_FALSE(empty->hasMovieSlot(name));
    EXPECT_EQ(empty->getSocket(name), nullptr);
    EXPECT_FALSE(empty->hasSocket(name));
    EXPECT_EQ(empty->getSubMovie(name), nullptr);
    EXPECT_FALSE(empty->hasSubMovie(name));
    EXPECT_FALSE(empty->setMovieEvent(name, Py_None));
    EXPECT_FALSE(empty->hasMovieEvent(name));
    // The false answer is how a caller tells "could not visit" from "visited and found no
    // sockets".
    EXPECT_FALSE(empty->visitSockets(&collect));
    // The texts are compared letter by letter and differ in small ways, such as the dot or double
    // colon after "Movie" and the trailing name in the getSocket line. Changing a message means
    // changing its line here as well.
    EXPECT_EQ(
        kernel.errors(),
        (std::vector<std::string>{
            "Movie.getMovieSlot empty invalid not compile", "Movie.hasMovieSlot empty invalid not compile",
            "Movie.getSocket empty invalid not compile x", "Movie.hasSocket empty invalid not compile",
            "Movie::getSubMovie empty invalid not compile", "Movie.hasSubMovie empty invalid not compile",
            "Movie.setMovieEvent empty invalid not compile", "Movie.hasMovieEvent empty invalid not compile",
            "Movie.visitSockets empty invalid not compile"}));
}

TEST_F(MovieNodeTest, TheSameResourceChangesNothingAndNullEmptiesTheMovie)
{
    ASSERT_NO_FATAL_FAILURE(
        load({movieOf("m", "frames.bin",
                      {movieLayer("a", 1, "MovieNullObject"), movieLayer("b", 2, "MovieSlot"),
                       movieLayer("c", 3, "MovieSceneEffect")})}));
    Movie* movie = kernel.movie("movie", "m");
    ASSERT_NE(movie, nullptr);
    NodeWeak a(movie->getLayerNode(1));
    NodeWeak effect(movie->getLayerNode(3));
    // Setting the resource already in place returns without rebuilding. A rebuild would replace
    // the nodes and leave outside pointers to layers dangling; the unchanged pointer of layer 1
    // shows that this does not happen.
    movie->setResourceMovie(kernel.movieResource("m"));
    EXPECT_EQ(movie->getLayerNode(1), a.get());
    // Two children for three layers, because the scene effect is kept only in the table.
    EXPECT_EQ(children(movie).size(), 2u);

    // Null is a valid argument and means "take everything down". The handles cover both ways a
    // layer is kept: "a" is a child of the movie, while the effect is known to the table alone.
    movie->setResourceMovie(nullptr);
    EXPECT_FALSE(a);
    EXPECT_FALSE(effect);
    EXPECT_TRUE(movie->getLayerNodes().empty());
    EXPECT_TRUE(movie->emptyChild());
    EXPECT_EQ(movie->getResourceMovie(), nullptr);
    EXPECT_FALSE(movie->hasMovieSlot(kernel.str("b")));
}

TEST_F(MovieNodeTest, CompileLinksLayersUnderTheirParentLayers)
{
    // Three shapes of parent link: a valid one, one to index 7 where no layer exists, and two
    // layers that name each other. All three build without trouble, since parents are resolved
    // only at compile.
    ASSERT_NO_FATAL_FAILURE(load({
        movieOf("linked", "frames.bin",
                {movieLayer("root", 1, "MovieNullObject"),
                 movieLayer("leaf", 2, "MovieNullObject", "\"Parent\": 1")}),
        movieOf("orphan", "frames.bin", {movieLayer("lost", 1, "MovieNullObject", "\"Parent\": 7")}),
        movieOf("ring", "frames.bin",
                {movieLayer("one", 1, "MovieNullObject", "\"Parent\": 2"),
                 movieLayer("two", 2, "MovieNullObject", "\"Parent\": 1")}),
    }));
    Movie* linked = kernel.movie("linked", "linked");
    ASSERT_TRUE(linked->compile()) << kernel.logger().text();
    Node* root = linked->getLayerNode(1);
    Node* leaf = linked->getLayerNode(2);
    // The cast brings both sides to the same base type before the pointers are compared. The link
    // makes the leaf follow the root's transformation, though both are siblings in the node tree.
    EXPECT_EQ(leaf->getRelationTransformation(), static_cast<Transformation3D*>(root));
    // Only the transformation is linked: the node stays the movie's child.
    EXPECT_EQ(leaf->getParent(), linked);
    // Frame 0 poses the layers.
    EXPECT_EQ(root->getPersonalAlpha(), 1.f);
    // Release undoes what compile linked: the leaf is again placed relative to the movie, its real
    // parent, so a later compile starts from the same state as the first.
    linked->release();
    EXPECT_EQ(leaf->getRelationTransformation(), static_cast<Transformation3D*>(linked));

    Movie* orphan = kernel.movie("orphan", "orphan");
    kernel.logger().clear();
    EXPECT_FALSE(orphan->compile());
    // The inner step names the movie and the bad index, then compile adds the line that stops it.
    // The order shows which call noticed the problem first.
    EXPECT_EQ(kernel.errors(), (std::vector<std::string>{"Movie::updateParent_ orphan invalid parent node 7",
                                                         "Movie: 'orphan' can't setup layer parents"}));

    // Parents that lead back to the layer fail instead of linking a ring.
    Movie* ring = kernel.movie("ring", "ring");
    kernel.logger().clear();
    EXPECT_FALSE(ring->compile());
    const std::vector<std::string> lines = kernel.errors();
    // This has to be a fatal assertion, because the next check reads the element at size() - 2.
    // With fewer than two lines the unsigned subtraction would wrap and index far outside the
    // vector.
    ASSERT_GE(lines.size(), 2u) << kernel.logger().text();
    EXPECT_EQ(lines[lines.size() - 2],
              "Movie::updateParent_ ring layer 'two' parent 1 leads back to the layer");
    EXPECT_EQ(lines.back(), "Movie: 'ring' can't setup layer parents");
    // A failed compile leaves neither layer linked to the other; both stand relative to the movie,
    // so walking up the transformations still comes to an end.
    EXPECT_EQ(ring->getLayerNode(1)->getRelationTransformation(), static_cast<Transformation3D*>(ring));
    EXPECT_EQ(ring->getLayerNode(2)->getRelationTransformation(), static_cast<Transformation3D*>(ring));
}

TEST_F(MovieNodeTest, ThreeDLayersDrawThroughTheMovieCameraOnceActive)
{
    const std::string camera =
        "\"MovieCamera3D\": [{\"CameraPosition\": [0, 0, -100], \"CameraInterest\": [0, 0, 0],"
        " \"CameraFOV\": 1, \"CameraAspect\": 1.5, \"Width\": 300, \"Height\": 200}]";
    // The 2D and 3D layers come from separate lists but share one index space: "flat" takes 1 and
    // "solid" takes 2, and both are read from the same layer table.
    ASSERT_NO_FATAL_FAILURE(load({movieOf(
        "deep", "frames.bin", {movieLayer("flat", 1, "MovieNullObject")},
        "\"MovieLayer3D\": " + jsonList({movieLayer("solid", 2, "MovieNullObject")}) + ", " + camera)}));
    Movie* movie = kernel.movie("deep", "deep");
    Camera3D* lens = movie->getMovieCamera();
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->getName(), "deep");
    EXPECT_EQ(lens->getParent(), movie);
    // The viewport's end corner is taken from the camera record's Width and Height, 300 by 200.
    EXPECT_EQ(lens->getLocalViewport().end, gx::vec2f(300.f, 200.f));
    // The camera exists as soon as the movie is built, but a 3D layer gets it only when the movie
    // is enabled. Before that its render camera is null, just like that of a 2D layer.
    EXPECT_EQ(movie->getLayerNode(2)->getRenderCamera(), nullptr);
    ASSERT_TRUE(movie->enable()) << kernel.logger().text();
    EXPECT_EQ(movie->getLayerNode(2)->getRenderCamera(), static_cast<const RenderCameraInterface*>(lens));
    EXPECT_EQ(movie->getLayerNode(1)->getRenderCamera(), nullptr);
}

TEST_F(MovieNodeTest, EachLayerTypeMakesItsNodeAndSetsItUp)
{
    kernel.picture("pic.png", 8, 8, "xc:red");
    // Three different numbers, so a value written to the wrong property of a playing layer would
    // show up in the checks below.
    const std::string play = "\"StartInterval\": 30, \"PlayCount\": 3, \"Stretch\": 2";
    // One movie holds the layer types side by side, seventeen layers in all, so load() is given 17
    // instead of its default of 9. The files named "none" are never needed, because the test only
    // builds the nodes and does not compile them.
    ASSERT_NO_FATAL_FAILURE(load(
        {
            imageRecord("src_image", "pic.png"),
            resourceRecord("Meta_ResourceImageSolid", "src_solid", "ResourceImageSolid",
                           "\"Size\": [20, 10], \"Color\": [255, 127.5, 63.75, 255]"),
            resourceRecord("Meta_ResourceHIT", "src_hit", "ResourceHIT", "\"FilePath\": \"none.hit\""),
            resourceRecord("Meta_ResourceShape", "src_shape", "ResourceShape",
                           "\"Polygon\": [[0, 0], [4, 0], [4, 4]]"),
            animationRecord("src_animation", {{"src_image", 100.f}}),
            resourceRecord("Meta_ResourceSound", "src_sound", "ResourceSound", "\"FilePath\": \"none.ogg\""),
            containerRecord("src_particles", "none.ptc", "fx"),
            resourceRecord("Meta_ResourceVideo", "src_video", "ResourceVideo", "\"FilePath\": \"none.ogv\""),
            resourceRecord("Meta_ResourceInternalObject", "src_internal", "ResourceInternalObject",
                           "\"InternalName\": \"door\", \"InternalGroup\": \"house\""),
            movieOf("child", "frames.bin", {movieLayer("inside", 1, "MovieNullObject")}),
            movieOf(
                "all", "frames.bin",
                {movieLayer("slot", 1, "MovieSlot"), movieLayer("effect", 2, "MovieSceneEffect"),
                 movieLayer("text", 3, "MovieText"), movieLayer("null", 4, "MovieNullObject"),
                 movieLayer("image", 5, "Image", "\"BlendingMode\": \"BlendingModeAdd\""),
                 movieLayer("solid", 6, "SolidSprite", "\"BlendingMode\": \"BlendingModeScreen\""),
                 movieLayer("hit", 7, "MovieSocketImage"), movieLayer("shape", 8, "MovieSocketShape"),
                 movieLayer("animation", 9, "Animation", play),
                 movieLayer("nested", 10, "Movie", "\"Source\": \"child\", " + play),
                 movieLayer("sub", 11, "SubMovie", "\"Source\": \"child\""),
                 movieLayer("internal", 12, "MovieInternalObject"), movieLayer("sound", 13, "Sound", play),
                 movieLayer("particles", 14, "ParticleEmitter", play), movieLayer("event", 15, "MovieEvent"),
                 movieLayer("odd", 16, "Image", "\"BlendingMode\": \"BlendingModeMultiply\""),
                 movieLayer("video", 17, "Video", "\"BlendingMode\": \"BlendingModeAdd\", " + play)}),
        },
        17));
    Movie* movie = kernel.movie("movie", "all");
    ASSERT_NE(movie, nullptr);
    // The blending rule: an unknown mode logs under each row's own message and blends normally.
    EXPECT_EQ(movieLines(),
              (std::vector<std::string>{"Movie: 'movie' blending mode not supported 'solid'",
                                        "Movie: 'movie'  sprite  blending mode not supported 'odd'"}))
        << kernel.logger().text();
    const auto node = [movie](uint32_t index) { return movie->getLayerNode(index); };
    // An ASSERT macro needs a function returning void, which this lambda is. A null pointer ends
    // only the lambda, so the failure is recorded and the checks of the remaining layers still
    // run.
    const auto playsAsLayer = [](Animatable* animatable)
    {
        ASSERT_NE(animatable, nullptr);
        EXPECT_EQ(animatable->getStartInterval(), 30.f);
        EXPECT_EQ(animatable->getPlayCount(), 3u);
        EXPECT_EQ(animatable->getStretch(), 2.f);
    };

    auto* slot = dynamic_cast<MovieSlot*>(node(1));
    ASSERT_NE(slot, nullptr);
    // The slot is given the name of the movie node, "movie", and not that of its resource, "all".
    // It needs it for the message it logs when it is destroyed with children still attached.
    EXPECT_EQ(slot->getMovieName(), "movie");
    EXPECT_NE(dynamic_cast<MovieSceneEffect*>(node(2)), nullptr);
    auto* text = dynamic_cast<TextField*>(node(3));
    ASSERT_NE(text, nullptr);
    // A text layer carries no text itself; the layer's name becomes the key of the text to show.
    EXPECT_EQ(text->getTextKey(), "text");
    EXPECT_EQ(node(4)->getType(), "Node");
    auto* image = dynamic_cast<Sprite*>(node(5));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getImageResource(), kernel.find("src_image"));
    EXPECT_TRUE(image->isBlendAdd());
    // A solid sprite shows the white pixel in the solid resource's colour and size.
    auto* solid = dynamic_cast<Sprite*>(node(6));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->getImageResource(), kernel.find("WhitePixel"));
    // The resource gives its colour in the range 0 to 255 and the node holds 0 to 1: 255 / 255 =
    // 1, 127.5 / 255 = 0.5 and 63.75 / 255 = 0.25. The tolerance allows for float rounding.
    EXPECT_NEAR(solid->getLocalColor().getR(), 1.f, 1e-5f);
    EXPECT_NEAR(solid->getLocalColor().getG(), 0.5f, 1e-5f);
    EXPECT_NEAR(solid->getLocalColor().getB(), 0.25f, 1e-5f);
    EXPECT_EQ(solid->getCustomSize(), gx::vec2f(20.f, 10.f));
    // The layer asked for "BlendingModeScreen", which is not supported. The sprite is still made
    // and falls back to normal blending instead of failing the whole movie.
    EXPECT_FALSE(solid->isBlendAdd());
    auto* hit = dynamic_cast<HotSpotImage*>(node(7));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->getResourceHIT(), kernel.find("src_hit"));
    auto* shape = dynamic_cast<HotSpotShape*>(node(8));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getResourceShape(), kernel.find("src_shape"));
    auto* animation = dynamic_cast<Animation*>(node(9));
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->getAnimationResource(), kernel.find("src_animation"));
    playsAsLayer(animation);
    auto* nested = dynamic_cast<Movie*>(node(10));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getResourceMovie(), kernel.movieResource("child"));
    // Setting a resource builds the layers at once, also in a nested movie, so the whole tree of
    // nodes exists before anything is compiled.
    EXPECT_NE(nested->getLayerNode(1), nullptr);
    playsAsLayer(nested);
    EXPECT_EQ(movie->getSubMovie(kernel.str("sub")), node(11));
    auto* internal = dynamic_cast<MovieInternalObject*>(node(12));
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->getMovie(), movie);
    EXPECT_EQ(internal->getResourceInternalObject(), kernel.find("src_internal"));
    auto* sound = dynamic_cast<SoundEmitter*>(node(13));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getResourceSound(), kernel.find("src_sound"));
    playsAsLayer(sound);
    auto* particles = dynamic_cast<ParticleEmitter*>(node(14));
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->getResourceEmitterContainer(), kernel.find("src_particles"));
    EXPECT_TRUE(particles->getLoop());
    playsAsLayer(particles);
    auto* event = dynamic_cast<MovieEvent*>(node(15));
    ASSERT_NE(event, nullptr);
    // The event node is handed the movie's own resource rather than one of its own, since its
    // layer names no other source.
    EXPECT_EQ(event->getResourceMovie(), kernel.movieResource("all"));
    auto* video = dynamic_cast<Video*>(node(17));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->getResourceVideo(), kernel.find("src_video"));
    EXPECT_TRUE(video->isBlendAdd());
    playsAsLayer(video);

    // The play state and volume parts the playback reaches, kept in the table.
    const std::vector<Movie::LayerNode>& table = movie->getLayerNodes();
    for (uint32_t index = 1; index <= 17; ++index)
    {
        // These are the layers with a play state: animation, nested movie, sub-movie, sound,
        // particles and video. The others must hold null, so playback code can use the pointer
        // itself as the test for whether a layer plays.
        const bool plays =
            index == 9 || index == 10 || index == 11 || index == 13 || index == 14 || index == 17;
        EXPECT_EQ(table[index].animatable != nullptr, plays) << index;
        // Only the sound layer has a volume part. The video at index 17 plays but has none.
        EXPECT_EQ(table[index].soundable != nullptr, index == 13) << index;
    }
}

TEST_F(MovieNodeTest, LayersGiveBackTheReferencesTheyTook)
{
    ASSERT_NO_FATAL_FAILURE(load({
        resourceRecord("Meta_ResourceImageSolid", "src_solid", "ResourceImageSolid",
                       "\"Size\": [2, 2], \"Color\": [1, 1, 1, 1]"),
        resourceRecord("Meta_ResourceInternalObject", "src_internal", "ResourceInternalObject",
                       "\"InternalName\": \"door\", \"InternalGroup\": \"house\""),
        movieOf("m", "frames.bin",
                {movieLayer("solid", 1, "SolidSprite"), movieLayer("internal", 2, "MovieInternalObject")}),
    }));
    ResourceReference* solid = kernel.find("src_solid");
    ResourceReference* internal = kernel.find("src_internal");
    Movie* movie = kernel.movie("movie", "m");
    // The movie has not been compiled, so these references were taken while the layers were built.
    // They last as long as the nodes do, independently of compile and release.
    EXPECT_EQ(solid->countReference(), 1);
    EXPECT_EQ(internal->countReference(), 1);
    movie->setResourceMovie(nullptr);
    EXPECT_EQ(solid->countReference(), 0);
    EXPECT_EQ(internal->countReference(), 0);
    // After null this is a real rebuild, which takes the references anew. It leads into the second
    // way out, destroying the movie without clearing its resource first.
    movie->setResourceMovie(kernel.movieResource("m"));
    EXPECT_EQ(solid->countReference(), 1);
    movie->destroy();
    EXPECT_EQ(solid->countReference(), 0);
    EXPECT_EQ(internal->countReference(), 0);
}

TEST_F(MovieNodeTest, AMovieThatContainsItselfIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(load({
        movieOf("selfish", "frames.bin", {movieLayer("me", 1, "Movie", "\"Source\": \"selfish\"")}),
        movieOf("ping", "frames.bin", {movieLayer("toPong", 1, "SubMovie", "\"Source\": \"pong\"")}),
        movieOf("pong", "frames.bin",
                {movieLayer("plain", 1, "MovieNullObject"),
                 movieLayer("toPing", 2, "Movie", "\"Source\": \"ping\"")}),
    }));
    // Taken before the first movie of this test exists, so the count at the end can be read as a
    // difference.
    const uint32_t movies = live("Movie");
    Movie* selfish = kernel.movie("selfish", "selfish");
    // The lines come from the inside out. The movie 'selfish' makes its layer 'me', which is
    // itself given 'selfish'; that resource is already being built above it, so 'me' refuses, and
    // the failure then passes up to the outer movie.
    EXPECT_EQ(kernel.errors(), (std::vector<std::string>{
                                   "Movie: 'me' resource 'selfish' contains itself through its movie layers",
                                   "Movie.setResourceMovie: 'me' can't create layer 'selfish'",
                                   "Movie.setResourceMovie: 'selfish' can't create layer 'selfish'"}));
    // A refused resource isn't kept. The movie ends up as if none had been set, and not half
    // built.
    EXPECT_EQ(selfish->getResourceMovie(), nullptr);
    EXPECT_TRUE(selfish->getLayerNodes().empty());
    kernel.logger().clear();
    Movie* ping = kernel.movie("ping", "ping");
    // The ring closes only at the third step: ping makes 'toPong' with pong, pong makes 'toPing'
    // with ping again. Both "SubMovie" and "Movie" layers count as links, so mixing the two kinds
    // doesn't hide the ring.
    EXPECT_EQ(kernel.errors(), (std::vector<std::string>{
                                   "Movie: 'toPing' resource 'ping' contains itself through its movie layers",
                                   "Movie.setResourceMovie: 'toPing' can't create layer 'ping'",
                                   "Movie.setResourceMovie: 'toPong' can't create layer 'pong'",
                                   "Movie.setResourceMovie: 'ping' can't create layer 'ping'"}));
    EXPECT_TRUE(ping->emptyChild());
    // Only the two movies made here are left: every nested one went.
    EXPECT_EQ(live("Movie"), movies + 2);
}

// A chain of distinct movies, each the "Movie" layer of the one before, is made while it is no deeper than
// the bound and refused, with every node it made destroyed, once it is deeper: deep enough it ended the
// stack.
TEST_F(MovieNodeTest, AChainOfNestedMoviesDeeperThanTheBoundIsRefused)
{
    std::vector<std::string> records;
    // One movie more than the bound. With the bound at 64 the records run from c0 to c64, which
    // makes 65 movies.
    const uint32_t deepest = Movie::MaxNestedMovies + 1;
    for (uint32_t level = 0; level != deepest; ++level)
    {
        const std::string next = "\"Source\": \"c" + std::to_string(level + 1) + "\"";
        // The last level gets a plain node instead of a link, so the chain ends by itself and only
        // its length can be the reason for a refusal.
        records.push_back(movieOf("c" + std::to_string(level), "frames.bin",
                                  {level + 1 != deepest ? movieLayer("in", 1, "Movie", next)
                                                        : movieLayer("plain", 1, "MovieNullObject")}));
    }
    ASSERT_NO_FATAL_FAILURE(load(records));
    const uint32_t movies = live("Movie");
    // From c1 the chain is as deep as the bound: every movie of it is made.
    Movie* bounded = kernel.movie("bounded", "c1");
    ASSERT_NE(bounded, nullptr);
    EXPECT_EQ(kernel.errors(), std::vector<std::string>());
    // The bound counts the outermost movie too: c1 to c64 are 64 movies, and 'bounded' is the
    // first of them.
    EXPECT_EQ(live("Movie"), movies + Movie::MaxNestedMovies);
    // Destroying the first chain takes its nested movies along and brings the count back to the
    // baseline, which the last check of this test relies on.
    bounded->destroy();
    Movie* deep = kernel.movie("deep", "c0");
    ASSERT_NE(deep, nullptr);
    // Starting at c0 makes c64 the 65th movie, one too many. The text holds the numbers of the
    // current bound, so it has to be adapted when MaxNestedMovies changes. Only this line is
    // counted, because the levels above may log failures of their own while the chain is taken
    // down.
    EXPECT_EQ(kernel.logger().countContaining("Movie: 'in' resource 'c64' nests movies deeper than 64"), 1u)
        << kernel.logger().text();
    EXPECT_EQ(deep->getResourceMovie(), nullptr);
    EXPECT_TRUE(deep->getLayerNodes().empty());
    // Just 'deep' itself is left, without layers. The movies that were already made below it went
    // when the innermost one was refused.
    EXPECT_EQ(live("Movie"), movies + 1);
}

TEST_F(MovieNodeTest, AFailedBuildDestroysEveryNodeItMadeAndCompilesAfterTheMend)
{
    // The third layer fails because no "src_third" is loaded. The two before it succeed, one as a
    // child and one as an unattached scene effect, so the clean-up has to cover both kinds.
    ASSERT_NO_FATAL_FAILURE(load({
        movieOf("broken", "frames.bin",
                {movieLayer("first", 1, "MovieNullObject"), movieLayer("effect", 2, "MovieSceneEffect"),
                 movieLayer("third", 3, "SolidSprite")}),
    }));
    const uint32_t plain = live("Node");
    const uint32_t effects = live("MovieSceneEffect");
    Movie* movie = kernel.movie("movie", "broken");
    EXPECT_EQ(kernel.errors(), (std::vector<std::string>{
                                   "ResourceManager::getResource: resource 'src_third' does not exist",
                                   "Movie: 'movie' can't compile sprite 'third' imageSolid resource = NULL",
                                   "Movie.setResourceMovie: 'movie' can't create layer 'broken'"}));
    // Had the clean-up followed only the child list, the scene effect would still be counted in
    // the next check.
    EXPECT_EQ(live("Node"), plain);
    EXPECT_EQ(live("MovieSceneEffect"), effects);
    EXPECT_TRUE(movie->getLayerNodes().empty());
    EXPECT_TRUE(movie->emptyChild());
    kernel.logger().clear();
    // The failed build left the movie without a resource, so compile stops at its first
    // requirement instead of running on an empty layer table.
    EXPECT_FALSE(movie->compile());
    EXPECT_EQ(kernel.errors(), (std::vector<std::string>{"Movie::_compile: 'movie' can't setup resource"}));

    // With the missing resource loaded the same movie resource builds and compiles.
    ASSERT_TRUE(
        kernel.loadRecords({resourceRecord("Meta_ResourceImageSolid", "src_third", "ResourceImageSolid",
                                           "\"Size\": [2, 2], \"Color\": [1, 1, 1, 1]")},
                           "mend.bin"));
    // This works on the same movie because the failed attempt did not keep the resource. If it
    // had, the call would count as setting the same resource again and would change nothing.
    movie->setResourceMovie(kernel.movieResource("broken"));
    // The highest index is 3, and entry 0 is included, which gives 4.
    EXPECT_EQ(movie->getLayerNodes().size(), 4u);
    EXPECT_TRUE(movie->compile()) << kernel.logger().text();
}

TEST_F(MovieNodeTest, SceneEffectsPoseTheSceneLayerWhileTheMovieIsActive)
{
    ASSERT_NO_FATAL_FAILURE(
        load({movieOf("fx", "frames.bin", {movieLayer("effect", 1, "MovieSceneEffect")})}));
    auto* scene = kernel.make<Scene>("Scene", "scene");
    auto* layer = kernel.make<Layer2D>("Layer2D", "layer");
    ASSERT_TRUE(scene->addChildren(layer));
    Movie* movie = kernel.movie("movie", "fx");
    // The movie has to be under the layer before it is compiled, since compile is where the effect
    // finds the layer it will write into.
    ASSERT_TRUE(layer->addChildren(movie));
    auto* effect = static_cast<MovieSceneEffect*>(movie->getLayerNode(1));
    ASSERT_TRUE(movie->compile());
    EXPECT_EQ(effect->getTargetNode(), layer);
    ASSERT_TRUE(scene->enable()) << kernel.logger().text();
    EXPECT_EQ(effect->getTargetNode(), layer);
    effect->setLocalPosition(gx::vec3f(5.f, 6.f, 0.f));
    effect->setPersonalAlpha(0.5f);
    EXPECT_EQ(layer->getLocalPosition(), gx::vec3f(5.f, 6.f, 0.f));
    EXPECT_EQ(layer->getPersonalAlpha(), 0.5f);
    // Once the movie has left, the effect writes nothing into the layer.
    scene->disable();
    // Disabling lets go of the target but does not restore the layer, which keeps its last pose of
    // (5, 6). Later writes to the effect stay with the effect.
    EXPECT_EQ(effect->getTargetNode(), nullptr);
    effect->setLocalPosition(gx::vec3f(9.f, 9.f, 0.f));
    EXPECT_EQ(layer->getLocalPosition(), gx::vec3f(5.f, 6.f, 0.f));
}

TEST_F(MovieNodeTest, SlotNodesOutliveTheirMovieDetached)
{
    ASSERT_NO_FATAL_FAILURE(load({movieOf("m", "frames.bin", {movieLayer("slot", 1, "MovieSlot")})}));
    Movie* movie = kernel.movie("movie", "m");
    Node* slot = movie->getMovieSlot(kernel.str("slot"));
    ASSERT_NE(slot, nullptr);
    // Two nodes of different types, because the message logged at destruction names both the node
    // and its type.
    Node* left = kernel.make("Node", "left");
    Node* right = kernel.make<Sprite>("Sprite", "right");
    ASSERT_TRUE(slot->addChildren(left) && slot->addChildren(right));
    // The slot's hiding and opacity reach the attached nodes.
    slot->setPersonalAlpha(0.25f);
    EXPECT_EQ(slot->getLocalAlpha(), 0.25f);
    slot->localHide(false);
    EXPECT_FALSE(slot->isHide());
    slot->localHide(true);
    EXPECT_TRUE(slot->isHide());
    kernel.logger().clear();
    // The nodes in a slot belong to whoever attached them, so the movie's destruction detaches
    // them instead of taking them along. It logs one line for each, in child order, because they
    // were expected to be removed first.
    movie->destroy();
    EXPECT_EQ(
        kernel.errors(),
        (std::vector<std::string>{
            "MovieSlot::_destroy slot slot:MovieSlot has children left:Node!! (please remove, before release "
            "movie 'movie')",
            "MovieSlot::_destroy slot slot:MovieSlot has children right:Sprite!! (please remove, before "
            "release movie 'movie')"}));
    // Reading these pointers is valid only because the nodes outlive the movie. The null parent
    // shows that no pointer to the destroyed slot is left behind.
    EXPECT_EQ(left->getParent(), nullptr);
    EXPECT_EQ(right->getParent(), nullptr);
    EXPECT_EQ(left->getName(), "left");
}

TEST_F(MovieNodeTest, InternalObjectsAskTheMovieHandlersForTheirObject)
{
    ASSERT_NO_FATAL_FAILURE(load({
        resourceRecord("Meta_ResourceInternalObject", "src_internal", "ResourceInternalObject",
                       "\"InternalName\": \"door\", \"InternalGroup\": \"house\""),
        movieOf("m", "frames.bin", {movieLayer("internal", 1, "MovieInternalObject")}),
    }));
    Movie* movie = kernel.movie("movie", "m");
    auto* internal = static_cast<MovieInternalObject*>(movie->getLayerNode(1));
    // Without an "onMovieGetInternal" handler there is no object to stand for.
    EXPECT_FALSE(internal->compile());
    EXPECT_EQ(
        kernel.errors(),
        (std::vector<std::string>{
            "MovieInternalObject::_compile 'internal' resource 'src_internal' can't find internal object "
            "'house:door'"}));
    // The one reference dates from building the layer. The failed compile leaves it in place, so
    // the same node can be compiled again once the handlers are set.
    EXPECT_EQ(kernel.find("src_internal")->countReference(), 1);

    setGlobal("movie", movie->getEmbed());
    // The handlers write to a shared list named "heard", which records the order of the calls
    // across all four of them. The "get" handler returns the same object every time, so identity
    // checks with "is" are meaningful.
    ASSERT_TRUE(
        kernel.run("class Door(object):\n"
                   "    pass\n"
                   "door = Door()\n"
                   "def get(group, name):\n"
                   "    heard.append(('get', group, name))\n"
                   "    return door\n"
                   "def activate(node, obj):\n"
                   "    heard.append(('activate', type(node).__name__, obj is door))\n"
                   "def deactivate(node, obj):\n"
                   "    heard.append(('deactivate', str(node.getName()), obj is door))\n"
                   "def hide(node, obj, flag):\n"
                   "    heard.append(('hide', obj is door, flag))\n"
                   "movie.setEventListener(onMovieGetInternal=get, onMovieActivateInternal=activate,\n"
                   "    onMovieDeactivateInternal=deactivate, onMovieHideInternal=hide)\n"))
        << kernel.logger().text();
    // Enabling compiles first and so asks for the object, then activates it. The earlier failed
    // attempt does not stand in the way.
    ASSERT_TRUE(movie->enable()) << kernel.logger().text();
    EXPECT_EQ(internal->getInternalObject(), kernel.global("door"));
    // Showing the layer node is passed on to the object's handler as hide with False. Playback can
    // thus treat the internal object like any other layer.
    internal->localHide(false);
    movie->disable();
    // One call of each handler, in order: asked for at compile, activated, shown and deactivated.
    // The object is not asked for again on activation.
    EXPECT_EQ(kernel.eval("heard"), "[('get', 'house', 'door'), ('activate', 'MovieInternalObject', True), "
                                    "('hide', True, False), ('deactivate', 'internal', True)]");
    // The object is held while compiled and let go at release.
    const Py_ssize_t held = Py_REFCNT(kernel.global("door"));
    movie->release();
    EXPECT_EQ(internal->getInternalObject(), nullptr);
    EXPECT_EQ(Py_REFCNT(kernel.global("door")), held - 1);
}

TEST_F(MovieNodeTest, AnEventHoldsOneCallableAtATime)
{
    ASSERT_NO_FATAL_FAILURE(load({movieOf("m", "frames.bin", {movieLayer("ring", 1, "MovieEvent")})}));
    Movie* movie = kernel.movie("movie", "m");
    auto* event = static_cast<MovieEvent*>(movie->getLayerNode(1));
    ASSERT_TRUE(kernel.run("def first(position):\n    pass\ndef second(position):\n    pass\n"));
    PyObject* first = kernel.global("first");
    PyObject* second = kernel.global("second");
    // The counts are compared with a baseline and not with fixed numbers, because the
    // interpreter's global names hold references of their own.
    const Py_ssize_t firstCount = Py_REFCNT(first);
    const Py_ssize_t secondCount = Py_REFCNT(second);
    ASSERT_TRUE(movie->setMovieEvent(kernel.str("ring"), first));
    EXPECT_EQ(event->getCallback(), first);
    EXPECT_EQ(Py_REFCNT(first), firstCount + 1);
    // Setting a new callable must drop the old one as well as take the new one: the first count
    // returns to its baseline while the second rises by one. Missing either half would leak a
    // function or leave a dangling pointer.
    ASSERT_TRUE(movie->setMovieEvent(kernel.str("ring"), second));
    EXPECT_EQ(Py_REFCNT(first), firstCount);
    EXPECT_EQ(Py_REFCNT(second), secondCount + 1);
    // The node lets its callable go when it goes.
    movie->destroy();
    EXPECT_EQ(Py_REFCNT(second), secondCount);
}

TEST_F(MovieNodeTest, ScriptClassReachesTheMovie)
{
    ASSERT_NO_FATAL_FAILURE(load({
        resourceRecord("Meta_ResourceShape", "src_b", "ResourceShape",
                       "\"Polygon\": [[0, 0], [4, 0], [4, 4]]"),
        resourceRecord("Meta_ResourceShape", "src_a", "ResourceShape",
                       "\"Polygon\": [[0, 0], [4, 0], [4, 4]]"),
        movieOf("m", "frames.bin",
                {movieLayer("slot", 1, "MovieSlot"), movieLayer("b", 2, "MovieSocketShape"),
                 movieLayer("a", 3, "MovieSocketShape"), movieLayer("ring", 4, "MovieEvent")}),
    }));
    // The movie is exposed to the script before it has a resource, so the same object shows both
    // sides: the answers of an empty movie and, later, those of a filled one.
    Movie* movie = kernel.movie("movie", nullptr);
    setGlobal("movie", movie->getEmbed());
    kernel.logger().clear();
    // Without a resource the script gets zeros and an empty list instead of an exception. Python
    // evaluates a tuple from left to right, so the five error lines below follow the same order.
    EXPECT_EQ(kernel.eval("(movie.getDuration(), movie.getFrameDuration(), movie.getFrameCount(),"
                          " movie.getSize().x, movie.getSockets())"),
              "(0.0, 0.0, 0, 0.0, [])");
    EXPECT_EQ(kernel.errors(), (std::vector<std::string>{"Movie.getDuration: 'movie' not activate",
                                                         "Movie.getFrameDuration: 'movie' not activate",
                                                         "Movie.getFrameCount: 'movie' not activate",
                                                         "Movie.getSize: 'movie' not activate",
                                                         "Movie.visitSockets movie invalid not compile"}));
    // From a script the resource is given by name. The call only builds the movie; it is never
    // compiled or enabled here, and the getters that said "not activate" answer all the same, so a
    // resource is all they need.
    ASSERT_TRUE(kernel.run("movie.setResourceMovie('m')\n")) << kernel.logger().text();
    EXPECT_EQ(movie->getResourceMovie(), kernel.movieResource("m"));
    // A duration of 1000 at 40 a frame divides to 25, while the frame count answers 24, one less
    // than that quotient.
    EXPECT_EQ(kernel.eval("(str(movie.getResourceMovie()), movie.getDuration(), movie.getFrameDuration(),"
                          " movie.getFrameCount(), movie.getSize().x, movie.getSize().y)"),
              "('m', 1000.0, 40.0, 24, 320.0, 240.0)");
    // The sockets in the movie's own order, each as [name, hot spot].
    SocketNames order;
    // The order found here is used to build the expected script text. The test thus ties the
    // script's list to the native visit without fixing whether "a" or "b" comes first.
    ASSERT_TRUE(movie->visitSockets(&order));
    ASSERT_EQ(order.names.size(), 2u);
    EXPECT_EQ(kernel.eval("[(str(name), type(hotspot).__name__, hotspot.getName() == name)"
                          " for name, hotspot in movie.getSockets()]"),
              "[('" + order.names[0] + "', 'HotSpotShape', True), ('" + order.names[1] +
                  "', 'HotSpotShape', True)]");
    // The built-in function len serves as the event's callable, which shows that a callable
    // doesn't have to be a function written in Python. The event is never fired, so its parameters
    // don't matter.
    EXPECT_EQ(
        kernel.eval("(type(movie.getMovieSlot('slot')).__name__, movie.hasMovieSlot('slot'),"
                    " movie.hasSocket('a'), str(movie.getSocket('a').getName()), movie.hasMovieEvent('ring'),"
                    " movie.setMovieEvent('ring', len), movie.getReverse())"),
        "('MovieSlot', True, True, 'a', True, True, False)");
}
} // namespace
} // namespace Ostrel::Tests
