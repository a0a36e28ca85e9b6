// genom.h - small routines every plug-in is built with: exchanging 4-, 8- and
// 16-byte values, and the distance between two points.
#pragma once

// Exchange the contents of two values of 4, 8 or 16 bytes.
void swap_4(void *a, void *b);
void swap_8(void *a, void *b);
void swap_16(void *a, void *b);

// Distance between (x1, y1) and (x2, y2): each difference is rounded to f32,
// the square root of the sum of their squares is rounded to f32.
float get_dist(float x1, float y1, float x2, float y2);

// Degrees to radians, as degrees * pi / 180 in extended precision.
inline long double deg_to_rad(long double degrees) { return degrees * 3.14159265358979323846264338327950288L / 180.0L; }
