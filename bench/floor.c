/* The least a process can do for a game's result: copy the game's recorded
   standard output, named by the first argument, to standard output. Every
   further argument names a recorded file the game saved; it is saved again
   under its own name in the working directory as durably as the game saves
   it: a new file beside it, flushed to the disk, renamed over the old one,
   and the directory flushed. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int copy(int from, int to) {
  char buffer[65536];
  ssize_t got;
  while ((got = read(from, buffer, sizeof buffer)) > 0) {
    if (write(to, buffer, (size_t)got) != got) return 1;
  }
  return got < 0;
}

static int save(const char* recorded) {
  const char* name = strrchr(recorded, '/');
  name = name ? name + 1 : recorded;
  char temporary[4096];
  snprintf(temporary, sizeof temporary, ".%s.floor", name);
  int in = open(recorded, O_RDONLY);
  int out = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || copy(in, out) != 0 || fsync(out) != 0) return 1;
  close(in);
  close(out);
  if (rename(temporary, name) != 0) return 1;
  int directory = open(".", O_RDONLY | O_DIRECTORY);
  if (directory < 0 || fsync(directory) != 0) return 1;
  close(directory);
  return 0;
}

int main(int argc, char** argv) {
  int in = argc > 1 ? open(argv[1], O_RDONLY) : -1;
  if (in < 0) return 2;
  if (copy(in, 1) != 0) return 1;
  for (int file = 2; file < argc; ++file) {
    if (save(argv[file]) != 0) return 1;
  }
  return 0;
}
