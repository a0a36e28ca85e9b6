/* gl_context.h - one OpenGL context made current on the calling thread, for
 * the test hosts, the scenarios, plugin-check and the headless arena: EGL
 * surfaceless (Mesa) on Linux, WGL on a hidden window on Windows. C, so every
 * host can link it. */
#ifndef GL_CONTEXT_H
#define GL_CONTEXT_H

#include <stddef.h> /* size_t */

#ifdef __cplusplus
extern "C" {
#endif

/* How the context is made. The frame buffer is always 8 bits a channel,
 * alpha included. */
typedef struct GlContextOptions {
    int depth_bits;       /* of the depth buffer asked for; 0 asks for none */
    int world_projection; /* non-zero: start with the world projection the plug-ins draw into */
    char *error;          /* where a failure is described; null: a line on standard error */
    size_t error_size;
} GlContextOptions;

/* Makes a width x height context current as `options` says. 0 on success,
 * -1 (and the reason) when there is none. */
int gl_context_create_with(int width, int height, const GlContextOptions *options);

/* The test hosts' context: 16 depth bits, the world projection (origin at
 * the centre), a failure on standard error. */
int gl_context_create(int width, int height);

#ifdef __cplusplus
}
#endif

#endif /* GL_CONTEXT_H */
