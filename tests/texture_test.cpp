// TTextureGL through a real plug-in load (KitProbe) on files the tests write
// themselves: what reaches the real GL context (read back with
// glGetTexImage), the call stream, and the files that make no texture.
#include "gl_recorder.h"
#include "probe_host.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

constexpr int32_t kNearest = GL_NEAREST;                         // 9728
constexpr int32_t kLinearMipmapLinear = GL_LINEAR_MIPMAP_LINEAR; // 9987

// Level 0 of texture `id` as `channels`-byte pixels, with its size.
struct Readback {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
};

// Needs a current GL context. It asks GL for the size of level 0 instead of taking it from the
// caller, so a test can compare the real size with the expected one. The texture is left bound on
// return.
Readback read_texture(uint32_t id, int channels)
{
    Readback r;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &r.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &r.height);
    // glGetTexImage takes no buffer length and writes the whole level, so the vector must already
    // hold width * height * channels bytes: 24 for a 4 x 2 RGB texture.
    r.bytes.assign(size_t(r.width * r.height * channels), 0);
    // With GL's initial pack alignment of 4, each 6-byte row of a 2-pixel RGB texture would start
    // on an 8-byte step. That would put padding between the rows and write past the tightly sized
    // buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, channels == 3 ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, r.bytes.data());
    // 4 is GL's initial value, put back because the context is shared by the tests of the process.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return r;
}

// Loads `bytes` written as a file, recording the GL calls of the load.
struct Loaded {
    // Zeroed here, so the zeros a rejected file is expected to leave are never stack leftovers.
    ProbeTexture texture{};
    std::vector<GlCall> calls;
};

// The recording spans the load alone: the file is written before it starts, and any read-back by
// the test comes after it stops. Each call uses the same file name.
Loaded load_file(KitProbe &probe, const TempDir &dir, const std::vector<uint8_t> &bytes, int32_t mag = kNearest,
                 int32_t min = kLinearMipmapLinear)
{
    const std::string path = dir.write("fixture.tga", bytes);
    Loaded out;
    glrec::start();
    probe.load(path.c_str(), mag, min, &out.texture);
    out.calls = glrec::stop();
    return out;
}

} // namespace

TEST(TextureUpload, BlueGreenRedBecomesRedGreenBlue)
{
    // Every pixel of the file stored as the same bytes.
    struct Case {
        // `stored` is in file order, blue first; `expected` is in the order GL gives back, red
        // first.
        int depth, width, height;
        std::vector<uint8_t> stored, expected;
    };
    // The three colour bytes all differ, so a missing swap shows: 10, 20, 30 must come back as 30,
    // 20, 10. The alpha byte, 40, keeps its place.
    const Case cases[] = {{24, 4, 2, {10, 20, 30}, {30, 20, 10}}, {32, 2, 2, {10, 20, 30, 40}, {30, 20, 10, 40}}};
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    TempDir dir;
    for (const Case &c : cases) {
        std::vector<uint8_t> file = tga_header(c.width, c.height, c.depth);
        // Identical pixels leave row and pixel order out of this test; the next test covers those.
        for (int i = 0; i < c.width * c.height; ++i) file.insert(file.end(), c.stored.begin(), c.stored.end());
        const Loaded l = load_file(probe, dir, file);
        EXPECT_NE(l.texture.tex_id, 0u);
        EXPECT_EQ(l.texture.width, c.width);
        EXPECT_EQ(l.texture.height, c.height);
        const auto builds = glrec::only(l.calls, "gluBuild2DMipmaps");
        ASSERT_EQ(builds.size(), 1u);
        // A double, because the recorder keeps call arguments as doubles.
        const double format = c.depth == 24 ? GL_RGB : GL_RGBA;
        EXPECT_EQ(builds[0].args[1], format) << "internal format";
        EXPECT_EQ(builds[0].args[4], format) << "pixel format";
        const Readback r = read_texture(l.texture.tex_id, c.depth / 8);
        // These two end the test on a wrong size, since the loop below indexes the read-back bytes
        // by the case's size.
        ASSERT_EQ(r.width, c.width);
        ASSERT_EQ(r.height, c.height);
        // The byte offset is worked out left to right: pixel 2 at 24 bits starts at 2 * 24 / 8 = 6
        // and ends before 9.
        for (int i = 0; i < c.width * c.height; ++i)
            EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin() + i * c.depth / 8, r.bytes.begin() + (i + 1) * c.depth / 8),
                      c.expected)
                << c.depth << "-bit pixel " << i;
    }
}

