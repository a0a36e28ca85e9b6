/* gl_context.h - one OpenGL context made current on the calling thread, for
 * the test hosts, the scenarios and plugin-check: EGL surfaceless (Mesa) on
 * Linux, WGL on a hidden window on Windows. C, so every host can link it. */
#ifndef GL_CONTEXT_H
#define GL_CONTEXT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Makes a width x height context current, with the world projection the
 * plug-ins draw into (origin at the centre). 0 on success, -1 (and a line
 * on standard error) when there is none. */
int gl_context_create(int width, int height);

#ifdef __cplusplus
}
#endif

#endif /* GL_CONTEXT_H */
