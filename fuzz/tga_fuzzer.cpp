// tga_fuzzer.cpp - libFuzzer target: every input is a TGA file handed to
// TTextureGL::LoadTGA. Besides the sanitizers, it checks what the reader
// promises: a texture only from an uncompressed true-colour 24- or 32-bit
// file, with the header's size, and the unpack alignment put back.
#include "TextureGL.h" // the reader
#include "gl_stubs.h"  // the GL stand-ins' state
#include "rt_error.h"  // RtStartupFailure

#include <fcntl.h>  // open
#include <unistd.h> // write, close

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static std::string input_path; // one file, rewritten for every input

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
static void check(bool ok, const char *what)
{
    if (ok) return;
    std::fprintf(stderr, "tga_fuzzer: %s\n", what);
    std::abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A runtime error must not wait for a click on a message box.
    unsetenv("DISPLAY");
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tga-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    check(fd >= 0, "no temporary file");
    close(fd);
    input_path = pattern;
    std::atexit([] { unlink(input_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = open(input_path.c_str(), O_WRONLY | O_TRUNC);
    check(fd >= 0, "cannot rewrite the input file");
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        check(n > 0, "cannot write the input file");
        done += size_t(n);
    }
    close(fd);

    gl_stub_reset();
    TTextureGL texture;
    int error = 0;
    try {
        texture.LoadTGA(input_path.c_str(), 9728, 9987);
    } catch (const RtStartupFailure &failure) {
        error = failure.code;
    }

    check(error == 0 || error == 100 || error == 203, "unexpected runtime error");
    check(error != 100 || size < 18, "short-header error on a full header");
    check(gl_stub_unpack_alignment() == 4, "unpack alignment not restored");
    if (texture.TexID != 0) {
        check(size >= 18 && data[1] == 0 && data[2] == 2 && (data[16] == 24 || data[16] == 32),
              "a texture from a file that is not uncompressed true colour");
        check(texture.Width == (data[12] | data[13] << 8) && texture.Height == (data[14] | data[15] << 8),
              "texture size is not the header's");
    }
    return 0;
}
