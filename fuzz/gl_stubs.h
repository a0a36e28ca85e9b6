// gl_stubs.h - what the fuzzer asks of the GL stand-ins.
#pragma once

// The unpack alignment GL would have now.
int gl_stub_unpack_alignment();

// Back to GL's initial state.
void gl_stub_reset();
