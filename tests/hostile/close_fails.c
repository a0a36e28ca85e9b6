/* close_fails.c - an LD_PRELOAD shim for tests: fclose of a file whose path
 * holds CLOSE_FAILS_MATCH closes it and then fails with ENOSPC, as a full
 * disk or a quota may show only at the close. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static FILE *marked[16]; /* the files whose close fails */

static void mark(FILE *f, const char *path)
{
    const char *match = getenv("CLOSE_FAILS_MATCH");
    if (!f || !match || !strstr(path, match)) return;
    for (size_t i = 0; i < sizeof marked / sizeof *marked; ++i)
        if (!marked[i]) {
            marked[i] = f;
            return;
        }
}

/* fopen, remembering a file to fail. */
FILE *fopen(const char *path, const char *mode)
{
    FILE *(*real)(const char *, const char *) = (FILE * (*)(const char *, const char *)) dlsym(RTLD_NEXT, "fopen");
    FILE *f = real(path, mode);
    mark(f, path);
    return f;
}

/* fopen64, the same. */
FILE *fopen64(const char *path, const char *mode)
{
    FILE *(*real)(const char *, const char *) = (FILE * (*)(const char *, const char *)) dlsym(RTLD_NEXT, "fopen64");
    FILE *f = real(path, mode);
    mark(f, path);
    return f;
}

/* fclose: the file is closed either way; a remembered one fails. */
int fclose(FILE *f)
{
    int (*real)(FILE *) = (int (*)(FILE *))dlsym(RTLD_NEXT, "fclose");
    int failed = 0;
    for (size_t i = 0; i < sizeof marked / sizeof *marked; ++i)
        if (f && marked[i] == f) marked[i] = NULL, failed = 1;
    const int rc = real(f);
    if (!failed) return rc;
    errno = ENOSPC;
    return EOF;
}
