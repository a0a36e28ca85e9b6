// probe_host.h - the tests' side of KitProbe: loading it through the loader
// (with or without a start-up texture), its exports bound by name, and the
// fixtures the texture tests write for themselves.
#pragma once

#include "kit_probe.h"
#include "plugin_host.h" // library_is_mapped, the loader

#include <gtest/gtest.h>

#include <sys/stat.h> // chmod
#include <unistd.h>   // seteuid

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef KIT_PROBE_PATH
#error "KIT_PROBE_PATH must name the built KitProbe plug-in"
#endif

//----------------------------------------------------------------------------
// The plug-in
//----------------------------------------------------------------------------

// An export of `lib` by name, as the contract's function-pointer type.
template <typename Fn> Fn probe_bind(void *sym)
{
    Fn fn = nullptr;
    std::memcpy(&fn, &sym, sizeof sym);
    return fn;
}

// KitProbe loaded through the loader, its start-up texture being
// `startup_tga` (none when empty). Unloaded, and checked gone, at the end.
struct KitProbe {
    PluginLib lib{};
    int status = 0;
    probe_particle_add_fn add = nullptr;
    probe_particle_update_fn update = nullptr;
    probe_particle_draw_fn draw = nullptr;
    probe_particle_count_fn count = nullptr;
    probe_particle_get_fn get = nullptr;
    probe_particle_arrays_fn arrays = nullptr;
    probe_texture_load_fn load = nullptr;
    probe_startup_texture_fn startup_texture = nullptr;
    probe_shot_add_fn shot_add = nullptr;
    probe_shot_sweep_fn shot_sweep = nullptr;
    probe_shot_hit_test_fn shot_hit_test = nullptr;
    probe_shot_fire_fn shot_fire = nullptr;
    probe_shot_count_fn shot_count = nullptr;
    probe_shot_get_fn shot_get = nullptr;

    explicit KitProbe(const std::string &startup_tga = "")
    {
        if (startup_tga.empty())
            unsetenv(KIT_PROBE_TEXTURE_ENV);
        else
            setenv(KIT_PROBE_TEXTURE_ENV, startup_tga.c_str(), 1);
        status = plugin_open(KIT_PROBE_PATH, &lib);
        unsetenv(KIT_PROBE_TEXTURE_ENV);
        add = probe_bind<probe_particle_add_fn>(plugin_bind(&lib, "probe_particle_add"));
        update = probe_bind<probe_particle_update_fn>(plugin_bind(&lib, "probe_particle_update"));
        draw = probe_bind<probe_particle_draw_fn>(plugin_bind(&lib, "probe_particle_draw"));
        count = probe_bind<probe_particle_count_fn>(plugin_bind(&lib, "probe_particle_count"));
        get = probe_bind<probe_particle_get_fn>(plugin_bind(&lib, "probe_particle_get"));
        arrays = probe_bind<probe_particle_arrays_fn>(plugin_bind(&lib, "probe_particle_arrays"));
        load = probe_bind<probe_texture_load_fn>(plugin_bind(&lib, "probe_texture_load"));
        startup_texture = probe_bind<probe_startup_texture_fn>(plugin_bind(&lib, "probe_startup_texture"));
        shot_add = probe_bind<probe_shot_add_fn>(plugin_bind(&lib, "probe_shot_add"));
        shot_sweep = probe_bind<probe_shot_sweep_fn>(plugin_bind(&lib, "probe_shot_sweep"));
        shot_hit_test = probe_bind<probe_shot_hit_test_fn>(plugin_bind(&lib, "probe_shot_hit_test"));
        shot_fire = probe_bind<probe_shot_fire_fn>(plugin_bind(&lib, "probe_shot_fire"));
        shot_count = probe_bind<probe_shot_count_fn>(plugin_bind(&lib, "probe_shot_count"));
        shot_get = probe_bind<probe_shot_get_fn>(plugin_bind(&lib, "probe_shot_get"));
    }
    ~KitProbe()
    {
        plugin_close(&lib);
        fpu_restore_default();
        EXPECT_FALSE(library_is_mapped(KIT_PROBE_PATH)) << "KitProbe stayed mapped after its unload";
    }
    KitProbe(const KitProbe &) = delete;
    KitProbe &operator=(const KitProbe &) = delete;

    bool loaded() const { return lib.handle != nullptr; }

    ProbeParticle particle(int64_t i) const
    {
        ProbeParticle p{};
        get(i, &p);
        return p;
    }
};

// The arguments of one emission.
struct Emit {
    float color[4], step[4];
    float x, y, vx, vy, size, damping;
};