TEST(TextureUpload, RowsAndPixelsReachTheTextureWhereTheFileSays)
{
    // Each file encodes its image as its header announces; the texture
    // must show the image itself (texture row 0 = bottom row).
    struct Case {
        const char *what;
        TextureImage image;
        TgaLayout layout;
    };
    // Descriptor bit 0x20 means rows run top to bottom, 0x10 means pixels run right to left, and
    // the low four bits count alpha bits, so 0x08 must not change the order. Rows of 3 and 6 bytes
    // are not multiples of 4, so unpacking them with an alignment of 4 would shift each row after
    // the first.
    const Case cases[] = {
        {"24-bit, bottom-up", distinct_image(4, 2, 3), {}},
        {"32-bit, bottom-up", distinct_image(2, 2, 4), {}},
        {"image-ID field of 7 bytes", distinct_image(2, 2, 3), {.id_length = 7}},
        {"top-down", distinct_image(2, 4, 3), {.descriptor = 0x20}},
        {"right-to-left", distinct_image(4, 2, 3), {.descriptor = 0x10}},
        {"top-down, right-to-left, 32-bit", distinct_image(4, 2, 4), {.descriptor = 0x30}},
        {"width 1: 3-byte rows", distinct_image(1, 4, 3), {}},
        {"width 2: 6-byte rows", distinct_image(2, 4, 3), {}},
        {"alpha bits in the descriptor", distinct_image(2, 2, 4), {.descriptor = 0x08}},
    };
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    TempDir dir;
    for (const Case &c : cases) {
        const Loaded l = load_file(probe, dir, tga_file(c.image, c.layout));
        ASSERT_NE(l.texture.tex_id, 0u) << c.what;
        const Readback r = read_texture(l.texture.tex_id, c.image.channels);
        EXPECT_EQ(r.width, c.image.width) << c.what;
        EXPECT_EQ(r.height, c.image.height) << c.what;
        // Comparing the vectors checks their length as well as each byte.
        EXPECT_EQ(r.bytes, c.image.bytes) << c.what;
    }
}

TEST(TextureUpload, ShortPixelBlockIsZeroFilled)
{
    // A 2 x 2 24-bit file with 7 of its 12 pixel bytes: the bottom row and
    // the blue byte of the next pixel.
    const TextureImage image = distinct_image(2, 2, 3);
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    TempDir dir;
    const Loaded l = load_file(probe, dir, tga_file(image, {.pixel_bytes = 7}));
    ASSERT_NE(l.texture.tex_id, 0u);
    EXPECT_EQ(l.texture.width, 2);
    EXPECT_EQ(l.texture.height, 2);
    std::vector<uint8_t> expected(image.bytes.begin(), image.bytes.begin() + 6);
    // Byte 7 of the file is the blue of the third pixel, which lands at index 8 once the order is
    // red, green, blue. Its red and green (6 and 7) and the whole fourth pixel (9 to 11) are
    // zeros.
    expected.insert(expected.end(), {0, 0, image.bytes[8], 0, 0, 0});
    EXPECT_EQ(read_texture(l.texture.tex_id, 3).bytes, expected);
}

