/* gl_world_projection.h - the projection every host context starts with:
 * one world unit per pixel, the origin at the centre, y up, as the plug-ins
 * draw. Include after the platform's GL header (windows.h first on Windows). */
#ifndef GL_WORLD_PROJECTION_H
#define GL_WORLD_PROJECTION_H

static inline void gl_world_projection(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-width / 2.0, width / 2.0, -height / 2.0, height / 2.0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

#endif /* GL_WORLD_PROJECTION_H */
