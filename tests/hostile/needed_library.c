/* needed_library.c - a library with nothing in it but its name: a weapon
 * that needs it (hostile_calls_fifo_needed) finds a FIFO in its place. */
int hostile_needed_library(void);

/* Returns 0; nothing calls it. */
int hostile_needed_library(void) { return 0; }
