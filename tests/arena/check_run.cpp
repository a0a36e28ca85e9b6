// check_run.cpp - checks counted and programs run for the arena's checkers.
#include "check_run.h"

#include <sys/wait.h> // waitpid: a crash shows as a signal
#include <unistd.h>   // fork, execv

#include <cstdio> // printf of each check, perror of a failed exec

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static int failures = 0;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
void check(bool ok, const std::string &what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

int check_failures() { return failures; }

int run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout); // the child must not repeat what is buffered here
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        std::perror("execv");
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

Picture read_png(const std::string &path)
{
    std::string error;
    Picture pic = picture_read_png(path, error);
    if (pic.rgb.empty()) std::printf("     cannot read the picture %s\n", error.c_str());
    return pic;
}