// Emits `e` into the probe's particle system.
inline void emit(KitProbe &probe, const Emit &e)
{
    probe.add(e.color, e.step, e.x, e.y, e.vx, e.vy, e.size, e.damping);
}

//----------------------------------------------------------------------------
// Fixtures
//----------------------------------------------------------------------------

// A fresh folder under the system's temporary folder, removed with
// everything in it at the end. Open to every user, so a test may read it
// without privileges.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kit-probe-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
        path_ = pattern;
        chmod(path_.c_str(), 0755);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

    // Writes `bytes` to the file `name` with `mode`; returns its path.
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes, mode_t mode = 0644) const
    {
        const std::string path = file(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        chmod(path.c_str(), mode);
        return path;
    }

private:
    std::string path_;
};

// The image a test TGA file encodes and its texture must show, as it is
// meant to be seen: rows from the bottom up, pixels left to right,
// red-green-blue(-alpha) bytes. OpenGL's texture row 0 is the bottom row.
// (Not the host's Picture of host/picture.h, a frame read back from GL.)
struct TextureImage {
    int width, height, channels;
    std::vector<uint8_t> bytes;
};

// An image whose bytes all differ (and none is 0) up to 64 bytes, so any
// shift, flip or channel swap shows.
inline TextureImage distinct_image(int width, int height, int channels)
{
    TextureImage p{width, height, channels, {}};
    for (int k = 0; k < width * height * channels; ++k) p.bytes.push_back(static_cast<uint8_t>(1 + 37 * k));
    return p;
}

// How a TGA file is laid out around its pixels.
struct TgaLayout {
    uint8_t image_type = 2;
    uint8_t colour_map_type = 0;
    uint8_t descriptor = 0; // bit 5: rows top-down; bit 4: pixels right-to-left
    uint8_t id_length = 0;  // an image-ID field of this many bytes follows the header
    int depth = 0;          // 0: the image's channels x 8
    long pixel_bytes = -1;  // keep only this many pixel bytes (-1: all)
};

// The 18-byte header for a `width` x `height` image.
inline std::vector<uint8_t> tga_header(int width, int height, int depth, const TgaLayout &layout = {})
{
    std::vector<uint8_t> h(18, 0);
    h[0] = layout.id_length;
    h[1] = layout.colour_map_type;
    h[2] = layout.image_type;
    h[12] = static_cast<uint8_t>(width);
    h[13] = static_cast<uint8_t>(width >> 8);
    h[14] = static_cast<uint8_t>(height);
    h[15] = static_cast<uint8_t>(height >> 8);
    h[16] = static_cast<uint8_t>(depth);
    h[17] = layout.descriptor;
    return h;
}

// `image` as a TGA file: blue-green-red(-alpha) pixels, in the row and
// pixel order the descriptor announces.
inline std::vector<uint8_t> tga_file(const TextureImage &image, const TgaLayout &layout = {})
{
    std::vector<uint8_t> out =
        tga_header(image.width, image.height, layout.depth ? layout.depth : 8 * image.channels, layout);
    for (int k = 0; k < layout.id_length; ++k) out.push_back(static_cast<uint8_t>(0xE0 + k));
    std::vector<uint8_t> pixels;
    const bool top_down = layout.descriptor & 0x20, right_left = layout.descriptor & 0x10;
    for (int row = 0; row < image.height; ++row) {
        const int y = top_down ? image.height - 1 - row : row;
        for (int col = 0; col < image.width; ++col) {
            const int x = right_left ? image.width - 1 - col : col;
            const uint8_t *p = &image.bytes[size_t((y * image.width + x) * image.channels)];
            pixels.push_back(p[2]);
            pixels.push_back(p[1]);
            pixels.push_back(p[0]);
            if (image.channels == 4) pixels.push_back(p[3]);
        }
    }
    if (layout.pixel_bytes >= 0) pixels.resize(size_t(layout.pixel_bytes));
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

//----------------------------------------------------------------------------
// The process
//----------------------------------------------------------------------------

// Runs the rest of a scope as an ordinary user: root would open every file
// whatever its mode. ok() is false when this process cannot give up root.
class Unprivileged {
public:
    Unprivileged() : dropped_(geteuid() == 0 && seteuid(65534) == 0) {}
    ~Unprivileged()
    {
        if (dropped_ && seteuid(0) != 0) std::abort();
    }
    Unprivileged(const Unprivileged &) = delete;
    Unprivileged &operator=(const Unprivileged &) = delete;
    bool ok() const { return geteuid() != 0; }

private:
    bool dropped_;
};
