// Video resources loaded from real resource files over the pattern decoder: the codec type from the
// extension, the converter step, the decoder's options and the seek check of the validation pass.

#include "Movie/VideoTestKernel.h"
#include "Resources/ResourceVisitor.h"
#include "Support/CopyConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
class VideoResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(kernel.setUpVideo(&system));
        kernel.pattern("clip.pvid", 8, 4, 40.f, 10);
        // Seeks land on every third frame: a seek to 40 ms reads the frame at 120 ms.
        kernel.pattern("sparse.pvid", 8, 4, 40.f, 10, "keys 3\n");
        // The first frame after a seek comes 35 ms late: a seek to 40 ms reads one at 75 ms.
        kernel.pattern("late.pvid", 8, 4, 40.f, 10, "late 35\n");
        kernel.pattern("broken.pvid", 8, 4, 40.f, 10, "error 1\n");
        kernel.picture("picture.png", 4, 4, "xc:red");
    }
    void TearDown() override { kernel.tearDownVideo(); }

    ResourceVideo* resource(const char* name) { return kernel.findAs<ResourceVideo>(name); }
    // The error lines of the resource and of its validation, without those of the file service.
    std::vector<std::string> ownLines()
    {
        std::vector<std::string> out;
        for (std::string& line : kernel.errorLines())
        {
            if (line.rfind("ResourceVideo", 0) == 0 || line.rfind("VideoDecoderFFMPEG", 0) == 0 ||
                line == std::string(61, '='))
            {
                out.push_back(std::move(line));
            }
        }
        return out;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    RecordingRenderSystem system;
    VideoTestKernel kernel;
};

TEST_F(VideoResourceTest, CodecTypeAndConverterAreSettledAfterLoading)
{
    CopyConverter copy(kernel.provider(), ".pvid");
    kernel.converters()->registerConverter(kernel.str("copy"), &copy);
    kernel.dir().write("source.src", patternFile(8, 4, 40.f, 10));
    ASSERT_TRUE(kernel.loadRecords(
        {videoRecord("byExtension", "clip.pvid"),
         videoRecord("named", "clip.data", "\"CodecType\": \"patternVideo\""),
         videoRecord("unknown", "clip.xyz"),
         videoRecord("converted", "source.src", "\"ConverterType\": \"copy\""),
         videoRecord("notConverted", "source.src", "\"ConverterType\": \"nothing\""),
         videoRecord("attributes", "clip.pvid", "\"Alpha\": true, \"NoSeek\": true, \"FrameRate\": 25.0")},
        "videos.bin"));
    const std::vector<std::string> lines = ownLines();
    EXPECT_EQ(resource("byExtension")->getCodecType(), kernel.str("patternVideo"));
    EXPECT_EQ(resource("named")->getCodecType(), kernel.str("patternVideo"));
    EXPECT_TRUE(resource("unknown")->getCodecType().empty());
    EXPECT_TRUE(has(lines, "ResourceVideo::_convert unknown you must determine codec for file 'clip.xyz'"))
        << testing::PrintToString(lines);
    EXPECT_EQ(resource("converted")->getFilePath(), kernel.str("source.pvid"));
    EXPECT_EQ(resource("converted")->getCodecType(), kernel.str("patternVideo"));
    EXPECT_TRUE(has(lines, "ResourceVideo::convert: 'notConverted' can't convert 'source.src':'nothing'"))
        << testing::PrintToString(lines);
    EXPECT_EQ(lines.size(), 2u) << testing::PrintToString(lines);

    const ResourceVideo* plain = resource("byExtension");
    EXPECT_FALSE(plain->isAlpha());
    EXPECT_FALSE(plain->isNoSeek());
    EXPECT_EQ(plain->getFrameRate(), 0.f);
    const ResourceVideo* attributes = resource("attributes");
    EXPECT_TRUE(attributes->isAlpha());
    EXPECT_TRUE(attributes->isNoSeek());
    EXPECT_EQ(attributes->getFrameRate(), 25.f);
    kernel.converters()->unregisterConverter(kernel.str("copy"));
}

