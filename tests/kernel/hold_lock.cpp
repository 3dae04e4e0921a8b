// hold-lock FILE: takes an exclusive flock on FILE (created when missing,
// as a user planting a lock file would) and holds it until killed; the
// kernel scenarios use it to stand in for another user or another run.
// Prints "held" once it holds the lock; exits 1 with the reason when it
// cannot take it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hold-lock FILE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::printf("cannot lock %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (;;) pause();
}
