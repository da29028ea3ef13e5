/* The least a process can do for a game's result: copy the game's recorded
   standard output, named by the first argument, to standard output. */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char buffer[65536];
  int in = argc > 1 ? open(argv[1], O_RDONLY) : -1;
  if (in < 0) return 2;
  ssize_t got;
  while ((got = read(in, buffer, sizeof buffer)) > 0) {
    if (write(1, buffer, (size_t)got) != got) return 1;
  }
  return 0;
}