// Each row: the record's further attributes, whether it validates, the error lines of the validation and
// the decoder's calls.
TEST_F(VideoResourceTest, ValidationSeeksToTheSecondFrame)
{
    struct Row
    {
        const char* name;
        const char* file;
        const char* more;
        bool valid;
        std::vector<std::string> lines;
        std::vector<std::string> calls;
    };
    const std::string separator(61, '=');
    const Row rows[] = {
        {"clip", "clip.pvid", "", true, {}, {"options 10 0", "seek 40", "read 1 1 40", "seek 0"}},
        {"alpha",
         "clip.pvid",
         "\"Alpha\": true",
         true,
         {},
         {"options 12 0", "seek 40", "read 1 1 40", "seek 0"}},
        {"sparse",
         "sparse.pvid",
         "",
         false,
         {separator, "VideoDecoderFFMPEG:: invalid Key Frame 40.000000:120.000000 (need one)"},
         {"options 10 0", "seek 40", "read 1 3 120"}},
        {"late", "late.pvid", "", true, {}, {"options 10 0", "seek 40", "read 1 1 75", "seek 0"}},
        // Seeking unchecked: a decoder that can be made is enough.
        {"sparseNoSeek", "sparse.pvid", "\"NoSeek\": true", true, {}, {"options 10 1"}},
        // A read that fails is told; the time it leaves (0) is within one frame of the seek.
        {"broken",
         "broken.pvid",
         "",
         true,
         {separator, "VideoDecoderFFMPEG:: invalid read next frame 40.000000:0.000000 (state 0)"},
         {"options 10 0", "seek 40", "read 0", "seek 0"}},
        {"missing",
         "missing.pvid",
         "",
         false,
         {"ResourceVideo::createVideDecoder 'missing' can't open video file 'missing.pvid'",
          "ResourceVideo::isValid 'missing' can't create decoder 'missing.pvid'"},
         {}},
        {"missingNoSeek",
         "missing.pvid",
         "\"NoSeek\": true",
         false,
         {"ResourceVideo::createVideDecoder 'missingNoSeek' can't open video file 'missing.pvid'",
          "ResourceVideo::isValid 'missingNoSeek' can't create decoder 'missing.pvid'"},
         {}},
        // An image decoder under the codec type makes no video decoder.
        {"image",
         "picture.png",
         "\"CodecType\": \"pngImage\"",
         false,
         {"ResourceVideo::createVideDecoder 'image' can't create video decoder for file 'picture.png'",
          "ResourceVideo::isValid 'image' can't create decoder 'picture.png'"},
         {}},
    };
    std::vector<std::string> records;
    for (const Row& row : rows)
    {
        records.push_back(videoRecord(row.name, row.file, row.more));
    }
    ASSERT_TRUE(kernel.loadRecords(records, "videos.bin")) << kernel.logger().text();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        kernel.logger().clear();
        kernel.journal().clear();
        ResourceVideo* video = resource(row.name);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->isValid(), row.valid);
        EXPECT_EQ(ownLines(), row.lines);
        EXPECT_EQ(kernel.journal().calls, row.calls);
        EXPECT_EQ(kernel.liveDecoders(), 0u);
    }
}

// Every decoder belongs to its caller: the resource keeps none.
TEST_F(VideoResourceTest, EveryDecoderBelongsToItsCaller)
{
    ASSERT_TRUE(kernel.loadRecords({videoRecord("clip", "clip.pvid")}, "videos.bin"));
    ResourceVideo* video = resource("clip");
    VideoDecoderInterfacePtr first = video->createVideDecoder();
    VideoDecoderInterfacePtr second = video->createVideDecoder();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(kernel.liveDecoders(), 2u);
    const VideoCodecDataInfo* info = first->getCodecDataInfo();
    EXPECT_EQ(info->width, 8u);
    EXPECT_EQ(info->height, 4u);
    EXPECT_EQ(info->frameTiming, 40.f);
    EXPECT_EQ(info->duration, 400.f);
    first = nullptr;
    second = nullptr;
    EXPECT_EQ(kernel.liveDecoders(), 0u);
}
// The typed visit reaches a visitor of videos; one that only visits generically sees the video there.
TEST_F(VideoResourceTest, VisitorsSeeTheVideo)
{
    struct Visitor final : ResourceVisitor
    {
        void visit(ResourceReference* resource) override { generic.push_back(resource); }
        std::vector<ResourceReference*> generic;
    };
    struct VideoVisitor final : ResourceVisitor
    {
        void visit(ResourceReference*) override { ++generic; }
        void visit(ResourceVideo* resource) override { video = resource; }
        int generic = 0;
        ResourceVideo* video = nullptr;
    };
    ASSERT_TRUE(kernel.loadRecords({videoRecord("clip", "clip.pvid")}, "videos.bin"));
    ResourceVideo* video = resource("clip");
    Visitor visitor;
    video->accept(&visitor);
    EXPECT_EQ(visitor.generic, std::vector<ResourceReference*>{video});
    VideoVisitor videos;
    video->accept(&videos);
    EXPECT_EQ(videos.video, video);
    EXPECT_EQ(videos.generic, 0);
}
} // namespace
} // namespace Ostrel::Tests