TEST(TextureUpload, CallStreamFiltersAndUnpackAlignment)
{
    // The caller's filters reach GL unchanged; rows are unpacked tightly and
    // the caller's unpack alignment comes back; the texture stays bound.
    struct Case {
        int32_t mag, min;
    };
    // The two cases differ in both filters, so a load with fixed filters could not pass both.
    const Case cases[] = {{kNearest, kLinearMipmapLinear}, {GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST}};
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    TempDir dir;
    for (const Case &c : cases) {
        // 8 is not GL's initial 4, so a load that put back a fixed 4 would fail. The call comes
        // before the recording and is not in the stream.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
        const Loaded l = load_file(probe, dir, tga_file(distinct_image(2, 2, 3)), c.mag, c.min);
        const uint32_t id = l.texture.tex_id;
        ASSERT_NE(id, 0u);
        // GLU's own pixel-store calls follow gluBuild2DMipmaps; the load's
        // last call puts the caller's alignment back.
        const std::vector<std::string> expected_names = {"glGenTextures",    "glBindTexture", "glTexParameteri",
                                                         "glTexParameteri",  "glGetIntegerv", "glPixelStorei",
                                                         "gluBuild2DMipmaps"};
        // At least one call must follow the seven named ones. This also keeps the `begin() + 7`
        // below within the vector.
        ASSERT_GE(l.calls.size(), expected_names.size() + 1);
        EXPECT_EQ(glrec::names({l.calls.begin(), l.calls.begin() + 7}), expected_names) << glrec::describe(l.calls);
        EXPECT_EQ(l.calls[0].args, (std::vector<double>{1, double(id)}));
        EXPECT_EQ(l.calls[1].args, (std::vector<double>{GL_TEXTURE_2D, double(id)}));
        EXPECT_EQ(l.calls[2].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, double(c.mag)}));
        EXPECT_EQ(l.calls[3].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, double(c.min)}));
        EXPECT_EQ(l.calls[4].args, (std::vector<double>{GL_UNPACK_ALIGNMENT}));
        EXPECT_EQ(l.calls[5].args, (std::vector<double>{GL_UNPACK_ALIGNMENT, 1}));
        EXPECT_EQ(l.calls[6].args, (std::vector<double>{GL_TEXTURE_2D, GL_RGB, 2, 2, GL_RGB, GL_UNSIGNED_BYTE}));
        EXPECT_EQ(l.calls.back().name, "glPixelStorei");
        EXPECT_EQ(l.calls.back().args, (std::vector<double>{GL_UNPACK_ALIGNMENT, 8}));

        // The stream shows what was asked of GL; these queries show the state it was left in. The
        // filter queries read the bound texture, so they rely on the load leaving its own bound.
        GLint bound = 0, alignment = 0, mag = 0, min = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        EXPECT_EQ(bound, GLint(id));
        EXPECT_EQ(alignment, 8);
        EXPECT_EQ(mag, c.mag);
        EXPECT_EQ(min, c.min);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
}

TEST(TextureRejected, FilesThatMakeNoTexture)
{
    // No texture object, no GL call at all, and the fields stay 0. The
    // oversized blocks are never allocated: that would end the process.
    const TextureImage image = distinct_image(2, 2, 3);
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
    };
    // The last two files are headers without pixels. The missing pixels alone would not reject
    // them, as a short block is zero-filled; the size must. 32768 * 16384 * 4 is 2^31, one more
    // than a signed 32-bit integer holds.
    const Case cases[] = {
        {"image type 10 (run-length)", tga_file(image, {.image_type = 10})},
        {"colour-map type 1", tga_file(image, {.colour_map_type = 1})},
        {"16-bit", tga_file(image, {.depth = 16})},
        {"8-bit", tga_file(image, {.depth = 8})},
        {"65535 x 65535 x 32-bit", tga_header(65535, 65535, 32)},
        {"block of 2^31 bytes", tga_header(32768, 16384, 32)},
    };
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    TempDir dir;
    for (const Case &c : cases) {
        const Loaded l = load_file(probe, dir, c.file);
        EXPECT_EQ(l.texture.tex_id, 0u) << c.what;
        EXPECT_EQ(l.texture.width, 0) << c.what;
        EXPECT_EQ(l.texture.height, 0) << c.what;
        // An empty stream means that not even a texture name was generated.
        EXPECT_TRUE(l.calls.empty()) << c.what << ": " << glrec::describe(l.calls);
    }
}

TEST(TextureUpload, ZeroSizedImageMakesANameWithoutAnImage)
{
    struct Case {
        int width, height, depth;
    };
    // One zero side is enough to make the pixel block 0 bytes, so the header alone is a complete
    // file. Each case zeroes a different side.
    const Case cases[] = {{0, 4, 24}, {4, 0, 32}};
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    TempDir dir;
    for (const Case &c : cases) {
        const Loaded l = load_file(probe, dir, tga_header(c.width, c.height, c.depth));
        EXPECT_NE(l.texture.tex_id, 0u);
        EXPECT_EQ(l.texture.width, c.width);
        EXPECT_EQ(l.texture.height, c.height);
        const auto builds = glrec::only(l.calls, "gluBuild2DMipmaps");
        // The mipmap builder is still called once, and is handed the zero side as it stands.
        ASSERT_EQ(builds.size(), 1u) << glrec::describe(l.calls);
        EXPECT_EQ(builds[0].args[2], c.width);
        EXPECT_EQ(builds[0].args[3], c.height);
        EXPECT_EQ(glrec::only(l.calls, "glTexParameteri").size(), 2u);
    }
}
